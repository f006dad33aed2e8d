#include "browse/filelist.h"

#include "platform/filenames.h"

#include "cataloguing/disks.h"
#include "cataloguing/progress.h"
#include "config/language.h"
#include "readers/mediadata.h"
#include "store/catalogue.h"
#include "store/mysqlite.h"
#include "store/prepared.h"
#include "store/values.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const TFormatButtonInfo ButtonTable[FormatButtonCount] = {
    {"btnMP3", {1}, {".MP3"}, {"*.mp3"}},
    {"btnWMA", {2}, {".WMA"}, {"*.wma"}},
    {"btnMP4", {12}, {".MP4", ".M4A"}, {"*.mp4", "*.m4a"}},
    {"btnOgg", {4}, {".OGG", ".OPUS"}, {"*.ogg", "*.opus"}},
    {"btnAPE", {3}, {".APE"}, {"*.ape"}},
    {"btnMPC", {13}, {".MPC", ".MPP", ".MP+"}, {"*.mpc", "*.mpp", "*.mp+"}},
    {"btnAAC", {14}, {".AAC"}, {"*.aac"}},
    {"btnFLAC", {15}, {".FLAC"}, {"*.flac"}},
    {"btnWavPack", {16}, {".WV"}, {"*.wv"}},
    {"btnWAV", {5}, {".WAV"}, {"*.wav"}},
    {"btnCDTrack", {6}, {".CDA"}, {"*.cda"}},
    {"btnAVI", {7}, {".AVI"}, {"*.avi"}},
    {"btnMPEG", {8}, {".MPG", ".MPEG", ".DAT"}, {"*.mpg", "*.mpeg", "*.dat"}},
    {"btnWMV", {11}, {".WMV", ".AVI", ".ASF"}, {"*.wmv", "*.asf"}},
    {"btnPLS", {9}, {".PLS"}, {"*.pls"}},
    {"btnM3U", {10}, {".M3U"}, {"*.m3u"}},
};

// Texts of a packed row, in this order.
enum TTextField {
    tFilePath,
    tFileName,
    tExt,
    tTrack,
    tBpm,
    tTitle,
    tArtist,
    tAlbum,
    tYear,
    tGenre,
    tComment,
    tComposer,
    tOrigArtist,
    tCopyright,
    tUrl,
    tEncodedBy,
    tLyrics,
    tAlbumArtist,
    tTempoName,
    tMoodName,
    tCategoryName,
    tNewFileName,
    tMode,
    tVersion,
    tCodec,
    TextFieldCount
};

QString TShellObjectData::*const TextMembers[TextFieldCount] = {
    &TShellObjectData::FilePath,    &TShellObjectData::FileName,  &TShellObjectData::Ext,
    &TShellObjectData::Track,       &TShellObjectData::Bpm,       &TShellObjectData::Title,
    &TShellObjectData::Artist,      &TShellObjectData::Album,     &TShellObjectData::Year,
    &TShellObjectData::Genre,       &TShellObjectData::Comment,   &TShellObjectData::Composer,
    &TShellObjectData::OrigArtist,  &TShellObjectData::Copyright, &TShellObjectData::Url,
    &TShellObjectData::EncodedBy,   &TShellObjectData::Lyrics,    &TShellObjectData::AlbumArtist,
    &TShellObjectData::TempoName,   &TShellObjectData::MoodName,  &TShellObjectData::CategoryName,
    &TShellObjectData::NewFileName, &TShellObjectData::Mode,      &TShellObjectData::Version,
    &TShellObjectData::Codec,
};

// The packed text field of a text member, -1 for members that are not packed.
int textField(QString TShellObjectData::*member) {
    for (int f = 0; f < TextFieldCount; ++f)
        if (TextMembers[f] == member)
            return f;
    return -1;
}

inline int foldAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

int compareFoldedUtf8(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int ca = foldAscii(static_cast<unsigned char>(a[i]));
        const int cb = foldAscii(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// A varint length, then the bytes.
const char* readVarint(const char* p, std::uint32_t& value) {
    value = 0;
    int shift = 0;
    for (;;) {
        const auto byte = static_cast<unsigned char>(*p++);
        value |= std::uint32_t(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return p;
        shift += 7;
    }
}

std::string_view fieldView(const char* text, int field) {
    const char* p = text;
    std::uint32_t len = 0;
    for (int f = 0;; ++f) {
        p = readVarint(p, len);
        if (f == field)
            return {p, len};
        p += len;
    }
}

int parseInt(const QString& text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

} // namespace

const TFormatButtonInfo& FormatButtonInfo(int button) {
    return ButtonTable[button];
}

int FormatButtonIndex(const QString& name) {
    for (int i = 0; i < FormatButtonCount; ++i)
        if (name == QLatin1String(ButtonTable[i].Name))
            return i;
    return -1;
}

TFormatFilter TFormatFilter::AllDown() {
    TFormatFilter f;
    f.Down.fill(true);
    return f;
}

TFormatFilter TFormatFilter::FromNames(const QStringList& downNames) {
    TFormatFilter f;
    f.AbsentDown = downNames.contains(QStringLiteral("btnAbsent"));
    for (const QString& n : downNames)
        if (const int i = FormatButtonIndex(n); i >= 0)
            f.Down[size_t(i)] = true;
    return f;
}

QString FormatCondition(const TFormatFilter& filter) {
    QString codes;
    for (int i = 0; i < FormatButtonCount; ++i)
        if (filter.Down[size_t(i)])
            for (int t : ButtonTable[i].Types)
                codes += QString::number(t) + QLatin1Char(',');
    codes.chop(codes.endsWith(QLatin1Char(',')) ? 1 : 0);
    return QStringLiteral("and f.type in (") + codes + QLatin1Char(')');
}

bool ExtensionShown(const QString& ext, const TFormatFilter& filter) {
    for (int i = 0; i < FormatButtonCount; ++i)
        if (filter.Down[size_t(i)] && ButtonTable[i].Extensions.contains(ext))
            return true;
    return false;
}

QStringList FileRowFields(bool playlist) {
    QStringList fields{"f.code",        "f.drive",       "f.name",         "f.ext",
                       "f.dir",         "f.type",        "f.FileSize",     "f.FileDateChange",
                       "f.PlayCounter", "f.rating",      "d.code",         "t.track",
                       "t.bpm",         "t.AlbumArtist", "t.title",        "t.year",
                       "t.comment",     "t.lyrics",      "t.ImagesCount",  "t.composer",
                       "t.OrigArtist",  "t.copyright",   "t.url",          "t.EncodedBy",
                       "t.GenreID",     "a.name",        "l.name",         "g.name",
                       "i.vbr",         "i.bitrate",     "i.freq",         "i.SecDuration",
                       "i.mode",        "i.codec",       "i.version",      "i.width",
                       "i.height",      "i.fps",         "i.VideoBitrate", "te.name",
                       "te.code",       "m.name",        "m.code",         "c.name",
                       "c.code"};
    if (playlist)
        fields << QStringLiteral("p.nom");
    return fields;
}

QStringList FileRowQuery(bool playlist) {
    // The fields the row reader takes, named alias.column as a select * would name them; the
    // result of a large listing then holds half the text.
    QStringList sql{QStringLiteral("select ") + FileRowFields(playlist).join(QStringLiteral(", ")),
                    QStringLiteral("from files f"),
                    QStringLiteral("join drives d on d.code=f.drive")};
    if (playlist)
        sql << QStringLiteral("join playlists p on p.file=f.code");
    sql << QStringLiteral("left outer join info i on i.code=f.code")
        << QStringLiteral("left outer join tags t on t.code=f.code")
        << QStringLiteral("left outer join genres g on g.code=t.genre")
        << QStringLiteral("left outer join artists a on a.code=t.artist")
        << QStringLiteral("left outer join albums l on l.code=t.album")
        << QStringLiteral("left outer join tempo te on te.code=f.tempo")
        << QStringLiteral("left outer join mood m on m.code=f.mood")
        << QStringLiteral("left outer join category c on c.code=f.category");
    return sql;
}

void TRootMap::Load(TCatalogue& catalogue, const TDisks& disks) {
    entries_.clear();
    TMySQLite& q = catalogue.Query2;
    const int n = q.ExecSQL(QStringLiteral("select code, disk, id from drives"));
    for (int r = 0; r < n; ++r, q.Next()) {
        const QString stored = q.FieldAsString(u"disk");
        const quint32 serial = q.FieldAsCardinal(u"id");
        const QString now = disks.FindDriveRoot(stored, serial);
        entries_.insert(q.FieldAsInteger(u"code"), {now.isEmpty() ? stored : now, !now.isEmpty()});
    }
}

void TRootMap::Set(int driveCode, const QString& root, bool mounted) {
    entries_.insert(driveCode, {root, mounted});
}

QString TRootMap::Root(int driveCode) const {
    return entries_.value(driveCode).Root;
}

bool TRootMap::Mounted(int driveCode) const {
    return entries_.value(driveCode).Mounted;
}

namespace {
QString withoutTrailingSlash(QString root) {
    if (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return root;
}
} // namespace

int BitrateNumber(const QString& stored, bool vbr) {
    return parseInt(vbr ? stored.mid(4) : stored);
}

void ReadFileRow(TMySQLite& q, const TRootMap& roots, const TRowReadOptions& options,
                 TShellObjectData& row) {
    row = TShellObjectData();
    row.StateIcon = -1;
    row.Code = q.FieldAsInteger(u"f.code");
    row.DriveCode = q.FieldAsInteger(u"f.drive");
    row.FileName = q.FieldAsString(u"f.name");
    row.Ext = q.FieldAsString(u"f.ext").toUpper();
    const int disk = q.FieldAsInteger(u"d.code");
    row.FilePath =
        withoutTrailingSlash(roots.Root(disk)) + q.FieldAsString(u"f.dir") + row.FileName;
    row.FileType = q.FieldAsInteger(u"f.type");
    row.Track = q.FieldAsString(u"t.track");
    row.Bpm = q.FieldAsString(u"t.bpm");
    row.AlbumArtist = q.FieldAsString(u"t.AlbumArtist");
    row.TrackNum = parseInt(row.Track.section(QLatin1Char('/'), 0, 0));
    row.Title = q.FieldAsString(u"t.title");
    row.Artist = q.FieldAsString(u"a.name");
    row.Album = q.FieldAsString(u"l.name");
    row.Year = q.FieldAsString(u"t.year");
    row.Genre = q.FieldAsString(u"g.name");
    row.Comment = q.FieldAsString(u"t.comment");
    row.GenreID = q.FieldAsInteger(u"t.GenreID");
    row.Vbr = q.FieldAsInteger(u"i.vbr") == 1;
    row.Position = q.FieldAsInteger(u"p.nom");
    row.Bitrate = BitrateNumber(q.FieldAsString(u"i.bitrate"), row.Vbr);
    row.Freq = q.FieldAsInteger(u"i.freq");
    row.Duration = q.FieldAsInteger(u"i.SecDuration");
    row.Mode = q.FieldAsString(u"i.mode");
    row.Version = q.FieldAsString(u"i.version");
    row.Width = q.FieldAsInteger(u"i.width");
    row.Height = q.FieldAsInteger(u"i.height");
    row.VideoBitrate = q.FieldAsInteger(u"i.VideoBitrate");
    row.Fps = float(q.FieldAsFloat(u"i.fps"));
    row.FileSize = q.FieldAsString(u"f.FileSize").toLongLong();

    row.FileDate = DayNumberToDateTime(q.FieldAsFloat(u"f.FileDateChange"));
    if (row.FileDate.date().year() < 1900) {
        // Older releases wrote the local text form.
        QDateTime dt;
        if (ParseLocalDateTime(q.FieldAsString(u"f.FileDateChange"), dt)) {
            row.FileDate = options.UseWinterTime ? dt.addSecs(-3600) : dt;
        }
    }

    row.PlayCounter = q.FieldAsInteger(u"f.PlayCounter");
    row.TempoName = q.FieldAsString(u"te.name");
    row.MoodName = q.FieldAsString(u"m.name");
    row.CategoryName = q.FieldAsString(u"c.name");
    row.TempoCode = q.FieldAsInteger(u"te.code");
    row.MoodCode = q.FieldAsInteger(u"m.code");
    row.CategoryCode = q.FieldAsInteger(u"c.code");
    row.Rating = q.FieldAsInteger(u"f.rating");
    row.Lyrics = q.FieldAsString(u"t.lyrics");
    row.ImagesCount = q.FieldAsInteger(u"t.ImagesCount");
    row.Composer = q.FieldAsString(u"t.composer");
    row.OrigArtist = q.FieldAsString(u"t.OrigArtist");
    row.Copyright = q.FieldAsString(u"t.copyright");
    row.Url = q.FieldAsString(u"t.url");
    row.EncodedBy = q.FieldAsString(u"t.EncodedBy");
    row.Codec = q.FieldAsString(u"i.codec");
    row.Valid = true;

    if (options.CheckState)
        row.StateIcon =
            FormatStateIcon(row.Ext, row.FileType, FileStateOf(row, roots.Mounted(disk)));
    else
        row.StateIcon = StateUnknown;
}

int FormatStateIcon(const QString& ext, int fileType, TFileState state) {
    struct TIcons {
        int present, changed, absent;
    };
    static const QHash<QString, TIcons> byExt = {{".MP3", {0, 10, 19}},  {".OGG", {1, 11, 21}},
                                                 {".WAV", {2, 12, 23}},  {".WMA", {3, 13, 20}},
                                                 {".APE", {8, 14, 22}},  {".CDA", {17, 18, 24}},
                                                 {".PLS", {30, 31, 32}}, {".M3U", {33, 34, 35}}};
    static const QHash<int, TIcons> byType = {
        {7, {25, 26, 27}},  {11, {36, 37, 38}}, {8, {39, 40, 41}},  {12, {42, 43, 44}},
        {13, {45, 46, 47}}, {14, {48, 49, 50}}, {15, {51, 52, 53}}, {16, {55, 56, 57}}};
    TIcons icons{-1, -1, -1};
    if (auto it = byExt.constFind(ext); it != byExt.cend())
        icons = *it;
    else if (auto t = byType.constFind(fileType); t != byType.cend())
        icons = *t;
    switch (state) {
    case TFileState::Present:
        return icons.present;
    case TFileState::Changed:
        return icons.changed;
    case TFileState::Absent:
        return icons.absent;
    }
    return -1;
}

TFileState FileStateOf(const TShellObjectData& row, bool volumeMounted) {
    if (!volumeMounted)
        return TFileState::Absent;
    const TPathStat st = StatPath(row.FilePath);
    if (!st.Exists || st.IsDir)
        return TFileState::Absent;
    if (st.Size != row.FileSize)
        return TFileState::Changed;
    const QDateTime t = QDateTime::fromSecsSinceEpoch(st.ModifiedSecs);
    const QString catalogued = FormatLocalDateTime(row.FileDate);
    for (int shift : {0, 3600, -3600})
        if (catalogued == FormatLocalDateTime(t.addSecs(shift)))
            return TFileState::Present;
    return TFileState::Changed;
}

QString FileCellText(const TShellObjectData& r, int column) {
    const TFileColumnInfo* c = FileColumn(column);
    if (!c)
        return QString();
    // Names written in a legacy code page are shown in it; the row keeps the exact bytes.
    if (column == fcFileName || column == fcPath)
        return ReadableFileName(c->Cell(r));
    return c->Cell(r);
}

int CompareTextAscii(const QString& a, const QString& b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t ca = a[i].unicode(), cb = b[i].unicode();
        if (ca >= u'A' && ca <= u'Z')
            ca += u'a' - u'A';
        if (cb >= u'A' && cb <= u'Z')
            cb += u'a' - u'A';
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int CompareFileRows(const TShellObjectData& a, const TShellObjectData& b, int column) {
    const TFileColumnInfo* c = FileColumn(column);
    if (!c)
        return 0;
    const TFileSortKey& key = c->Sort;
    if (key.Text)
        return CompareTextAscii(a.*key.Text, b.*key.Text);
    const qint64 x = key.Number ? a.*key.Number : a.*key.Wide;
    const qint64 y = key.Number ? b.*key.Number : b.*key.Wide;
    return x == y ? 0 : (x < y ? -1 : 1);
}

qint32 TShellObjectData::*const TFileRows::IntMembers[IntFieldCount] = {
    &TShellObjectData::Code,         &TShellObjectData::GroupCode, &TShellObjectData::Position,
    &TShellObjectData::Level,        &TShellObjectData::TrackNum,  &TShellObjectData::GenreID,
    &TShellObjectData::ImagesCount,  &TShellObjectData::FileType,  &TShellObjectData::Bitrate,
    &TShellObjectData::Freq,         &TShellObjectData::Duration,  &TShellObjectData::PlayCounter,
    &TShellObjectData::Rating,       &TShellObjectData::TempoCode, &TShellObjectData::MoodCode,
    &TShellObjectData::CategoryCode, &TShellObjectData::Width,     &TShellObjectData::Height,
    &TShellObjectData::VideoBitrate, &TShellObjectData::DriveCode};

TFileRows::TFileRows() = default;
TFileRows::~TFileRows() = default;
TFileRows::TFileRows(TFileRows&&) noexcept = default;
TFileRows& TFileRows::operator=(TFileRows&&) noexcept = default;

void TFileRows::Clear() {
    rows_.clear();
    rows_.shrink_to_fit();
    blocks_.clear();
    blockUsed_ = blockSize_ = textBytes_ = 0;
}

char* TFileRows::allocate(std::size_t n) {
    if (blocks_.empty() || blockUsed_ + n > blockSize_) {
        blockSize_ = std::max<std::size_t>(n, std::size_t(256) << 10);
        blocks_.push_back(std::make_unique<char[]>(blockSize_));
        blockUsed_ = 0;
    }
    char* p = blocks_.back().get() + blockUsed_;
    blockUsed_ += n;
    textBytes_ += n;
    return p;
}

TFileRows::TPacked TFileRows::pack(const TShellObjectData& r, bool volumeMounted) {
    QByteArray utf8[TextFieldCount];
    std::size_t total = 0;
    for (int f = 0; f < TextFieldCount; ++f) {
        utf8[f] = (r.*TextMembers[f]).toUtf8();
        total += std::size_t(utf8[f].size()) + 5;
    }
    char* start = allocate(total);
    char* p = start;
    for (int f = 0; f < TextFieldCount; ++f) {
        auto len = std::uint32_t(utf8[f].size());
        do {
            *p++ = char((len & 0x7F) | (len > 0x7F ? 0x80 : 0));
            len >>= 7;
        } while (len);
        std::memcpy(p, utf8[f].constData(), std::size_t(utf8[f].size()));
        p += utf8[f].size();
    }
    // Give back what the length bytes did not use.
    const std::size_t unused = total - std::size_t(p - start);
    blockUsed_ -= unused;
    textBytes_ -= unused;

    TPacked k{};
    for (int f = 0; f < IntFieldCount; ++f)
        k.Ints[f] = r.*IntMembers[f];
    k.FileSize = r.FileSize;
    k.FileDateMs = r.FileDate.isValid() ? r.FileDate.toMSecsSinceEpoch() : INT64_MIN;
    k.Fps = r.Fps;
    k.Text = start;
    k.StateIcon = std::int8_t(r.StateIcon);
    k.Vbr = r.Vbr;
    k.Valid = r.Valid;
    k.Mounted = volumeMounted;
    return k;
}

void TFileRows::Append(const TShellObjectData& r, bool volumeMounted) {
    rows_.push_back(pack(r, volumeMounted));
}

void TFileRows::Replace(std::size_t i, const TShellObjectData& r) {
    // The old texts stay in their block until the rows are cleared; replacing is rare.
    const TPacked old = rows_[i];
    rows_[i] = pack(r, old.Mounted);
    rows_[i].StateIcon = old.StateIcon;
}

QString TFileRows::text(const TPacked& p, int field) const {
    const std::string_view v = fieldView(p.Text, field);
    return QString::fromUtf8(v.data(), qsizetype(v.size()));
}

QString TFileRows::FilePath(std::size_t i) const {
    return text(rows_[i], tFilePath);
}

TShellObjectData TFileRows::Row(std::size_t i) const {
    const TPacked& k = rows_[i];
    TShellObjectData r;
    const char* p = k.Text;
    for (int f = 0; f < TextFieldCount; ++f) {
        std::uint32_t len = 0;
        p = readVarint(p, len);
        r.*TextMembers[f] = QString::fromUtf8(p, qsizetype(len));
        p += len;
    }
    for (int f = 0; f < IntFieldCount; ++f)
        r.*IntMembers[f] = k.Ints[f];
    r.FileSize = k.FileSize;
    if (k.FileDateMs != INT64_MIN)
        r.FileDate = QDateTime::fromMSecsSinceEpoch(k.FileDateMs);
    r.Fps = k.Fps;
    r.StateIcon = k.StateIcon;
    r.Vbr = k.Vbr;
    r.Valid = k.Valid;
    return r;
}

int TFileRows::EnsureStateIcon(std::size_t i) {
    TPacked& k = rows_[i];
    if (k.StateIcon == StateUnknown) {
        const TShellObjectData r = Row(i);
        k.StateIcon = std::int8_t(FormatStateIcon(r.Ext, r.FileType, FileStateOf(r, k.Mounted)));
    }
    return k.StateIcon;
}

void TFileRows::Remove(QList<std::size_t> indexes) {
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    std::size_t out = 0, next = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (next < std::size_t(indexes.size()) && indexes[qsizetype(next)] == i) {
            ++next;
            continue;
        }
        rows_[out++] = rows_[i];
    }
    rows_.resize(out);
}

std::vector<std::size_t> TFileRows::Sort(int column, bool descending) {
    const TFileColumnInfo* c = FileColumn(column);
    const TFileSortKey key = c ? c->Sort : TFileSortKey();
    const int field = key.Text ? textField(key.Text) : -1;
    int number = -1;
    for (int f = 0; key.Number && f < IntFieldCount; ++f)
        if (IntMembers[f] == key.Number)
            number = f;
    auto numeric = [&](const TPacked& k) -> qint64 {
        if (number >= 0)
            return k.Ints[number];
        return key.Wide == &TShellObjectData::FileSize ? k.FileSize : 0;
    };
    auto cmp = [&](const TPacked& a, const TPacked& b) {
        if (field >= 0)
            return compareFoldedUtf8(fieldView(a.Text, field), fieldView(b.Text, field));
        const qint64 x = numeric(a), y = numeric(b);
        return x == y ? 0 : (x < y ? -1 : 1);
    };
    std::vector<std::size_t> from(rows_.size());
    for (std::size_t i = 0; i < from.size(); ++i)
        from[i] = i;
    std::stable_sort(from.begin(), from.end(), [&](std::size_t a, std::size_t b) {
        return descending ? cmp(rows_[b], rows_[a]) < 0 : cmp(rows_[a], rows_[b]) < 0;
    });
    std::vector<TPacked> sorted;
    sorted.reserve(rows_.size());
    for (std::size_t i : from)
        sorted.push_back(rows_[i]);
    rows_.swap(sorted);
    return from;
}

bool TFileRows::ContainsCode(qint32 code) const {
    return std::any_of(rows_.begin(), rows_.end(),
                       [code](const TPacked& k) { return k.Ints[iCode] == code; });
}

std::size_t TFileRows::BytesHeld() const {
    return rows_.capacity() * sizeof(TPacked) + blocks_.size() * (std::size_t(256) << 10);
}

bool CatalogueFileExists(TMySQLite& q, const TRootMap& roots) {
    const int disk = q.FieldAsInteger(u"d.code");
    return roots.Mounted(disk) && StatPath(withoutTrailingSlash(roots.Root(disk)) +
                                           q.FieldAsString(u"f.dir") + q.FieldAsString(u"f.name"))
                                      .Exists;
}

namespace {
// The fill over rows made current one by one by next(); expected is the count to show.
template <typename TNext>
int fillFrom(TMySQLite& q, int expected, TNext next, const TRootMap& roots,
             const TFillOptions& options, TProgress* progress, TFileRows& rows) {
    const bool showProgress = progress && expected > 100;
    if (showProgress) {
        progress->PhaseText = options.ProgressText;
        progress->StartProgress(expected / 10);
    }
    int added = 0;
    bool cancelled = false;
    TShellObjectData row;
    for (int r = 0; next(); ++r) {
        if (showProgress && r % 10 == 0 && r > 0) {
            progress->StepProgress();
            if (!progress->Running) {
                cancelled = true;
                break;
            }
        }
        const int disk = q.FieldAsInteger(u"d.code");
        if (!options.Filter.AbsentDown && !CatalogueFileExists(q, roots))
            continue;
        ReadFileRow(q, roots, options.Read, row);
        if (options.GroupCode != 0)
            row.GroupCode = options.GroupCode;
        if (!ExtensionShown(row.Ext, options.Filter))
            continue;
        rows.Append(row, roots.Mounted(disk));
        ++added;
    }
    if (showProgress)
        progress->FinishProgress(false);
    return cancelled ? -1 : added;
}
} // namespace

int FillFileList(TMySQLite& q, const TRootMap& roots, const TFillOptions& options,
                 TProgress* progress, TFileRows& rows) {
    const int n = q.RecordCount();
    int r = -1;
    auto next = [&] {
        if (++r >= n)
            return false;
        if (r == 0)
            q.First();
        else
            q.Next();
        return true;
    };
    return fillFrom(q, n, next, roots, options, progress, rows);
}

int FillFileList(TListingCursor& cursor, TMySQLite& q, const TRootMap& roots,
                 const TFillOptions& options, TProgress* progress, TFileRows& rows) {
    return fillFrom(
        q, cursor.Expected(), [&] { return cursor.Next(); }, roots, options, progress, rows);
}

TListingCursor::~TListingCursor() {
    q_.CloseSQL();
}

bool TListingCursor::Open(const TSqlStatement& sql) {
    inBatch_ = count_ = 0;
    at_ = -1;
    files_ = -1;
    failed_ = false;
    error_.clear();
    if (q_.OpenSQL(sql) < 0 || (inBatch_ = q_.FetchSQL(BatchRows)) < 0) {
        inBatch_ = 0;
        failed_ = true;
        error_ = q_.LastError();
        q_.CloseSQL();
        return false;
    }
    return true;
}

int TListingCursor::Expected() {
    const int known = Fetched();
    if (q_.SQLEnded())
        return known;
    if (files_ < 0) {
        // The count runs beside the open statement on the same connection.
        TPreparedStatement files(q_, "select count(*) from files");
        files_ = files.Exec() == 1 ? files.Int(0) : 0;
    }
    return int(std::max<qint64>(files_, known));
}

bool TListingCursor::Next() {
    if (failed_)
        return false;
    if (++at_ >= inBatch_) {
        inBatch_ = q_.SQLEnded() ? 0 : q_.FetchSQL(BatchRows);
        if (inBatch_ < 0) {
            inBatch_ = 0;
            failed_ = true;
            error_ = q_.LastError();
        }
        at_ = -1;
        if (inBatch_ == 0)
            return false;
        at_ = 0;
        q_.First();
    } else if (at_ > 0) {
        q_.Next();
    } else {
        q_.First();
    }
    ++count_;
    return true;
}

int ListComputerFolder(const QString& folder, const TFormatFilter& filter, TMediaReaders& readers,
                       TFileRows& rows) {
    QString base = folder;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    // Listed in the names' own bytes: a name that is not UTF-8 is shown and opened too.
    QList<TFolderEntry> entries;
    ListFolder(base, entries);
    std::sort(entries.begin(), entries.end(), [](const TFolderEntry& a, const TFolderEntry& b) {
        return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0;
    });
    int code = 0;
    for (int b = 0; b < FormatButtonCount; ++b) {
        if (!filter.Down[size_t(b)])
            continue;
        QList<QRegularExpression> masks;
        for (const QString& m : ButtonTable[b].Masks)
            masks.append(QRegularExpression(QRegularExpression::wildcardToRegularExpression(m),
                                            QRegularExpression::CaseInsensitiveOption));
        for (const TFolderEntry& e : std::as_const(entries)) {
            // Pipes and devices are never opened.
            if (e.Kind != TEntryKind::File)
                continue;
            const QString& name = e.Name;
            if (std::none_of(masks.cbegin(), masks.cend(), [&](const QRegularExpression& re) {
                    return re.match(name).hasMatch();
                }))
                continue;
            const QString path = base + name;
            TShellObjectData row;
            ReadMediaData(readers, path, 0, row);
            row.Code = --code;
            row.FileName = name;
            row.FilePath = path;
            row.Rating = 50;
            row.PlayCounter = 0;
            const int dot = name.lastIndexOf(QLatin1Char('.'));
            row.Ext = dot >= 0 ? name.mid(dot).toUpper() : QString();
            row.FileSize = StatPath(path).Size;
            if (row.StateIcon < 0)
                row.StateIcon = FormatStateIcon(row.Ext, row.FileType, TFileState::Present);
            rows.Append(row, true);
        }
    }
    return -code;
}

TSqlStatement DiskHistoryQuery(int driveCode) {
    return {{QStringLiteral("select * from history h"),
             QStringLiteral("join drives d on d.code=h.drive"),
             QStringLiteral("left outer join locations l on l.code=h.location"),
             QStringLiteral("where h.drive=?"), QStringLiteral("order by h.date_w desc")},
            {qint64(driveCode)}};
}

QString DiskHistoryText(TMySQLite& q, const QString& root) {
    if (q.RecordCount() < 1)
        return QString();
    q.First();
    QString text = root;
    const QString label = q.FieldAsString(u"d.label");
    if (!label.isEmpty())
        text += QStringLiteral(" (") + label + QLatin1Char(')');
    const QString description = q.FieldAsString(u"h.description");
    if (!description.isEmpty())
        text += QLatin1Char('\n') + description;
    text += QLatin1Char('\n') + LangText(ltHistoryLocation) + q.FieldAsString(u"l.name");
    text += QLatin1Char('\n') + LangText(ltHistoryDate) +
            QLocale().toString(q.FieldAsDateTime(u"h.date_w").date(), QLocale::ShortFormat);
    text += QLatin1Char('\n');
    return text;
}

QString FileCommentText(TCatalogue& catalogue, const TDisks& disks, const TShellObjectData& row,
                        bool useWinterTime) {
    TMySQLite& q = catalogue.Query2;
    QString text;
    if (q.ExecSQL(TSqlStatement{{QStringLiteral("select disk, id from drives where code=?")},
                                {qint64(row.DriveCode)}}) > 0) {
        const QString stored = q.FieldAsString(u"disk");
        QString root = disks.FindDriveRoot(stored, q.FieldAsCardinal(u"id"));
        if (root.isEmpty())
            root = stored;
        if (q.ExecSQL(DiskHistoryQuery(row.DriveCode)) > 0)
            text = DiskHistoryText(q, root);
    }
    if (row.Code > 0) {
        if (q.ExecSQL(TSqlStatement{
                {QStringLiteral("select * from files"), QStringLiteral("where code=?")},
                {qint64(row.Code)}}) > 0) {
            QDateTime changed = DayNumberToDateTime(q.FieldAsFloat(u"DateChange"));
            if (changed.date().year() < 1900) {
                QDateTime dt;
                if (ParseLocalDateTime(q.FieldAsString(u"DateChange"), dt))
                    changed = useWinterTime ? dt.addSecs(-3600) : dt;
            }
            text +=
                LangText(ltChangedInCatalogue) + FormatLocalDateTime(changed) + QLatin1Char('\n');
        }
    }
    return text;
}
