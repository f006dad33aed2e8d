/*
 * Reads catalogue rows and folder files into TFileRows, a compact store for long listings, and
 * formats, compares and sorts them for the grid. FileRowQuery supplies the columns, TFileRowReader
 * turns the current query row into a TRaw of text views, and pack() writes that into memory blocks
 * as varints and text. The enums, member tables and field list here depend on each other by
 * position, so they must change together. FillFileList drives the reader over a finished result or
 * a TListingCursor; ListComputerFolder bypasses the catalogue and reads the files themselves.
 */
#include "browse/filelist.h"

#include "platform/filenames.h"

#include "cataloguing/disks.h"
#include "cataloguing/history.h"
#include "cataloguing/progress.h"
#include "config/language.h"
#include "readers/mediadata.h"
#include "store/catalogue.h"
#include "store/mysqlite.h"
#include "store/prepared.h"
#include "store/values.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Types go into the SQL condition, Extensions are matched by ExtensionShown and Masks select files
// in a folder. The rows may overlap in Extensions, as .AVI does, but no mask occurs twice, so a
// folder listing takes a file under one button only.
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

// Entry f is the member for TTextField value f. Load() and pack() use the enum while Row() and
// packRow() go through this table, so a mismatch would put texts into the wrong members.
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

// Takes an unsigned char so that UTF-8 bytes from 0x80 up stay positive and sort after ASCII.
inline int foldAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

int parseInt(const QString& text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

} // namespace

// No range check: button must be from 0 to FormatButtonCount - 1, such as a non-negative result of
// FormatButtonIndex.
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

// btnAbsent is not in ButtonTable and sets a flag of its own; names that match no button are
// ignored.
TFormatFilter TFormatFilter::FromNames(const QStringList& downNames) {
    TFormatFilter f;
    f.AbsentDown = downNames.contains(QStringLiteral("btnAbsent"));
    for (const QString& n : downNames)
        if (const int i = FormatButtonIndex(n); i >= 0)
            f.Down[size_t(i)] = true;
    return f;
}

// With btnMP3 and btnMP4 down the text is "and f.type in (1,12)". The condition starts with "and",
// so it has to follow a where clause that already has a term.
QString FormatCondition(const TFormatFilter& filter) {
    QString codes;
    for (int i = 0; i < FormatButtonCount; ++i)
        if (filter.Down[size_t(i)])
            for (int t : ButtonTable[i].Types)
                codes += QString::number(t) + QLatin1Char(',');
    codes.chop(codes.endsWith(QLatin1Char(',')) ? 1 : 0);
    return QStringLiteral("and f.type in (") + codes + QLatin1Char(')');
}

// The comparison is exact, so ext must be in capitals with its dot, as the reader and
// ListComputerFolder make it.
bool ExtensionShown(const QString& ext, const TFormatFilter& filter) {
    for (int i = 0; i < FormatButtonCount; ++i)
        if (filter.Down[size_t(i)] && ButtonTable[i].Extensions.contains(ext))
            return true;
    return false;
}

// The order is that of the reader's TColumn enum, with p.nom last because only playlist queries
// have it. Load() finds columns by these names, so an entry added here needs its enum value at the
// same place.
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
    // Outer joins keep a file whose tags, genre or other details are missing; the inner joins
    // above require a disk, and a playlist entry when one is asked for.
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

// Runs on catalogue.Query2 and replaces the result held there. A disk that is not found keeps its
// stored root and counts as not mounted, so its rows still show a path.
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

// With vbr set the number is read after the first four characters, so "VBR 192" would give 192; a
// shorter text gives 0.
int BitrateNumber(const QString& stored, bool vbr) {
    return parseInt(vbr ? stored.mid(4) : stored);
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
    // The extension wins over the type: a changed ".MP3" gives 10 whatever its type. An absent
    // ".AVI" of type 11 is found by type and gives 38, and a file found in neither table gives -1.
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

// Looks only at the row's FilePath, FileSize and FileDate; AppendTo relies on that and fills in
// nothing else. The cheap tests come first, so the file on an unmounted volume is never looked up.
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
    // An hour either way is accepted, because a daylight-saving difference can shift the local
    // time of an unchanged file: catalogued 13:00 still matches a file now read as 12:00.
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

// Letters outside A to Z are compared by their UTF-16 code units. Where one text is the start of
// the other, the shorter comes first: "abc" is before "ABCD".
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

// An unknown column makes any two rows equal. Numbers of both widths are compared as qint64 with
// <, since a subtraction could overflow.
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

// Indexed by the number fields of TFileRows. Code must be first: it is kept unpacked in TPacked,
// and the loops over packed numbers start at iCode + 1.
qint32 TShellObjectData::*const TFileRows::IntMembers[IntFieldCount] = {
    &TShellObjectData::Code,         &TShellObjectData::GroupCode, &TShellObjectData::Position,
    &TShellObjectData::Level,        &TShellObjectData::TrackNum,  &TShellObjectData::GenreID,
    &TShellObjectData::ImagesCount,  &TShellObjectData::FileType,  &TShellObjectData::Bitrate,
    &TShellObjectData::Freq,         &TShellObjectData::Duration,  &TShellObjectData::PlayCounter,
    &TShellObjectData::Rating,       &TShellObjectData::TempoCode, &TShellObjectData::MoodCode,
    &TShellObjectData::CategoryCode, &TShellObjectData::Width,     &TShellObjectData::Height,
    &TShellObjectData::VideoBitrate, &TShellObjectData::DriveCode};

// A row ready for packing. Its texts are views into memory owned elsewhere, which must stay alive
// until pack() has copied them.
struct TFileRows::TRaw {
    std::string_view Text[TextFieldCount]; // Text[tFilePath] is used when FolderSet is not
    std::string_view Folder;               // FolderSet: the path is Folder and the file name
    bool FolderSet = false;
    qint32 Ints[IntFieldCount] = {};
    qint64 FileSize = 0;
    // INT64_MIN stands for no valid date.
    qint64 FileDateMs = INT64_MIN;
    float Fps = 0;
    int StateIcon = -1;
    bool Vbr = false, Valid = false;
};

namespace {
// How a text of a packed row is stored, in the low two bits of its varint.
enum TTextKind : std::uint32_t { tkInline = 0, tkShared = 1, tkFolderAndName = 2 };

// Texts likely to repeat from row to row are stored once; a file's own texts inline.
bool sharedField(int field) {
    // The path is not shared as a whole; its folder part is, through tkFolderAndName in pack().
    switch (field) {
    case tFileName:
    case tTitle:
    case tLyrics:
    case tNewFileName:
    case tFilePath:
        return false;
    default:
        return true;
    }
}
// Long texts rarely repeat: not worth looking up.
constexpr std::size_t LongestShared = 255;

// Writes seven bits a byte, lowest first, with 0x80 set when more follow: 300 becomes AC 02, and 0
// takes one byte. A 64-bit value needs at most ten bytes, which pack() counts on.
void putVarint(char*& p, std::uint64_t v) {
    do {
        *p++ = char((v & 0x7F) | (v > 0x7F ? 0x80 : 0));
        v >>= 7;
    } while (v);
}

// The inverse of putVarint; returns the position after the value. There is no end pointer, so p
// must stand at the start of a written varint.
const char* getVarint(const char* p, std::uint64_t& value) {
    value = 0;
    int shift = 0;
    for (;;) {
        const auto byte = static_cast<unsigned char>(*p++);
        value |= std::uint64_t(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return p;
        shift += 7;
    }
}

// Moves the sign to the lowest bit, so small negative numbers stay short: 0, -1, 1, -2 become 0,
// 1, 2, 3. As a plain 64-bit value -1 would take ten bytes.
std::uint64_t zigzag(qint64 v) {
    return (std::uint64_t(v) << 1) ^ std::uint64_t(v >> 63);
}
qint64 unzigzag(std::uint64_t u) {
    return qint64(u >> 1) ^ -qint64(u & 1);
}

std::string_view sharedView(const char* p) {
    std::uint64_t len = 0;
    p = getVarint(p, len);
    return {p, std::size_t(len)};
}

// Case-insensitive (ASCII) comparison of a+b with c+d.
int compareFoldedParts(std::string_view a, std::string_view b, std::string_view c,
                       std::string_view d) {
    // Walks both pairs as if they were joined, without building the joined text, so a folder and
    // file name compare like a full path: "/a/" + "B.mp3" equals "/A/b" + ".MP3".
    std::size_t i = 0, j = 0;
    const std::size_t n = a.size() + b.size(), m = c.size() + d.size();
    while (i < n && j < m) {
        const int x = foldAscii(static_cast<unsigned char>(i < a.size() ? a[i] : b[i - a.size()]));
        const int y = foldAscii(static_cast<unsigned char>(j < c.size() ? c[j] : d[j - c.size()]));
        if (x != y)
            return x < y ? -1 : 1;
        ++i, ++j;
    }
    return n == m ? 0 : (n < m ? -1 : 1);
}
} // namespace

static_assert(TextFieldCount <= 32, "lastShared_ holds one text a field");

TFileRows::TFileRows() = default;
TFileRows::~TFileRows() = default;
TFileRows::TFileRows(TFileRows&&) noexcept = default;
TFileRows& TFileRows::operator=(TFileRows&&) noexcept = default;

// Gives the memory back as well as emptying the store. lastShared_ can keep old numbers, because
// shareAs checks them against shared_ before use.
void TFileRows::Clear() {
    rows_.clear();
    rows_.shrink_to_fit();
    blocks_.clear();
    shared_.clear();
    shared_.shrink_to_fit();
    sharedSlots_.clear();
    sharedSlots_.shrink_to_fit();
    blockUsed_ = blockSize_ = textBytes_ = 0;
}

// Takes n bytes from the current block or starts a new one of 256 KiB, larger when n needs it.
// Blocks never move, so pointers into them stay good while later rows are added. A caller may
// lower blockUsed_ to return unused bytes, but only before the next allocation.
char* TFileRows::allocate(std::size_t n) {
    if (blocks_.empty() || blockUsed_ + n > blockSize_) {
        blockSize_ = std::max<std::size_t>(n, std::size_t(256) << 10);
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(blockSize_));
        blockUsed_ = 0;
    }
    char* p = blocks_.back().get() + blockUsed_;
    blockUsed_ += n;
    textBytes_ += n;
    return p;
}

// Returns the number of text in shared_, adding it if it is new. A slot holds the upper 32 hash
// bits and the number plus one, so 0 means empty; the stored hash bits are compared before the
// text itself.
std::uint32_t TFileRows::share(std::string_view text) {
    const std::size_t hash = std::hash<std::string_view>{}(text);
    const auto tag = std::uint64_t(hash >> 32) << 32;
    // Keeps the table at most half full, so probing always meets an empty slot. The size starts at
    // 1024 and doubles, staying a power of two as the mask requires; once 512 texts are stored,
    // the next call grows it to 2048.
    if (shared_.size() * 2 >= sharedSlots_.size()) {
        // Grow and place every text again.
        std::vector<std::uint64_t> slots(std::max<std::size_t>(1024, sharedSlots_.size() * 2), 0);
        const std::size_t mask = slots.size() - 1;
        for (std::size_t id = 0; id < shared_.size(); ++id) {
            const std::size_t h = std::hash<std::string_view>{}(sharedView(shared_[id]));
            std::size_t s = h & mask;
            while (slots[s] != 0)
                s = (s + 1) & mask;
            slots[s] = (std::uint64_t(h >> 32) << 32) | (id + 1);
        }
        sharedSlots_.swap(slots);
    }
    const std::size_t mask = sharedSlots_.size() - 1;
    std::size_t s = hash & mask;
    // A matching tag is not proof, so the text is compared too. When the loop ends without a
    // match, s is the empty slot the new text will take.
    for (; sharedSlots_[s] != 0; s = (s + 1) & mask) {
        const std::uint64_t slot = sharedSlots_[s];
        if ((slot & 0xFFFFFFFF00000000u) == tag) {
            const auto id = std::uint32_t((slot & 0xFFFFFFFFu) - 1);
            if (sharedView(shared_[id]) == text)
                return id;
        }
    }
    // Five bytes are room for the length varint of any text below 32 GiB; what it leaves over is
    // given back below.
    char* start = allocate(text.size() + 5);
    char* p = start;
    putVarint(p, text.size());
    // An empty view may carry no pointer at all, which memcpy must not be given.
    if (!text.empty())
        std::memcpy(p, text.data(), text.size());
    const std::size_t unused = 5 - std::size_t(p - start);
    blockUsed_ -= unused;
    textBytes_ -= unused;
    const auto id = std::uint32_t(shared_.size());
    shared_.push_back(start);
    sharedSlots_[s] = tag | (id + 1);
    return id;
}

// Rows next to each other often repeat an album or folder, so the last number used for the field
// is tried before hashing. The bounds check covers numbers left from before Clear().
std::uint32_t TFileRows::shareAs(int field, std::string_view text) {
    std::uint32_t& last = lastShared_[field];
    if (last < shared_.size() && sharedView(shared_[last]) == text)
        return last;
    last = share(text);
    return last;
}

// Lays a row out as zigzag varints of the numbers after iCode, then for each text a tag and, if
// inline, its bytes. texts(), Row() and Sort() read this layout and must change with it.
TFileRows::TPacked TFileRows::pack(const TRaw& r, bool volumeMounted) {
    // Shared texts first: storing one may start a block.
    std::uint64_t tags[TextFieldCount];
    std::size_t total = 0;
    for (int f = 0; f < TextFieldCount; ++f) {
        const std::string_view t = r.Text[f];
        if (f == tFilePath && r.FolderSet) {
            // A tag is a number shifted left by two plus the kind: shared text 5 gives 21, five
            // inline bytes give 20.
            tags[f] = (std::uint64_t(shareAs(f, r.Folder)) << 2) | tkFolderAndName;
        } else if (sharedField(f) && !t.empty() && t.size() <= LongestShared) {
            tags[f] = (std::uint64_t(shareAs(f, t)) << 2) | tkShared;
        } else {
            tags[f] = (std::uint64_t(t.size()) << 2) | tkInline;
            total += t.size();
        }
        total += 10;
    }
    total += std::size_t(IntFieldCount) * 10;
    char* start = allocate(total);
    char* p = start;
    for (int f = iCode + 1; f < IntFieldCount; ++f)
        putVarint(p, zigzag(r.Ints[f]));
    for (int f = 0; f < TextFieldCount; ++f) {
        putVarint(p, tags[f]);
        if ((tags[f] & 3) == tkInline && !r.Text[f].empty()) {
            std::memcpy(p, r.Text[f].data(), r.Text[f].size());
            p += r.Text[f].size();
        }
    }
    // Give back what the varints did not use.
    const std::size_t unused = total - std::size_t(p - start);
    blockUsed_ -= unused;
    textBytes_ -= unused;

    TPacked k{};
    k.Data = start;
    k.Code = r.Ints[iCode];
    k.FileSize = r.FileSize;
    k.FileDateMs = r.FileDateMs;
    k.Fps = r.Fps;
    k.StateIcon = std::int8_t(r.StateIcon);
    k.Vbr = r.Vbr;
    k.Valid = r.Valid;
    k.Mounted = volumeMounted;
    return k;
}

// The byte arrays own the text the views in r point to, so they must live until pack() returns.
TFileRows::TPacked TFileRows::packRow(const TShellObjectData& row, bool volumeMounted) {
    TRaw r;
    QByteArray utf8[TextFieldCount];
    for (int f = 0; f < TextFieldCount; ++f) {
        utf8[f] = (row.*TextMembers[f]).toUtf8();
        r.Text[f] = std::string_view(utf8[f].constData(), std::size_t(utf8[f].size()));
    }
    QByteArray folder;
    // A path that ends with the file name is stored as a shared folder and the name: "/m/a.mp3"
    // leaves "/m/". Otherwise the whole path goes inline.
    if (!row.FileName.isEmpty() && row.FilePath.endsWith(row.FileName)) {
        folder = row.FilePath.chopped(row.FileName.size()).toUtf8();
        r.Folder = std::string_view(folder.constData(), std::size_t(folder.size()));
        r.FolderSet = true;
    }
    for (int f = 0; f < IntFieldCount; ++f)
        r.Ints[f] = row.*IntMembers[f];
    r.FileSize = row.FileSize;
    r.FileDateMs = row.FileDate.isValid() ? row.FileDate.toMSecsSinceEpoch() : INT64_MIN;
    r.Fps = row.Fps;
    r.StateIcon = row.StateIcon;
    r.Vbr = row.Vbr;
    r.Valid = row.Valid;
    return pack(r, volumeMounted);
}

void TFileRows::Append(const TShellObjectData& r, bool volumeMounted) {
    rows_.push_back(packRow(r, volumeMounted));
}

void TFileRows::AppendRaw(const TRaw& r, bool volumeMounted) {
    rows_.push_back(pack(r, volumeMounted));
}

void TFileRows::Replace(std::size_t i, const TShellObjectData& r) {
    // The old texts stay in their block until the rows are cleared; replacing is rare.
    const TPacked old = rows_[i];
    // The mounted flag and the icon are kept from the old row, whatever r holds, so old has to be
    // a copy: this assignment overwrites the entry.
    rows_[i] = packRow(r, old.Mounted);
    rows_[i].StateIcon = old.StateIcon;
}

// Fills out with views into the blocks, so they are valid until the rows are cleared. The numbers
// are decoded only to get past them, since varints have no fixed width.
void TFileRows::texts(const TPacked& k, TText* out) const {
    const char* p = k.Data;
    std::uint64_t v = 0;
    for (int f = iCode + 1; f < IntFieldCount; ++f)
        p = getVarint(p, v);
    bool pathIsFolder = false;
    for (int f = 0; f < TextFieldCount; ++f) {
        p = getVarint(p, v);
        if ((v & 3) == tkInline) {
            out[f] = {std::string_view(p, std::size_t(v >> 2)), {}};
            p += v >> 2;
        } else {
            out[f] = {sharedView(shared_[std::size_t(v >> 2)]), {}};
            pathIsFolder = pathIsFolder || (v & 3) == tkFolderAndName;
        }
    }
    // The path is decoded before the file name, so its tail can be set only after the loop.
    if (pathIsFolder)
        out[tFilePath].Tail = out[tFileName].Head;
}

TFileRows::TText TFileRows::text(const TPacked& k, int field) const {
    TText all[TextFieldCount];
    texts(k, all);
    return all[field];
}

QString TFileRows::FilePath(std::size_t i) const {
    const TText t = text(rows_[i], tFilePath);
    return QString::fromUtf8(t.Head.data(), qsizetype(t.Head.size())) +
           QString::fromUtf8(t.Tail.data(), qsizetype(t.Tail.size()));
}

// Builds a full row from the packed one, making a QString for each text, which is costly in loops
// over a long list. A missing date leaves FileDate as constructed.
TShellObjectData TFileRows::Row(std::size_t i) const {
    const TPacked& k = rows_[i];
    TShellObjectData r;
    TText all[TextFieldCount];
    texts(k, all);
    for (int f = 0; f < TextFieldCount; ++f) {
        r.*TextMembers[f] = QString::fromUtf8(all[f].Head.data(), qsizetype(all[f].Head.size()));
        if (!all[f].Tail.empty())
            r.*TextMembers[f] +=
                QString::fromUtf8(all[f].Tail.data(), qsizetype(all[f].Tail.size()));
    }
    const char* p = k.Data;
    std::uint64_t v = 0;
    r.Code = k.Code;
    for (int f = iCode + 1; f < IntFieldCount; ++f) {
        p = getVarint(p, v);
        r.*IntMembers[f] = qint32(unzigzag(v));
    }
    r.FileSize = k.FileSize;
    if (k.FileDateMs != INT64_MIN)
        r.FileDate = QDateTime::fromMSecsSinceEpoch(k.FileDateMs);
    r.Fps = k.Fps;
    r.StateIcon = k.StateIcon;
    r.Vbr = k.Vbr;
    r.Valid = k.Valid;
    return r;
}

// Works out an icon left open by AppendTo on first request and stores it. This may read the file's
// size and date from disk, which a fill without CheckState puts off until here.
int TFileRows::EnsureStateIcon(std::size_t i) {
    TPacked& k = rows_[i];
    if (k.StateIcon == StateUnknown) {
        const TShellObjectData r = Row(i);
        k.StateIcon = std::int8_t(FormatStateIcon(r.Ext, r.FileType, FileStateOf(r, k.Mounted)));
    }
    return k.StateIcon;
}

// indexes may be unsorted and hold duplicates: it is sorted and made unique first, so one pass can
// close the gaps. Removing 3, 1, 1 from five rows keeps 0, 2 and 4. Indexes past the end are
// ignored, and the texts stay in their blocks.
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

// Returns the old index of each new position, so a caller can carry its own row positions along.
// Rows b, a, B sorted ascending give 1, 0, 2. An unknown column gives equal keys and leaves the
// order alone.
std::vector<std::size_t> TFileRows::Sort(int column, bool descending) {
    const TFileColumnInfo* c = FileColumn(column);
    const TFileSortKey key = c ? c->Sort : TFileSortKey();
    const int field = key.Text ? textField(key.Text) : -1;
    int number = -1;
    for (int f = 0; key.Number && f < IntFieldCount; ++f)
        if (IntMembers[f] == key.Number)
            number = f;
    // Each row's key is taken out once, not at every comparison.
    std::vector<TText> textKeys;
    std::vector<qint64> numberKeys;
    if (field >= 0) {
        textKeys.reserve(rows_.size());
        for (const TPacked& k : rows_)
            textKeys.push_back(text(k, field));
    } else {
        numberKeys.reserve(rows_.size());
        for (const TPacked& k : rows_) {
            qint64 n = 0;
            if (number == iCode) {
                n = k.Code;
            } else if (number >= 0) {
                // The wanted number is reached by decoding those before it; only the last value
                // read counts.
                const char* p = k.Data;
                std::uint64_t v = 0;
                for (int f = iCode + 1; f <= number; ++f)
                    p = getVarint(p, v);
                n = qint32(unzigzag(v));
            } else if (key.Wide == &TShellObjectData::FileSize) {
                n = k.FileSize;
            }
            numberKeys.push_back(n);
        }
    }
    auto cmp = [&](std::size_t a, std::size_t b) {
        if (field >= 0)
            return compareFoldedParts(textKeys[a].Head, textKeys[a].Tail, textKeys[b].Head,
                                      textKeys[b].Tail);
        const qint64 x = numberKeys[a], y = numberKeys[b];
        return x == y ? 0 : (x < y ? -1 : 1);
    };
    std::vector<std::size_t> from(rows_.size());
    for (std::size_t i = 0; i < from.size(); ++i)
        from[i] = i;
    std::stable_sort(from.begin(), from.end(), [&](std::size_t a, std::size_t b) {
        // Descending swaps the arguments instead of reversing the result, so equal rows keep their
        // order: b, a, B gives 0, 2, 1.
        return descending ? cmp(b, a) < 0 : cmp(a, b) < 0;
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
                       [code](const TPacked& k) { return k.Code == code; });
}

std::size_t TFileRows::BytesHeld() const {
    return rows_.capacity() * sizeof(TPacked) + blocks_.size() * (std::size_t(256) << 10) +
           shared_.capacity() * sizeof(const char*) +
           sharedSlots_.capacity() * sizeof(std::uint64_t);
}

namespace {
bool isAscii(std::string_view v) {
    for (char c : v)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Runs f on the text of v as a QStringView, without a heap copy for a short ASCII text.
template <typename F> auto withView(std::string_view v, F f) {
    // The view handed to f may point to a local buffer, so f must not return anything that refers
    // to it. In ASCII text a byte is one code unit, hence 64 units are enough.
    if (v.size() <= 64 && isAscii(v)) {
        char16_t buf[64];
        for (std::size_t i = 0; i < v.size(); ++i)
            buf[i] = char16_t(static_cast<unsigned char>(v[i]));
        return f(QStringView(buf, qsizetype(v.size())));
    }
    const QString s = QString::fromUtf8(v.data(), qsizetype(v.size()));
    return f(QStringView(s));
}

// The query component's whole-number reading of a cell: 0 for what is not one.
int cellInteger(std::string_view v) {
    qint64 n = 0;
    return ParseWholeNumber(v, n) && n >= INT_MIN && n <= INT_MAX ? int(n) : 0;
}

// A text read with QString::trimmed().toInt(), 0 when it is not a number.
int trimmedInt(std::string_view v) {
    return withView(v, [](QStringView s) {
        bool ok = false;
        const int n = s.trimmed().toInt(&ok);
        return ok ? n : 0;
    });
}

double cellFloat(std::string_view v) {
    if (v.empty())
        return 0;
    return withView(v, [](QStringView s) {
        double d = 0;
        return ParseLocaleFloat(s, d) ? d : 0.0;
    });
}

constexpr qint64 MsPerHour = 3600000, MsPerDayWhole = 86400000;
const qint64 EpochJulianDay = QDate(1970, 1, 1).toJulianDay();
// Day numbers in the catalogue count from 1899-12-30, so 25569 is 1970-01-01.
const qint64 DayZeroJulianDay = QDate(1899, 12, 30).toJulianDay();
} // namespace

// What the reader keeps between rows: resolved columns, the current row as raw, the storage behind
// its views, and caches of roots, zone offsets and the last extension. q and roots are references
// and must outlive the reader.
struct TFileRowReader::TState {
    TMySQLite& q;
    const TRootMap& roots;
    TRowReadOptions options;
    bool resolved = false;
    int columns[47];
    TFileRows::TRaw raw;
    std::string scratch[TextFieldCount];
    std::string folder;
    int disk = 0;
    bool mounted = false;
    QHash<int, QByteArray> rootUtf8;
    // The zone's offset (local minus UTC, ms) at each local hour seen; INT64_MIN for an hour
    // with a change of offset in it, which is converted the slow way.
    std::unordered_map<qint64, qint64> hourOffsets;
    qint64 lastHour = INT64_MIN, lastOffset = 0;
    // Extension last looked up for the format buttons.
    std::string lastExt;
    bool lastExtShown = false;
    const TFormatFilter* lastFilter = nullptr;

    TState(TMySQLite& query, const TRootMap& r, const TRowReadOptions& o)
        : q(query), roots(r), options(o) {}

    // A negative column number reads as an empty cell, so Load() can ask for a field the query
    // does not have.
    std::string_view cell(int field) const {
        const int c = columns[field];
        return c < 0 ? std::string_view() : q.Cell(c);
    }
    // The cell as UTF-8 that a QString round trip keeps as it is.
    std::string_view text(int field, std::string& store) const {
        // ASCII is returned as a view of the query's cell without copying. Other text is converted
        // to QString and back, which replaces invalid bytes, and store then owns the result; store
        // must live as long as the view.
        const std::string_view v = cell(field);
        if (isAscii(v))
            return v;
        store = QString::fromUtf8(v.data(), qsizetype(v.size())).toUtf8().toStdString();
        return store;
    }
    int integer(int field) const { return cellInteger(cell(field)); }
    qint64 dateMs(int field);
    qint64 hourOffset(qint64 hour);
};

namespace {
// Column numbers of TFileRowReader::TState::columns: FileRowFields(true) in order.
enum TColumn {
    cCode,
    cDrive,
    cName,
    cExt,
    cDir,
    cType,
    cFileSize,
    cFileDateChange,
    cPlayCounter,
    cRating,
    cDiskCode,
    cTrack,
    cBpm,
    cAlbumArtist,
    cTitle,
    cYear,
    cComment,
    cLyrics,
    cImagesCount,
    cComposer,
    cOrigArtist,
    cCopyright,
    cUrl,
    cEncodedBy,
    cGenreID,
    cArtist,
    cAlbum,
    cGenre,
    cVbr,
    cBitrate,
    cFreq,
    cDuration,
    cMode,
    cCodec,
    cVersion,
    cWidth,
    cHeight,
    cFps,
    cVideoBitrate,
    cTempoName,
    cTempoCode,
    cMoodName,
    cMoodCode,
    cCategoryName,
    cCategoryCode,
    cPosition,
    ColumnCount
};
} // namespace

// hour counts local hours from 1970. Neighbouring rows often fall into the same hour, so the last
// answer is kept apart from the map.
qint64 TFileRowReader::TState::hourOffset(qint64 hour) {
    if (hour == lastHour)
        return lastOffset;
    auto it = hourOffsets.find(hour);
    if (it == hourOffsets.end()) {
        // The offset at the hour's first and last millisecond: equal unless it changes within.
        auto offsetAt = [](qint64 wallMs) -> qint64 {
            // Rounds down for times before 1970 too: -1 ms is day -1 at 86399999 ms, where plain
            // division would give day 0 and a negative time of day.
            const qint64 day = wallMs >= 0 ? wallMs / MsPerDayWhole
                                           : -((-wallMs + MsPerDayWhole - 1) / MsPerDayWhole);
            const QDateTime dt(QDate::fromJulianDay(EpochJulianDay + day),
                               QTime::fromMSecsSinceStartOfDay(int(wallMs - day * MsPerDayWhole)));
            return dt.isValid() ? wallMs - dt.toMSecsSinceEpoch() : INT64_MIN;
        };
        const qint64 first = offsetAt(hour * MsPerHour);
        const qint64 last = offsetAt(hour * MsPerHour + MsPerHour - 1);
        it = hourOffsets.emplace(hour, first == last ? first : INT64_MIN).first;
    }
    lastHour = hour;
    lastOffset = it->second;
    return lastOffset;
}

// Turns a local day number into UTC milliseconds, in the usual case without a QDateTime for each
// row. 25569.5 is 1970-01-01 12:00 local time; in a zone one hour ahead of UTC that gives 43200000
// - 3600000 = 39600000.
qint64 TFileRowReader::TState::dateMs(int field) {
    const std::string_view v = cell(field);
    const double days = cellFloat(v);
    // The limit keeps the conversions to integers in range and NaN or infinity out; such values go
    // on to the slower conversion below.
    if (std::isfinite(days) && std::fabs(days) <= 3.0e6) {
        // DayNumberToDateTime, with the zone's offset from the table.
        const double whole = std::trunc(days);
        qint64 ms = qint64(std::llround(std::fabs(days - whole) * double(MsPerDayWhole)));
        qint64 day = qint64(whole);
        // Rounding can reach a full day, as for a fraction just below 1; that is midnight of the
        // next day.
        if (ms >= MsPerDayWhole) {
            ms -= MsPerDayWhole;
            ++day;
        }
        const qint64 julian = DayZeroJulianDay + day;
        if (QDate::fromJulianDay(julian).year() >= 1900) {
            const qint64 wall = (julian - EpochJulianDay) * MsPerDayWhole + ms;
            const qint64 hour =
                wall >= 0 ? wall / MsPerHour : -((-wall + MsPerHour - 1) / MsPerHour);
            const qint64 offset = hourOffset(hour);
            if (offset != INT64_MIN)
                return wall - offset;
        }
    }
    // Before 1900 (older releases wrote the local text form) and at a change of offset.
    QDateTime date = DayNumberToDateTime(days);
    // A cell that is not a number reads as 0, a day in 1899, and so leads here.
    if (date.date().year() < 1900) {
        QDateTime dt;
        if (ParseLocalDateTime(QString::fromUtf8(v.data(), qsizetype(v.size())), dt))
            date = options.UseWinterTime ? dt.addSecs(-3600) : dt;
    }
    return date.isValid() ? date.toMSecsSinceEpoch() : INT64_MIN;
}

TFileRowReader::TFileRowReader(TMySQLite& q, const TRootMap& roots, const TRowReadOptions& options)
    : d_(std::make_unique<TState>(q, roots, options)) {}

TFileRowReader::~TFileRowReader() = default;

void TFileRowReader::Load() {
    TState& s = *d_;
    // Column numbers are looked up once, so a reader must stay with one query shape.
    if (!s.resolved) {
        const QStringList names = FileRowFields(true);
        for (int c = 0; c < ColumnCount; ++c)
            s.columns[c] = s.q.ColumnIndex(names[c]);
        s.resolved = true;
    }
    // raw is reused from row to row, so each field has to be set again here, even the ones that
    // are always empty or 0; a field left out would keep the previous row's value.
    TFileRows::TRaw& r = s.raw;
    std::string* store = s.scratch;
    r.StateIcon = -1;
    r.Ints[TFileRows::iCode] = s.integer(cCode);
    r.Ints[TFileRows::iDriveCode] = s.integer(cDrive);
    r.Text[tFileName] = s.text(cName, store[tFileName]);

    const std::string_view ext = s.cell(cExt);
    // The extension is put in capitals, as ButtonTable and FormatStateIcon expect; the byte loop
    // spares a QString for plain ASCII.
    if (isAscii(ext)) {
        store[tExt].assign(ext);
        for (char& c : store[tExt])
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
    } else {
        store[tExt] =
            QString::fromUtf8(ext.data(), qsizetype(ext.size())).toUpper().toUtf8().toStdString();
    }
    r.Text[tExt] = store[tExt];

    s.disk = s.integer(cDiskCode);
    s.mounted = s.roots.Mounted(s.disk);
    // Each disk's root is converted to UTF-8 once. Its trailing slash is dropped because the
    // folder from f.dir is appended directly.
    auto root = s.rootUtf8.constFind(s.disk);
    if (root == s.rootUtf8.cend()) {
        QString text = s.roots.Root(s.disk);
        if (text.endsWith(QLatin1Char('/')))
            text.chop(1);
        root = s.rootUtf8.insert(s.disk, text.toUtf8());
    }
    std::string dirStore;
    const std::string_view dir = s.text(cDir, dirStore);
    s.folder.assign(root->constData(), std::size_t(root->size()));
    s.folder.append(dir);
    r.Folder = s.folder;
    r.FolderSet = true;
    r.Text[tFilePath] = {};

    r.Ints[TFileRows::iFileType] = s.integer(cType);
    r.Text[tTrack] = s.text(cTrack, store[tTrack]);
    r.Text[tBpm] = s.text(cBpm, store[tBpm]);
    r.Text[tAlbumArtist] = s.text(cAlbumArtist, store[tAlbumArtist]);
    // "3/12" gives track 3; without a slash the whole text is read.
    const std::string_view track = r.Text[tTrack];
    r.Ints[TFileRows::iTrackNum] = trimmedInt(track.substr(0, track.find('/')));
    r.Text[tTitle] = s.text(cTitle, store[tTitle]);
    r.Text[tArtist] = s.text(cArtist, store[tArtist]);
    r.Text[tAlbum] = s.text(cAlbum, store[tAlbum]);
    r.Text[tYear] = s.text(cYear, store[tYear]);
    r.Text[tGenre] = s.text(cGenre, store[tGenre]);
    r.Text[tComment] = s.text(cComment, store[tComment]);
    r.Ints[TFileRows::iGenreID] = s.integer(cGenreID);
    r.Vbr = s.integer(cVbr) == 1;
    r.Ints[TFileRows::iPosition] = s.integer(cPosition);
    std::string bitrateStore;
    const std::string_view bitrate = s.text(cBitrate, bitrateStore);
    // substr throws when it starts past the end, hence the min for texts under four characters.
    // Skipping four bytes equals skipping four characters only in ASCII, so other texts go through
    // BitrateNumber.
    if (!r.Vbr || isAscii(bitrate))
        r.Ints[TFileRows::iBitrate] =
            trimmedInt(r.Vbr ? bitrate.substr(std::min<std::size_t>(4, bitrate.size())) : bitrate);
    else
        r.Ints[TFileRows::iBitrate] =
            BitrateNumber(QString::fromUtf8(bitrate.data(), qsizetype(bitrate.size())), true);
    r.Ints[TFileRows::iFreq] = s.integer(cFreq);
    r.Ints[TFileRows::iDuration] = s.integer(cDuration);
    r.Text[tMode] = s.text(cMode, store[tMode]);
    r.Text[tVersion] = s.text(cVersion, store[tVersion]);
    r.Ints[TFileRows::iWidth] = s.integer(cWidth);
    r.Ints[TFileRows::iHeight] = s.integer(cHeight);
    r.Ints[TFileRows::iVideoBitrate] = s.integer(cVideoBitrate);
    r.Fps = float(cellFloat(s.cell(cFps)));
    r.FileSize = withView(s.cell(cFileSize), [](QStringView v) { return v.toLongLong(); });
    r.FileDateMs = s.dateMs(cFileDateChange);
    r.Ints[TFileRows::iPlayCounter] = s.integer(cPlayCounter);
    r.Text[tTempoName] = s.text(cTempoName, store[tTempoName]);
    r.Text[tMoodName] = s.text(cMoodName, store[tMoodName]);
    r.Text[tCategoryName] = s.text(cCategoryName, store[tCategoryName]);
    r.Ints[TFileRows::iTempoCode] = s.integer(cTempoCode);
    r.Ints[TFileRows::iMoodCode] = s.integer(cMoodCode);
    r.Ints[TFileRows::iCategoryCode] = s.integer(cCategoryCode);
    r.Ints[TFileRows::iRating] = s.integer(cRating);
    r.Text[tLyrics] = s.text(cLyrics, store[tLyrics]);
    r.Ints[TFileRows::iImagesCount] = s.integer(cImagesCount);
    r.Text[tComposer] = s.text(cComposer, store[tComposer]);
    r.Text[tOrigArtist] = s.text(cOrigArtist, store[tOrigArtist]);
    r.Text[tCopyright] = s.text(cCopyright, store[tCopyright]);
    r.Text[tUrl] = s.text(cUrl, store[tUrl]);
    r.Text[tEncodedBy] = s.text(cEncodedBy, store[tEncodedBy]);
    r.Text[tCodec] = s.text(cCodec, store[tCodec]);
    r.Text[tNewFileName] = {};
    r.Ints[TFileRows::iGroupCode] = 0;
    r.Ints[TFileRows::iLevel] = 0;
    r.Valid = true;
}

qint32 TFileRowReader::Code() const {
    return d_->raw.Ints[TFileRows::iCode];
}

namespace {
QString utf8Text(std::string_view v) {
    return QString::fromUtf8(v.data(), qsizetype(v.size()));
}
} // namespace

// A disk that is not mounted answers false without a look at the file system.
bool TFileRowReader::FileExists() const {
    const TState& s = *d_;
    return s.mounted && StatPath(utf8Text(s.folder) + utf8Text(s.raw.Text[tFileName])).Exists;
}

bool TFileRowReader::Shown(const TFormatFilter& filter) const {
    TState& s = *d_;
    const std::string_view ext = s.raw.Text[tExt];
    // Files of one kind often follow each other, so the last answer is kept. The filter is known
    // by its address: changing it in place between calls would leave the old answer for the same
    // extension.
    if (s.lastFilter != &filter || s.lastExt != ext) {
        s.lastFilter = &filter;
        s.lastExt.assign(ext);
        s.lastExtShown = ExtensionShown(utf8Text(ext), filter);
    }
    return s.lastExtShown;
}

// Starts from a fresh row, so nothing of the caller's old content remains. It needs Load() first,
// and with CheckState it may read the file's state from disk.
void TFileRowReader::Read(TShellObjectData& row) const {
    const TFileRows::TRaw& r = d_->raw;
    row = TShellObjectData();
    for (int f = 0; f < TextFieldCount; ++f)
        if (f != tFilePath)
            row.*TextMembers[f] = utf8Text(r.Text[f]);
    row.FilePath = utf8Text(r.Folder) + row.FileName;
    for (int f = 0; f < TFileRows::IntFieldCount; ++f)
        row.*TFileRows::IntMembers[f] = r.Ints[f];
    row.FileSize = r.FileSize;
    if (r.FileDateMs != INT64_MIN)
        row.FileDate = QDateTime::fromMSecsSinceEpoch(r.FileDateMs);
    row.Fps = r.Fps;
    row.Vbr = r.Vbr;
    row.Valid = true;
    if (d_->options.CheckState)
        row.StateIcon = FormatStateIcon(row.Ext, row.FileType, FileStateOf(row, d_->mounted));
    else
        row.StateIcon = StateUnknown;
}

void TFileRowReader::AppendTo(TFileRows& rows, qint32 groupCode) {
    TState& s = *d_;
    s.raw.Ints[TFileRows::iGroupCode] = groupCode;
    if (s.options.CheckState) {
        // Only the three members FileStateOf reads are filled in, which saves building the whole
        // row.
        TShellObjectData row;
        row.FilePath = utf8Text(s.folder) + utf8Text(s.raw.Text[tFileName]);
        row.FileSize = s.raw.FileSize;
        if (s.raw.FileDateMs != INT64_MIN)
            row.FileDate = QDateTime::fromMSecsSinceEpoch(s.raw.FileDateMs);
        s.raw.StateIcon =
            FormatStateIcon(utf8Text(s.raw.Text[tExt]), s.raw.Ints[TFileRows::iFileType],
                            FileStateOf(row, s.mounted));
    } else {
        s.raw.StateIcon = StateUnknown;
    }
    rows.AppendRaw(s.raw, s.mounted);
}

void ReadFileRow(TMySQLite& q, const TRootMap& roots, const TRowReadOptions& options,
                 TShellObjectData& row) {
    // Makes a new reader for the one row; loops should keep a TFileRowReader, which then resolves
    // columns and roots once.
    TFileRowReader reader(q, roots, options);
    reader.Load();
    reader.Read(row);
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
    // Progress starts above 100 expected rows and moves every ten: 250 rows are announced as 25
    // steps. The Running flag is looked at only at those steps, so a cancel takes effect within
    // ten rows.
    const bool showProgress = progress && expected > 100;
    if (showProgress) {
        progress->PhaseText = options.ProgressText;
        progress->StartProgress(expected / 10);
    }
    int added = 0;
    bool cancelled = false;
    TFileRowReader reader(q, roots, options.Read);
    for (int r = 0; next(); ++r) {
        if (showProgress && r % 10 == 0 && r > 0) {
            progress->StepProgress();
            if (!progress->Running) {
                cancelled = true;
                break;
            }
        }
        reader.Load();
        // The file is looked up only when absent files are to be hidden, since that can cost a
        // file system call for each row.
        if (!options.Filter.AbsentDown && !reader.FileExists())
            continue;
        if (!reader.Shown(options.Filter))
            continue;
        reader.AppendTo(rows, options.GroupCode);
        ++added;
    }
    if (showProgress)
        progress->FinishProgress(false);
    // Cancelling returns -1, but the rows added so far stay in rows.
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

// The statement is closed on every way out, also after a cancelled fill.
TListingCursor::~TListingCursor() {
    q_.CloseSQL();
}

// Fetches the first batch at once, so an error there shows here and not at the first Next(), and a
// short result can already be complete for Expected(). A result without rows still returns true.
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

// Exact once the statement has ended. Before that it takes the number of all files, counted once,
// or the rows fetched so far when those are more.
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
    // at_ is the position in the batch and starts at -1. Running past the batch fetches the next
    // one; an ended or failed statement leaves an empty batch, so later calls return false too.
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

// Lists by button in table order and by name within a button. Rows get codes -1, -2 and so on;
// FileCommentText looks up only codes above 0, so these rows get no catalogue line.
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
            // Set after ReadMediaData so that these values hold whatever it stored in the row.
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

// Newest first, so that the caller needs only the first row. The location is an outer join, so an
// entry without one is still found.
TSqlStatement DiskHistoryQuery(int driveCode) {
    return {{QStringLiteral("select * from history h"),
             QStringLiteral("join drives d on d.code=h.drive"),
             QStringLiteral("left outer join locations l on l.code=h.location"),
             QStringLiteral("where h.drive=?"), QStringLiteral("order by h.date_w desc")},
            {qint64(driveCode)}};
}

// The query must hold the result of DiskHistoryQuery, since the fields are read by its aliases.
// The location and date lines appear whenever there is a row, even with an empty location.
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
            ShownHistoryDate(q.FieldAsString(u"h.date_w"));
    text += QLatin1Char('\n');
    return text;
}

// Either half may be missing: a disk without history adds nothing, and neither does a row whose
// code is not above 0.
QString FileCommentText(TCatalogue& catalogue, const TDisks& disks, const TShellObjectData& row,
                        bool useWinterTime) {
    TMySQLite& q = catalogue.Query2;
    QString text;
    if (q.ExecSQL(TSqlStatement{{QStringLiteral("select disk, id from drives where code=?")},
                                {qint64(row.DriveCode)}}) > 0) {
        // Read before the next ExecSQL, which reuses q and replaces this result.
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
            // A number that falls before 1900 is taken for a date kept as text, handled as in
            // dateMs, with an hour taken off for useWinterTime.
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
