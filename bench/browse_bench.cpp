// The collection tree's levels and the file list's listings, built by our core (statement and
// children, or a listing stepped into packed rows as the window lists it), against the same
// statements run by the sqlite3 shell. Each of our cases runs in its own process, so the peak
// memory printed is that case's own.
//
//   browse_bench [N]             build a catalogue of N files (default 1000000) and compare
//   browse_bench PATH            compare on an existing catalogue
//   browse_bench case NAME PATH  one case, our side: prints "seconds peak_kib items bytes"
//   browse_bench sql NAME PATH   prints the shell's script of a case
#include "benchcatalogue.h"
#include "browse/browsing.h"
#include "browse/collection.h"
#include "browse/filelist.h"
#include "cataloguing/session.h"
#include "platform/localtime.h"
#include "store/catalogue.h"
#include "store/mysqlite.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace {

const char* const Cases[] = {"disks",  "folders", "subfolders",   "artists",
                             "albums", "all",     "artist-files", "year-files"};

TTreeNodeData diskNode() {
    TTreeNodeData n;
    n.Code = nkCatalogue;
    n.Level = 3;
    n.FilePath = QStringLiteral("/");
    n.DriveCode = 1;
    return n;
}

// A grouping node at level whose filter compares column with value ("" for no filter).
TTreeNodeData templateNode(const char* format, int level, const char* column = "",
                           const QString& value = QString()) {
    TTreeNodeData n = TemplateNode({QString::fromLatin1(format), QStringLiteral("bench"), 11});
    n.Level = level;
    if (*column) {
        n.Filter = QStringLiteral("where ") + QLatin1String(column) + QStringLiteral("=?\r\n");
        n.FilterValues = {value};
    }
    return n;
}

const QString Artist7 = QStringLiteral("Artist number 7");

// The statement of a case and whether it is a listing (rows) or a tree level (children).
TSqlStatement statementOf(const QString& name, bool& listing) {
    listing = false;
    const TFormatFilter all = TFormatFilter::AllDown();
    if (name == QLatin1String("disks"))
        return DiskLevelQuery();
    if (name == QLatin1String("folders"))
        return FolderLevelQuery(diskNode());
    if (name == QLatin1String("subfolders")) {
        TTreeNodeData music = diskNode();
        music.FilePath = QStringLiteral("/Music/");
        return FolderLevelQuery(music);
    }
    if (name == QLatin1String("artists"))
        return GroupLevelQuery(templateNode("%02\\%03 (%04)", 1));
    if (name == QLatin1String("albums"))
        return GroupLevelQuery(templateNode("%02\\%03 (%04)", 2, "a.name", Artist7));
    listing = true;
    if (name == QLatin1String("all")) {
        TTreeNodeData n = diskNode();
        n.Level = -1;
        return ListingQuery(n, all);
    }
    if (name == QLatin1String("artist-files"))
        return ListingQuery(templateNode("%02", 2, "a.name", Artist7), all);
    if (name == QLatin1String("year-files"))
        return ListingQuery(templateNode("%04", 2, "t.year", QStringLiteral("1999")), all);
    return {};
}

int runCase(const QString& name, const QString& path) {
    TCatalogue cat;
    if (cat.OpenCatalogue(path) != TCatalogueResult::Ok)
        return 1;
    TCatalogueSession session(cat);
    bool listing = false;
    const TSqlStatement sql = statementOf(name, listing);
    TMySQLite& q = cat.Query;
    QElapsedTimer t;
    t.start();
    qint64 items = 0, bytes = 0;
    if (listing) {
        TFillOptions o;
        o.Filter = TFormatFilter::AllDown();
        o.Read.CheckState = false; // as the window does: icons are judged when rows are drawn
        TFileRows rows;
        items = ListCatalogueFiles(cat, session.Disks, sql, o, nullptr, rows).Listed;
        bytes = qint64(rows.BytesHeld());
    } else {
        q.ExecSQL(sql);
        QList<TTreeNodeData> children;
        if (name == QLatin1String("disks"))
            children = DiskChildren(q);
        else if (name.endsWith(QLatin1String("folders"))) {
            TTreeNodeData n = diskNode();
            if (name == QLatin1String("subfolders"))
                n.FilePath = QStringLiteral("/Music/");
            children = CatalogueFolderChildren(n, &q);
        } else {
            children = GroupChildren(templateNode("%02\\%03 (%04)",
                                                  name == QLatin1String("artists") ? 1 : 2,
                                                  "a.name", Artist7),
                                     q);
        }
        items = children.size();
    }
    std::printf("%.3f %ld %lld %lld\n", t.elapsed() / 1000.0, PeakKib(), items, bytes);
    return 0;
}

// The sqlite3 shell running the same statement with the same values bound, its rows sent into a
// pipe we read and drop.
double runShell(const QString& statement, const QString& path, qint64& lines) {
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), path});
    p.write(statement.toUtf8());
    p.closeWriteChannel();
    lines = 0;
    while (p.state() != QProcess::NotRunning || p.bytesAvailable() > 0) {
        p.waitForReadyRead(1000);
        const QByteArray chunk = p.readAllStandardOutput();
        lines += chunk.count('\n');
        if (p.state() == QProcess::NotRunning && chunk.isEmpty())
            break;
    }
    p.waitForFinished(-1);
    return t.elapsed() / 1000.0;
}

} // namespace

int main(int argc, char* argv[]) {
    PinLocalTimeZone(); // as the programs do
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("case"))
        return runCase(args[2], args[3]);
    if (args.size() == 4 && args[1] == QLatin1String("sql")) {
        bool listing = false;
        std::printf("%s", qPrintable(ShellScript(statementOf(args[2], listing))));
        return 0;
    }

    QTemporaryDir dir;
    const QString path =
        BenchCatalogueFromArguments(args, dir.path(), QStringLiteral("browse.qvr"));

    std::printf("%-13s %9s %9s %7s %9s %10s %10s\n", "case", "items", "rows", "ours s", "sqlite3 s",
                "ratio", "peak MiB");
    long largestPeak = 0;
    qint64 largestItems = 0, largestBytes = 0;
    QString largest;
    for (const char* c : Cases) {
        const QString name = QLatin1String(c);
        bool listing = false;
        const QString statement = ShellScript(statementOf(name, listing));
        qint64 lines = 0;
        runShell(statement, path, lines); // warm the page cache for both sides
        const double shell = runShell(statement, path, lines);
        const QStringList ours = RunSelf({QStringLiteral("case"), name, path});
        if (ours.size() < 4) {
            std::fprintf(stderr, "case %s failed\n", c);
            return 1;
        }
        const double oursS = ours[0].toDouble();
        const long peak = ours[1].toLong();
        std::printf("%-13s %9s %9lld %7.3f %9.3f %10.2f %10.1f\n", c, qPrintable(ours[2]), lines,
                    oursS, shell, shell > 0 ? oursS / shell : 0.0, peak / 1024.0);
        std::fflush(stdout);
        if (listing && ours[2].toLongLong() > largestItems) {
            largestItems = ours[2].toLongLong();
            largestPeak = peak;
            largestBytes = ours[3].toLongLong();
            largest = name;
        }
    }
    if (largestItems > 0)
        std::printf("largest listing \"%s\": %lld rows, peak %.1f MiB, packed rows %.1f MiB "
                    "(%.0f bytes a row)\n",
                    qPrintable(largest), largestItems, largestPeak / 1024.0,
                    largestBytes / 1048576.0, double(largestBytes) / double(largestItems));
    return 0;
}
