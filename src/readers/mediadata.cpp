#include "readers/mediadata.h"

#include "readers/playlistfile.h"
#include "readers/riffinfo.h"
#include "readers/tagmodel.h"
#include "store/schema.h"

#include <QFileInfo>
#include <cmath>
#include <limits>
#include <utility>

TMediaReaders::TMediaReaders(const TCodePage& codePage)
    : CodePage(codePage), Tagwell2(codePage), TagwellDescript(codePage), WMATag(codePage),
      Ape(codePage), Mpc(codePage), Aac(codePage), WavPack(codePage) {}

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
    if (!e.startsWith(QLatin1Char('.')))
        e.prepend(QLatin1Char('.'));
    static const QHash<QString, int> types = {
        {".MP3", ftMP3},   {".WMA", ftWMA}, {".APE", ftAPE},  {".OGG", ftOGG},   {".WAV", ftWAV},
        {".CDA", ftCDA},   {".AVI", ftAVI}, {".MPG", ftMPEG}, {".MPEG", ftMPEG}, {".DAT", ftMPEG},
        {".PLS", ftPLS},   {".M3U", ftM3U}, {".WMV", ftWMV},  {".ASF", ftWMV},   {".MP4", ftMP4},
        {".M4A", ftMP4},   {".MPC", ftMPC}, {".MPP", ftMPC},  {".MP+", ftMPC},   {".AAC", ftAAC},
        {".FLAC", ftFLAC}, {".WV", ftWV},   {".OPUS", ftOGG},
    };
    return types.value(e, ftOther);
}

bool IsMpegDataFile(TMediaReaders& readers, const QString& path) {
    return readers.MPEGInfo.Open(path);
}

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

QString MediaExtension(const QFileInfo& file) {
    const QString suffix = file.suffix();
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix.toUpper();
}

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
    if (!(seconds > 0))
        return 0;
    return seconds >= double(most) ? most : qint32(seconds);
}
// Every tag field of a reader, copied once; pictures are counted by the caller.
void takeTagFields(const TTagFields& f, TShellObjectData& d) {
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
        if (d.Genre.isEmpty()) {
            d.GenreID = t.GenreID;
            d.Genre = t.Genre;
        }
    }
}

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
    if (r.Mp3Info.Valid()) {
        d.Bitrate = r.Mp3Info.BitRate;
        d.Freq = r.Mp3Info.SampleRate;
        d.Mode = r.Mp3Info.GetChannelMode();
        d.Duration = qint32(r.Mp3Info.GetLengthInSeconds());
        d.Version = r.Mp3Info.GetVer();
        d.Codec = r.Mp3Info.GetEncoder();
        d.Vbr = r.Mp3Info.VBR;
    }
    d.Valid = r.Tagwell2.Valid() || ape || r.TagwellDescript.Valid() || r.Mp3Info.Valid();
}

void readOgg(TMediaReaders& r, const QString& path, TShellObjectData& d) {
    r.Ogg.SetFileName(path);
    if (!r.Ogg.Valid())
        return;
    takeTagFields(r.Ogg.TagFields(), d);
    d.Bitrate = r.Ogg.BitrateNominal();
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
    d.Bitrate = 0;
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
    takeTagFields(a.TagFields(), d);
    d.Freq = a.Frequency();
    d.Mode = a.ChannelMode();
    d.Duration = wholeSeconds(a.DurationInSeconds());
    d.Valid = true;
}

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
    d.Duration = wholeSeconds(std::round(t.Length));
    d.Freq = 44100;
    d.Valid = true;
}

void readWav(TMediaReaders& r, const QString& path, TShellObjectData& d) {
    if (!r.WAVfile.Open(path))
        return;
    d.Duration = wholeSeconds(std::round(r.WAVfile.Duration()));
    d.Freq = qint32(r.WAVfile.SampleRate);
    r.Tagwell2.SetFileName(path);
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
    if (riff::ReadInfo(path, r.CodePage, &info))
        takeTagFields(info, d);
    d.Valid = true;
}

// Raw AAC: an ID3v2 tag in front wins, the APE or ID3v1 tag at the end fills what it leaves.
void readAac(TMediaReaders& r, const QString& path, TShellObjectData& d) {
    takeApeFields(r.Aac, d);
    d.Bitrate = r.Aac.Bitrate();
    d.Codec = r.Aac.AACVersion();
    if (r.Aac.id3v2() == 0)
        return;
    r.Tagwell2.SetFileName(path);
    if (!r.Tagwell2.Valid())
        return;
    takeId3v2Fields(r, d);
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
} // namespace

void ReadMediaData(TMediaReaders& readers, const QString& path, int type, TShellObjectData& data) {
    data = TShellObjectData();
    if (type == 0)
        type = RefinedFileType(readers, path, FileTypeOfExt(MediaExtension(QFileInfo(path))));
    const QString last3 = path.right(3).toUpper();

    // The first matching row decides, by the name's last three letters or by the type.
    if (last3 == QLatin1String("MP3"))
        readMp3(readers, path, data);
    else if (last3 == QLatin1String("WMA"))
        readWma(readers, path, data);
    else if (type == ftMP4)
        readMp4(readers, path, data);
    else if (type == ftMPC && openApe(readers.Mpc, path)) {
        takeApeFields(readers.Mpc, data);
        data.Bitrate = readers.Mpc.Bitrate();
        data.Codec = QStringLiteral("Musepack");
    } else if (type == ftAAC && openApe(readers.Aac, path))
        readAac(readers, path, data);
    else if (type == ftFLAC)
        readFlac(readers, path, data);
    else if (type == ftWV && openApe(readers.WavPack, path)) {
        takeApeFields(readers.WavPack, data);
        data.Bitrate = readers.WavPack.Bitrate();
        data.Codec = readers.WavPack.Encoder();
    } else if (last3 == QLatin1String("APE") && openApe(readers.Ape, path))
        takeApeFields(readers.Ape, data);
    else if (last3 == QLatin1String("OGG") || type == ftOGG)
        readOgg(readers, path, data);
    else if (last3 == QLatin1String("WAV"))
        readWav(readers, path, data);
    else if (last3 == QLatin1String("CDA"))
        readCda(readers, path, data);
    else if (type == ftAVI)
        readAvi(readers, path, data);
    else if (type == ftMPEG)
        readMpeg(readers, path, data);
    else if (type == ftWMV)
        readWmv(readers, path, data);
    else if (last3 == QLatin1String("PLS"))
        readPlaylistFile(readers, path, true, data);
    else if (last3 == QLatin1String("M3U"))
        readPlaylistFile(readers, path, false, data);

    if (data.Track == QLatin1String("0"))
        data.Track.clear();
}
