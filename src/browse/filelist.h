#pragma once

#include "browse/filecolumns.h"
#include "readers/shellobject.h"
#include "store/statement.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class TCatalogue;
class TListingCursor;
class TDisks;
class TMySQLite;
class TProgress;
struct TMediaReaders;

// The format buttons of the format tool bar, in tool bar order (btnAbsent is separate).
enum TFormatButtonIndex : int {
    fbMP3,
    fbWMA,
    fbMP4,
    fbOgg,
    fbAPE,
    fbMPC,
    fbAAC,
    fbFLAC,
    fbWavPack,
    fbWAV,
    fbCDTrack,
    fbAVI,
    fbMPEG,
    fbWMV,
    fbPLS,
    fbM3U,
    FormatButtonCount
};

struct TFormatButtonInfo {
    const char* Name;       // "btnMP3"
    QList<int> Types;       // files.type codes it selects
    QStringList Extensions; // upper case, with the dot
    QStringList Masks;      // the live folder listing's masks ("*.mp3")
};
const TFormatButtonInfo& FormatButtonInfo(int button);
// The index of a button name, -1 for an unknown one.
int FormatButtonIndex(const QString& name);

// What the format tool bar says at the moment a list is filled.
struct TFormatFilter {
    bool AbsentDown = true; // btnAbsent down: absent files are listed too
    std::array<bool, FormatButtonCount> Down{};

    static TFormatFilter AllDown();
    // Every button in names down, the others up; "btnAbsent" sets AbsentDown.
    static TFormatFilter FromNames(const QStringList& downNames);
};

// "and f.type in (1,2,...)": the codes of the buttons that are down. With every button up the
// list is empty and selects nothing.
QString FormatCondition(const TFormatFilter& filter);
// True when ext (upper case, with the dot) belongs to a button that is down.
bool ExtensionShown(const QString& ext, const TFormatFilter& filter);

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

struct TRowReadOptions {
    bool UseWinterTime = false; // "Use winter time": old text dates are one hour ahead
    bool CheckState = true;     // false: leave StateIcon at StateUnknown, to be judged later
};

// StateIcon of a row whose state has not been judged yet.
inline constexpr int StateUnknown = -2;

// The number of a stored bitrate: a variable one is stored as "VBR " and the number. Text that
// is not a number reads as 0.
int BitrateNumber(const QString& stored, bool vbr);

// Reads the current row of the file-row query into row (which is reset first).
void ReadFileRow(TMySQLite& q, const TRootMap& roots, const TRowReadOptions& options,
                 TShellObjectData& row);

enum class TFileState { Present, Changed, Absent };
// The state icon of a format in a state; -1 for a format without icons.
int FormatStateIcon(const QString& ext, int fileType, TFileState state);
// Judges a catalogued file against the disk: present, changed (size or time differ, with an
// hour's tolerance for daylight saving) or absent (volume not mounted or file gone).
TFileState FileStateOf(const TShellObjectData& row, bool volumeMounted);

// The cell text of a grid column (filecolumns.h); empty for a number out of range.
QString FileCellText(const TShellObjectData& row, int column);
// Orders two rows by a column's sort key: <0, 0, >0.
int CompareFileRows(const TShellObjectData& a, const TShellObjectData& b, int column);
// Case-insensitive comparison folding ASCII letters only.
int CompareTextAscii(const QString& a, const QString& b);

// The rows of a grid, packed: per row a small record (code, size, date, flags) and its other
// numbers and texts in shared blocks, the numbers as variable-length integers. Texts that repeat
// from row to row (folders, artists, albums, genres, formats...) are stored once and referred
// to, and a file's path is its folder's text and its name. Rows are unpacked into a
// TShellObjectData when needed.
class TFileRows {
public:
    TFileRows();
    ~TFileRows();
    TFileRows(TFileRows&&) noexcept;
    TFileRows& operator=(TFileRows&&) noexcept;

    // A row's fields as UTF-8 views, as the row reader decodes them (filelist.cpp).
    struct TRaw;

    void Clear();
    std::size_t Count() const { return rows_.size(); }
    void Append(const TShellObjectData& row, bool volumeMounted);
    void AppendRaw(const TRaw& row, bool volumeMounted);
    TShellObjectData Row(std::size_t i) const;
    // Puts a changed record in place of row i; its state icon and volume stay.
    void Replace(std::size_t i, const TShellObjectData& row);
    // Fields read without unpacking the whole row.
    qint32 Code(std::size_t i) const { return rows_[i].Code; }
    QString FilePath(std::size_t i) const;
    int StateIcon(std::size_t i) const { return rows_[i].StateIcon; }
    void SetStateIcon(std::size_t i, int icon) { rows_[i].StateIcon = std::int8_t(icon); }
    bool VolumeMounted(std::size_t i) const { return rows_[i].Mounted; }
    // Judges the state icon of row i if it is still unknown, and returns it.
    int EnsureStateIcon(std::size_t i);

    // Removes the rows whose indexes are listed (in any order).
    void Remove(QList<std::size_t> indexes);
    // Reorders the rows by a column's key; descending reverses the order. Returns, for each new
    // position, the position the row had before.
    std::vector<std::size_t> Sort(int column, bool descending);
    bool ContainsCode(qint32 code) const;

    std::size_t BytesHeld() const;

    enum TIntField {
        iCode,
        iGroupCode,
        iPosition,
        iLevel,
        iTrackNum,
        iGenreID,
        iImagesCount,
        iFileType,
        iBitrate,
        iFreq,
        iDuration,
        iPlayCounter,
        iRating,
        iTempoCode,
        iMoodCode,
        iCategoryCode,
        iWidth,
        iHeight,
        iVideoBitrate,
        iDriveCode,
        IntFieldCount
    };

private:
    friend class TFileRowReader;
    // The int members in the order of TIntField.
    static qint32 TShellObjectData::*const IntMembers[IntFieldCount];
    struct TPacked {
        const char* Data; // the numbers but the code, then the texts
        qint64 FileSize;
        qint64 FileDateMs; // ms since the epoch, INT64_MIN when invalid
        qint32 Code;
        float Fps;
        std::int8_t StateIcon;
        bool Vbr, Valid, Mounted;
    };
    struct TText {
        std::string_view Head, Tail; // the text is Head then Tail (a folder and a name)
    };
    TText text(const TPacked& p, int field) const;
    void texts(const TPacked& p, TText* out) const;
    TPacked pack(const TRaw& row, bool volumeMounted);
    TPacked packRow(const TShellObjectData& row, bool volumeMounted);
    std::uint32_t share(std::string_view text);
    std::uint32_t shareAs(int field, std::string_view text);
    char* allocate(std::size_t n);

    std::vector<TPacked> rows_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t blockUsed_ = 0, blockSize_ = 0, textBytes_ = 0;
    // Texts stored once: each a varint length and the bytes, in the blocks; found through an
    // open-addressing table of slots (the hash's high half, then the text's number + 1).
    std::vector<const char*> shared_;
    std::vector<std::uint64_t> sharedSlots_;
    // The text each field shared last: the next row often has the same.
    std::uint32_t lastShared_[32] = {};
};

// Reads the rows of the file-row query (FileRowQuery) from the current row of a query
// component, looking its columns up once. A row goes into the packed rows straight from the
// statement's UTF-8 without a TShellObjectData, with the same result as ReadFileRow; local
// times are converted through a table of the zone's offset per hour.
class TFileRowReader {
public:
    TFileRowReader(TMySQLite& q, const TRootMap& roots, const TRowReadOptions& options);
    ~TFileRowReader();
    TFileRowReader(const TFileRowReader&) = delete;
    TFileRowReader& operator=(const TFileRowReader&) = delete;

    // Decodes the current row.
    void Load();
    qint32 Code() const;
    // Whether the file is there now, as CatalogueFileExists.
    bool FileExists() const;
    bool Shown(const TFormatFilter& filter) const;
    // As ReadFileRow.
    void Read(TShellObjectData& row) const;
    // Appends the row (its group code set when not 0) to rows.
    void AppendTo(TFileRows& rows, qint32 groupCode);

private:
    struct TState;
    std::unique_ptr<TState> d_;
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

// The live listing of a computer folder: the files matching the masks of the buttons that are
// down, read with ReadMediaData, coded -1, -2, ... Returns how many rows were added.
int ListComputerFolder(const QString& folder, const TFormatFilter& filter, TMediaReaders& readers,
                       TFileRows& rows);

// The newest history entry of a disk as the comment pane shows it: the statement and the text
// made from its first row (empty when there is none).
TSqlStatement DiskHistoryQuery(int driveCode);
QString DiskHistoryText(TMySQLite& q, const QString& root);
// The comment pane text for a file row: disk history, then when the row was last written.
QString FileCommentText(TCatalogue& catalogue, const TDisks& disks, const TShellObjectData& row,
                        bool useWinterTime);
