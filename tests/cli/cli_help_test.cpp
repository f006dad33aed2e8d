/*
 * Holds the command line's help against the program itself, so that a new command or option
 * without help makes a test fail. The command names come from the list that "help" prints, and the
 * options from string literals in the command sources. The last test checks version and general
 * help in an empty home folder.
 */
#include "cli_run.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// The command names of the command list "help" prints.
QStringList listedCommands() {
    // Collecting starts after the line "commands:" and takes the first word of every line indented
    // by two spaces. Nothing ends the list, so an indented line further down would count as a
    // command too. The status is checked with EXPECT because ASSERT cannot be used in a function
    // that returns a value.
    const TCliRun r = RunCli({"help"});
    EXPECT_EQ(r.status, 0);
    QStringList names;
    bool inList = false;
    for (const QString& line : r.out.split('\n')) {
        if (line == "commands:")
            inList = true;
        else if (inList && line.startsWith("  "))
            names << line.trimmed().section(' ', 0, 0);
    }
    return names;
}

} // namespace

TEST(CliHelp, EveryCommandPrintsOneTextForHelpAndDashDashHelp) {
    const QStringList names = listedCommands();
    // The minimum keeps the loop from passing on an empty list if the layout of the help changes.
    ASSERT_GE(names.size(), 14);
    for (const QString& name : names) {
        const TCliRun viaHelp = RunCli({"help", name});
        const TCliRun viaOption = RunCli({name, "--help"});
        EXPECT_EQ(viaHelp.status, 0) << name.toStdString();
        EXPECT_EQ(viaOption.status, 0) << name.toStdString();
        EXPECT_TRUE(viaHelp.out.startsWith("Usage: corvalis-cli " + name + " "))
            << viaHelp.out.toStdString();
        EXPECT_EQ(viaHelp.out, viaOption.out) << name.toStdString();
        // --help wins over whatever else is on the line: nothing runs.
        const TCliRun mixed = RunCli({name, "--catalog", "/nonexistent/x.qvr", "--help"});
        EXPECT_EQ(mixed.out, viaHelp.out) << name.toStdString();
        // The catalogue named does not exist, so a command that really started would be expected
        // to complain here.
        EXPECT_TRUE(mixed.err.isEmpty()) << mixed.err.toStdString();
    }
    const TCliRun unknown = RunCli({"help", "nosuch"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_TRUE(unknown.err.contains("unknown command nosuch"));
}

// An option a command takes and its help does not name is a fault of the help.
TEST(CliHelp, NamesEveryOptionTheCommandsTake) {
    QString help;
    for (const QString& name : listedCommands())
        help += RunCli({"help", name}).out;
    // The sources are read while the test runs, so the source tree must be in its place relative
    // to the test data.
    const QDir sources(TestDataPath("../../src/cli"));
    const QStringList files = sources.entryList({"cmd_*.cpp", "cli.cpp"}, QDir::Files);
    ASSERT_GE(files.size(), 9);
    QStringList options;
    // Matches a literal that is an option and nothing else, such as "--catalog", and captures it
    // without the quotes. The raw string needs the delimiter re because the pattern itself
    // contains a bracket followed by a quote.
    const QRegularExpression literal(R"re("(--[a-z][a-z-]*)")re");
    for (const QString& file : files) {
        QFile f(sources.filePath(file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        auto it = literal.globalMatch(QString::fromUtf8(f.readAll()));
        while (it.hasNext())
            options << it.next().captured(1);
    }
    options.removeDuplicates();
    ASSERT_GE(options.size(), 40);
    // The word boundary keeps --catalogue in the help from counting as a mention of --catalog.
    for (const QString& option : options)
        EXPECT_TRUE(help.contains(QRegularExpression(QRegularExpression::escape(option) + "\\b")))
            << option.toStdString();
}

// As any command-line program: on standard output, status 0, with no catalogue anywhere.
TEST(CliHelp, VersionAndHelpAnswerOnStandardOutput) {
    const QString home = NewTempDir();
    // Pointing all three variables at an empty folder keeps the user's own settings and catalogue
    // out of the run.
    const QStringList env{"HOME=" + home, "XDG_CONFIG_HOME=" + home, "XDG_DATA_HOME=" + home};
    for (const char* option : {"--version", "-v"}) {
        const TCliRun r = RunCli({option}, nullptr, QString(), env);
        EXPECT_EQ(r.status, 0) << option;
        EXPECT_TRUE(QRegularExpression("^corvalis-cli \\d+\\.\\d+\n$").match(r.out).hasMatch())
            << r.out.toStdString();
        EXPECT_EQ(r.err, QString());
    }
    const TCliRun help = RunCli({"--help"}, nullptr, QString(), env);
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.contains("corvalis-cli --version")) << help.out.toStdString();
    EXPECT_EQ(help.err, QString());
}
