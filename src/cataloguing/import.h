#pragma once

#include "readers/aac.h"
#include "readers/ape.h"
#include "readers/asf.h"
#include "readers/avi.h"
#include "readers/flac.h"
#include "readers/id3v1.h"
#include "readers/id3v2.h"
#include "readers/mp3info.h"
#include "readers/mp4tag.h"
#include "readers/mpc.h"
#include "readers/mpeg.h"
#include "readers/ogg.h"
#include "readers/shellobject.h"
#include "readers/textcodec.h"
#include "readers/wav.h"
#include "readers/wavpack.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>

class TCatalogue;
class TDisks;
struct TImportStatements;

// One instance of every reader component, shared by every import of a run.
struct TMediaReaders {
    explicit TMediaReaders(const TCodePage& codePage = TCodePage());
    // Every reader that decodes legacy text uses codePage from the next file on.
    void SetCodePage(const TCodePage& codePage);

    TCodePage CodePage;
    TTagwell2 Tagwell2;
    TTagwellDescript TagwellDescript;
    Tmp3Info Mp3Info;
    TOgg Ogg;
    TFlacTag Flac;
    TWMATag WMATag;
    TWMVInfo WMVInfo;
    TMp4Tag Mp4;
    TAVIInfo AVIInfo;
    TMPEGInfo MPEGInfo;
    TWAVfile WAVfile;
    TAPE Ape;
    TMPCTag Mpc;
    TAAC Aac;
    TWavPack WavPack;
};

// files.type of an extension (".mp3", "MP3" and ".Mp3" alike); -1 for any other.
int FileTypeOfExt(const QString& ext);

// Fills data from the file at path with the readers of its format. type 0: from the extension.
void ReadMediaData(TMediaReaders& readers, const QString& path, int type, TShellObjectData& data);

// A ".dat" file that the MPEG reader accepts (video CDs keep their streams in such files).
bool IsMpegDataFile(TMediaReaders& readers, const QString& path);

// Channel-mode text of a channel count.
QString ChannelModeOfCount(int channels);

// What a run of imports did, for summaries. Every file imported for itself counts once, under
// one of the five; files imported only because a playlist names them do not count.
struct TImportCounts {
    int New = 0;
    int Updated = 0;
    int Unchanged = 0;
    int Unreadable = 0;      // catalogued or restamped, but no reader accepted the file
    int Failed = 0;          // not catalogued (vanished, disk unknown, statement failed)
    QHash<int, int> PerType; // new, updated and unreadable files per files.type

    int Total() const { return New + Updated + Unchanged + Unreadable + Failed; }
};

// Turns files on disk into their catalogue rows.
class TImporter {
public:
    TImporter(TCatalogue& catalogue, TDisks& disks, TMediaReaders& readers);
    ~TImporter();
    TImporter(const TImporter&) = delete;
    TImporter& operator=(const TImporter&) = delete;

    // files.code of the file, or -2 (missing), -10 (no disk code, or the new row not found
    // again), -20 (a playlist vanished while imported), or the query component's error code.
    int ImportFile(const QString& path, bool force, int diskCode);
    // Writes the tags row of a file: 0, or -1 after a failed name lookup.
    int StoreTags(int code, const TShellObjectData& data);
    // Stamps size, DateChange and FileDateChange of a file that was rewritten.
    int RefreshFileStamp(int code, const QString& path);

    // Shows the plain message of a failed name lookup.
    std::function<void(const QString& text)> ShowMessage;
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
    }
    bool CacheDuringScan = false;

private:
    enum class TOutcome { New, Updated, Unchanged, Unreadable, Failed };
    // Counts an import made for itself; a playlist entry's import only leaves its outcome for
    // when the file's own import finds it unchanged.
    void tally(TOutcome outcome, int code, int type);

    // table: 0 artists, 1 albums, 2 genres.
    int lookupName(int table, const QString& name, int artistCode, const char* error);
    void writeInfo(int code, const TShellObjectData& data);
    void importPlaylistEntries(int playlistCode, const QString& path, int type);
    void storeEntry(int playlistCode, const QString& folder, const QString& entry,
                    const QString& title, int& position);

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
    // Per name table: name -> code, as the lookup found or added it.
    QHash<QString, int> nameCodes_[3];
};

// Decoded text of a playlist file: UTF-8 when it has a byte-order mark or is valid UTF-8, else
// the legacy code page.
QString DecodePlaylistText(const QByteArray& bytes, const TCodePage& codePage);

// Full path of a playlist entry: absolute when it starts with '/', else under the playlist's
// folder, with '\' read as a folder separator.
QString ResolvePlaylistEntry(const QString& folder, const QString& entry);

// Parsed playlist entries, in file order.
struct TPlaylistEntry {
    QString Path;
    QString Title;
};
QList<TPlaylistEntry> ParseM3U(const QString& text);
QList<TPlaylistEntry> ParsePLS(const QString& text);
