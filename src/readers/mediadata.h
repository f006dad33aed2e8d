#pragma once

// What the catalogue reads from a media file: one instance of every reader, and the rules that
// pick the readers of a file and fill its record from them.

#include "readers/aac.h"
#include "readers/ape.h"
#include "readers/asf.h"
#include "readers/avi.h"
#include "readers/cdtrack.h"
#include "readers/flac.h"
#include "readers/id3v1.h"
#include "readers/id3v2.h"
#include "readers/mp3info.h"
#include "readers/mp4tag.h"
#include "readers/mpc.h"
#include "readers/mpeg.h"
#include "readers/ogg.h"
#include "readers/shellobject.h"
#include "readers/taggedfile.h"
#include "readers/textcodec.h"
#include "readers/wav.h"
#include "readers/wavpack.h"

#include <QString>
#include <array>
#include <memory>
#include <span>

class QFileInfo;

// One instance of every reader component, shared by every read of a run.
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
    // Mp4's library, for what the component does not publish (picture bytes).
    std::shared_ptr<TM4aTagLibrary> Mp4Library;
    TMp4Tag Mp4;
    TAVIInfo AVIInfo;
    TMPEGInfo MPEGInfo;
    TWAVfile WAVfile;
    TAPE Ape;
    TAPETagOnly Mp3Ape;
    TMPCTag Mpc;
    TAAC Aac;
    TWavPack WavPack;
    TCDTrack CDTrack;
};

// One media format: how a scan knows its files, how the reader set reads them and how their tags
// are written. The table lists them in the reader set's order: for a file, the first row that
// takes it and reads it decides.
struct TMediaFormat {
    int Type;                              // files.type
    std::array<const char*, 3> Extensions; // ".MP3"; unused places null
    // The reader set takes a file whose path ends (upper-cased) in ReadEnding, three letters, or
    // whose type is Type when ReadByType.
    const char* ReadEnding;
    bool ReadByType;
    // Fills the record; false when the file is not of the format after all, so that the next
    // row that takes it decides.
    bool (*Read)(TMediaReaders& readers, const QString& path, TShellObjectData& data);
    // Path endings (upper case) whose tags are written, with the adapter that writes them; no
    // ending of the table ends in another.
    std::array<const char*, 3> TagEndings;
    TTagAdapter Tags;
    bool Pictures; // the tag editor shows, adds and deletes its pictures
};
std::span<const TMediaFormat> MediaFormats();

// files.type of an extension (".mp3", "MP3" and ".Mp3" alike); -1 for any other.
int FileTypeOfExt(const QString& ext);
// ".MP3" for "song.mp3"; empty for a name without an extension.
QString MediaExtension(const QFileInfo& file);
// A file on disk is ".AVI" by name only: for that type the content decides between AVI, ASF
// and MPEG. Any other type is returned as it is.
int RefinedFileType(TMediaReaders& readers, const QString& path, int type);

// Fills data from the file at path with the readers of its format. type 0: from the extension.
void ReadMediaData(TMediaReaders& readers, const QString& path, int type, TShellObjectData& data);

// A ".dat" file that the MPEG reader accepts (video CDs keep their streams in such files).
bool IsMpegDataFile(TMediaReaders& readers, const QString& path);

// Channel-mode text of a channel count.
QString ChannelModeOfCount(int channels);
