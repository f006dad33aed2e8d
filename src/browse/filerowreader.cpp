/*
 * Turns the current row of a catalogue query into a file row, avoiding QString conversions where
 * the cell is plain ASCII because this runs for row after row. Load has to come first: it reads
 * the cells into a raw record, and Code, Shown, FileExists, Read and AppendTo then work from that
 * record. Its texts are views into the query's cells or the reader's own buffers, so they hold
 * until the next Load or until the query moves on. Column numbers, root folders, zone offsets and
 * the last extension's answer are remembered between rows.
 */
#include "browse/filerowreader.h"

#include "browse/cataloguelisting.h"
#include "browse/filerow.h"
#include "browse/filerows.h"
#include "browse/filerows_raw.h"
#include "browse/formatfilter.h"
#include "platform/filenames.h"
#include "store/mysqlite.h"
#include "store/values.h"

#include <QHash>
#include <climits>
#include <cmath>
#include <string>
#include <unordered_map>

namespace {
bool isAscii(std::string_view v) {
    for (char c : v)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Runs f on the text of v as a QStringView, without a heap copy for a short ASCII text.
template <typename F> auto withView(std::string_view v, F f) {
    // The buffer lives on the stack, so f must not keep the view or return one into it. Both
    // branches have to return the same type.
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
    // A number outside the int range also gives 0 instead of being cut to 32 bits.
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
// Day 0 of the stored day numbers: day 2 is 1 January 1900 and day 25569 is 1 January 1970.
const qint64 DayZeroJulianDay = QDate(1899, 12, 30).toJulianDay();
} // namespace

struct TFileRowReader::TState {
    // The query and the root map are held by reference and must outlive the reader.
    TMySQLite& q;
    const TRootMap& roots;
    TRowReadOptions options;
    bool resolved = false;
    // Positions in the query's result, negative for a field the query lacks. Load fills
    // ColumnCount (46) entries, so the array must grow if the fields ever outnumber it.
    int columns[47];
    TFileRows::TRaw raw;
    std::string scratch[TextFieldCount];
    std::string folder;
    int disk = 0;
    bool mounted = false;
    // A disk's root folder without its final slash, looked up once per disk; a root that changes
    // during the reader's life is not noticed.
    QHash<int, QByteArray> rootUtf8;
    // The zone's offset (local minus UTC, ms) at each local hour seen; INT64_MIN for an hour
    // with a change of offset in it, which is converted the slow way.
    std::unordered_map<qint64, qint64> hourOffsets;
    // No date the reader accepts falls in hour INT64_MIN, so the first lookup cannot hit this by
    // mistake.
    qint64 lastHour = INT64_MIN, lastOffset = 0;
    // Extension last looked up for the format buttons.
    std::string lastExt;
    bool lastExtShown = false;
    const TFormatFilter* lastFilter = nullptr;

    TState(TMySQLite& query, const TRootMap& r, const TRowReadOptions& o)
        : q(query), roots(r), options(o) {}

    std::string_view cell(int field) const {
        const int c = columns[field];
        return c < 0 ? std::string_view() : q.Cell(c);
    }
    // The cell as UTF-8 that a QString round trip keeps as it is.
    std::string_view text(int field, std::string& store) const {
        // ASCII is returned as a view of the query's cell without a copy. Other text goes through
        // QString, which replaces malformed UTF-8, and the result then points into store, which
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

// Takes a local hour counted from 1970 and remembers its offset, so rows dated within the same
// hour need one zone lookup between them.
qint64 TFileRowReader::TState::hourOffset(qint64 hour) {
    if (hour == lastHour)
        return lastOffset;
    auto it = hourOffsets.find(hour);
    if (it == hourOffsets.end()) {
        // The offset at the hour's first and last millisecond: equal unless it changes within.
        auto offsetAt = [](qint64 wallMs) -> qint64 {
            // Rounds down for times before 1970 too: -1 ms belongs to day -1, at 86399999 ms into
            // it, where plain division would give day 0 and a negative time.
            const qint64 day = wallMs >= 0 ? wallMs / MsPerDayWhole
                                           : -((-wallMs + MsPerDayWhole - 1) / MsPerDayWhole);
            const QDateTime dt(QDate::fromJulianDay(EpochJulianDay + day),
                               QTime::fromMSecsSinceStartOfDay(int(wallMs - day * MsPerDayWhole)));
            // Local minus UTC: two hours east of Greenwich gives 7200000.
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

// Gives the date in milliseconds since 1970 UTC, or INT64_MIN for none. The common case uses the
// offset table and the rest falls through to QDateTime.
qint64 TFileRowReader::TState::dateMs(int field) {
    const std::string_view v = cell(field);
    const double days = cellFloat(v);
    // Not-a-number, infinite and absurdly large values are kept away from the integer conversions
    // below.
    if (std::isfinite(days) && std::fabs(days) <= 3.0e6) {
        // DayNumberToDateTime, with the zone's offset from the table.
        const double whole = std::trunc(days);
        // The fraction counts forward from midnight even for negative numbers: -1.25 is day -1 at
        // 06:00, or 21600000 ms.
        qint64 ms = qint64(std::llround(std::fabs(days - whole) * double(MsPerDayWhole)));
        qint64 day = qint64(whole);
        // Rounding can reach a full day: a fraction of 0.9999999999 gives 86400000 ms, which is
        // midnight of the next day.
        if (ms >= MsPerDayWhole) {
            ms -= MsPerDayWhole;
            ++day;
        }
        const qint64 julian = DayZeroJulianDay + day;
        // A cell holding no number was read as 0, a day in 1899, so text dates leave the fast path
        // here.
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

// The query must stand on a row. Everything taken from the previous row is overwritten, including
// the buffers its views pointed into.
void TFileRowReader::Load() {
    TState& s = *d_;
    // Columns are looked up by name once, so the reader must stay with a query whose columns do
    // not change.
    if (!s.resolved) {
        const QStringList names = FileRowFields(true);
        for (int c = 0; c < ColumnCount; ++c)
            s.columns[c] = s.q.ColumnIndex(names[c]);
        s.resolved = true;
    }
    TFileRows::TRaw& r = s.raw;
    std::string* store = s.scratch;
    // A placeholder; AppendTo sets the real icon before the record is handed on.
    r.StateIcon = -1;
    r.Ints[TFileRows::iCode] = s.integer(cCode);
    r.Ints[TFileRows::iDriveCode] = s.integer(cDrive);
    r.Text[tFileName] = s.text(cName, store[tFileName]);

    const std::string_view ext = s.cell(cExt);
    if (isAscii(ext)) {
        // Capitals are made in a copy, as the cell belongs to the query. FormatStateIcon's table
        // depends on them.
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
    auto root = s.rootUtf8.constFind(s.disk);
    if (root == s.rootUtf8.cend()) {
        QString text = s.roots.Root(s.disk);
        // Root, directory and name are joined without a separator, so the directory cell brings
        // the slashes: root "/mnt/a/" and directory "/x/" give "/mnt/a/x/".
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
    // Left empty because the folder and the file name already make up the path; Read joins them.
    r.Text[tFilePath] = {};

    r.Ints[TFileRows::iFileType] = s.integer(cType);
    r.Text[tTrack] = s.text(cTrack, store[tTrack]);
    r.Text[tBpm] = s.text(cBpm, store[tBpm]);
    r.Text[tAlbumArtist] = s.text(cAlbumArtist, store[tAlbumArtist]);
    const std::string_view track = r.Text[tTrack];
    // Takes the part before a slash: "3/12" gives 3. Without a slash find returns npos and the
    // whole text is used.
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
    // Skips the four characters of "VBR ". Bytes and characters agree only in ASCII, so other text
    // takes the QString way below. The limit to the cell's size matters because substr throws when
    // it starts past the end.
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
    // Read as 64 bits, since cellInteger would turn the size of a file above 2 GB into 0.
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

// Needs a mounted volume. A folder of that name counts as well, unlike in FileStateOf.
bool TFileRowReader::FileExists() const {
    const TState& s = *d_;
    return s.mounted && StatPath(utf8Text(s.folder) + utf8Text(s.raw.Text[tFileName])).Exists;
}

bool TFileRowReader::Shown(const TFormatFilter& filter) const {
    TState& s = *d_;
    const std::string_view ext = s.raw.Text[tExt];
    // Neighbouring rows often share an extension, so the last answer is reused. The filter is
    // recognised by its address, so its content must stay as it is while the reader is in use.
    if (s.lastFilter != &filter || s.lastExt != ext) {
        s.lastFilter = &filter;
        s.lastExt.assign(ext);
        s.lastExtShown = ExtensionShown(utf8Text(ext), filter);
    }
    return s.lastExtShown;
}

void TFileRowReader::Read(TShellObjectData& row) const {
    const TFileRows::TRaw& r = d_->raw;
    // Starts from a blank row so that nothing of the caller's earlier one remains, such as a date
    // when this file has none.
    row = TShellObjectData();
    for (int f = 0; f < TextFieldCount; ++f)
        if (f != tFilePath)
            row.*TextMembers[f] = utf8Text(r.Text[f]);
    row.FilePath = utf8Text(r.Folder) + row.FileName;
    // IntMembers pairs members with the slots of Ints by position, so the two orders must agree.
    for (int f = 0; f < TFileRows::IntFieldCount; ++f)
        row.*TFileRows::IntMembers[f] = r.Ints[f];
    row.FileSize = r.FileSize;
    if (r.FileDateMs != INT64_MIN)
        row.FileDate = QDateTime::fromMSecsSinceEpoch(r.FileDateMs);
    row.Fps = r.Fps;
    row.Vbr = r.Vbr;
    row.Valid = true;
    // Comes last because FileStateOf reads the path, size and date set above. Without CheckState
    // the disk is not touched here and the state stays open.
    if (d_->options.CheckState)
        row.StateIcon = FormatStateIcon(row.Ext, row.FileType, FileStateOf(row, d_->mounted));
    else
        row.StateIcon = StateUnknown;
}

void TFileRowReader::AppendTo(TFileRows& rows, qint32 groupCode) {
    TState& s = *d_;
    // Stays in the record until the next Load sets it back to 0, so a Read after this call sees
    // the group too.
    s.raw.Ints[TFileRows::iGroupCode] = groupCode;
    if (s.options.CheckState) {
        // Fills just the three members FileStateOf reads, which avoids unpacking the whole row.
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
    // Resolves the columns afresh on each call, so for many rows one reader kept over the query is
    // cheaper.
    TFileRowReader reader(q, roots, options);
    reader.Load();
    reader.Read(row);
}
