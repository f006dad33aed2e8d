#pragma once

#include "platform/result.h"
#include "readers/mediadata.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>

class TCatalogue;
class TDisks;
class TStampHints;
struct TImportStatements;
struct TPrefetchedFile;

// A file or folder a scan could not take as it is, with the reason in words.
struct TImportProblem {
    enum class TKind {
        NotRegular,       // a pipe, socket, device or broken link named like a media file
        UnreadableFolder, // could not be listed
        UnreadableFile,   // could not be opened or read (catalogued without tags)
        NoMediaData,      // opened, but no reader accepted it (catalogued without tags)
        Failed,           // not catalogued
        OutsideDisk,      // a linked folder on another disk, or a virtual file system not walked
        MissingEntry,     // a playlist entry that names no file (Path: the playlist)
    };
    TKind Kind;
    QString Path;
    QString Reason;
};

// Why a path the system refuses as too long is not catalogued.
QString LongPathReason();

// What a run of imports did, for summaries. Every file imported for itself counts once, under
// one of the six; files imported only because a playlist names them do not count.
struct TImportCounts {
    int New = 0;
    int Updated = 0;
    int Unchanged = 0;
    int Unreadable = 0;      // catalogued or restamped, but no reader accepted the file
    int Failed = 0;          // not catalogued (vanished, disk unknown, statement failed)
    int Skipped = 0;         // not a regular file: never opened
    QHash<int, int> PerType; // new, updated and unreadable files per files.type
    QList<TImportProblem> Problems;

    int Total() const { return New + Updated + Unchanged + Unreadable + Failed + Skipped; }
    // True when a folder or file could not be read or a write failed: what a user must look at.
    bool HasErrors() const;
};

// How an import ended.
enum class TImportStatus {
    Ok,               // catalogued: new, restamped or unchanged
    Missing,          // no such file, or a folder
    NoDisk,           // the disk holding the file is not catalogued and could not be added
    PlaylistVanished, // a playlist went away while it was imported
    EngineError,      // a statement failed; nothing is known about the row
    NotRegular,       // a pipe, socket or device: never opened
};

struct TImportResult {
    TImportStatus Status = TImportStatus::Ok;
    int Code = 0;  // files.code of the row, when the import got that far
    QString Error; // the engine's message of an engine error

    bool Ok() const { return Status == TImportStatus::Ok; }
};

// Turns files on disk into their catalogue rows.
class TImporter {
public:
    TImporter(TCatalogue& catalogue, TDisks& disks, TMediaReaders& readers);
    ~TImporter();
    TImporter(const TImporter&) = delete;
    TImporter& operator=(const TImporter&) = delete;

    // Catalogues the file. A statement that fails ends the import as an engine error; a file
    // whose look-up failed is never taken for a new one.
    // prefetched: what a read-ahead thread found (its stat, and its media data when the file
    // had to be read); the import takes it instead of asking the file system again.
    TImportResult ImportFile(const QString& path, bool force, int diskCode,
                             TPrefetchedFile* prefetched = nullptr);
    // The catalogued stamps of the files under folder, on the disk its volume holds (diskCode,
    // or found as ImportFile finds it; nothing is added). Empty when the disk is not catalogued.
    TStampHints CataloguedStamps(const QString& folder, int diskCode);
    // Writes the tags row of a file: 0, or -1 after a failed name lookup (LookupFailure then
    // holds the message for the user).
    int StoreTags(int code, const TShellObjectData& data);
    const QString& LookupFailure() const { return lookupFailure_; }
    // Stamps size, DateChange and FileDateChange of a file that was rewritten.
    TResult RefreshFileStamp(int code, const QString& path);

    // Where users report lookup errors (a setting).
    QString SupportAddress;

    TImportCounts Counts;

    // While a scan runs, the disk of a volume does not change and name rows are only ever added:
    // remember the code found for each root and for each artist, album and genre name instead
    // of asking again for every file. The scanner clears this at the start of every folder and
    // when a batch is rolled back (the rows it added are gone then).
    void ForgetScanCache() {
        diskCodes_.clear();
        for (QHash<QString, int>& names : nameCodes_)
            names.clear();
        entryOutcomes_.clear();
        folderCodes_.clear();
        codesFolder_.clear();
    }
    bool CacheDuringScan = false;

private:
    enum class TOutcome { New, Updated, Unchanged, Unreadable, Failed };
    // Counts an import made for itself; a playlist entry's import only leaves its outcome for
    // when the file's own import finds it unchanged.
    void tally(TOutcome outcome, int code, int type);
    void noteProblem(TImportProblem::TKind kind, const QString& path, const QString& reason);

    // table: 0 artists, 1 albums, 2 genres.
    int lookupName(int table, const QString& name, int artistCode, const char* error);
    bool writeInfo(int code, const TShellObjectData& data);
    // The end of every import that got a row: a playlist's entries, then the result (writeError:
    // the first failed write, empty when none failed).
    TImportResult finishImport(int code, const QString& path, int type, const QString& writeError);
    void importPlaylistEntries(int playlistCode, const QString& path, int type);
    // Catalogues the file an entry names and adds it to the playlist; an entry that names no
    // file is noted as a problem of the playlist at playlistPath.
    void storeEntry(int playlistCode, const QString& playlistPath, const QString& diskRoot,
                    const QString& entry, const QString& title, int& position);

    TCatalogue& catalogue_;
    TDisks& disks_;
    TMediaReaders& readers_;
    // Every statement of an import, prepared once on the catalogue's query connection.
    std::unique_ptr<TImportStatements> sql_;
    // Playlists being imported now: a playlist naming itself, directly or through others, is not
    // imported again inside itself.
    QSet<QString> openPlaylists_;
    // How deep in playlist entries the current import is (0: a file imported for itself).
    int entryDepth_ = 0;
    // files.code -> what a playlist entry's import did to a file that its own import has not
    // counted yet (new or restamped rows).
    QHash<int, TOutcome> entryOutcomes_;
    QHash<QString, int> diskCodes_;
    // The files of one folder a scan imported for themselves (path -> code), for the entries of
    // the folder's playlists.
    QString codesFolder_;
    QHash<QString, int> folderCodes_;
    // Per name table: name -> code, as the lookup found or added it.
    QHash<QString, int> nameCodes_[3];
    QString lookupFailure_;
};
