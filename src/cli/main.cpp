/*
 * Starts the command line program: it creates the Qt application, loads the language texts and
 * passes the arguments to the function that the Commands table holds for the first one. Requests
 * for help or the version and unknown names are answered before any command runs. The value a
 * command returns becomes the exit code.
 */
#include "cli/cli.h"
#include "cli/help.h"

#include "config/language.h"
#include "config/startup.h"
#include "platform/localtime.h"
#include "platform/settings.h"
#include "store/sqlite.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>

namespace {
// The usage text lists the commands in this order. Each name also needs its "@@ " entry in
// help.txt: without one its summary is blank, and asking for its help is answered as for an
// unknown command.
const TCliCommand Commands[] = {
    {"catalog", CmdCatalogue},
    {"disks", CmdDisks},
    {"locations", CmdLocations},
    {"scan", CmdScan},
    {"read", CmdRead},
    {"cd", CmdCd},
    {"search", CmdSearch},
    {"dupes", CmdDupes},
    {"export", CmdExport},
    {"playlists", CmdPlaylists},
    {"playlist", CmdPlaylist},
    {"set", CmdSet},
    {"tag", CmdTag},
    {"stats", CmdStats},
    {"report", CmdReport},
    {"check", CmdCheck},
};

// Returns 2 for the callers that print it as an error; a plain request for help ignores the result
// and returns 0.
int usage(QTextStream& out) {
    out << "usage: corvalis-cli <command> [options]\n       corvalis-cli help <command>\n"
           "       corvalis-cli --version\n\n"
           "commands:\n";
    for (const TCliCommand& c : Commands) {
        const TCliHelp* h = CliHelpFor(QLatin1String(c.name));
        // A QTextStream field width stays set until it is changed, so it goes back to 0 before the
        // summary. The longest names have 9 characters, which leaves two blanks in a field of 11.
        out << "  " << qSetFieldWidth(11) << Qt::left << c.name << qSetFieldWidth(0)
            << (h ? h->Summary : QString()) << '\n';
    }
    out.flush();
    return 2;
}

const TCliCommand* commandNamed(const QString& name) {
    for (const TCliCommand& c : Commands)
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

int help(const QString& name) {
    // The name must be in Commands as well, so an entry of help.txt under another name is not
    // shown.
    const TCliHelp* h = commandNamed(name) ? CliHelpFor(name) : nullptr;
    if (!h) {
        cliErr() << "corvalis-cli: unknown command " << name << '\n';
        return usage(cliErr());
    }
    cliOut() << h->Text;
    cliOut().flush();
    return 0;
}
} // namespace

int main(int argc, char* argv[]) {
    PinLocalTimeZone();
    // Reports lay text out with the fonts of QtGui, which needs a platform: the offscreen one
    // needs no display.
    std::unique_ptr<QCoreApplication> application;
    // argv is tested directly, as the kind of application has to be settled before the argument
    // list is built further down.
    if (argc > 1 && std::strcmp(argv[1], "report") == 0) {
        // Must be set before the QGuiApplication is constructed, since that is when Qt picks its
        // platform plugin.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // The platform's start-up notes (no runtime folder and the like) are not ours to print.
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext&, const QString& text) {
                if (type == QtFatalMsg || type == QtCriticalMsg)
                    std::fprintf(stderr, "%s\n", qPrintable(text));
            });
        application = std::make_unique<QGuiApplication>(argc, argv);
        // The filter covers the construction only; later messages go to the previous handler
        // again.
        qInstallMessageHandler(previous);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication& app = *application;
    QCoreApplication::setApplicationName(QStringLiteral("corvalis-cli"));
    BindSQLiteLibrary();
    // English first, so that a language file lacking a text still shows one.
    Language().LoadFile(LanguageFilePath(QString()));
    const QString language = TSettingsKey().ReadString(QStringLiteral("Language"));
    if (!language.isEmpty())
        Language().LoadFile(LanguageFilePath(language));

    QStringList args = CliArguments(argc, argv);
    if (args.isEmpty())
        return usage(cliErr());
    // The name is taken off the list, so a command sees only its own arguments.
    const QString name = args.takeFirst();
    if (name == QLatin1String("--version") || name == QLatin1String("-v")) {
        cliOut() << "corvalis-cli " << ProductVersion << '\n';
        cliOut().flush();
        return 0;
    }
    if (name == QLatin1String("help") || name == QLatin1String("--help") ||
        name == QLatin1String("-h")) {
        if (!args.isEmpty())
            return help(args.first());
        usage(cliOut());
        return 0;
    }
    const TCliCommand* command = commandNamed(name);
    if (!command) {
        cliErr() << "corvalis-cli: unknown command " << name << '\n';
        return usage(cliErr());
    }
    // Wins over running the command wherever it stands among the arguments. The name is known to
    // be in Commands by now.
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h")))
        return help(name);
    // An empty catalogue name is a slip (an unset variable), never a request for the default.
    if (EmptyCatalogueOption(args)) {
        cliErr() << "corvalis-cli " << name << ": --catalog needs a catalogue file, not an empty "
                 << "name" << Qt::endl;
        return 2;
    }
    return command->run(args);
}
