// Statistics and report statements through the core against the same statements in the sqlite3
// shell, and the PDF of a 10 000-row report laid out from its layout against the same rows as
// a plain QTextDocument table printed to PDF. Each case runs in a process of its own.
//
//   report_bench [N|PATH]            catalogue of N files (default 1000000) or an existing one
//   report_bench build N PATH        only build a catalogue of N files at PATH
//   report_bench case NAME PATH      one case, our side: "seconds rows"
//   report_bench shell NAME PATH     one case, the shell's side: "seconds"
//   report_bench render ROWS         the PDF of ROWS rows: "ours_seconds plain_seconds our_pages"
//   report_bench long                a report with a 1 MiB and a 2 MiB title, and their ratio
//   report_bench longtitle CHARS     one such layout: "seconds pages"
//   report_bench uncut CHARS         a title of CHARS uncut in one paragraph: "seconds pages"
#include "benchcatalogue.h"
#include "platform/localtime.h"
#include "reports/layout.h"
#include "reports/render.h"
#include "reports/statistics.h"
#include "store/catalogue.h"
#include "store/mysqlite.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

// "stat-1" ... "stat-6" and "report-1" ... "report-9" (kinds 2 and 3 run kind 1's statement).
const char* const Cases[] = {"stat-1",   "stat-2",   "stat-3",   "stat-4",   "stat-5",
                             "stat-6",   "report-1", "report-4", "report-5", "report-6",
                             "report-7", "report-8", "report-9"};

TSqlStatement statementOf(const QString& name) {
    const int n = name.section(QLatin1Char('-'), 1).toInt();
    if (name.startsWith(QLatin1String("stat-")))
        return StatisticQuery(n, false);
    return ReportQuery(n, TReportFilter());
}

int runCase(const QString& name, const QString& path) {
    TCatalogue cat;
    if (cat.OpenCatalogue(path) != TCatalogueResult::Ok)
        return 1;
    QElapsedTimer t;
    t.start();
    const int n = name.section(QLatin1Char('-'), 1).toInt();
    qsizetype rows = 0;
    if (name.startsWith(QLatin1String("stat-"))) {
        const TStatisticResult r = LoadStatistic(cat.Query, n, false);
        if (r.Failed)
            return 1;
        rows = r.Rows.size();
    } else {
        TReportData data;
        if (BuildReportData(cat.Query, n, TReportFilter(), data).Status != TReportStatus::Ok)
            return 1;
        rows = qsizetype(data.Rows.size());
    }
    std::printf("%.3f %lld\n", t.elapsed() / 1000.0, qint64(rows));
    return 0;
}

int runShellCase(const QString& name, const QString& path) {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), path});
    p.write(ShellScript(statementOf(name)).toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3: %s\n", p.readAllStandardError().constData());
        return 1;
    }
    std::printf("%.3f\n", t.elapsed() / 1000.0);
    return 0;
}

// Rows as a kind 1 report has them: 20 songs to an artist, the group total on the first.
TReportData syntheticRows(int n) {
    TReportData data;
    data.Kind = 1;
    data.Rows.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        TReportRow& r = data.Rows[size_t(i)];
        r.Artist = QStringLiteral("Artist number %1").arg(i / 20);
        r.Title = QStringLiteral("Some song title %1").arg(i);
        r.FileName = r.Title + QStringLiteral(".mp3");
        r.Seconds = 120 + i % 300;
        data.Rows[size_t(i - i % 20)].GroupSeconds += r.Seconds;
        data.TotalSeconds += r.Seconds;
    }
    return data;
}

// The layout of kind 1, or an empty one with the reason printed.
std::optional<TReportLayout> simpleListLayout() {
    TReportLayout layout;
    QString error;
    if (!LoadReportLayout(ReportLayoutPath(1), layout, error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return std::nullopt;
    }
    return layout;
}

bool build(TReportDocument& document, const TReportLayout& layout, const TReportData& data) {
    return document.Build(layout, data, {QStringLiteral("Simple list"), QStringLiteral("today")})
               .Status == TReportStatus::Ok;
}

int runRender(int n) {
    const TReportData data = syntheticRows(n);
    const std::optional<TReportLayout> layout = simpleListLayout();
    if (!layout)
        return 1;
    QElapsedTimer t;
    t.start();
    QBuffer ours;
    ours.open(QIODevice::WriteOnly);
    TReportDocument document;
    if (!build(document, *layout, data))
        return 1;
    {
        QPdfWriter pdf(&ours);
        if (document.Paint(pdf).Status != TReportStatus::Ok)
            return 1;
    }
    const double oursS = t.elapsed() / 1000.0;

    // The floor: the same texts in a two-column table of one document, printed as it comes.
    t.restart();
    QBuffer plain;
    plain.open(QIODevice::WriteOnly);
    QTextDocument doc;
    QTextCursor cursor(&doc);
    QTextTable* table = cursor.insertTable(n, 2);
    for (int i = 0; i < n; ++i) {
        table->cellAt(i, 0).firstCursorPosition().insertText(data.Rows[size_t(i)].Title);
        table->cellAt(i, 1).firstCursorPosition().insertText(
            ReportSecondsText(data.Rows[size_t(i)].Seconds));
    }
    {
        QPdfWriter pdf(&plain);
        doc.print(&pdf);
    }
    const double plainS = t.elapsed() / 1000.0;
    std::printf("%.3f %.3f %d\n", oursS, plainS, document.PageCount());
    return 0;
}

// One report of 100 rows, one of them with a title of chars characters, laid out and painted
// as a PDF.
int runLongTitle(qsizetype chars) {
    TReportData data = syntheticRows(100);
    // One word: the text layout must cut it wherever the column ends, its slowest case.
    data.Rows[50].Title = QString(chars, QLatin1Char('x'));
    const std::optional<TReportLayout> layout = simpleListLayout();
    if (!layout)
        return 1;
    QElapsedTimer t;
    t.start();
    TReportDocument document;
    if (!build(document, *layout, data))
        return 1;
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&out);
        if (document.Paint(pdf).Status != TReportStatus::Ok)
            return 1;
    }
    std::printf("%.3f %d\n", t.elapsed() / 1000.0, document.PageCount());
    return 0;
}

// What the cut spares: the same title uncut, as one paragraph of a document one report column
// wide, laid out as far as counting its pages.
int runUncutTitle(qsizetype chars) {
    QElapsedTimer t;
    t.start();
    QTextDocument doc;
    doc.setPlainText(QString(chars, QLatin1Char('x')));
    doc.setPageSize(QSizeF(340, 1000));
    const int pages = doc.pageCount();
    std::printf("%.3f %d\n", t.elapsed() / 1000.0, pages);
    return 0;
}

// Runs case mode for one and for two units of characters, prints both and their ratio.
bool measurePair(const char* mode, qsizetype unit, const char* what, const char* unitName) {
    double seconds[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        const QStringList r =
            RunSelf({QLatin1String(mode), QString::number(qsizetype(k + 1) * unit)});
        if (r.size() < 2) {
            std::fprintf(stderr, "the %s case failed\n", mode);
            return false;
        }
        seconds[k] = r[0].toDouble();
        std::printf("%s of %d %s: %.3f s (%s pages)\n", what, k + 1, unitName, seconds[k],
                    qPrintable(r[1]));
    }
    std::printf("%s, twice the length: %.2f times the time\n", what,
                seconds[0] > 0 ? seconds[1] / seconds[0] : 0.0);
    return true;
}

int runLongTitles() {
    // The report: near 1 (at most 2 when linear).
    if (!measurePair("longtitle", 1024 * 1024, "report with a title", "MiB"))
        return 1;
    // The uncut paragraph, at sizes that finish: about four times the time.
    if (!measurePair("uncut", 64 * 1024, "uncut paragraph", "x 64 KiB"))
        return 1;
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    PinLocalTimeZone();
    if (argc >= 2 && std::strcmp(argv[1], "render") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        return runRender(argc >= 3 ? std::atoi(argv[2]) : 10000);
    }
    if (argc >= 3 && std::strcmp(argv[1], "longtitle") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        return runLongTitle(std::atoll(argv[2]));
    }
    if (argc >= 3 && std::strcmp(argv[1], "uncut") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        return runUncutTitle(std::atoll(argv[2]));
    }
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 2 && args[1] == QLatin1String("long"))
        return runLongTitles();
    if (args.size() == 4 && args[1] == QLatin1String("build")) {
        BuildBenchCatalogue(args[3], args[2].toInt());
        return 0;
    }
    if (args.size() == 4 && args[1] == QLatin1String("case"))
        return runCase(args[2], args[3]);
    if (args.size() == 4 && args[1] == QLatin1String("shell"))
        return runShellCase(args[2], args[3]);

    QTemporaryDir dir;
    const QString path =
        BenchCatalogueFromArguments(args, dir.path(), QStringLiteral("report.qvr"));
    std::printf("%-10s %9s %8s %9s %7s\n", "case", "rows", "ours s", "sqlite3 s", "ratio");
    for (const char* name : Cases) {
        const QString c = QLatin1String(name);
        RunSelf({QStringLiteral("shell"), c, path}); // warm the page cache for both sides
        const QStringList shell = RunSelf({QStringLiteral("shell"), c, path});
        const QStringList ours = RunSelf({QStringLiteral("case"), c, path});
        if (ours.size() < 2 || shell.isEmpty() || shell[0].isEmpty()) {
            std::fprintf(stderr, "case %s failed\n", name);
            return 1;
        }
        const double oursS = ours[0].toDouble(), shellS = shell[0].toDouble();
        std::printf("%-10s %9s %8.3f %9.3f %7.2f\n", name, qPrintable(ours[1]), oursS, shellS,
                    shellS > 0 ? oursS / shellS : 0.0);
        std::fflush(stdout);
    }
    const QStringList render = RunSelf({QStringLiteral("render"), QStringLiteral("10000")});
    if (render.size() < 3) {
        std::fprintf(stderr, "render failed\n");
        return 1;
    }
    const double oursS = render[0].toDouble(), plainS = render[1].toDouble();
    std::printf("PDF of 10000 rows: layout %.3f s (%s pages), plain table %.3f s, ratio %.2f\n",
                oursS, qPrintable(render[2]), plainS, plainS > 0 ? oursS / plainS : 0.0);
    return runLongTitles();
}
