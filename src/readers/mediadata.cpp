/*
 * Turns a media file into one catalogue record by walking a table of formats in order and letting
 * the first row that both takes and reads the file fill it. ReadMediaData is the entry: it clears
 * the record, settles the type, then calls a row's Read function, which opens the matching
 * component in the shared TMediaReaders and copies out tag and stream values. Those components
 * hold the state of the file they opened last, so each must be opened on the current path before
 * its values are copied. Where a file carries several tags, the best one is copied whole first and
 * the lesser ones then fill only the gaps.
 */
#include "readers/mediadata.h"

#include "readers/playlistfile.h"
#include "readers/riffinfo.h"
#include "readers/tagmodel.h"
#include "store/schema.h"

#include <QFileInfo>
#include <cmath>
#include <limits>
#include <utility>

// Members are initialised in the order the struct declares them, so Mp4Library must stay declared
// before Mp4, which is bound to it here.
TMediaReaders::TMediaReaders(const TCodePage& codePage)
    : CodePage(codePage), Tagwell2(codePage), TagwellDescript(codePage), WMATag(codePage),
      Mp4Library(std::make_shared<TM4aTagLibrary>()), Mp4(BindM4aTag(Mp4Library)), Ape(codePage),
      Mpc(codePage), Aac(codePage), WavPack(codePage) {}

// CodePage is kept as well as passed on, because the RIFF INFO and playlist functions take it as
// an argument on each call. SetFileNameCodePage is a free function, so its setting does not live
// in this object.
void TMediaReaders::SetCodePage(const TCodePage& codePage) {
    CodePage = codePage;
    SetFileNameCodePage(codePage);
    Tagwell2.SetCodePage(codePage);
    TagwellDescript.SetCodePage(codePage);
    WMATag.SetCodePage(codePage);
    Ape.SetCodePage(codePage);
    Mp3Ape.SetCodePage(codePage);
    Mpc.SetCodePage(codePage);
    Aac.SetCodePage(codePage);
    WavPack.SetCodePage(codePage);
}

int FileTypeOfExt(const QString& ext) {
    QString e = ext.toUpper();
    // Table keys carry the dot, so "mp3" and ".mp3" both look up ".MP3". An empty extension
    // becomes a lone ".", which no row lists, and gives ftOther.
    if (!e.startsWith(QLatin1Char('.')))
        e.prepend(QLatin1Char('.'));
    // Built once, on the first call, from the same table that ReadMediaData walks, so a new row's
    // extensions are known here without a second list. If two rows listed one extension, the later
    // row would win.
    static const QHash<QString, int> types = [] {
        QHash<QString, int> t;
        for (const TMediaFormat& f : MediaFormats())
            for (const char* x : f.Extensions)
                if (x)
                    t.insert(QLatin1String(x), f.Type);
        return t;
    }();
    return types.value(e, ftOther);
}

// The ending is not looked at here, so the caller must check it. The call also leaves MPEGInfo
// holding this file.
bool IsMpegDataFile(TMediaReaders& readers, const QString& path) {
    return readers.MPEGInfo.Open(path);
}

// Counts above two have no name of their own: 6 gives "Unknown 6".
QString ChannelModeOfCount(int channels) {
    switch (channels) {
    case 0:
        return QStringLiteral("No audio");
    case 1:
        return QStringLiteral("Mono");
    case 2:
        return QStringLiteral("Stereo");
    default:
        return QStringLiteral("Unknown %1").arg(channels);
    }
}

// QFileInfo's suffix is the part after the last dot, without the dot: "a.tar.gz" gives ".GZ". The
// dot is put back to match the table's keys.
QString MediaExtension(const QFileInfo& file) {
    const QString suffix = file.suffix();
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix.toUpper();
}

// The containers are tried in a fixed order and the first reader to accept the file settles the
// type. When none accepts it the answer stays ftAVI, so the AVI row still takes the file and
// leaves the record not valid.
int RefinedFileType(TMediaReaders& readers, const QString& path, int type) {
    if (type != ftAVI)
        return type;
    readers.AVIInfo.Open(path);
    if (readers.AVIInfo.Valid())
        return ftAVI;
    if (readers.WMVInfo.Open(path))
        return ftWMV;
    if (readers.MPEGInfo.Open(path))
        return ftMPEG;
    return ftAVI;
}

namespace {

// A length from a header as the row's whole seconds. A damaged header can give any value (1e14,
// infinity, not a number): those stop at the row's range instead of overflowing the conversion.
qint32 wholeSeconds(double seconds) {
    constexpr qint32 most = std::numeric_limits<qint32>::max();
    // Written as a negated test because every comparison with not-a-number is false: NaN lands
    // here together with zero and negative lengths.
    if (!(seconds > 0))
        return 0;
    // The fraction is cut off, not rounded: 3.9 gives 3, while 1e14 gives 2147483647. Callers that
    // want rounding do it before the call.
    return seconds >= double(most) ? most : qint32(seconds);
}
// Every tag field of a reader, copied once; pictures are counted by the caller.
void takeTagFields(const TTagFields& f, TShellObjectData& d) {
    // Copies empty values too, so it wipes what an earlier tag put in the record. It must
    // therefore run before fillEmptyFields, not after.
    d.Track = f.Track;
    d.Bpm = f.BPM;
    d.Title = f.Title;
    d.Artist = f.Artist;
    d.Album = f.Album;
    d.AlbumArtist = f.AlbumArtist;
    d.Year = f.Year;
    d.Genre = f.Genre;
    d.Comment = f.Comment;
    d.Composer = f.Composer;
    d.OrigArtist = f.OrigArtist;
    d.Copyright = f.Copyright;
    d.Url = f.URL;
    d.EncodedBy = f.EncodedBy;
    d.Lyrics = f.Lyrics;
    d.GenreID = f.GenreID;
}

// Step 2 of the MP3 rule, shared with WAV files that carry an ID3v2 tag: a listed genre number
// names the genre, "other" and "none" keep the tag's own text.
void takeId3v2Fields(TMediaReaders& r, TShellObjectData& d) {
    // The caller must already have pointed Tagwell2 at the current file, since the component is
    // shared and would otherwise answer for an earlier one. Without a valid tag the record is left
    // as it was.
    if (!r.Tagwell2.Valid())
        return;
    takeTagFields(r.Tagwell2.TagFields(), d);
    d.ImagesCount = r.Tagwell2.ImagesCount();
    if (d.GenreID != genres::kOther && d.GenreID != genres::kNone)
        d.Genre = genres::Name(d.GenreID);
}

// Fields a lesser tag fills where the better one left them empty; the genre number goes with the
// genre text that is taken.
void fillEmptyFields(const TTagFields& t, TShellObjectData& d) {
    {
        // Each pair joins a field of the record to its source in the tag. A field that already has
        // text is kept, so the order of calls sets the priority of the tags.
        const std::pair<QString*, const QString*> fills[] = {{&d.Track, &t.Track},
                                                             {&d.Title, &t.Title},
                                                             {&d.Artist, &t.Artist},
                                                             {&d.Album, &t.Album},
                                                             {&d.Year, &t.Year},
                                                             {&d.Comment, &t.Comment},
                                                             {&d.Lyrics, &t.Lyrics},
                                                             {&d.Bpm, &t.BPM},
                                                             {&d.AlbumArtist, &t.AlbumArtist},
                                                             {&d.Composer, &t.Composer},
                                                             {&d.OrigArtist, &t.OrigArtist},
                                                             {&d.Copyright, &t.Copyright},
                                                             {&d.Url, &t.URL},
                                                             {&d.EncodedBy, &t.EncodedBy}};
        for (const auto& [field, value] : fills)
            if (field->isEmpty())
                *field = *value;
        // The text alone decides: with an empty genre text, a number already in the record is
        // replaced too, which keeps number and text from the same tag.
        if (d.Genre.isEmpty()) {
            d.GenreID = t.GenreID;
            d.Genre = t.Genre;
        }
    }
}

// All three tag components are opened before anything is copied. With a title "A" in ID3v2, and a
// title "B" and artist "C" in the APE tag, the record gets "A" and "C"; ID3v1 then fills only what
// is still empty.
void readMp3(TMediaReaders& r, const QString& path, TShellObjectData& d) {
    r.Tagwell2.SetFileName(path);
    r.TagwellDescript.SetFilename(path);
    r.Mp3Ape.SetFilename(path);
    takeId3v2Fields(r, d);
    // An APE tag, then ID3v1, fill what ID3v2 leaves empty.
    const bool ape = r.Mp3Ape.HasApeTag();
    if (ape)
        fillEmptyFields(r.Mp3Ape.TagFields(), d);
    if (r.TagwellDescript.Valid())
        fillEmptyFields(r.TagwellDescript.TagFields(), d);
    r.Mp3Info.SetFileName(path);
    // Without a confirmed audio frame the stream fields keep their cleared values, but the tag
    // fields copied above stay.
    if (r.Mp3Info.Valid()) {
        d.Bitrate = r.Mp3Info.BitRate;
        d.Freq = r.Mp3Info.SampleRate;
        d.Mode = r.Mp3Info.GetChannelMode();
        d.Duration = qint32(r.Mp3Info.GetLengthInSeconds());
        d.Version = r.Mp3Info.GetVer();
        d.Codec = r.Mp3Info.GetEncoder();
        d.Vbr = r.Mp3Info.VBR;
    }
    // One readable part is enough, so a file with a tag but no recognisable audio still gives a
    // valid record.
    d.Valid = r.Tagwell2.Valid() || ape || r.TagwellDescript.Valid() || r.Mp3Info.Valid();
}

// The vendor text serves as both version and codec.
void readOgg(TMediaReaders& r, const QString& path, TShellObjectData& d) {
    r.Ogg.SetFileName(path);
    if (!r.Ogg.Valid())
        return;
    takeTagFields(r.Ogg.TagFields(), d);
    d.Bitrate = r.Ogg.Bitrate();
    d.Freq = r.Ogg.frequency();
    d.Mode = r.Ogg.ChannelMode();
    d.Duration = qint32(r.Ogg.DurationInSeconds());
    d.Version = r.Ogg.Vendor();
    d.Codec = r.Ogg.Vendor();
    d.Valid = true;
}

void readFlac(TMediaReaders& r, const QString& path, TShellObjectData& d) {
    r.Flac.SetFileName(path);
    if (!r.Flac.Valid())
        return;
    takeTagFields(r.Flac.TagFields(), d);
    d.Bitrate = r.Flac.Bitrate();
    d.Freq = r.Flac.frequency();
    d.Mode = r.Flac.ChannelMode();
    d.Duration = qint32(r.Flac.DurationInSeconds());
    d.Codec = QStringLiteral("FLAC");
    d.Valid = true;
}

void readMp4(TMediaReaders& r, const QString& path, TShellObjectData& d) {
    TMp4Tag& m = r.Mp4;
    m.SetFileName(path);
    if (!m.Valid())
        return;
    takeTagFields(m.TagFields(), d);
    d.ImagesCount = m.ImagesCount();
    d.Bitrate = m.Bitrate();
    d.Freq = m.Frequency();
    d.Mode = m.ChannelMode();
    d.Duration = wholeSeconds(m.DurationInSeconds());
    d.Codec = m.Encoder();
    d.Valid = true;
}

// The APEv2 family's fields and stream; their pictures are not counted.
void takeApeFields(TAPETagFamily& a, TShellObjectData& d) {
    // The reader must have been opened on the file by openApe. Bitrate and codec are not set here;
    // the callers that have them add them afterwards.
    takeTagFields(a.TagFields(), d);
    d.Freq = a.Frequency();
    d.Mode = a.ChannelMode();
    d.Duration = wholeSeconds(a.DurationInSeconds());
    d.Valid = true;
}

// Leaves the reader loaded when it succeeds, so takeApeFields can follow without opening the file
// again.
template <typename T> bool openApe(T& reader, const QString& path) {
    reader.SetFilename(path);
    return reader.Valid();
}

// An audio-CD track: the titles the CD player's database holds for its disc.
void readCda(TMediaReaders& r, const QString& path, TShellObjectData& d) {
    TCDTrack& t = r.CDTrack;
    if (!t.Open(path) || !t.Valid)
        return;
    d.Track = QString::number(t.TrackNumber);
    // Splits at the first separator only: "Band - Song" has it at 4, so the artist is the left 4
    // characters and the title starts at 7. "A - B - C" gives artist "A" and title "B - C".
    // Without a separator the disc's artist is used.
    const qsizetype dash = t.TrackTitle.indexOf(QLatin1String(" - "));
    if (dash >= 0) {
        d.Artist = t.TrackTitle.left(dash);
        d.Title = t.TrackTitle.mid(dash + 3);
    } else {
        d.Title = t.TrackTitle;
        d.Artist = t.Artist;
    }
    d.Album = t.DiscTitle;
    d.Genre = t.Genre;
    d.Year = t.Year;
    // Rounded to the nearest second, as for WAV, where most other formats cut the fraction: 185.6
    // becomes 186.
    d.Duration = wholeSeconds(std::round(t.Length));
    // Audio CDs have a fixed sampling rate of 44100 Hz.
    d.Freq = 44100;
    d.Valid = true;
}

void readWav(TMediaReaders& r, const QString& path, TShellObjectData& d) {
    if (!r.WAVfile.Open(path))
        return;
    d.Duration = wholeSeconds(std::round(r.WAVfile.Duration()));
    d.Freq = qint32(r.WAVfile.SampleRate);
    r.Tagwell2.SetFileName(path);
    // Must come before the INFO list, because it overwrites whole fields. Duration and frequency
    // set above are not tag fields and survive it.
    takeId3v2Fields(r, d);
    // The INFO list fills what an ID3v2 chunk leaves empty.
    TTagFields info;
    if (riff::ReadInfo(path, r.CodePage, &info))
        fillEmptyFields(info, d);
    d.Valid = true;
}

void readAvi(TMediaReaders& r, const QString& path, TShellObjectData& d) {
    r.AVIInfo.Open(path);
    if (!r.AVIInfo.Valid())
        return;
    const TAVIFileInfo& a = r.AVIInfo.AVIFileInfo;
    d.StateIcon = 25;
    d.Duration = wholeSeconds(a.Duration);
    d.Bitrate = qint32(a.AudioBitrate);
    d.Freq = qint32(a.SampleRate);
    d.Codec = a.CodecName + QStringLiteral(". ") + a.AudioFormat;
    d.Width = qint32(a.Width);
    d.Height = qint32(a.Height);
    d.Fps = float(a.FrameRate);
    d.VideoBitrate = 0;
    d.Mode = ChannelModeOfCount(a.Channels);
    TTagFields info;
    // INFO is the only tag source for AVI, so it can be copied whole; when it cannot be read the
    // tag fields stay cleared.
    if (riff::ReadInfo(path, r.CodePage, &info))
        takeTagFields(info, d);
    d.Valid = true;
}

// Raw AAC: an ID3v2 tag in front wins, the APE or ID3v1 tag at the end fills what it leaves.
void readAac(TMediaReaders& r, const QString& path, TShellObjectData& d) {
    // Expects r.Aac to be open on this file already, which readAacFile sees to. These fields stand
    // as they are when no ID3v2 tag follows.
    takeApeFields(r.Aac, d);
    d.Bitrate = r.Aac.Bitrate();
    d.Codec = r.Aac.AACVersion();
    if (r.Aac.id3v2() == 0)
        return;
    r.Tagwell2.SetFileName(path);
    if (!r.Tagwell2.Valid())
        return;
    takeId3v2Fields(r, d);
    // The ID3v2 copy above also wrote its empty fields over the first copy, so the tail tag is
    // applied again. With only a title in ID3v2 and artist "X" at the end, the artist is blank
    // until this line restores "X".
    fillEmptyFields(r.Aac.TagFields(), d);
}

void readMpeg(TMediaReaders& r, const QString& path, TShellObjectData& d) {
    TMPEGInfo& m = r.MPEGInfo;
    if (!m.Open(path))
        return;
    d.StateIcon = 39;
    d.Duration = wholeSeconds(m.VideoInfo.Duration);
    d.Bitrate = qint32(m.AudioInfo.Bitrate);
    d.Freq = qint32(m.AudioInfo.SampleRate);
    d.Codec = m.VideoInfo.FormatName + QStringLiteral(". ") + m.AudioInfo.FormatName;
    d.Width = qint32(m.VideoInfo.Width);
    d.Height = qint32(m.VideoInfo.Height);
    d.Fps = float(m.VideoInfo.FrameRate);
    // The bitrate is rounded to the nearest whole number here, while the duration above is
    // truncated.
    d.VideoBitrate = qint32(std::lround(m.VideoInfo.Bitrate));
    d.Mode = ChannelModeOfCount(m.AudioInfo.Channels);
    d.Valid = true;
}

void readWma(TMediaReaders& r, const QString& path, TShellObjectData& d) {
    TWMATag& w = r.WMATag;
    if (!w.Open(path))
        return;
    takeTagFields(w.TagFields(), d);
    d.ImagesCount = w.ImagesCount();
    d.Bitrate = qint32(w.Bitrate);
    d.Freq = qint32(w.SampleRate);
    d.Mode = w.ChannelMode;
    d.Duration = wholeSeconds(w.Duration);
    d.Valid = true;
}

void readWmv(TMediaReaders& r, const QString& path, TShellObjectData& d) {
    TWMVInfo& w = r.WMVInfo;
    if (!w.Open(path))
        return;
    d.StateIcon = 36;
    d.Duration = wholeSeconds(w.Duration);
    d.Bitrate = qint32(w.AudioInfo.Bitrate);
    d.Freq = qint32(w.AudioInfo.SampleRate);
    // Two pairs split by a slash: video codec name and audio format, then video description and
    // audio codec name, as in "V. A / VD. AC".
    d.Codec = w.VideoInfo.CodecName + QStringLiteral(". ") + w.AudioInfo.FormatName +
              QStringLiteral(" / ") + w.VideoInfo.CodecDescription + QStringLiteral(". ") +
              w.AudioInfo.CodecName;
    d.Width = qint32(w.VideoInfo.Width);
    d.Height = qint32(w.VideoInfo.Height);
    d.VideoBitrate = qint32(std::lround(w.VideoInfo.Bitrate));
    d.Mode = ChannelModeOfCount(w.AudioInfo.Channels);
    takeTagFields(w.TagFields(), d);
    // Video rows have always stored genre number 0, not the "other" of a cleared tag.
    d.GenreID = 0;
    d.Valid = true;
}

// The two kinds judge validity differently: PLS needs a name found in the list, while M3U needs
// the flag that ReadPlaylistText sets. The duration is stored in both cases, even when the record
// ends up not valid.
void readPlaylistFile(TMediaReaders& r, const QString& path, bool pls, TShellObjectData& d) {
    bool complete = false;
    const TPlaylistSummary s =
        SummarisePlaylist(ReadPlaylistText(path, r.CodePage, &complete), pls);
    d.Duration = qint32(s.Seconds);
    if (pls) {
        d.Title = s.Name;
        d.Valid = s.Named;
    } else {
        d.Valid = complete;
    }
}

// The rows whose component must accept the file before they take it.
bool readMpc(TMediaReaders& r, const QString& path, TShellObjectData& d) {
    // A refusal returns before the record is touched, so the next row that takes the file starts
    // from a clean one. The other functions of this group do the same.
    if (!openApe(r.Mpc, path))
        return false;
    takeApeFields(r.Mpc, d);
    d.Bitrate = r.Mpc.Bitrate();
    d.Codec = QStringLiteral("Musepack");
    return true;
}

bool readAacFile(TMediaReaders& r, const QString& path, TShellObjectData& d) {
    if (!openApe(r.Aac, path))
        return false;
    readAac(r, path, d);
    return true;
}

bool readWavPack(TMediaReaders& r, const QString& path, TShellObjectData& d) {
    if (!openApe(r.WavPack, path))
        return false;
    takeApeFields(r.WavPack, d);
    d.Bitrate = r.WavPack.Bitrate();
    d.Codec = r.WavPack.Encoder();
    return true;
}

bool readApe(TMediaReaders& r, const QString& path, TShellObjectData& d) {
    if (!openApe(r.Ape, path))
        return false;
    // Bitrate and codec keep their cleared values for this format.
    takeApeFields(r.Ape, d);
    return true;
}

// The other rows take every file they are given.
template <void (*read)(TMediaReaders&, const QString&, TShellObjectData&)>
bool taken(TMediaReaders& r, const QString& path, TShellObjectData& d) {
    // Reports success even when the reader could not use the file; that failure shows only in
    // data.Valid, and no later row is tried. Taking the reader as a template argument gives each
    // one a plain function that fits the table's Read pointer.
    read(r, path, d);
    return true;
}

// The playlist kind is fixed at compile time for the same reason: the Read pointer has no place
// for an extra argument.
template <bool pls> bool readPlaylist(TMediaReaders& r, const QString& path, TShellObjectData& d) {
    readPlaylistFile(r, path, pls, d);
    return true;
}

// Three null places, for formats whose tags are not written.
constexpr std::array<const char*, 3> kNone = {};

// clang-format off
const TMediaFormat kFormats[] = {
    // type   extensions                  reader set: by ending, by type, read
    //        tag writer endings          adapter                       pictures
    {ftMP3,   {".MP3"},                   "MP3",   false, taken<readMp3>,
              {"MP3"},                    TTagAdapter::Mp3,             true},
    {ftWMA,   {".WMA"},                   "WMA",   false, taken<readWma>,
              {"WMA"},                    TTagAdapter::Wma,             true},
    {ftMP4,   {".MP4", ".M4A"},           nullptr, true,  taken<readMp4>,
              {"MP4", "M4A"},             TTagAdapter::Mp4,             true},
    {ftMPC,   {".MPC", ".MPP", ".MP+"},   nullptr, true,  readMpc,
              {"MPC", "MPP", "MP+"},      TTagAdapter::Mpc,             false},
    {ftAAC,   {".AAC"},                   nullptr, true,  readAacFile,
              {"AAC"},                    TTagAdapter::Aac,             false},
    {ftFLAC,  {".FLAC"},                  nullptr, true,  taken<readFlac>,
              {"FLAC", "FLA"},            TTagAdapter::Flac,            false},
    {ftWV,    {".WV"},                    nullptr, true,  readWavPack,
              {"WV"},                     TTagAdapter::WavPack,         false},
    {ftAPE,   {".APE"},                   "APE",   false, readApe,
              {"APE"},                    TTagAdapter::Ape,             false},
    {ftOGG,   {".OGG", ".OPUS"},          "OGG",   true,  taken<readOgg>,
              {"OGG"},                    TTagAdapter::Ogg,             false},
    {ftWAV,   {".WAV"},                   "WAV",   false, taken<readWav>,
              {"WAV"},                    TTagAdapter::Wav,             false},
    {ftCDA,   {".CDA"},                   "CDA",   false, taken<readCda>,
              kNone,                      TTagAdapter::None,            false},
    {ftAVI,   {".AVI"},                   nullptr, true,  taken<readAvi>,
              kNone,                      TTagAdapter::None,            false},
    {ftMPEG,  {".MPG", ".MPEG", ".DAT"},  nullptr, true,  taken<readMpeg>,
              kNone,                      TTagAdapter::None,            false},
    {ftWMV,   {".WMV", ".ASF"},           nullptr, true,  taken<readWmv>,
              kNone,                      TTagAdapter::None,            false},
    {ftPLS,   {".PLS"},                   "PLS",   false, readPlaylist<true>,
              kNone,                      TTagAdapter::None,            false},
    {ftM3U,   {".M3U", ".M3U8"},          "M3U",   true,  readPlaylist<false>,
              kNone,                      TTagAdapter::None,            false},
};
// clang-format on

} // namespace

// The span views a constant array with static lifetime, so callers may keep it.
std::span<const TMediaFormat> MediaFormats() {
    return kFormats;
}

void ReadMediaData(TMediaReaders& readers, const QString& path, int type, TShellObjectData& data) {
    // Clears what a reused record held from an earlier file, since the readers set only the fields
    // they know.
    data = TShellObjectData();
    // A type passed in is trusted as given; only a type derived from the extension goes through
    // the content check for AVI.
    if (type == 0)
        type = RefinedFileType(readers, path, FileTypeOfExt(MediaExtension(QFileInfo(path))));
    // Exactly three characters are compared, without the dot. "list.m3u8" ends in "3U8" and
    // "a.opus" in "PUS", which match no ReadEnding, so those rows also need ReadByType.
    const QString last3 = path.right(3).toUpper();
    // Table order matters when type and ending disagree. For type ftMPC and a path ending in
    // ".ape", the MPC row tries first; if its reader refuses the file, the APE row takes it by
    // ending.
    for (const TMediaFormat& f : kFormats) {
        const bool takes = (f.ReadByType && type == f.Type) ||
                           (f.ReadEnding && last3 == QLatin1String(f.ReadEnding));
        if (takes && f.Read(readers, path, data))
            break;
    }
    // Applied after whichever reader ran, so a track number of zero shows as no track for all
    // formats. Only the exact text "0" is cleared; "00" stays.
    if (data.Track == QLatin1String("0"))
        data.Track.clear();
}
