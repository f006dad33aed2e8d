#pragma once

#include "browse/filerowreader.h"
#include "browse/formatfilter.h"
#include "store/statement.h"

#include <QHash>
#include <QString>
#include <QStringList>

class TCatalogue;
class TDisks;
class TFileRows;
class TListingCursor;
class TMySQLite;
class TProgress;

// The fields the row reader takes from each row of the file-row query.
QStringList FileRowFields(bool playlist);
// The file-row query up to its conditions: the select over files and the joins every file list
// uses; playlist contents also join the playlist entries. Lines of the statement.
QStringList FileRowQuery(bool playlist = false);

// Where each catalogued disk is now: its current root and whether it is mounted. Read once per
// fill, so reading a row runs no statement.
class TRootMap {
public:
    TRootMap() = default;
    // Reads the drives rows through catalogue.Query2 and resolves their serials with the
    // disks' DriveLetterMap as it stands.
    void Load(TCatalogue& catalogue, const TDisks& disks);
    // For tests and live listings: a disk code, its root and whether it is mounted.
    void Set(int driveCode, const QString& root, bool mounted);

    // The current root ("/media/ann/MUSIC/"), the stored one when the disk is not mounted,
    // empty for an unknown code.
    QString Root(int driveCode) const;
    bool Mounted(int driveCode) const;

private:
    struct TEntry {
        QString Root;
        bool Mounted = false;
    };
    QHash<int, TEntry> entries_;
};

// Whether the file of the current row of the file-row query is there now (its disk mounted and
// the file found under the disk's current root). Only asks; nothing is opened.
bool CatalogueFileExists(TMySQLite& q, const TRootMap& roots);

// Filling the list from a result of the file-row query: absent files skipped unless btnAbsent
// is down, the extension filter applied, progress shown for more than 100 rows.
struct TFillOptions {
    TFormatFilter Filter;
    TRowReadOptions Read;
    qint32 GroupCode = 0;
    QString ProgressText; // phase title (language text 262)
};
// Appends the rows of q's result to rows; returns how many were added, or -1 when the user
// cancelled (the rows read so far stay).
int FillFileList(TMySQLite& q, const TRootMap& roots, const TFillOptions& options,
                 TProgress* progress, TFileRows& rows);
// The same for the rows of an open cursor, stepped as they are read.
int FillFileList(TListingCursor& cursor, TMySQLite& q, const TRootMap& roots,
                 const TFillOptions& options, TProgress* progress, TFileRows& rows);

// Steps a listing statement a batch of rows at a time, so a listing of a million files is
// never held whole: the rows go straight into the grid's packed rows. A statement of at most
// one batch is read whole at once, so its progress knows the exact count; a longer one is
// measured against the catalogue's number of files.
class TListingCursor {
public:
    static constexpr int BatchRows = 1000;

    explicit TListingCursor(TMySQLite& q) : q_(q) {}
    ~TListingCursor();
    TListingCursor(const TListingCursor&) = delete;
    TListingCursor& operator=(const TListingCursor&) = delete;

    // Runs the statement and reads its first batch: true, or false when the engine refused it
    // (Error).
    bool Open(const TSqlStatement& sql);
    // The rows to expect: all of them when the first batch was the whole result, else the
    // number of files catalogued (at least the rows read so far).
    int Expected();
    // Makes the next row current (read it through the query component's Field functions);
    // false at the end, or when stepping failed (Failed, Error).
    bool Next();
    // Rows made current so far.
    int Count() const { return count_; }
    // Rows read from the statement so far: all of them once it has ended (a cancelled listing
    // of more than a batch knows only these).
    int Fetched() const { return count_ + inBatch_ - (at_ + 1); }
    bool Failed() const { return failed_; }
    QString Error() const { return error_; }

private:
    TMySQLite& q_;
    int inBatch_ = 0, at_ = -1, count_ = 0;
    qint64 files_ = -1;
    bool failed_ = false;
    QString error_;
};
