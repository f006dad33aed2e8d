/*
 * Argument handling, catalogue opening and output shared by the sub-commands. A command passes one
 * mutable argument list through TakeFlag, TakeOption and OpenCliCatalogue, which remove what they
 * recognise, so what is left afterwards is positional or unexpected. Output goes through one
 * stream on stdout and messages through one on stderr; PrintPath also writes to stdout directly,
 * which makes the order of flushing matter.
 */
#include "cli/cli.h"

#include "cataloguing/progress_terminal.h"
#include "platform/filenames.h"
#include "platform/folders.h"
#include "platform/settings.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <unistd.h>

QTextStream& cliOut() {
    static QTextStream out(stdout);
    return out;
}

QTextStream& cliErr() {
    static QTextStream err(stderr);
    return err;
}

QString Shown(const QString& text) {
    static const bool terminal = isatty(fileno(stdout));
    return terminal ? TerminalSafe(text) : text;
}

QStringList CliArguments(int argc, const char* const* argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << PathFromNative(QByteArrayView(argv[i]));
    return args;
}

void PrintPath(const QString& path, char end) {
    static const bool terminal = isatty(fileno(stdout));
    if (terminal && end == '\n') {
        cliOut() << TerminalSafe(path) << '\n';
        return;
    }
    // cliOut has a buffer of its own: without this flush, text written through it earlier could
    // come out after the path.
    cliOut().flush();
    const QByteArray bytes = NativePath(path);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc(end, stdout);
}

// Only the first occurrence is taken. A bare name at the end of the list has no value, so it stays
// in args and def is returned; the caller then meets it as a leftover. The next argument is taken
// whatever it looks like.
QString TakeOption(QStringList& args, const QString& name, const QString& def) {
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == name && i + 1 < args.size()) {
            const QString value = args[i + 1];
            args.remove(i, 2);
            return value;
        }
        if (args[i].startsWith(name + QLatin1Char('='))) {
            // The extra 1 skips the equals sign: for "--match=3" the name has 7 characters and the
            // value starts at index 8.
            const QString value = args[i].mid(name.size() + 1);
            args.removeAt(i);
            return value;
        }
    }
    return def;
}

// Repeats go too, so a flag given twice leaves nothing behind.
bool TakeFlag(QStringList& args, const QString& name) {
    return args.removeAll(name) > 0;
}

bool EmptyCatalogueOption(const QStringList& args) {
    const QString option = QStringLiteral("--catalog");
    for (qsizetype i = 0; i < args.size(); ++i)
        if ((args[i] == option && (i + 1 == args.size() || args[i + 1].isEmpty())) ||
            args[i] == option + QLatin1Char('='))
            return true;
    return false;
}

bool OpenCliCatalogue(QStringList& args, TCatalogue& catalogue, TCatalogueUse use) {
    // Asked before TakeOption removes the option, since afterwards an empty value could not be
    // told from an absent one.
    const bool empty = EmptyCatalogueOption(args);
    QString path = TakeOption(args, QStringLiteral("--catalog"));
    if (empty || (path.isEmpty() && args.contains(QStringLiteral("--catalog")))) {
        cliErr() << "corvalis-cli: --catalog needs a catalogue file" << Qt::endl;
        return false;
    }
    if (path.isEmpty()) {
        const TSettingsKey settings;
        path = ResolveCataloguePath(
            settings.ReadString(QStringLiteral("DatabasePath"), DefaultCataloguePath()));
        // Applies only when no file was named. The path is still recorded, so the caller can tell
        // which catalogue was looked for, although it is not open.
        if (use == TCatalogueUse::WhenPresent && !StatPath(path).Exists) {
            catalogue.DatabasePath = path;
            return true;
        }
    } else {
        // A path typed on a command line means the current folder, as for any other tool.
        path = QDir::current().absoluteFilePath(path);
    }
    if (use != TCatalogueUse::CreateWhenMissing) {
        const TPathStat st = StatPath(path);
        if (!st.Exists) {
            cliErr() << "corvalis-cli: " << path << ": no such catalogue" << Qt::endl;
            return false;
        }
        // The catalogue would make an empty file a new catalogue: only a scan may.
        if (st.IsRegular && st.Size == 0) {
            cliErr() << "corvalis-cli: " << path
                     << ": an empty file, not a catalogue (a scan makes one of it)" << Qt::endl;
            return false;
        }
    }
    const TCatalogueResult result = catalogue.OpenCatalogue(path);
    if (result == TCatalogueResult::Unusable) {
        cliErr() << "corvalis-cli: " << path << ": " << catalogue.LastError << Qt::endl;
        return false;
    }
    if (result != TCatalogueResult::Ok) {
        cliErr() << "corvalis-cli: " << path << ": " << CatalogueResultText(result);
        if (!catalogue.LastError.isEmpty())
            cliErr() << " (" << catalogue.LastError << ")";
        cliErr() << Qt::endl;
        return false;
    }
    // Reading the version also proves that the opened file answers queries; a negative number
    // counts as a failed open.
    if (catalogue.SchemaVersion() < 0) {
        cliErr() << "corvalis-cli: " << path << ": " << catalogue.Query.LastError() << Qt::endl;
        return false;
    }
    return true;
}
