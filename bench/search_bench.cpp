// The Search and Duplicates pages' core (statement, the passes over its rows and the packed
// grid rows) against the same statements run by the sqlite3 shell. Each case, ours and
// the shell's, runs in a process of its own, so the peak memory printed is that case's own.
//
//   search_bench [N]                 build a catalogue of N files (default 1000000) and compare
//   search_bench PATH                compare on an existing catalogue
//   search_bench build N PATH [rich] only build a catalogue of N files at PATH (rich: with
//                                    comments, lyrics and accented words)
//   search_bench refresh PATH        fold the search text of every stale file, timed
//   search_bench case NAME PATH      one case, our side: "seconds peak_kib found listed bytes"
//   search_bench shell NAME PATH     one case, the shell's side: "seconds peak_kib"
//   search_bench sql NAME            prints the shell's script of a case
#include "benchcatalogue.h"
#include "browse/filelist.h"
#include "browse/search.h"
#include "cataloguing/session.h"
#include "platform/localtime.h"
#include "store/catalogue.h"
#include "store/mysqlite.h"
#include "store/searchtext.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

namespace {

struct TCase {
    const char* name;
    bool duplicates;
    const char* by; // duplicates: the ticked criteria
    TSearchCriteria search;
};

TSearchCriteria titleSearch() {
    TSearchCriteria c;
    c.Title = QStringLiteral("title 12345");
    return c;
}

TSearchCriteria rangeSearch() {
    TSearchCriteria c;
    c.YearFrom = QStringLiteral("1995");
    c.YearTo = QStringLiteral("1999");
    c.BitrateFrom = QStringLiteral("150");
    c.BitrateTo = QStringLiteral("200");
    return c;
}

// The rich catalogue's title word number i, as benchcatalogue.cpp writes it.
QString richWord(int i) {
    return QString(QLatin1Char("bdfgklmnprstvz"[i % 14])) + QLatin1Char("aeiou"[i % 5]) +
           QLatin1Char("lnrst"[(i / 14) % 5]) + QLatin1Char("bdfgkm"[(i / 70) % 3]) +
           QLatin1Char("aeiou"[(i / 3) % 5]) + QLatin1Char('x') + QString::number(i);
}

// A search for text in one field.
TSearchCriteria textSearch(QString TSearchCriteria::*field, const QString& text) {
    TSearchCriteria c;
    c.*field = text;
    return c;
}

const TCase Cases[] = {
    {"all", false, nullptr, {}},
    {"title", false, nullptr, titleSearch()},
    {"title-word", false, nullptr, textSearch(&TSearchCriteria::Title, richWord(37))},
    {"title-ka", false, nullptr, textSearch(&TSearchCriteria::Title, QStringLiteral("ka"))},
    {"artist-accent", false, nullptr,
     textSearch(&TSearchCriteria::Artist, QStringLiteral("orsted 124"))},
    {"file-name", false, nullptr,
     textSearch(&TSearchCriteria::FileName, QStringLiteral("track 4321 "))},
    {"comment", false, nullptr,
     textSearch(&TSearchCriteria::Comment, QStringLiteral("number 123456,"))},
    {"ranges", false, nullptr, rangeSearch()},
    {"dupes-title-artist", true, "title,artist", {}},
    {"dupes-album-artist", true, "album,artist", {}},
};

const TCase* caseNamed(const QString& name) {
    for (const TCase& c : Cases)
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

// The statement RunSearch runs on a catalogue whose folded copy is current.
TSqlStatement statementOf(const TCase& c) {
    const TFormatFilter all = TFormatFilter::AllDown();
    const bool copy = !c.search.Title.isEmpty() || !c.search.FileName.isEmpty();
    return c.duplicates ? DuplicateQuery(TDuplicateCriteria::FromList(QLatin1String(c.by)), all)
                        : SearchQuery(c.search, all, {true, copy});
}

long maxRssKib(int who) {
    rusage u{};
    getrusage(who, &u);
    return u.ru_maxrss; // KiB on Linux
}

int runCase(const TCase& c, const QString& path) {
    TCatalogue cat;
    if (cat.OpenCatalogue(path) != TCatalogueResult::Ok)
        return 1;
    TCatalogueSession session(cat);
    QElapsedTimer t;
    t.start();
    session.Disks.BuildDriveLetterMap(true);
    TRootMap roots;
    roots.Load(cat, session.Disks);
    TSearchOptions o;
    o.Filter = TFormatFilter::AllDown();
    o.Read.CheckState = false; // as the window does: icons are judged when rows are drawn
    TFileRows rows;
    const TSearchResult r =
        c.duplicates ? RunDuplicateSearch(cat.Query, roots,
                                          TDuplicateCriteria::FromList(QLatin1String(c.by)), o,
                                          nullptr, rows)
                     : RunSearch(cat.Query, roots, c.search, o, nullptr, rows);
    if (r.Failed) {
        std::fprintf(stderr, "%s\n", qPrintable(r.Error));
        return 1;
    }
    std::printf("%.3f %ld %d %d %zu\n", t.elapsed() / 1000.0, maxRssKib(RUSAGE_SELF), r.Found,
                r.Listed, rows.BytesHeld());
    return 0;
}

// The shell lacks our fold functions: it runs the statement with the engine's own LIKE, which
// folds ASCII only. That is the floor our folding is measured against.
TSqlStatement shellStatementOf(const TCase& c) {
    TSqlStatement sql = statementOf(c);
    static const QRegularExpression fold(QStringLiteral("(?:case|search)fold\\(([^()]*)\\)"));
    for (QString& line : sql.Lines)
        line.replace(fold, QStringLiteral("\\1"));
    return sql;
}

// sqlite3 cat.qvr < script > /dev/null, the script binding the same values; its peak is that of
// our only child.
int runShellCase(const TCase& c, const QString& path) {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), path});
    p.write(ShellScript(shellStatementOf(c)).toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3: %s\n", p.readAllStandardError().constData());
        return 1;
    }
    std::printf("%.3f %ld\n", t.elapsed() / 1000.0, maxRssKib(RUSAGE_CHILDREN));
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    PinLocalTimeZone(); // as the programs do
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == QLatin1String("sql")) {
        if (const TCase* c = caseNamed(args[2]))
            std::printf("%s", qPrintable(ShellScript(shellStatementOf(*c))));
        return 0;
    }
    if ((args.size() == 4 || args.size() == 5) && args[1] == QLatin1String("build")) {
        BuildBenchCatalogue(args[3], args[2].toInt(),
                            args.size() == 5 && args[4] == QLatin1String("rich"));
        return 0;
    }
    if (args.size() == 3 && args[1] == QLatin1String("refresh")) {
        // The folded copy made for every file, as an older catalogue's first search does.
        TCatalogue cat;
        if (cat.OpenCatalogue(args[2]) != TCatalogueResult::Ok)
            return 1;
        QElapsedTimer t;
        t.start();
        const qint64 stale = StaleSearchRows(cat.Query);
        const TResult r = RefreshSearchText(cat.Query);
        std::printf("%lld rows folded in %.3f s%s\n", stale, t.elapsed() / 1000.0,
                    r ? "" : qPrintable(QStringLiteral(": ") + r.Message()));
        return r ? 0 : 1;
    }
    if (args.size() == 4 &&
        (args[1] == QLatin1String("case") || args[1] == QLatin1String("shell"))) {
        const TCase* c = caseNamed(args[2]);
        if (!c)
            return 2;
        return args[1] == QLatin1String("case") ? runCase(*c, args[3]) : runShellCase(*c, args[3]);
    }

    QTemporaryDir dir;
    const QString path =
        BenchCatalogueFromArguments(args, dir.path(), QStringLiteral("search.qvr"));

    std::printf("%-19s %9s %9s %8s %9s %7s %9s %9s %11s\n", "case", "found", "listed", "ours s",
                "sqlite3 s", "ratio", "peak MiB", "sqlite3", "rows MiB");
    for (const TCase& c : Cases) {
        RunSelf({QStringLiteral("shell"), QLatin1String(c.name),
                 path}); // warm the page cache for both sides
        const QStringList shell = RunSelf({QStringLiteral("shell"), QLatin1String(c.name), path});
        const QStringList ours = RunSelf({QStringLiteral("case"), QLatin1String(c.name), path});
        if (ours.size() < 5 || shell.size() < 2) {
            std::fprintf(stderr, "case %s failed\n", c.name);
            return 1;
        }
        const double oursS = ours[0].toDouble(), shellS = shell[0].toDouble();
        std::printf("%-19s %9s %9s %8.3f %9.3f %7.2f %9.1f %9.1f %11.1f\n", c.name,
                    qPrintable(ours[2]), qPrintable(ours[3]), oursS, shellS,
                    shellS > 0 ? oursS / shellS : 0.0, ours[1].toLong() / 1024.0,
                    shell[1].toLong() / 1024.0, ours[4].toLongLong() / 1048576.0);
        std::fflush(stdout);
    }
    return 0;
}
