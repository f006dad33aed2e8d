#pragma once

#include "browse/filelist.h"
#include "store/statement.h"

#include <QString>
#include <QStringList>
#include <functional>

class TMySQLite;
class TProgress;

// The fields of the Search page, as typed. Range fields are converted to whole numbers when the
// statement is built; a text that is not one adds no condition.
struct TSearchCriteria {
    QString Title = {}, Artist = {}, Album = {}, YearFrom = {}, YearTo = {}, Genre = {},
            Comment = {}, Composer = {}, Lyrics = {}, FileName = {}, BitrateFrom = {},
            BitrateTo = {}, FreqFrom = {}, FreqTo = {}, FileSizeFrom = {}, FileSizeTo = {};
};

// The ticks of the Duplicates page.
struct TDuplicateCriteria {
    bool Title = false, Artist = false, Album = false, FileName = false, Comment = false,
         Bitrate = false, Freq = false, FileSize = false;

    int Count() const;
    // From names: title, artist, album, name, comment, bitrate, freq, size (case ignored,
    // separated by commas). Unknown names go to unknown.
    static TDuplicateCriteria FromList(const QString& list, QStringList* unknown = nullptr);
};

// The format buttons named in a list ("mp3,flac,wv,..."): a button's name without "btn", or one
// of its extensions without the dot. btnAbsent stays down. Unknown names go to unknown.
TFormatFilter FormatFilterFromTypes(const QString& list, QStringList* unknown = nullptr);

// "and f.type in (1,2,12,...)" in the search's order of codes; empty when no button is down.
QString SearchTypeClause(const TFormatFilter& filter);

// The bitrate as the row reader reads it, as an expression over i.bitrate and i.vbr.
QString BitrateNumberExpression();

// How the text fields compare: case is always ignored; accents too when IgnoreAccents. With
// FoldedCopy (accents ignored only) titles and file names are read from the catalogue's folded
// copy, which must be current.
struct TTextMatch {
    bool IgnoreAccents = true;
    bool FoldedCopy = false;
};

// The search statement, the fields' texts and numbers bound to its marks; empty when no format
// button is down (nothing can match).
TSqlStatement SearchQuery(const TSearchCriteria& criteria, const TFormatFilter& filter,
                          const TTextMatch& match = {});
// The duplicate statement; empty when no criterion is ticked or no format button is down.
TSqlStatement DuplicateQuery(const TDuplicateCriteria& criteria, const TFormatFilter& filter);

struct TSearchOptions {
    TFormatFilter Filter; // format buttons and btnAbsent
    TRowReadOptions Read;
    QString ProgressText;      // phase title (language text 228 for a search, 226 for duplicates)
    bool IgnoreAccents = true; // "cafe" finds "Café" (the search's text fields only)
    // When set, the search hands over its rows a batch at a time as they are read (and the rest
    // at the end); the callee takes them out of rows, so a listing of every file is never held.
    std::function<void(TFileRows& rows)> TakeRows;
};

struct TSearchResult {
    int Found = 0;          // rows of the statement (for duplicates: rows marked)
    int Listed = 0;         // rows added
    bool Cancelled = false; // the user stopped the listing; the rows so far stay
    bool Failed = false;    // the engine refused the statement (Error holds its text)
    QString Error;
};

// Runs a search on q and appends the hits to rows (files that are not there now are left out
// when btnAbsent is up). progress may be null.
TSearchResult RunSearch(TMySQLite& q, const TRootMap& roots, const TSearchCriteria& criteria,
                        const TSearchOptions& options, TProgress* progress, TFileRows& rows);
// Runs a duplicate search: every member of each group of rows equal on all ticked criteria,
// group members next to each other.
TSearchResult RunDuplicateSearch(TMySQLite& q, const TRootMap& roots,
                                 const TDuplicateCriteria& criteria, const TSearchOptions& options,
                                 TProgress* progress, TFileRows& rows);
