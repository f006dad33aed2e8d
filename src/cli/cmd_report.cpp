/*
 * Prints the counts of one statistic, or builds a report and exports it to a file. Both commands
 * check their own options, open the catalogue and then refuse leftover arguments. A report goes
 * through three stages: BuildReportData gathers the rows the filter selects, the document is built
 * from them and the layout of that kind, and Export writes it in the format chosen by the output
 * name. The first two stages share one progress object and one result, so an interrupt or a
 * failure in either ends the command before Export is called.
 */
#include "cli/cli.h"

#include "cataloguing/progress_terminal.h"
#include "cataloguing/session.h"
#include "reports/layout.h"
#include "reports/render.h"
#include "reports/statistics.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <cstdio>
#include <unistd.h>

// The figures of the statistics window for one mode.
int CmdStats(const QStringList& arguments) {
    QStringList args = arguments;
    const std::optional<int> mode = StatisticModeNamed(TakeOption(args, QStringLiteral("--by")));
    if (!mode) {
        cliErr() << "corvalis-cli stats: --by takes artist, album, year, genre, bitrate or freq"
                 << Qt::endl;
        return 2;
    }
    const bool showEmpty = TakeFlag(args, QStringLiteral("--show-empty"));
    const bool json = TakeFlag(args, QStringLiteral("--json"));
    TCatalogue cat;
    if (!OpenCliCatalogue(args, cat))
        return 1;
    if (!args.isEmpty()) {
        cliErr() << "corvalis-cli stats: unknown argument " << args.first() << Qt::endl;
        return 2;
    }
    const TStatisticResult result = LoadStatistic(cat.Query, *mode, showEmpty);
    if (result.Failed) {
        cliErr() << "corvalis-cli stats: " << result.Error << Qt::endl;
        return 1;
    }
    if (json) {
        QJsonArray array;
        for (const TStatisticRow& r : result.Rows)
            array.append(QJsonObject{{"name", r.Name}, {"amount", r.Amount}});
        cliOut() << QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented));
    } else {
        // The amount stands first and the name after the tab, so the lines can be sorted by number
        // as they are.
        for (const TStatisticRow& r : result.Rows)
            cliOut() << r.Amount << '\t' << Shown(r.Name) << '\n';
    }
    cliOut().flush();
    return 0;
}

// A report of one kind written to a file through the layout of the program folder.
int CmdReport(const QStringList& arguments) {
    QStringList args = arguments;
    bool ok = false;
    const int kind = TakeOption(args, QStringLiteral("--kind")).toInt(&ok);
    // A word that is no number fails through ok, and a number counts as a kind only if
    // ReportKindText has a text for it. That text is handed to the document later, so it must not
    // be empty.
    if (!ok || ReportKindText(kind).isEmpty()) {
        cliErr() << "corvalis-cli report: --kind takes 1 to " << ReportKindCount << Qt::endl;
        return 2;
    }
    TReportFilter filter;
    const QString range = TakeOption(args, QStringLiteral("--range"), QStringLiteral("available"));
    // One int carries three meanings: -1 for all, 0 for available, and 1 upwards for a disk's
    // code. A typed number below 1 is therefore refused, or "--range 0" would quietly mean
    // available.
    if (range == QLatin1String("all")) {
        filter.Range = -1;
    } else if (range == QLatin1String("available")) {
        filter.Range = 0;
    } else {
        filter.Range = range.toInt(&ok);
        if (!ok || filter.Range < 1) {
            cliErr() << "corvalis-cli report: --range takes all, available or a disk's code"
                     << Qt::endl;
            return 2;
        }
    }
    const std::optional<int> media =
        ReportMediaNamed(TakeOption(args, QStringLiteral("--media"), QStringLiteral("audio")));
    if (!media) {
        cliErr() << "corvalis-cli report: --media takes all, audio or video" << Qt::endl;
        return 2;
    }
    filter.Media = *media;
    const QString folder = TakeOption(args, QStringLiteral("--folder"));
    QString output = TakeOption(args, QStringLiteral("--output"));
    // No option names the format; the output name alone decides it, and this is settled before the
    // catalogue is opened.
    const std::optional<TReportFormat> format = ReportFormatOfFile(output);
    if (!format) {
        cliErr() << "corvalis-cli report: --output takes a file ending in .pdf, .html, .txt, "
                    ".odt or .xlsx"
                 << Qt::endl;
        return 2;
    }
    TCatalogue cat;
    if (!OpenCliCatalogue(args, cat))
        return 1;
    if (!args.isEmpty()) {
        cliErr() << "corvalis-cli report: unknown argument " << args.first() << Qt::endl;
        return 2;
    }
    TReportLayout layout;
    QString error;
    // Loaded before any rows are gathered, so a layout that cannot be read ends the command
    // without that wait.
    if (!LoadReportLayout(ReportLayoutPath(kind), layout, error)) {
        cliErr() << "corvalis-cli report: " << error << Qt::endl;
        return 1;
    }
    TCatalogueSession session(cat);
    // The folder has to exist on this machine and also lie on a catalogued disk. Without --folder,
    // both folder fields of the filter keep their initial values.
    if (!folder.isEmpty()) {
        if (!QFileInfo(folder).isDir()) {
            cliErr() << "corvalis-cli report: " << folder << " is not a folder" << Qt::endl;
            return 1;
        }
        const TReportFolder where = ResolveReportFolder(session.Disks, folder);
        // A negative Drive is the sign that no catalogued disk holds the folder.
        if (where.Drive < 0) {
            cliErr() << "corvalis-cli report: " << folder << " is not on a catalogued disk"
                     << Qt::endl;
            return 1;
        }
        filter.FolderDrive = where.Drive;
        filter.FolderDir = where.Dir;
    }

    TTerminalProgress progress(isatty(fileno(stderr)) ? stderr : nullptr);
    progress.CatchInterrupt();
    TReportData data;
    TReportResult r = BuildReportData(cat.Query, kind, filter, data, &progress);
    TReportDocument document;
    // Build runs only on complete data. Otherwise r keeps the result of the first stage, and the
    // checks below serve both stages.
    if (r.Status == TReportStatus::Ok)
        r = document.Build(
            layout, data,
            {ReportKindText(kind), QLocale().toString(QDate::currentDate(), QLocale::ShortFormat)},
            &progress);
    // Stands ahead of the status checks so that it runs after success, failure and cancellation
    // alike.
    progress.FinishProgress(false);
    if (r.Status == TReportStatus::Cancelled)
        return 130;
    if (r.Status == TReportStatus::Failed) {
        cliErr() << "corvalis-cli report: " << r.Error << Qt::endl;
        return 1;
    }
    output = QDir::current().absoluteFilePath(output);
    // Export answers with an error text, and an empty one means the file was written.
    error = document.Export(output, *format);
    if (!error.isEmpty()) {
        cliErr() << "corvalis-cli report: " << error << Qt::endl;
        return 1;
    }
    cliErr() << data.Rows.size() << (data.Rows.size() == 1 ? " row" : " rows") << " written to "
             << output << Qt::endl;
    return 0;
}
