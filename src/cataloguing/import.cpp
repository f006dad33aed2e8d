#include "cataloguing/import.h"

#include "cataloguing/disks.h"
#include "platform/volumes.h"
#include "readers/tagmodel.h"
#include "store/catalogue.h"
#include "store/prepared.h"
#include "store/schema.h"
#include "store/values.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUrl>
#include <cmath>

TMediaReaders::TMediaReaders(const TCodePage& codePage)
    : CodePage(codePage), Tagwell2(codePage), TagwellDescript(codePage), WMATag(codePage),
      Ape(codePage), Mpc(codePage), Aac(codePage), WavPack(codePage) {}

void TMediaReaders::SetCodePage(const TCodePage& codePage) {
    CodePage = codePage;
    Tagwell2.SetCodePage(codePage);
    TagwellDescript.SetCodePage(codePage);
    WMATag.SetCodePage(codePage);
    Ape.SetCodePage(codePage);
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
        {".FLAC", ftFLAC}, {".WV", ftWV},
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

namespace {
QString extensionOf(const QFileInfo& fi) {
    const QString suffix = fi.suffix();
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix.toUpper();
}

// A file on disk is ".AVI" by name only; the content decides between AVI, ASF and MPEG.
int refinedType(TMediaReaders& readers, const QString& path, int type) {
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

QByteArray readWhole(const QString& path, bool& complete) {
    QFile f(path);
    complete = false;
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    // Playlists are small; a runaway "playlist" of gigabytes is not read.
    constexpr qint64 Limit = 64 << 20;
    const QByteArray bytes = f.read(Limit);
    complete = f.atEnd();
    return bytes;
}

// Step 2 of the MP3 rule, shared with WAV files that carry an ID3v2 tag.
void takeId3v2Fields(TMediaReaders& r, TShellObjectData& d) {
    if (r.Tagwell2.Valid()) {
        d.Track = r.Tagwell2.track();
        d.Bpm = r.Tagwell2.bpm();
        d.Title = r.Tagwell2.title();
        d.Artist = r.Tagwell2.artist();
        d.Album = r.Tagwell2.album();
        d.AlbumArtist = r.Tagwell2.AlbumArtist();
        d.Year = r.Tagwell2.year();
        d.Comment = r.Tagwell2.comment();
        d.Composer = r.Tagwell2.composer();
        d.OrigArtist = r.Tagwell2.OrigArtist();
        d.Copyright = r.Tagwell2.copyright();
        d.Url = r.Tagwell2.URL();
        d.EncodedBy = r.Tagwell2.EncodedBy();
        d.Lyrics = r.Tagwell2.text();
        d.ImagesCount = r.Tagwell2.ImagesCount();
        d.GenreID = r.Tagwell2.GenreID();
        d.Genre = (d.GenreID == genres::kOther || d.GenreID == genres::kNone)
                      ? r.Tagwell2.Genre()
                      : genres::Name(d.GenreID);
    }
}

void readMp3(TMediaReaders& r, const QString& path, TShellObjectData& d) {
    r.Tagwell2.SetFileName(path);
    r.TagwellDescript.SetFilename(path);
    takeId3v2Fields(r, d);
    if (r.TagwellDescript.Valid()) {
        const TTagwellDescript& v1 = r.TagwellDescript;
        if (d.Track.isEmpty() && v1.track() != 0)
            d.Track = QString::number(v1.track());
        if (d.Title.isEmpty())
            d.Title = v1.Title();
        if (d.Artist.isEmpty())
            d.Artist = v1.Artist();
        if (d.Album.isEmpty())
            d.Album = v1.Album();
        if (d.Year.isEmpty())
            d.Year = v1.Year();
        if (d.Comment.isEmpty())
            d.Comment = v1.Comment();
        if (d.Lyrics.isEmpty())
            d.Lyrics = v1.Lyrics();
        if (r.Tagwell2.GenreID() == genres::kOther) {
            d.GenreID = v1.GenreID();
            d.Genre = d.GenreID == genres::kNone ? QString() : genres::Name(d.GenreID);
        }
    }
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
    d.Valid = r.Tagwell2.Valid() || r.TagwellDescript.Valid() || r.Mp3Info.Valid();
}

// The comment fields every Vorbis-comment component shares; pictures are not counted there.
void takeVorbisFields(const TVorbisTagComponent& c, TShellObjectData& d) {
    d.Track = c.track();
    d.Bpm = c.BPM();
    d.Title = c.title();
    d.Artist = c.artist();
    d.Album = c.album();
    d.AlbumArtist = c.AlbumArtist();
    d.Year = c.year();
    d.Genre = c.Genre();
    d.Comment = c.comment();
    d.Composer = c.composer();
    d.OrigArtist = c.OrigArtist();
    d.Copyright = c.copyright();
    d.Url = c.URL();
    d.EncodedBy = c.EncodedBy();
    d.Lyrics = c.lyrics();
    d.ImagesCount = 0;
    d.GenreID = c.GenreID();
}

void readOgg(TMediaReaders& r, const QString& path, TShellObjectData& d) {
    r.Ogg.SetFileName(path);
    if (!r.Ogg.Valid())
        return;
    takeVorbisFields(r.Ogg, d);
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
    takeVorbisFields(r.Flac, d);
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
    d.Track = m.Track();
    const int bpm = m.BMP();
    d.Bpm = bpm != 0 ? QString::number(bpm) : QString();
    d.Title = m.Title();
    d.Artist = m.Artist();
    d.Album = m.Album();
    d.Year = m.Year();
    d.Genre = m.Genre();
    d.Comment = m.Comment();
    d.Composer = m.Composer();
    d.OrigArtist = m.OrigArtist();
    d.Copyright = m.Copyright();
    d.Url = m.URL();
    d.EncodedBy = m.EncodedBy();
    d.Lyrics = m.Lyrics();
    d.ImagesCount = m.ImagesCount();
    d.GenreID = m.GenreID;
    d.Bitrate = m.Bitrate();
    d.Freq = m.Frequency();
    d.Mode = m.ChannelMode();
    d.Duration = qint32(m.DurationInSeconds());
    d.Codec = m.Encoder();
    d.Valid = true;
}

// The fields of the APEv2 family, as the Musepack row lists them (no pictures there).
void takeApeFields(const TAPETagFamily& a, TShellObjectData& d) {
    d.Track = a.Track() ? QString::number(a.Track()) : QString();
    d.Bpm = a.BPM();
    d.Title = a.Title();
    d.Artist = a.Artist();
    d.Album = a.Album();
    d.AlbumArtist = a.AlbumArtist();
    d.Year = a.Year();
    d.Genre = a.Genre();
    d.Comment = a.Comment();
    d.Composer = a.Composer();
    d.OrigArtist = a.OrigArtist();
    d.Copyright = a.Copyright();
    d.Url = a.URL();
    d.EncodedBy = a.EncodedBy();
    d.Lyrics = a.Lyrics();
    d.ImagesCount = 0;
    d.GenreID = a.GenreID();
    d.Freq = a.Frequency();
    d.Mode = a.ChannelMode();
    d.Duration = qint32(a.DurationInSeconds());
    d.Valid = true;
}

template <typename T> bool openApe(T& reader, const QString& path) {
    reader.SetFilename(path);
    return reader.Valid();
}

void readWav(TMediaReaders& r, const QString& path, TShellObjectData& d) {
    if (!r.WAVfile.Open(path))
        return;
    d.Duration = qint32(std::lround(r.WAVfile.Duration()));
    d.Freq = qint32(r.WAVfile.SampleRate);
    r.Tagwell2.SetFileName(path);
    takeId3v2Fields(r, d);
    d.Valid = true;
}

void readAvi(TMediaReaders& r, const QString& path, TShellObjectData& d) {
    r.AVIInfo.Open(path);
    if (!r.AVIInfo.Valid())
        return;
    const TAVIFileInfo& a = r.AVIInfo.AVIFileInfo;
    d.StateIcon = 25;
    d.Duration = qint32(a.Duration);
    d.Bitrate = qint32(a.AudioBitrate);
    d.Freq = qint32(a.SampleRate);
    d.Codec = a.CodecName + QStringLiteral(". ") + a.AudioFormat;
    d.Width = qint32(a.Width);
    d.Height = qint32(a.Height);
    d.Fps = float(a.FrameRate);
    d.VideoBitrate = 0;
    d.Mode = ChannelModeOfCount(a.Channels);
    d.Valid = true;
}

void readMpeg(TMediaReaders& r, const QString& path, TShellObjectData& d) {
    TMPEGInfo& m = r.MPEGInfo;
    if (!m.Open(path))
        return;
    d.StateIcon = 39;
    d.Duration = qint32(m.VideoInfo.Duration);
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
    d.Track = w.Track;
    d.Bpm = w.BPM;
    d.Title = w.Title;
    d.Artist = w.Artist;
    d.Album = w.Album;
    d.AlbumArtist = w.AlbumArtist;
    d.Year = w.Year;
    d.Genre = w.Genre;
    d.Comment = w.Comment;
    d.Composer = w.Composer;
    d.OrigArtist = w.OrigArtist;
    d.Copyright = w.Copyright;
    d.Url = w.URL;
    d.EncodedBy = w.EncodedBy;
    d.Lyrics = w.Lyrics;
    d.ImagesCount = w.ImagesCount();
    d.GenreID = w.GenreID;
    d.Bitrate = qint32(w.Bitrate);
    d.Freq = qint32(w.SampleRate);
    d.Mode = w.ChannelMode;
    d.Duration = qint32(w.Duration);
    d.Valid = true;
}

void readWmv(TMediaReaders& r, const QString& path, TShellObjectData& d) {
    TWMVInfo& w = r.WMVInfo;
    if (!w.Open(path))
        return;
    d.StateIcon = 36;
    d.Duration = qint32(w.Duration);
    d.Bitrate = qint32(w.AudioInfo.Bitrate);
    d.Freq = qint32(w.AudioInfo.SampleRate);
    d.Codec = w.VideoInfo.CodecName + QStringLiteral(". ") + w.AudioInfo.FormatName +
              QStringLiteral(" / ") + w.VideoInfo.CodecDescription + QStringLiteral(". ") +
              w.AudioInfo.CodecName;
    d.Width = qint32(w.VideoInfo.Width);
    d.Height = qint32(w.VideoInfo.Height);
    d.VideoBitrate = qint32(std::lround(w.VideoInfo.Bitrate));
    d.Mode = ChannelModeOfCount(w.AudioInfo.Channels);
    d.Title = w.Title;
    d.Artist = w.Author;
    d.Copyright = w.CopyrightText;
    d.Comment = w.Description;
    d.Valid = true;
}

// Sum of the numbers that follow prefix up to the terminator (or the line's end).
qint64 sumNumbers(const QString& text, QLatin1StringView prefix, QChar terminator,
                  bool afterEquals) {
    qint64 sum = 0;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (!line.startsWith(prefix))
            continue;
        QStringView rest = line.mid(prefix.size());
        if (afterEquals) {
            const qsizetype eq = rest.indexOf(QLatin1Char('='));
            if (eq < 0)
                continue;
            rest = rest.mid(eq + 1);
        } else {
            const qsizetype end = rest.indexOf(terminator);
            if (end >= 0)
                rest = rest.left(end);
        }
        bool ok = false;
        const qint64 n = rest.trimmed().toLongLong(&ok);
        if (ok && n > 0)
            sum += n;
    }
    return sum;
}

void readPlaylistFile(TMediaReaders& r, const QString& path, bool pls, TShellObjectData& d) {
    bool complete = false;
    const QString text = DecodePlaylistText(readWhole(path, complete), r.CodePage);
    if (pls) {
        for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
            line = line.trimmed();
            if (line.startsWith(QLatin1String("PlaylistName="))) {
                d.Title = line.mid(13).toString();
                d.Valid = true;
                break;
            }
        }
        d.Duration = qint32(sumNumbers(text, QLatin1StringView("Length"), QChar(), true));
    } else {
        d.Duration =
            qint32(sumNumbers(text, QLatin1StringView("#EXTINF:"), QLatin1Char(','), false));
        d.Valid = complete;
    }
}
} // namespace

void ReadMediaData(TMediaReaders& readers, const QString& path, int type, TShellObjectData& data) {
    data = TShellObjectData();
    if (type == 0)
        type = refinedType(readers, path, FileTypeOfExt(extensionOf(QFileInfo(path))));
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
    } else if (type == ftAAC && openApe(readers.Aac, path)) {
        takeApeFields(readers.Aac, data);
        data.Bitrate = readers.Aac.Bitrate();
        data.Codec = readers.Aac.AACVersion();
    } else if (type == ftFLAC)
        readFlac(readers, path, data);
    else if (type == ftWV && openApe(readers.WavPack, path)) {
        takeApeFields(readers.WavPack, data);
        data.Bitrate = readers.WavPack.Bitrate();
        data.Codec = readers.WavPack.Encoder();
    } else if (last3 == QLatin1String("APE") && openApe(readers.Ape, path))
        takeApeFields(readers.Ape, data);
    else if (last3 == QLatin1String("OGG"))
        readOgg(readers, path, data);
    else if (last3 == QLatin1String("WAV"))
        readWav(readers, path, data);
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

QString DecodePlaylistText(const QByteArray& bytes, const TCodePage& codePage) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return codePage.Decode(bytes);
}

QString ResolvePlaylistEntry(const QString& folder, const QString& entry) {
    QString e = entry.trimmed();
    if (e.startsWith(QLatin1String("file://"), Qt::CaseInsensitive))
        return QUrl(e).toLocalFile();
    if (e.startsWith(QLatin1Char('/')))
        return e;
    e.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return folder + e;
}

QList<TPlaylistEntry> ParseM3U(const QString& text) {
    QList<TPlaylistEntry> entries;
    bool haveInfo = false;
    QString title;
    for (QStringView raw : QStringView(text).split(QLatin1Char('\n'))) {
        const QStringView line = raw.trimmed();
        if (line.startsWith(QLatin1String("#EXTINF:"))) {
            const qsizetype comma = line.indexOf(QLatin1Char(','));
            title = comma < 0 ? QString() : line.mid(comma + 1).toString();
            haveInfo = true;
            continue;
        }
        if (haveInfo) {
            haveInfo = false;
            if (!line.isEmpty())
                entries.append({line.toString(), title});
        }
    }
    return entries;
}

QList<TPlaylistEntry> ParsePLS(const QString& text) {
    QList<TPlaylistEntry> entries;
    QString previousKey;
    TPlaylistEntry current;
    bool haveEntry = false;
    for (QStringView raw : QStringView(text).split(QLatin1Char('\n'))) {
        const QStringView line = raw.trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (line.startsWith(QLatin1String("File"), Qt::CaseInsensitive)) {
            const QString key = line.mid(4, eq - 4).toString();
            if (haveEntry && key != previousKey)
                entries.append(current);
            current = {line.mid(eq + 1).toString(), QString()};
            haveEntry = true;
            if (!key.isEmpty())
                previousKey = key;
        } else if (line.startsWith(QLatin1String("Title"), Qt::CaseInsensitive)) {
            current.Title = line.mid(eq + 1).toString();
        }
    }
    if (haveEntry)
        entries.append(current);
    return entries;
}

// Values are bound the way the statement texts used to write them: what stood quoted is bound
// as text, bare numbers as integers, so the columns' affinities store the same values.
struct TImportStatements {
    explicit TImportStatements(TMySQLite& q)
        : FindFile(q, "select code, FileSize, FileDateChange, version from files "
                      "where name=?1 and dir=?2 and drive=?3"),
          InsertFile(q, "insert into files (version, code, name, type, ext, disk, dir, drive, "
                        "FileSize, CheckSum, DateAdd, DateChange, DatePlay, rating, FlagShow, "
                        "tempo, mood, category, PlayCounter, FileDateChange) "
                        "values(?1, null, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 0, ?9, ?9, "
                        "'0', 50, 1, -1, -1, -1, 0, ?10)"),
          UpdateFile(q, "update files set version=?1, FileSize=?2, DateChange=?3, "
                        "FileDateChange=?4 where code=?5"),
          RefreshStamp(q, "update files set FileSize=?1, DateChange=?2, FileDateChange=?3 "
                          "where code=?4"),
          DeleteInfo(q, "delete from info where code=?1"),
          // fps has no declared type and used to be written as a bare number: the cast turns
          // its text into the integer or real the number in a statement would have been.
          InsertInfo(q, "insert into info (code, bitrate, vbr, freq, mode, duration, "
                        "SecDuration, version, codec, width, height, fps, VideoBitrate) "
                        "values(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
                        "cast(?12 as numeric), ?13)"),
          DeleteReadTags(q, "delete from tags where code=?1 and tag=2"),
          FindTags(q, "select int_number from tags where code=?1"),
          DeleteTags(q, "delete from tags where int_number=?1"),
          InsertTags(q, "insert into tags (int_number, code, tag, track, bpm, title, artist, "
                        "album, AlbumArtist, year, genre, GenreID, comment, composer, "
                        "OrigArtist, copyright, url, EncodedBy, Lyrics, ImagesCount) "
                        "values(null, ?1, 2, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, "
                        "?13, ?14, ?15, ?16, ?17, ?18)"),
          DeleteEntries(q, "delete from playlists where playlist=?1"),
          InsertEntry(q, "insert into playlists values(?1, ?2, ?3, ?4)"),
          FindName{{q, "select code from artists where name=?1"},
                   {q, "select code from albums where name=?1"},
                   {q, "select code from genres where name=?1"}},
          InsertName{{q, "insert into artists values(null, ?1)"},
                     {q, "insert into albums (code, artist, name) values(null, ?2, ?1)"},
                     {q, "insert into genres values(null, ?1)"}},
          LastName{{q, "select max(code) as code from artists"},
                   {q, "select max(code) as code from albums"},
                   {q, "select max(code) as code from genres"}} {}

    TPreparedStatement FindFile, InsertFile, UpdateFile, RefreshStamp, DeleteInfo, InsertInfo,
        DeleteReadTags, FindTags, DeleteTags, InsertTags, DeleteEntries, InsertEntry;
    TPreparedStatement FindName[3], InsertName[3], LastName[3];
};

TImporter::TImporter(TCatalogue& catalogue, TDisks& disks, TMediaReaders& readers)
    : catalogue_(catalogue), disks_(disks), readers_(readers),
      sql_(std::make_unique<TImportStatements>(catalogue.Query)) {}

TImporter::~TImporter() = default;

namespace {
// The file's last-write time to the whole second: stored day numbers carry 15 digits, so only
// whole seconds compare reliably after the round trip through text.
QDateTime fileDateOf(const QFileInfo& fi) {
    QDateTime dt = fi.lastModified();
    dt.setTime(QTime(dt.time().hour(), dt.time().minute(), dt.time().second()));
    return dt;
}

bool sameMoment(double storedDays, double fileDays) {
    return std::fabs(storedDays - fileDays) * 86400.0 < 0.5;
}

} // namespace

int TImporter::ImportFile(const QString& path, bool force, int diskCode) {
    const QFileInfo fi(path);
    if (!fi.exists() || fi.isDir()) {
        tally(TOutcome::Failed, 0, 0);
        return -2;
    }
    const QString name = fi.fileName();
    const QString ext = extensionOf(fi);

    qint64 size = 0;
    {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            size = f.size();
    }
    int type = FileTypeOfExt(ext);
    if (type == ftAVI)
        type = refinedType(readers_, path, type);

    const TVolume* volume = disks_.Volumes().VolumeOf(fi.absoluteFilePath());
    if (diskCode == 0 && CacheDuringScan && volume)
        diskCode = diskCodes_.value(volume->Root, 0);
    if (diskCode == 0) {
        diskCode = disks_.FindDiskCode(path);
        if (diskCode == -1) {
            disks_.AddDisk(path, true);
            diskCode = disks_.FindDiskCode(path);
        }
        // The probe may have read the mount table again.
        volume = disks_.Volumes().VolumeOf(fi.absoluteFilePath());
        if (CacheDuringScan && volume && diskCode > 0)
            diskCodes_.insert(volume->Root, diskCode);
    }
    if (diskCode < 1 || !volume) {
        tally(TOutcome::Failed, 0, 0);
        return -10;
    }
    const QString root = volume->Root;
    // The folder below the root, with a leading and a trailing '/'.
    QString dir = fi.absolutePath();
    dir = dir.mid(root.size() - 1);
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    if (!dir.startsWith(QLatin1Char('/')))
        dir.prepend(QLatin1Char('/'));

    const double fileDays = DateTimeToDayNumber(fileDateOf(fi));
    const QString now = FormatDayNumber(DateTimeToDayNumber(QDateTime::currentDateTime()));
    const QString fileDate = FormatDayNumber(fileDays);

    // Only the columns the decision below needs.
    TPreparedStatement& find = sql_->FindFile;
    find.BindText(1, name);
    find.BindText(2, dir);
    find.BindInt(3, diskCode);
    int status = find.Exec();

    if (ext == QLatin1String(".CDA"))
        force = true;

    int code = 0;
    bool isNew = false;
    bool changed = false;
    if (status <= 0) {
        force = true;
        isNew = true;
        TPreparedStatement& insert = sql_->InsertFile;
        insert.BindInt(1, CurrentRecordVersion);
        insert.BindText(2, name);
        insert.BindInt(3, type);
        insert.BindText(4, ext);
        insert.BindText(5, root);
        insert.BindText(6, dir);
        insert.BindInt(7, diskCode);
        insert.BindInt(8, size);
        insert.BindText(9, now);
        insert.BindText(10, fileDate);
        const int inserted = insert.Exec();
        if (inserted < 0) {
            tally(TOutcome::Failed, 0, 0);
            return inserted;
        }
        // files.code is the row id, so the insert tells the new code without a look-up.
        code = int(catalogue_.Query.LastInsertRowId());
        if (code <= 0) {
            tally(TOutcome::Failed, 0, 0);
            return -10;
        }
    } else {
        code = int(find.Int(0));
        // The text this import would write is the common case and needs no parsing, which
        // costs more than the rest of an unchanged file's check.
        const QString storedDate = find.Text(2);
        double storedDays = 0;
        if (!storedDate.isEmpty() && !ParseLocaleFloat(storedDate, storedDays))
            storedDays = 0;
        const bool sameDate = storedDate == fileDate || sameMoment(storedDays, fileDays);
        const qint64 storedSize = find.Text(1).toLongLong();
        const int storedVersion = int(find.Int(3));
        const bool unchanged =
            sameDate && storedSize == size && storedVersion >= CurrentRecordVersion && !force;
        if (!unchanged) {
            changed = true;
            TPreparedStatement& update = sql_->UpdateFile;
            update.BindInt(1, CurrentRecordVersion);
            update.BindInt(2, size);
            update.BindText(3, now);
            update.BindText(4, fileDate);
            update.BindInt(5, code);
            const int updated = update.Exec();
            if (updated < 0)
                status = updated;
        }
    }

    bool readable = true;
    if (force) {
        TShellObjectData data;
        ReadMediaData(readers_, path, type, data);
        StoreTags(code, data);
        // One delete does what a look-up and a delete of a found row would.
        sql_->DeleteInfo.BindInt(1, code);
        sql_->DeleteInfo.Exec();
        if (data.Valid)
            writeInfo(code, data);
        else
            readable = false;
    }

    tally(!readable          ? TOutcome::Unreadable
          : isNew            ? TOutcome::New
          : changed || force ? TOutcome::Updated
                             : TOutcome::Unchanged,
          code, type);

    if (type == ftPLS || type == ftM3U) {
        if (!QFileInfo::exists(path))
            return -20;
        sql_->DeleteEntries.BindInt(1, code);
        sql_->DeleteEntries.Exec();
        importPlaylistEntries(code, path, type);
    }

    return status < 0 ? status : code;
}

void TImporter::tally(TOutcome outcome, int code, int type) {
    if (entryDepth_ > 0) {
        if (outcome != TOutcome::Unchanged && outcome != TOutcome::Failed)
            entryOutcomes_.insert(code, outcome);
        return;
    }
    // A file that a playlist scanned before it brought in is new (or updated) all the same.
    const auto earlier = entryOutcomes_.constFind(code);
    if (earlier != entryOutcomes_.cend()) {
        if (outcome == TOutcome::Unchanged)
            outcome = *earlier;
        entryOutcomes_.erase(earlier);
    }
    switch (outcome) {
    case TOutcome::New:
        ++Counts.New;
        break;
    case TOutcome::Updated:
        ++Counts.Updated;
        break;
    case TOutcome::Unchanged:
        ++Counts.Unchanged;
        break;
    case TOutcome::Unreadable:
        ++Counts.Unreadable;
        break;
    case TOutcome::Failed:
        ++Counts.Failed;
        break;
    }
    if (outcome != TOutcome::Unchanged && outcome != TOutcome::Failed)
        ++Counts.PerType[type];
}

void TImporter::importPlaylistEntries(int playlistCode, const QString& path, int type) {
    const QString key = QFileInfo(path).absoluteFilePath();
    if (openPlaylists_.contains(key))
        return;
    openPlaylists_.insert(key);

    bool complete = false;
    const QString text = DecodePlaylistText(readWhole(path, complete), readers_.CodePage);
    const QList<TPlaylistEntry> entries = type == ftPLS ? ParsePLS(text) : ParseM3U(text);
    const QString folder = QFileInfo(path).absolutePath() + QLatin1Char('/');
    int position = 0;
    for (const TPlaylistEntry& e : entries)
        storeEntry(playlistCode, folder, e.Path, e.Title, position);

    openPlaylists_.remove(key);
}

void TImporter::storeEntry(int playlistCode, const QString& folder, const QString& entry,
                           const QString& title, int& position) {
    const QString path = ResolvePlaylistEntry(folder, entry);
    ++entryDepth_;
    const int code = ImportFile(path, false, 0);
    --entryDepth_;
    if (code <= 0)
        return;
    ++position;
    TPreparedStatement& insert = sql_->InsertEntry;
    insert.BindInt(1, playlistCode);
    insert.BindInt(2, code);
    insert.BindText(3, title);
    insert.BindInt(4, position);
    insert.Exec();
}

int TImporter::lookupName(int table, const QString& name, int artistCode, const char* error) {
    QHash<QString, int>* cache = CacheDuringScan ? &nameCodes_[table] : nullptr;
    if (cache) {
        const auto found = cache->constFind(name);
        if (found != cache->cend())
            return *found;
    }
    TPreparedStatement& find = sql_->FindName[table];
    find.BindText(1, name);
    if (find.Exec() > 0) {
        const int code = int(find.Int(0));
        if (cache)
            cache->insert(name, code);
        return code;
    }
    TPreparedStatement& insert = sql_->InsertName[table];
    insert.BindText(1, name);
    if (table == 1)
        insert.BindInt(2, artistCode);
    insert.Exec();
    TPreparedStatement& last = sql_->LastName[table];
    if (last.Exec() <= 0) {
        if (ShowMessage)
            ShowMessage(QLatin1String(error) + QStringLiteral(" Please report this to ") +
                        SupportAddress + QLatin1Char('.'));
        return -1;
    }
    const int code = int(last.Int(0));
    if (cache)
        cache->insert(name, code);
    return code;
}

int TImporter::StoreTags(int code, const TShellObjectData& data) {
    if (!data.Valid) {
        sql_->DeleteReadTags.BindInt(1, code);
        sql_->DeleteReadTags.Exec();
        return 0;
    }
    sql_->FindTags.BindInt(1, code);
    if (sql_->FindTags.Exec() > 0) {
        sql_->DeleteTags.BindInt(1, sql_->FindTags.Int(0));
        sql_->DeleteTags.Exec();
    }

    QString genre = data.Genre;
    const qsizetype paren = genre.indexOf(QLatin1Char(')'));
    if (paren >= 0)
        genre = genre.mid(paren + 1);

    const int artist = lookupName(0, data.Artist, 0, "Error! The artist could not be stored.");
    if (artist < 0)
        return -1;
    const int album = lookupName(1, data.Album, artist, "Error #2! The album could not be stored.");
    if (album < 0)
        return -1;
    const int genreCode = lookupName(2, genre, 0, "Error #3! The genre could not be stored.");
    if (genreCode < 0)
        return -1;

    TPreparedStatement& insert = sql_->InsertTags;
    insert.BindInt(1, code);
    insert.BindText(2, data.Track);
    insert.BindText(3, data.Bpm);
    insert.BindText(4, data.Title);
    insert.BindInt(5, artist);
    insert.BindInt(6, album);
    insert.BindText(7, data.AlbumArtist);
    insert.BindText(8, data.Year);
    insert.BindInt(9, genreCode);
    insert.BindInt(10, data.GenreID);
    insert.BindText(11, data.Comment);
    insert.BindText(12, data.Composer);
    insert.BindText(13, data.OrigArtist);
    insert.BindText(14, data.Copyright);
    insert.BindText(15, data.Url);
    insert.BindText(16, data.EncodedBy);
    insert.BindText(17, data.Lyrics);
    insert.BindInt(18, data.ImagesCount);
    insert.Exec();
    return 0;
}

void TImporter::writeInfo(int code, const TShellObjectData& data) {
    QString fps = QString::number(double(data.Fps), 'g', 15);
    fps.replace(QLatin1Char(','), QLatin1Char('.'));
    const QString bitrate =
        data.Vbr ? QStringLiteral("VBR %1").arg(data.Bitrate) : QString::number(data.Bitrate);
    TPreparedStatement& insert = sql_->InsertInfo;
    insert.BindInt(1, code);
    insert.BindText(2, bitrate);
    insert.BindInt(3, data.Vbr ? 1 : 0);
    insert.BindInt(4, data.Freq);
    insert.BindText(5, data.Mode);
    insert.BindText(6, DurationShortText(data.Duration));
    insert.BindInt(7, data.Duration);
    insert.BindText(8, data.Version);
    insert.BindText(9, data.Codec);
    insert.BindInt(10, data.Width);
    insert.BindInt(11, data.Height);
    insert.BindText(12, fps);
    insert.BindInt(13, data.VideoBitrate);
    insert.Exec();
}

int TImporter::RefreshFileStamp(int code, const QString& path) {
    const QFileInfo fi(path);
    TPreparedStatement& update = sql_->RefreshStamp;
    update.BindInt(1, fi.size());
    update.BindText(2, FormatDayNumber(DateTimeToDayNumber(QDateTime::currentDateTime())));
    update.BindText(3, FormatDayNumber(DateTimeToDayNumber(fileDateOf(fi))));
    update.BindInt(4, code);
    return update.Exec() < 0 ? -2 : 0;
}
