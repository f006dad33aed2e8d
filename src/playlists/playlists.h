#pragma once

// The playlist manager's work on the catalogue: the catalogued M3U and PLS files, their entries
// in order, adding, removing and moving entries, and writing a playlist back to its file. The
// catalogue is the working copy; the file changes only on Save.

#include "browse/filelist.h"
#include "platform/result.h"

#include <QList>
#include <QString>
#include <QStringList>

class TCatalogueSession;
class TProgress;
class TScanner;

// Language texts of the manager's messages.
inline constexpr int ltSelectPlaylistFirst = 379;
inline constexpr int ltPlaylistFileMissing = 380;

// A catalogued playlist file.
struct TPlaylistFileInfo {
    int Code = 0;
    int Type = 0; // ftPLS or ftM3U
    QString Name;
    QString Dir;  // the folder as the catalogue holds it, from the disk's root
    QString Path; // under the disk's current root, or its stored one when it is not mounted
    bool Mounted = false;
    int Entries = 0;
    qint64 Seconds = 0; // the entries' lengths added up
};

// One entry of a playlist. Entries are addressed by their own row, so the same file twice in a
// playlist is two entries.
struct TPlaylistItem {
    qint64 Id = 0; // row id of its playlists row
    int File = 0;  // files.code of the song
    int Type = 0;
    int Position = 0; // playlists.nom
    QString Path;
    QString Name;
    QString Description;
    qint64 Seconds = 0;
    // The disk is not mounted or the file is gone; kept, and saved with its catalogued path.
    bool Absent = false;
};

// The state image of a song of this files.type in the main window's list, -1 for none.
int PlaylistSongIcon(int type);
// The playlist's own icon: PLS and M3U.
int PlaylistFileIcon(int type);

// What adding files did.
struct TPlaylistAddResult {
    QList<qint64> Added; // the new entries' ids, in list order
    QStringList Skipped; // paths that could not be catalogued
    bool Cancelled = false;
};

class TPlaylistManager {
public:
    explicit TPlaylistManager(TCatalogueSession& session);

    // Reads where each catalogued disk is mounted now; the listings use it.
    void LoadRoots();

    // Every catalogued playlist file on a shown disk, by name (empty ones too).
    QList<TPlaylistFileInfo> Playlists();
    // The playlist of that files.code; Code is 0 when it is not a catalogued playlist.
    TPlaylistFileInfo Playlist(int code);
    // The code of the catalogued playlist at path, 0 when there is none.
    int PlaylistAt(const QString& path);

    // The entries of a playlist in their order.
    QList<TPlaylistItem> Entries(int playlist);

    // Catalogues the file and inserts it as entry number index (0 = first; past the end = last).
    // The new entry's id, 0 when nothing was added (LastError says why).
    qint64 AddFile(int playlist, const QString& path, int index);
    // Collects the media files under folder with every media type of the scan ticked and the
    // playlist types not (the scanner's ticks are restored afterwards) and adds them from index
    // on, in collected order. progress is the one the scanner reports to; the adding stops when
    // it stops running.
    TPlaylistAddResult AddFolder(int playlist, const QString& folder, int index, TScanner& scanner,
                                 TProgress* progress);
    // Removes these entries; the others keep their order. False on a failed write.
    bool RemoveEntries(int playlist, const QList<qint64>& ids);
    // Moves an entry one place up (step -1) or down (+1). False when it cannot move (the first
    // up, the last down, an unknown id) or the write failed (LastError set then).
    bool MoveEntry(int playlist, qint64 id, int step);

    // Writes the playlist to its file in its own format with full paths, replacing the file
    // only when the whole text was written, then stamps the catalogue row with the new size and
    // time. On failure the file is as it was.
    TResult Save(int playlist);

    // Creates an empty playlist file at path (M3U or PLS by its ending; ".m3u" added without
    // one) and catalogues it. Its code, 0 on failure (LastError). An existing file is refused.
    int NewPlaylist(const QString& path);

    QString LastError;

private:
    struct TOrder {
        qint64 Id;
        int Position;
    };
    QList<TOrder> order(int playlist, bool* ok);
    // Writes positions 1.. to the entries in this order, only where they differ; inside the
    // caller's transaction.
    bool writeOrder(const QList<TOrder>& entries, const QList<qint64>& ids);
    // Keeps a failure's message in LastError; whether it succeeded.
    bool noted(const TResult& result);
    bool refused();
    QString fullPath(int drive, const QString& dir, const QString& name) const;
    QString descriptionOf(int code, const QString& name);

    TCatalogueSession& session_;
    TRootMap roots_;
};
