/*
 * Fills synthetic catalogues for the benchmarks, runs the benchmark program again as a child, and
 * turns a bound statement into an sqlite3 shell script. TCatalogue opens the catalogue first,
 * because the SQL names tables it doesn't create; a second connection then inserts all rows in one
 * transaction. Row values are computed from row numbers, so equal arguments give equal data. A
 * failing SQL statement ends the process.
 */
#include "benchcatalogue.h"

#include "store/catalogue.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>

// The kernel writes a label, padding, a number and a unit: "VmHWM:   51234 kB" loses its
// six-character label, is trimmed and split, and gives 51234.
long PeakKib() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

namespace {
// Exits on the first error, so no benchmark goes on with a partly filled catalogue; the open
// transaction is then never committed.
void exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", err);
        std::exit(1);
    }
}
} // namespace

void BuildBenchCatalogue(const QString& path, int n, bool richText) {
    TCatalogue cat;
    if (cat.OpenCatalogue(path) != TCatalogueResult::Ok) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(path));
        std::exit(1);
    }
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    exec(db, "begin");
    exec(db, "with recursive k(i) as (select 1 union all select i+1 from k where i<12) "
             "insert into drives select i, 3, 1000+i, 'DISK'||i, '/media/d'||i||'/', 0, 'Fixed', "
             "'/media/d'||i||'/ (DISK'||i||')', '46000.5', '46001.5', 1, 1, 0 from k");
    exec(db, "with recursive k(i) as (select 1 union all select i+1 from k where i<5000) "
             "insert into artists select i, 'Artist number '||i from k");
    exec(db, "with recursive k(i) as (select 1 union all select i+1 from k where i<20000) "
             "insert into albums select i, i%5000+1, 'Album title '||i from k");
    exec(db, "with recursive k(i) as (select 1 union all select i+1 from k where i<120) "
             "insert into genres select i, 'Genre '||i from k");
    // i%12, i%7 and i%13 look like place markers too, but one arg() call replaces just the
    // lowest-numbered marker, here %1; a second arg() would corrupt the arithmetic. The path and
    // the drive number share i%12+1, so row 25 gets /media/d2/ and 2. An n below 1 still yields
    // one row, since k starts with 1.
    const QByteArray files =
        QStringLiteral(
            "with recursive k(i) as (select 1 union all select i+1 from k where i<%1) "
            "insert into files select 1090, i, 'Track '||i||' - Some song title.mp3', 1, '.MP3', "
            "'/media/d'||(i%12+1)||'/', '/Music/Artist '||(i%5000)||'/Album '||(i%20000)||'/', "
            "i%12+1, 3000000+i, 0, '46000.5', '46001.25', '0', 50, 1, -1, case when i%7=0 then 2 "
            "else -1 end, -1, i%13, '45900.75' from k")
            .arg(n)
            .toUtf8();
    exec(db, files.constData());
    exec(db, "insert into info select code, case when code%3=0 then 'VBR 192' else '320' end, "
             "code%3=0, 44100, 'Joint stereo', '03:45', 225, 'MPEG 1 Layer III', 'LAME3.100', "
             "0, 0, 0, 0 from files");
    if (!richText) {
        exec(db, "insert into tags select null, code, 2, (code%14+1)||'/14', '', "
                 "'Some song title '||code, code%5000+1, code%20000+1, '', 1990+code%30, "
                 "code%120+1, code%120, 'A comment', 'Composer', '', '', '', '', '', 0 from files");
    } else {
        // Words of three syllables: 200 of them, none inside another.
        exec(db, "create temp table words (i integer primary key, w text)");
        // SQLite divides integers without a remainder, so each i picks its own letters: 0 gives
        // balbax0 and 199 gives gutfex199.
        exec(db, "with recursive k(i) as (select 0 union all select i+1 from k where i<199) "
                 "insert into words select i, substr('bdfgklmnprstvz', i%14+1, 1)||"
                 "substr('aeiou', i%5+1, 1)||substr('lnrst', (i/14)%5+1, 1)||"
                 "substr('bdfgkm', (i/70)%3+1, 1)||substr('aeiou', (i/3)%5+1, 1)||'x'||i from k");
        exec(db, "update artists set name=case when code%4=0 then 'Sinéad Ørsted '||code "
                 "when code%4=1 then 'Zoë Brontë '||code else 'The Band '||code end");
        exec(db,
             "insert into tags select null, f.code, 2, (f.code%14+1)||'/14', '', "
             "case when f.code%10=0 then 'Café ' else '' end||a.w||' '||b.w, f.code%5000+1, "
             "f.code%20000+1, '', 1990+f.code%30, f.code%120+1, f.code%120, "
             "'Ripped from the CD in secure mode, catalogue number '||f.code||', '||b.w, "
             "'Composer '||f.code%700, '', '', '', '', "
             "case when f.code%5<2 then replace(hex(zeroblob(24)), '00', a.w||' and '||b.w||"
             "' under the night sky, say it again'||char(10)) else '' end, 0 "
             "from files f join words a on a.i=f.code%200 join words b on b.i=(f.code/200)%200");
    }
    exec(db, "commit");
    sqlite3_close(db);
}

QStringList RunSelf(const QStringList& args) {
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), args);
    p.waitForFinished(-1);
    // Empty output still splits into one empty string, so callers must test the word count or the
    // first word, not for an empty list.
    return QString::fromLatin1(p.readAllStandardOutput()).simplified().split(QLatin1Char(' '));
}

QString BenchCatalogueFromArguments(const QStringList& args, const QString& folder,
                                    const QString& fileName) {
    if (args.size() > 1 && QFileInfo::exists(args[1]))
        return args[1];
    const int n = args.size() > 1 ? args[1].toInt() : 1000000;
    const QString path = folder + QLatin1Char('/') + fileName;
    std::printf("building a catalogue of %d files...\n", n);
    std::fflush(stdout);
    BuildBenchCatalogue(path, n);
    return path;
}

QString ShellScript(const TSqlStatement& statement) {
    QString script = QStringLiteral(".parameter init\n");
    for (int i = 0; i < statement.Values.size(); ++i) {
        const TSqlValue& v = statement.Values[i];
        QString value;
        if (const qint64* n = std::get_if<qint64>(&v)) {
            value = QString::number(*n);
        } else if (const double* d = std::get_if<double>(&v)) {
            // Seventeen significant digits are enough to read the same double back.
            value = QString::number(*d, 'g', 17);
        } else {
            // An SQL text literal, inside the double quotes of a dot-command argument.
            QString text = std::get<QString>(v);
            // The order matters: SQL quotes are doubled and added first, then backslashes are
            // escaped, then double quotes. Swapping the last two would double the backslashes just
            // added. The text a'b"c ends up as "'a''b\"c'".
            text.replace(QLatin1Char('\''), QStringLiteral("''"));
            text = QLatin1Char('\'') + text + QLatin1Char('\'');
            text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
            text.replace(QLatin1Char('"'), QStringLiteral("\\\""));
            value = QLatin1Char('"') + text + QLatin1Char('"');
        }
        // Both strings go into one arg() call, so a %1 inside a value stays as it is. SQLite
        // numbers its parameters from 1, hence i + 1.
        script += QStringLiteral(".parameter set ?%1 %2\n").arg(QString::number(i + 1), value);
    }
    return script + statement.Lines.join(QLatin1Char('\n')) + QStringLiteral(";\n");
}
