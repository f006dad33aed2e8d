/*
 * Turns a report kind and a filter into a catalogue query, reads the result into rows with running
 * totals, and hands out single values of them as text by name. A folder is first resolved to a
 * disk and directory for the filter; BuildReportData then takes its statement from ReportQuery and
 * fills TReportData, from which ReportRowValue and ReportTotalValue format what a layout asks for.
 * Query and reader are tied by sort order: groups are found by watching the artist or genre change
 * from row to row, so the statement has to deliver the rows of a group together.
 */
#include "reports/reports.h"

#include "cataloguing/disks.h"
#include "cataloguing/progress.h"
#include "store/mysqlite.h"
#include "store/schema.h"
#include "store/values.h"

#include <QDir>
#include <QFileInfo>

namespace {
const char* const KindTexts[ReportKindCount] = {"Simple list",
                                                "CD Cover",
                                                "Detail list",
                                                "List by artist",
                                                "List by artist and albums",
                                                "Disks collection",
                                                "Albums by genres",
                                                "Artists and albums by genres",
                                                "Albums by artists"};

// The texts double as filter values: ReportQuery binds the chosen one against types.MediaType, so
// rewording or translating them would stop the filter from matching.
const char* const MediaTexts[3] = {"All types", "Audio", "Video"};

const QString Untitled = QStringLiteral("Untitled");

// Kinds whose rows are songs of one folder when a folder is chosen.
bool takesFolder(int kind) {
    // Kinds 4, 5 and 6 cover whole disks, so ReportQuery ignores a chosen folder for them.
    return kind <= 3 || kind >= 7;
}

// A whole number of a result column; sums over columns holding reals read "123.0".
qint64 wholeField(TMySQLite& q, QStringView name) {
    // Without a dot indexOf gives -1, and left(-1) returns the whole text, so "123" and "123.0"
    // both read 123. An empty text converts to 0.
    const QString text = q.FieldAsString(name);
    return text.left(text.indexOf(QLatin1Char('.'))).toLongLong();
}

// Two is the least width, not a limit: 5 gives "05" and 100 stays "100".
QString twoDigits(qint64 v) {
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}
} // namespace

QString ReportKindText(int kind) {
    return kind >= 1 && kind <= ReportKindCount ? QLatin1String(KindTexts[kind - 1]) : QString();
}

QString ReportLayoutName(int kind) {
    return QStringLiteral("report%1").arg(kind);
}

QString ReportMediaText(int type) {
    return type >= 0 && type <= 2 ? QLatin1String(MediaTexts[type]) : QString();
}

std::optional<int> ReportMediaNamed(const QString& name) {
    const QString n = name.toLower();
    if (n == QLatin1String("all"))
        return 0;
    if (n == QLatin1String("audio"))
        return 1;
    if (n == QLatin1String("video"))
        return 2;
    // No value rather than 0 for an unknown name, since 0 already stands for all types.
    return std::nullopt;
}

TReportFolder ResolveReportFolder(TDisks& disks, const QString& folder) {
    if (folder.trimmed().isEmpty())
        return {};
    // A relative folder is taken from the working directory. cleanPath drops a trailing slash
    // except on a root itself, which is why the test below compares the path both with and without
    // one.
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const TDriveInfo info = disks.GetDriveInfo(path);
    // A root restricts nothing, as a bare drive did.
    if (info.Root.isEmpty() || path + QLatin1Char('/') == info.Root || path == info.Root)
        return {};
    TReportFolder result;
    result.Drive = disks.FindDiskCode(path);
    // The root ends in a slash, and starting one character early keeps that slash as the start of
    // the directory: root "/mnt/usb/" has 9 characters, so "/mnt/usb/Music/Pop" is cut from index
    // 8 and becomes "/Music/Pop/".
    result.Dir = path.mid(info.Root.size() - 1) + QLatin1Char('/');
    // The query compares f.dir for equality, so the leading slash has to be there as well as the
    // trailing one.
    if (!result.Dir.startsWith(QLatin1Char('/')))
        result.Dir.prepend(QLatin1Char('/'));
    return result;
}

QList<TReportDisk> ReportDisks(TMySQLite& q) {
    QList<TReportDisk> disks;
    // A failed query gives a negative count; the loop is then skipped and the list is empty, just
    // as for a catalogue without disks.
    const int n = q.ExecSQL(
        QStringLiteral("select code, type, label, description, disk from drives order by disk"));
    q.First();
    for (int r = 0; r < n; ++r, q.Next())
        disks << TReportDisk{q.FieldAsInteger(u"code"),
                             ReportDiskText(q.FieldAsInteger(u"type"), q.FieldAsString(u"label"),
                                            q.FieldAsString(u"description"),
                                            q.FieldAsString(u"disk"))};
    q.ClearResult();
    return disks;
}

// Put together as select, the common joins, the joins of the kind, its first condition, the
// filter's conditions and last the grouping. Each kind brings its own where, so the filter's
// conditions can all begin with "and". tags has to lead the joins of a kind because the others
// refer to t. Except for kind 6, which has no groups, the first sort column must be the key
// BuildReportData groups by: the genre for 7 and 8, else the artist.
TSqlStatement ReportQuery(int kind, const TReportFilter& filter) {
    static const QString tags = QStringLiteral("left outer join tags t on t.code=f.code");
    static const QString artists = QStringLiteral("left outer join artists a on a.code=t.artist");
    static const QString albums = QStringLiteral("left outer join albums l on l.code=t.album");
    static const QString genres = QStringLiteral("left outer join genres g on g.code=t.genre");
    QStringList select, joins, first, grouping;
    switch (kind) {
    case 1:
    case 2:
    case 3:
        // These three kinds share one statement and differ in the layout file they are printed
        // with.
        select << QStringLiteral("select a.name as artist, t.title as title, l.name as album, "
                                 "t.year as year,")
               << QStringLiteral("g.name as genre, t.comment as comment,")
               << QStringLiteral("f.name as filename, f.dir, sum(i.SecDuration) as sec");
        joins << tags << artists << albums << genres;
        first << QStringLiteral("where a.name is not null");
        // A row is a file: copies of a song in other folders are rows of their own.
        grouping << QStringLiteral("group by f.code")
                 << QStringLiteral("order by 1,2,f.dir,f.name");
        break;
    case 4:
        select << QStringLiteral("select a.name as artist, sum(i.SecDuration) as sec");
        joins << tags << artists << albums << genres;
        first << QStringLiteral("where a.name is not null");
        grouping << QStringLiteral("group by a.name") << QStringLiteral("order by 1");
        break;
    case 5:
        select << QStringLiteral(
            "select a.name as artist, l.name as album, sum(i.SecDuration) as sec");
        joins << tags << artists << albums << genres;
        first << QStringLiteral("where a.name is not null")
              << QStringLiteral("and l.name is not null");
        grouping << QStringLiteral("group by a.name, l.name") << QStringLiteral("order by 1");
        break;
    case 6:
        select << QStringLiteral(
            "select d.label as label, d.disk as disk, d.type as type, d.description as "
            "description, count(f.code) as files, sum(f.FileSize) as FileSize, "
            "sum(i.SecDuration) as sec");
        // Always true; it is there to give the filter's "and" conditions a where to follow. The
        // rows start from files, so a disk without files is not listed.
        first << QStringLiteral("where 1=1");
        grouping << QStringLiteral("group by d.label, d.disk, d.type, d.description")
                 << QStringLiteral("order by d.name");
        break;
    case 7:
        select << QStringLiteral(
            "select g.name as genre, l.name as album, sum(i.SecDuration) as sec");
        joins << tags << albums << genres;
        // The album alone is required, so files without a genre stay in the report.
        first << QStringLiteral("where l.name is not null");
        grouping << QStringLiteral("group by g.name, l.name") << QStringLiteral("order by 1,2");
        break;
    case 8:
        select << QStringLiteral("select g.name as genre, a.name as artist, l.name as album, "
                                 "sum(i.SecDuration) as sec");
        joins << tags << artists << albums << genres;
        first << QStringLiteral("where l.name is not null")
              << QStringLiteral("and a.name is not null");
        grouping << QStringLiteral("group by g.name, a.name, l.name")
                 << QStringLiteral("order by 1,2,3");
        break;
    case 9:
        select << QStringLiteral(
            "select a.name as artist, l.name as album, sum(i.SecDuration) as sec");
        joins << tags << albums << artists;
        // Unlike kind 5, no artist is required: an album without one is kept, and ReportRowValue
        // prints an empty artist as Untitled.
        first << QStringLiteral("where l.name is not null");
        grouping << QStringLiteral("group by a.name, l.name") << QStringLiteral("order by 1,2");
        break;
    default:
        return {};
    }
    TSqlStatement sql;
    sql.Lines << select << QStringLiteral("from files f")
              << QStringLiteral("left outer join types ty on ty.code=f.type")
              << QStringLiteral("join drives d on d.code=f.drive")
              << QStringLiteral("left outer join info i on i.code=f.code") << joins << first;
    // A negative range adds no condition and so covers every disk. A folder condition comes on top
    // of this one and does not replace it: a folder on a disk outside the range gives no rows.
    if (filter.Range == 0)
        sql << QStringLiteral("and d.available=1");
    else if (filter.Range > 0)
        sql.Add(QStringLiteral("and d.code=?"), {qint64(filter.Range)});
    // types is an outer join: a file without a type row appears under all types but fails this
    // comparison once a media type is chosen.
    if (filter.Media != 0)
        sql.Add(QStringLiteral("and ty.MediaType like ?"), {ReportMediaText(filter.Media)});
    if (filter.FolderDrive >= 1 && takesFolder(kind))
        sql.Add(QStringLiteral("and f.drive=? and f.dir=?"),
                {qint64(filter.FolderDrive), filter.FolderDir});
    sql.Lines << grouping;
    return sql;
}

TReportResult BuildReportData(TMySQLite& q, int kind, const TReportFilter& filter,
                              TReportData& data, TProgress* progress) {
    // Emptied before anything can fail, so after an error the caller holds no rows of an earlier
    // report.
    data = TReportData();
    data.Kind = kind;
    const TSqlStatement sql = ReportQuery(kind, filter);
    if (sql.IsEmpty())
        return {TReportStatus::Failed, QStringLiteral("unknown report kind %1").arg(kind)};
    if (progress)
        progress->StartProgress(100);
    const int n = q.ExecSQL(sql);
    if (n < 0)
        return {TReportStatus::Failed, q.LastError()};
    // A step per percent: a step redraws the dialog, which would cost more than the row.
    const int perStep = std::max(1, n / 100);
    // Sized at once because rows are filled by index, and a later row still adds to the first row
    // of its group.
    data.Rows.resize(size_t(n));
    const bool genreGroups = kind == 7 || kind == 8;
    QString groupKey;
    size_t groupFirst = 0;
    q.First();
    for (int r = 0; r < n; ++r, q.Next()) {
        // With 1000 rows perStep is 10: the stop flag is read on rows 0, 10 and so on to 990, and
        // 99 steps are made, as row 0 makes none. Below 100 rows the minimum of 1 keeps this
        // remainder from dividing by zero.
        if (progress && r % perStep == 0) {
            if (!progress->Running) {
                // Rows read so far are thrown away, so a cancelled report is empty, not partial.
                data = TReportData();
                data.Kind = kind;
                q.ClearResult();
                return {TReportStatus::Cancelled, QString()};
            }
            if (r > 0)
                progress->StepProgress();
        }
        TReportRow& row = data.Rows[size_t(r)];
        row.Seconds = wholeField(q, u"sec");
        if (kind == 6) {
            row.Label = q.FieldAsString(u"label");
            row.Disk = q.FieldAsString(u"disk");
            row.Comment = q.FieldAsString(u"description");
            row.DriveType = q.FieldAsInteger(u"type");
            row.Files = wholeField(q, u"files");
            row.FileSize = wholeField(q, u"FileSize");
            data.TotalFiles += row.Files;
            data.TotalSize += row.FileSize;
        } else {
            // The same names are read for all kinds but 6, though kind 4 selects just artist and
            // sec, so reading a column the statement lacks has to be harmless.
            row.FileName = q.FieldAsString(u"filename");
            row.Artist = q.FieldAsString(u"artist");
            row.Title = q.FieldAsString(u"title");
            row.Album = q.FieldAsString(u"album");
            row.Year = q.FieldAsString(u"year");
            row.Genre = q.FieldAsString(u"genre");
            row.Comment = q.FieldAsString(u"comment");
            const QString& key = genreGroups ? row.Genre : row.Artist;
            if (r == 0 || key != groupKey) {
                groupKey = key;
                groupFirst = size_t(r);
            }
            // The group's sum gathers on its first row, where a layout can print it ahead of the
            // songs. Rows of 200 and 100 seconds for one artist and 50 for the next give group
            // sums of 300, 0 and 50.
            data.Rows[groupFirst].GroupSeconds += row.Seconds;
        }
        data.TotalSeconds += row.Seconds;
    }
    q.ClearResult();
    return {};
}

// The hour decides the form: 3599 gives "59:59", 3600 gives "01:00:00" and 3725 gives "01:02:05".
QString ReportSecondsText(qint64 seconds) {
    if (seconds >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(twoDigits(seconds / 3600), twoDigits(seconds / 60 % 60), twoDigits(seconds % 60));
    return QStringLiteral("%1:%2").arg(twoDigits(seconds / 60), twoDigits(seconds % 60));
}

// Seconds are whole, so the hundredths are a fixed "00": 45 gives "00:00:45.00" and 360000 gives
// "100:00:00.00".
QString ReportTotalText(qint64 seconds) {
    return QStringLiteral("%1:%2:%3.00")
        .arg(twoDigits(seconds / 3600), twoDigits(seconds / 60 % 60), twoDigits(seconds % 60));
}

QString ReportDiskText(int driveType, const QString& label, const QString& description,
                       const QString& root) {
    const QString& name = driveType == dkAudioCD ? description : label;
    // Both values go into one arg call, so a "%2" inside a disk's name is left as it is and not
    // replaced by the root.
    return name.isEmpty() ? root : QStringLiteral("%1 (%2)").arg(name, root);
}

// Has to be kept in step with ReportRowValue: a name listed here without a branch there would
// print as empty text.
const QStringList& ReportRowValueNames() {
    static const QStringList names{
        QStringLiteral("sec"),     QStringLiteral("total_sec"), QStringLiteral("artist"),
        QStringLiteral("album"),   QStringLiteral("year"),      QStringLiteral("genre"),
        QStringLiteral("comment"), QStringLiteral("title"),     QStringLiteral("disk"),
        QStringLiteral("files"),   QStringLiteral("filesize"),  QStringLiteral("filename")};
    return names;
}

const QStringList& ReportTotalValueNames() {
    static const QStringList names{QStringLiteral("count"), QStringLiteral("sum_files"),
                                   QStringLiteral("sum_filesize"), QStringLiteral("sum_sec")};
    return names;
}

// Applies the fallbacks for missing tags at printing time; the row itself keeps the empty text, so
// grouping still sees the real value.
QString ReportRowValue(const TReportRow& row, int kind, QStringView name) {
    auto is = [name](const char* n) {
        return name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0;
    };
    if (is("sec"))
        return ReportSecondsText(row.Seconds);
    if (is("total_sec"))
        return ReportTotalText(row.GroupSeconds);
    if (is("artist"))
        return row.Artist.isEmpty() ? Untitled : row.Artist;
    // An empty album gets a name in kind 5 alone; the other kinds print it blank.
    if (is("album"))
        return row.Album.isEmpty() && kind == 5 ? Untitled : row.Album;
    if (is("year"))
        return row.Year;
    if (is("genre"))
        return row.Genre;
    if (is("comment"))
        return row.Comment;
    if (is("title"))
        return row.Title.isEmpty() ? row.FileName : row.Title;
    // Comment goes in as the description, because the disk list stores the drive's description
    // there.
    if (is("disk"))
        return ReportDiskText(row.DriveType, row.Label, row.Comment, row.Disk);
    if (is("files"))
        return QString::number(row.Files);
    if (is("filesize"))
        return SizeText(row.FileSize);
    if (is("filename"))
        return row.FileName;
    return QString();
}

QString ReportTotalValue(const TReportData& data, QStringView name) {
    auto is = [name](const char* n) {
        return name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0;
    };
    // Counts rows, so what it numbers depends on the kind: files for 1 to 3, artists for 4, disks
    // for 6. The file and size sums below are gathered for kind 6 and stay 0 for the others.
    if (is("count"))
        return QString::number(data.Rows.size());
    if (is("sum_files"))
        return QString::number(data.TotalFiles);
    if (is("sum_filesize"))
        return SizeText(data.TotalSize);
    if (is("sum_sec"))
        return ReportTotalText(data.TotalSeconds);
    return QString();
}
