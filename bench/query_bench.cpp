// ExecSQL plus walking every row of the file-row query, against the same statement stepped
// through SQLite's own API. Each side runs in its own process so peak memory is its own.
//
//   query_bench [N]            build a catalogue of N files (default 1000000) and compare
//   query_bench ours|raw PATH  one side only, prints "seconds peak_kib rows checksum"
//   query_bench build N PATH   only build the catalogue
#include "benchcatalogue.h"
#include "platform/localtime.h"
#include "store/catalogue.h"
#include "store/mysqlite.h"
#include "store/sqlite.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlite3.h>

namespace {
// Selects every column of ten tables, and names such as code repeat among them, so a field is
// found by alias and column together. The inner join drops files whose drive is absent or not
// available; the left joins keep a file that has no info, tags or mood row.
const char* const FileRowQuery =
    "select * from files f join drives d on d.code=f.drive "
    "left outer join info i on i.code=f.code left outer join tags t on t.code=f.code "
    "left outer join genres g on g.code=t.genre left outer join artists a on a.code=t.artist "
    "left outer join albums l on l.code=t.album left outer join tempo te on te.code=f.tempo "
    "left outer join mood m on m.code=f.mood left outer join category c on c.code=f.category "
    "where d.available=1";

// The fields the file grid's row reader takes from each row.
const char16_t* const Fields[] = {
    u"f.code",        u"f.drive",       u"f.name",        u"f.ext",
    u"f.dir",         u"f.type",        u"f.FileSize",    u"f.FileDateChange",
    u"f.PlayCounter", u"f.rating",      u"d.code",        u"t.track",
    u"t.bpm",         u"t.AlbumArtist", u"t.title",       u"t.year",
    u"t.comment",     u"t.lyrics",      u"t.ImagesCount", u"t.composer",
    u"t.OrigArtist",  u"t.copyright",   u"t.url",         u"t.EncodedBy",
    u"a.name",        u"l.name",        u"g.name",        u"i.vbr",
    u"i.bitrate",     u"i.freq",        u"i.SecDuration", u"i.mode",
    u"i.codec",       u"te.name",       u"te.code",       u"m.name",
    u"m.code",        u"c.name",        u"c.code"};

// ExecSQL gives the row count, negative on failure, and the walk starts on the first row, so Next
// runs after a row has been read. The checksum adds up text lengths in UTF-16 units, as runRaw
// does, which lets main compare the two sides.
int runOurs(const QString& path) {
    BindSQLiteLibrary();
    TMySQLite q;
    q.SetBaseName(path);
    QElapsedTimer t;
    t.start();
    const int n = q.ExecSQL(QString::fromLatin1(FileRowQuery));
    qint64 checksum = 0;
    for (int r = 0; r < n; ++r, q.Next()) {
        for (const char16_t* f : Fields)
            checksum += q.FieldAsString(QStringView(f)).size();
    }
    std::printf("%.3f %ld %d %lld\n", t.elapsed() / 1000.0, PeakKib(), n, checksum);
    return n >= 0 ? 0 : 1;
}

// Opening stays outside the timing and preparing inside it, to match runOurs, where the clock
// starts just before ExecSQL. Without the create flag, a missing catalogue isn't made anew.
int runRaw(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    QElapsedTimer t;
    t.start();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, FileRowQuery, -1, &stmt, nullptr);
    // Map the same fields to column numbers once, as a hand-written reader would.
    std::vector<int> cols;
    const int count = sqlite3_column_count(stmt);
    for (const char16_t* f : Fields) {
        const QString name = QString::fromUtf16(f);
        const QString table = name.section(QLatin1Char('.'), 0, 0);
        const QString column = name.section(QLatin1Char('.'), 1);
        // SQLite reports the real table name and not the alias, so f.name has to be looked up as
        // files and name.
        static const QHash<QString, QString> tables = {
            {"f", "files"},   {"d", "drives"}, {"i", "info"},   {"t", "tags"}, {"g", "genres"},
            {"a", "artists"}, {"l", "albums"}, {"te", "tempo"}, {"m", "mood"}, {"c", "category"}};
        for (int c = 0; c < count; ++c) {
            // The first match wins. A field that matches no column adds nothing to cols, so its
            // text would be missing from the checksum.
            if (tables.value(table) == QString::fromUtf8(sqlite3_column_table_name(stmt, c)) &&
                column.compare(QString::fromUtf8(sqlite3_column_origin_name(stmt, c)),
                               Qt::CaseInsensitive) == 0) {
                cols.push_back(c);
                break;
            }
        }
    }
    int rows = 0;
    qint64 checksum = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        ++rows;
        for (int c : cols) {
            // The text is fetched before its byte count, because fetching converts a number to
            // text and the count then describes that text. An SQL NULL gives a null pointer and 0
            // bytes, which adds 0. The pointer holds only until the next step.
            const char* v = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            checksum += QString::fromUtf8(v, sqlite3_column_bytes(stmt, c)).size();
        }
    }
    const double seconds = t.elapsed() / 1000.0;
    // Outside the timing: how much text the whole result holds.
    sqlite3_reset(stmt);
    // Counts UTF-8 bytes over all columns, while checksum counts UTF-16 units over the chosen
    // fields: Café is 5 here and 4 there.
    qint64 textBytes = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < count; ++c) {
            // Called for its conversion alone: the integer 1234 then counts as 4 bytes.
            sqlite3_column_text(stmt, c);
            textBytes += sqlite3_column_bytes(stmt, c);
        }
    }
    // sqlite3_close refuses a connection that still has a statement, so the statement goes first.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    std::printf("%.3f %ld %d %lld %lld\n", seconds, PeakKib(), rows, checksum, textBytes);
    return 0;
}

} // namespace

// With a mode word the process does one job and returns. Without one it is the parent, which
// builds the catalogue and starts itself again for each side.
int main(int argc, char* argv[]) {
    PinLocalTimeZone(); // as the programs do
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("ours"))
        return runOurs(args[2]);
    if (args.size() == 3 && args[1] == QLatin1String("raw"))
        return runRaw(args[2]);
    if (args.size() == 4 && args[1] == QLatin1String("build")) {
        BuildBenchCatalogue(args[3], args[2].toInt());
        return 0;
    }

    const int n = args.size() > 1 ? args[1].toInt() : 1000000;
    // Removes the catalogue when main returns, so it has to outlive the child runs.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.qvr"));
    std::printf("building a catalogue of %d files...\n", n);
    std::fflush(stdout);
    BuildBenchCatalogue(path, n);

    RunSelf({QStringLiteral("raw"), path}); // warm the page cache for both sides
    const QStringList raw = RunSelf({QStringLiteral("raw"), path});
    const QStringList ours = RunSelf({QStringLiteral("ours"), path});
    // A child that printed nothing comes back as a one-word list, which the size tests catch
    // before index 3 is read. The checksums are compared as printed text.
    if (raw.size() < 4 || ours.size() < 4 || raw[3] != ours[3]) {
        std::fprintf(stderr, "the two sides disagree: raw %s / ours %s\n",
                     qPrintable(raw.join(' ')), qPrintable(ours.join(' ')));
        return 1;
    }
    const double rawS = raw[0].toDouble(), oursS = ours[0].toDouble();
    const double rawMb = raw[1].toDouble() / 1024, oursMb = ours[1].toDouble() / 1024;
    std::printf("file-row query, %s rows, %zu fields read per row\n", qPrintable(ours[2]),
                std::size(Fields));
    std::printf("  sqlite3 step API : %7.2f s  peak %7.1f MiB\n", rawS, rawMb);
    std::printf("  TMySQLite        : %7.2f s  peak %7.1f MiB\n", oursS, oursMb);
    std::printf("  time ratio ours/raw %.2f, peak memory ratio %.2f\n", oursS / rawS,
                oursMb / rawMb);
    // Only the raw side prints a fifth word, the size of the result text.
    if (raw.size() > 4) {
        const double textMb = raw[4].toDouble() / (1024 * 1024);
        // With peaks of 700 MiB for ours and 100 MiB for raw and a text of 400 MiB, this prints
        // 1.50: the extra memory is one and a half times the text.
        std::printf(
            "  result text %.1f MiB; ours holds %.2f x the text above the raw side's peak\n",
            textMb, (oursMb - rawMb) / textMb);
    }
    return 0;
}
