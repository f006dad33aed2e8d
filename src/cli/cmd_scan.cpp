/*
 * Scans folders and audio discs into the catalogue, and prints what the readers get out of single
 * files with no catalogue open. A scan checks all its folder arguments first and stops at the
 * first bad one; it then hands them in turn to the session's scanner, and the importer's counts
 * become the summary, as text or JSON. Reading goes file by file: the path is checked, the readers
 * fill a record, and readProblem puts a reason into words when the record is not valid. There a
 * bad file does not stop the others but makes the status 1.
 */
#include "cli/cli.h"
#include "cli/file_record.h"

#include "cataloguing/progress_terminal.h"
#include "cataloguing/session.h"
#include "platform/cddisc.h"
#include "platform/filenames.h"
#include "store/schema.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Whole numbers in full (file sizes), others as short as they read.
QString numberText(double v) {
    // QString::number on a double keeps six significant digits, so 5000000 would read 5e+06; as a
    // qint64 it prints in full. A value such as 12.5 takes the other branch.
    return v == std::trunc(v) ? QString::number(qint64(v)) : QString::number(v);
}

// The name is the first word of the scan type's Entry. A type not in that list, other than
// ftOther, shows as its number and so still appears in the summary.
QString typeName(int type) {
    for (const TScanType& t : ScanTypes())
        if (t.FileType == type)
            return t.Entry.section(QLatin1Char(' '), 0, 0);
    return type == ftOther ? QStringLiteral("other") : QString::number(type);
}
// Why a path names no file to read: a folder, nothing, or a place this user may not look into.
QString notAFile(const QString& path) {
    struct stat st {};
    // CmdRead calls this only for paths that are no regular files, so when stat succeeds what
    // remains is a folder or something like a pipe or a device.
    if (::stat(NativePath(path).constData(), &st) == 0)
        return S_ISDIR(st.st_mode) ? QStringLiteral("is a folder, not a file")
                                   : QStringLiteral("not a regular file");
    // ENOTDIR means that a part of the path used as a folder is not one, so the file named cannot
    // exist either.
    if (errno == ENOENT || errno == ENOTDIR)
        return QStringLiteral("no such file");
    return QStringLiteral("cannot be opened: ") + QString::fromLocal8Bit(std::strerror(errno));
}

// Why a file gave no valid record, in words; empty when it did.
QString readProblem(const QString& path, const TShellObjectData& d) {
    // Causes are tried from the outside in: opening, extension, size, and only then the content.
    // The order matters, since a file that cannot be opened or is empty would otherwise be
    // reported as holding bad data.
    if (d.Valid)
        return QString();
    // Opened as the readers open it: never waiting on a pipe, in the name's own bytes.
    const int fd = OpenRegularFile(path);
    if (fd < 0)
        return QStringLiteral("cannot be opened: ") + QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    // The caller must have set FileType from the extension before this call; a negative value
    // stands for an extension without a reader.
    if (d.FileType < 0)
        return QStringLiteral("not a media file (no reader for its extension)");
    if (StatPath(path).Size == 0)
        return QStringLiteral("the file is empty");
    return QStringLiteral("the reader found no valid ") + QFileInfo(path).suffix().toUpper() +
           QStringLiteral(" data in it");
}
} // namespace

// Catalogues folders headless, with a progress line on stderr and a summary at the end.
int CmdScan(const QStringList& arguments) {
    QStringList args = arguments;
    const QString types = TakeOption(args, QStringLiteral("--types"));
    const bool json = TakeFlag(args, QStringLiteral("--json"));
    TCatalogue cat;
    if (!OpenCliCatalogue(args, cat, TCatalogueUse::CreateWhenMissing))
        return 1;
    // What the options leave over is taken as folders, so a misspelt option ends in the loop below
    // as "not a folder".
    if (args.isEmpty()) {
        cliErr() << "corvalis-cli scan: name at least one folder" << Qt::endl;
        return 2;
    }
    QStringList folders;
    for (const QString& a : std::as_const(args)) {
        const QFileInfo fi(a);
        const bool isDir = StatPath(a).IsDir;
        // A drive or CUE image holding an audio disc, named as its root "<device>/".
        if (a.endsWith(QLatin1Char('/')) && !isDir) {
            // cleanPath drops the trailing slash, which is why it is put back: "/dev/sr0/" becomes
            // "/dev/sr0" and then "/dev/sr0/" again.
            const QString device = CdDeviceOfPath(
                QDir::cleanPath(QDir::current().absoluteFilePath(a)) + QLatin1Char('/'));
            // A device is accepted only if its disc lists at least one track; otherwise the
            // argument falls through to the folder error.
            if (!device.isEmpty() && !CdTrackFiles(CdDiscOf(device)).isEmpty()) {
                AddCdDevice(device);
                folders << device + QLatin1Char('/');
                continue;
            }
        }
        if (!isDir) {
            cliErr() << "corvalis-cli scan: not a folder: " << a << Qt::endl;
            return 2;
        }
        folders << fi.absoluteFilePath();
    }

    TTerminalProgress progress;
    progress.CatchInterrupt();
    TCatalogueSession session(cat, progress, TSessionSetup::FromSettings());
    session.Disks.BuildDriveLetterMap(true);
    TScanner& scanner = session.Scanner();
    // Without --types the scanner keeps the checks it came with. One unknown name refuses the
    // whole list before anything is scanned.
    if (!types.isEmpty()) {
        QStringList unknown;
        scanner.Checked = ScanTypeChecksFromList(types, &unknown);
        if (!unknown.isEmpty()) {
            cliErr() << "corvalis-cli scan: unknown types: " << unknown.join(QLatin1Char(','))
                     << Qt::endl;
            return 2;
        }
    }

    QElapsedTimer clock;
    // Runs until after FinishSession, so the closing work counts in the seconds and in the files
    // per second.
    clock.start();
    // The loop tests both flags before each folder, so they must be set first; a stop during one
    // folder keeps the later ones from starting.
    progress.SessionActive = true;
    scanner.StopRequested = false;
    for (const QString& folder : std::as_const(folders)) {
        if (scanner.StopRequested || !progress.SessionActive)
            break;
        scanner.ScanPath(folder, 0);
    }
    // A failed write stops the scan too; that is no interruption but an error.
    const bool interrupted = scanner.StopRequested && scanner.WriteError.isEmpty();
    // Also runs after a stop. Since interrupted is already settled, a write error that first
    // arises here makes the status 1 through failed, but does not alter what counts as an
    // interruption.
    scanner.FinishSession();

    const TImportCounts& c = session.Importer.Counts;
    const double seconds = clock.elapsed() / 1000.0;
    const int seen = c.Total();
    const TCodePage codePage = session.Readers.CodePage;
    const auto shown = [&](const QString& path) { return ReadableFileName(path, codePage); };
    const bool failed = !scanner.WriteError.isEmpty() || c.HasErrors();
    // An interrupt outranks errors: a scan stopped by the user after a file had failed gives 130,
    // not 1.
    const int status = interrupted ? 130 : failed ? 1 : 0;
    if (!scanner.WriteError.isEmpty())
        cliErr() << "corvalis-cli scan: " << scanner.WriteError << Qt::endl;
    if (json) {
        QJsonObject perType;
        // The type's name is the JSON key, and insert replaces a value already under that key, so
        // types need distinct names to keep separate counts.
        for (auto it = c.PerType.cbegin(); it != c.PerType.cend(); ++it)
            perType.insert(typeName(it.key()), it.value());
        QJsonArray problems;
        for (const TImportProblem& p : c.Problems)
            problems.append(QJsonObject{{QStringLiteral("kind"), ScanProblemKindName(int(p.Kind))},
                                        {QStringLiteral("path"), shown(p.Path)},
                                        {QStringLiteral("reason"), p.Reason}});
        const QJsonObject summary{
            {QStringLiteral("catalogue"), cat.DatabasePath},
            {QStringLiteral("interrupted"), interrupted},
            {QStringLiteral("seconds"), seconds},
            {QStringLiteral("new"), c.New},
            {QStringLiteral("updated"), c.Updated},
            {QStringLiteral("unchanged"), c.Unchanged},
            {QStringLiteral("unreadable"), c.Unreadable},
            {QStringLiteral("failed"), c.Failed},
            {QStringLiteral("skipped"), c.Skipped},
            {QStringLiteral("per_type"), perType},
            {QStringLiteral("problems"), problems},
            {QStringLiteral("write_error"), scanner.WriteError},
        };
        cliOut() << QJsonDocument(summary).toJson(QJsonDocument::Indented);
        cliOut().flush();
        return status;
    }
    QTextStream& out = cliOut();
    out << (interrupted ? "Scan interrupted" : "Scan finished") << " in "
        << QString::number(seconds, 'f', 1) << " s";
    // The clock counts whole milliseconds, so a very short scan can give 0 seconds and must not be
    // divided by. 1500 files in 2 seconds show as 750 files/s.
    if (seconds > 0)
        out << " (" << QString::number(seen / seconds, 'f', 0) << " files/s)";
    out << "\n  new        " << c.New << "\n  updated    " << c.Updated << "\n  unchanged  "
        << c.Unchanged << "\n  unreadable " << c.Unreadable << "\n  failed     " << c.Failed
        << "\n  skipped    " << c.Skipped << '\n';
    // Sorted by type number, so the lines do not depend on the order in which the map holds them.
    QList<int> kinds = c.PerType.keys();
    std::sort(kinds.begin(), kinds.end());
    // A field width stays in force on the stream until changed; without the reset to 0 the count
    // and the line end would be padded to 13 characters as well.
    for (int type : kinds)
        out << "    " << qSetFieldWidth(13) << Qt::left << typeName(type) << qSetFieldWidth(0)
            << c.PerType.value(type) << '\n';
    out << "Catalogue: " << cat.DatabasePath << '\n';
    const QString problems = ScanProblemsText(c, QString(), shown);
    if (!problems.isEmpty())
        out << '\n' << problems;
    out.flush();
    return status;
}

// What the readers make of files, without cataloguing them.
int CmdRead(const QStringList& arguments) {
    QStringList args = arguments;
    const bool json = TakeFlag(args, QStringLiteral("--json"));
    if (args.isEmpty()) {
        cliErr() << "corvalis-cli read: name at least one file" << Qt::endl;
        return 2;
    }
    // One set of readers serves all files and uses the code page from the settings, the same
    // source a scan takes its setup from.
    TMediaReaders readers(TSessionSetup::FromSettings().CodePage);
    QJsonArray all;
    int status = 0;
    for (const QString& path : std::as_const(args)) {
        // The name's text only: the file is asked in its own bytes.
        const QFileInfo info(path);
        const TPathStat st = StatPath(path);
        if (!st.IsRegular) {
            cliErr() << "corvalis-cli read: " << path << ": " << notAFile(path) << Qt::endl;
            status = 1;
            continue;
        }
        TShellObjectData d;
        ReadMediaData(readers, path, 0, d);
        // Filled in after the readers have run, so that these fields are set even when a file gave
        // nothing, and because readProblem relies on FileType.
        d.FilePath = path;
        d.FileName = info.fileName();
        // suffix() is the part after the last dot, without the dot: "a.b.mp3" gives "mp3", which
        // is looked up as ".mp3".
        d.FileType = FileTypeOfExt(QLatin1Char('.') + info.suffix());
        d.FileSize = st.Size;
        const QString problem = readProblem(path, d);
        // A record with a problem is still printed, with the reason added, so each regular file
        // gets its record in the output. Paths turned away above appear on stderr only.
        if (!problem.isEmpty()) {
            cliErr() << "corvalis-cli read: " << path << ": " << problem << Qt::endl;
            status = 1;
        }
        if (json) {
            QJsonObject record = FileRecordJson(d);
            if (!problem.isEmpty())
                record.insert(QStringLiteral("error"), problem);
            all.append(record);
            continue;
        }
        // Each value is worded by its JSON type: text as it is, booleans as yes or no, the rest
        // through numberText. Fields with empty text are left out, except the path.
        for (const auto& f : FileRecordFields(d)) {
            const QJsonValue v = f.second;
            const QString text = v.isString() ? v.toString()
                                 : v.isBool()
                                     ? (v.toBool() ? QStringLiteral("yes") : QStringLiteral("no"))
                                     : numberText(v.toDouble());
            if (f.first == QLatin1String("path") || !text.isEmpty())
                cliOut() << qSetFieldWidth(13) << Qt::left << f.first + QLatin1Char(':')
                         << qSetFieldWidth(0) << Shown(text) << '\n';
        }
        if (!problem.isEmpty())
            cliOut() << qSetFieldWidth(13) << Qt::left << "error:" << qSetFieldWidth(0) << problem
                     << '\n';
        cliOut() << '\n';
    }
    // Written once after the loop so that the output is a single JSON document; it is an empty
    // array when no path was a regular file.
    if (json)
        cliOut() << QJsonDocument(all).toJson(QJsonDocument::Indented);
    cliOut().flush();
    return status;
}
