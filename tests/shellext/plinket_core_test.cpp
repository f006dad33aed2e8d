/*
 * Checks the logic behind a folder menu entry: reading its settings, making its label, deciding
 * whether it is offered and building the command it runs. The reader under test takes and returns
 * std::string, so the tests let QSettings and the program's own settings classes write the files
 * and compare what ReadPlinketSettings and TIniFile make of them. Hand-written files then cover
 * what QSettings would not write. The menu and command tests work on real folders, links and files
 * in temporary directories.
 */
#include "shellext/ini_reader.h"
#include "shellext/plinket_core.h"

#include "config/options.h"
#include "config/startup.h"
#include "platform/settings.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string utf8(const QString& s) {
    return s.toStdString();
}

// The mode is set with chmod after writing, so the umask has no say in it. Returning the path lets
// a caller wrap this call in a check.
std::string writeFile(const QString& path, const QByteArray& text, int mode = 0644) {
    EXPECT_TRUE(WriteFileBytes(path, text));
    chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode));
    return utf8(path);
}

} // namespace

TEST(PlinketSettings, WithoutSettingsFileTheDefaultsHold) {
    const TPlinketSettings s = ReadPlinketSettings(utf8(NewTempDir()) + "/absent.conf");
    EXPECT_TRUE(s.ExplorerMenu);
    EXPECT_EQ(s.ExplorerMenuCaption, "&Add to Corvalis");
    EXPECT_EQ(s.ExplorerMenuHint, "Add folder to Corvalis");
    EXPECT_EQ(s.ExecPath, TPlinketSettings::DefaultExecPath());
    EXPECT_TRUE(s.ExecPath.starts_with("/") && s.ExecPath.ends_with("/bin/corvalis"));
}

// What the catalogue program writes when it closes and when its options are saved.
TEST(PlinketSettings, ReadsWhatTheCatalogueProgramWrites) {
    // Holds quotes, commas, a semicolon, an equals sign and a trailing blank, which an INI file
    // would cut, split or trim if they were written bare.
    const QString exec = QStringLiteral("/opt/My Apps/\"Corvalis\" 5,9; x=y/corvalis ");
    const QString caption = QStringLiteral(u"&Ajouter à Corvalis ✓ \"vite\", \\ 😀");
    const QString hint = QStringLiteral(u"Ajouter le dossier; à Corvalis");
    {
        // The block ends the life of both writers before the file is read, because QSettings may
        // hold changes back until it is destroyed.
        TSettingsKey key;
        TMainSettings main;
        TMainSettings::TCloseState state;
        state.ExecPath = exec;
        state.ExplorerMenuCaption = caption;
        state.ExplorerMenuHint = hint;
        main.Write(key, state);
        TOptions options;
        options.ExplorerMenu = false;
        options.Write(key);
        // A group of the same name as the plain values' section must not be taken for it.
        key.WriteString(QStringLiteral("Ignored"), QStringLiteral("x"));
        ASSERT_TRUE(key.Flush());
        QSettings raw(key.FileName(), QSettings::IniFormat);
        // QSettings keeps plain keys in the section [General] and writes a real group of that name
        // as [%General], so ExecPath now stands in the file twice, under different sections.
        raw.setValue(QStringLiteral("General/ExecPath"), QStringLiteral("/wrong/corvalis"));
    }
    EXPECT_EQ(PlinketSettingsPath(),
              utf8(TSettingsKey::SettingsFilePath(QStringLiteral("Corvalis"))));
    const TPlinketSettings s = ReadPlinketSettings(PlinketSettingsPath());
    EXPECT_FALSE(s.ExplorerMenu);
    EXPECT_EQ(s.ExecPath, utf8(exec));
    EXPECT_EQ(s.ExplorerMenuCaption, utf8(caption));
    EXPECT_EQ(s.ExplorerMenuHint, utf8(hint));

    // The second read has to see the new value, so settings must not be kept from the first call.
    TSettingsKey key;
    key.WriteBool(QStringLiteral("ExplorerMenu"), true);
    ASSERT_TRUE(key.Flush());
    EXPECT_TRUE(ReadPlinketSettings(PlinketSettingsPath()).ExplorerMenu);
}

TEST(PlinketSettings, EveryTextQSettingsWritesReadsBackUnchanged) {
    // The literal with control characters is split because a C++ hex escape takes all hex digits
    // that follow. The same digits test the reader, which must find where an escape ends in the
    // file. A leading @ matters because QSettings marks typed values with it and doubles it in
    // plain text.
    const QStringList texts{
        QString(),
        QStringLiteral(" leading and trailing blanks "),
        QStringLiteral("a,b"),
        QStringLiteral("semi;colon"),
        QStringLiteral("x=y"),
        QStringLiteral("quote\" and back\\slash"),
        QStringLiteral("tab\there\nnew line\r\a\b\f\v"),
        QStringLiteral("control \x01"
                       "5 and \x1f"
                       "F after it"),
        QString(QChar(0)) + QStringLiteral("7 after NUL"),
        QStringLiteral(u"à é ß ✓ 😀 Ж"),
        QStringLiteral("@at"),
        QStringLiteral("@@double"),
        QStringLiteral("#hash"),
        QStringLiteral("[bracket]"),
        QStringLiteral("%41 \\x41 \\n"),
        QStringLiteral("ends in backslash\\"),
    };
    const QString path = NewTempDir() + QStringLiteral("/written.conf");
    {
        QSettings qs(path, QSettings::IniFormat);
        for (qsizetype i = 0; i < texts.size(); ++i)
            qs.setValue(QStringLiteral("Text%1").arg(i), texts.at(i));
        // Shares its last part with the plain Text0, which must keep its own value.
        qs.setValue(QStringLiteral("Columns/Text0"), QStringLiteral("grouped"));
        qs.setValue(QStringLiteral("Key With Blanks"), QStringLiteral("spaced"));
        // QSettings writes a list as items with commas between them, and String must then give
        // nothing rather than a joined text. The text a,b above is quoted in the file and stays
        // one string.
        qs.setValue(QStringLiteral("List"), QStringList{QStringLiteral("a"), QStringLiteral("b")});
        qs.setValue(QStringLiteral("Flag"), true);
        qs.setValue(QStringLiteral("Bytes"), QByteArray("raw"));
    }
    TIniFile ini;
    ASSERT_TRUE(ini.Load(utf8(path)));
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const std::optional<std::string> got = ini.String(utf8(QStringLiteral("Text%1").arg(i)));
        ASSERT_TRUE(got.has_value()) << i;
        EXPECT_EQ(*got, utf8(texts.at(i))) << "text " << i;
    }
    EXPECT_EQ(ini.String("Columns/Text0"), "grouped");
    EXPECT_EQ(ini.String("Key With Blanks"), "spaced");
    EXPECT_EQ(ini.String("List"), std::nullopt);
    EXPECT_EQ(ini.Bool("Flag"), true);
    EXPECT_EQ(ini.String("Bytes"), "raw");
}

TEST(PlinketSettings, HandWrittenAndDamagedFiles) {
    struct Case {
        const char* text;
        TPlinketSettings expected;
    };
    // Each expected value starts from the defaults and changes only what the case sets, so a value
    // that cannot be read has to leave its field at the default.
    TPlinketSettings off;
    off.ExplorerMenu = false;
    TPlinketSettings path;
    path.ExecPath = "/usr/bin/corvalis";
    TPlinketSettings joined;
    joined.ExecPath = "/usr/bin/corvalis";
    joined.ExplorerMenuHint = "one two";
    const std::vector<Case> cases{
        {"ExplorerMenu=false\n", off},                                   // before any section
        {"[General]\r\nExplorerMenu = FALSE \r\n", off},                 // CRLF, blanks, any case
        {"[General]\nExplorerMenu=0 ; switched off\n", off},             // a comment
        {"[General]\nExplorerMenu=perhaps\n", TPlinketSettings{}},       // wrong kind: default
        {"[General]\nExplorerMenu=false, true\n", TPlinketSettings{}},   // a list: default
        {"[Other]\nExplorerMenu=false\n", TPlinketSettings{}},           // another key
        {"[General]\nexecpath=/usr/bin/corvalis\n", TPlinketSettings{}}, // names keep their case
        {"[General]\nExecPath=\"/usr/bin/corvalis\"\n; ExecPath=/x\n", path},
        {"[General]\nExecPath=/usr/bin/corvalis\nExplorerMenuHint=one \\\ntwo\n", joined},
        {"\xff\xfe[General]\nExecPath=/usr/bin/corvalis\n\0\n", path},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string file =
            writeFile(NewTempDir() + QStringLiteral("/c.conf"), QByteArray(cases[i].text));
        const TPlinketSettings s = ReadPlinketSettings(file);
        // All four fields are compared, so a case about one setting also shows that the others
        // stay as they were.
        const TPlinketSettings& e = cases[i].expected;
        EXPECT_EQ(s.ExplorerMenu, e.ExplorerMenu) << i;
        EXPECT_EQ(s.ExecPath, e.ExecPath) << i;
        EXPECT_EQ(s.ExplorerMenuHint, e.ExplorerMenuHint) << i;
        EXPECT_EQ(s.ExplorerMenuCaption, e.ExplorerMenuCaption) << i;
    }
}

TEST(PlinketMenu, CaptionLosesItsAcceleratorMark) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"&Add to Corvalis", "Add to Corvalis"},
        {"Rock && &Roll", "Rock & Roll"},
        {"&&&x", "&x"},
        {"trailing&", "trailing&"},
        {"Rock & Roll", "Rock & Roll"},
        {"&\u00dcber", "\u00dcber"},
        {"", ""},
        {"Zu &Corvalis hinzufügen", "Zu Corvalis hinzufügen"},
    };
    // A doubled mark gives one, and a single mark before a letter goes: in &&&x the first two
    // become & and the third is dropped. A mark before a blank or at the end stays.
    for (const auto& [caption, label] : cases)
        EXPECT_EQ(MenuLabel(caption), label) << caption;
}

TEST(PlinketMenu, OfferedOnlyForFoldersThatCanBeEnteredWhileSwitchedOn) {
    const std::string dir = utf8(NewTempDir());
    const std::string folder = dir + "/Music Folder";
    const std::string other = dir + "/Other";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
    const std::string file = writeFile(QString::fromStdString(dir + "/song.mp3"), "x");
    const std::string link = dir + "/link";
    ASSERT_EQ(symlink(folder.c_str(), link.c_str()), 0);

    TPlinketSettings on;
    TPlinketSettings off;
    off.ExplorerMenu = false;
    EXPECT_TRUE(OfferCommand(on, {folder}));
    // Every item has to be a folder, and a link to one counts; a single file in the selection, as
    // below, withdraws the offer.
    EXPECT_TRUE(OfferCommand(on, {folder, other, link}));
    EXPECT_FALSE(OfferCommand(off, {folder}));
    EXPECT_FALSE(OfferCommand(on, {file}));
    EXPECT_FALSE(OfferCommand(on, {folder, file}));
    EXPECT_FALSE(OfferCommand(on, {dir + "/gone"}));
    EXPECT_FALSE(OfferCommand(on, {}));
    EXPECT_FALSE(OfferCommand(on, {""}));
}

// A folder the user may not search is one that cannot be entered; root may enter any, so the
// check runs as an unprivileged user.
TEST(PlinketMenu, NotOfferedForAFolderTheUserCannotEnter) {
    const std::string dir = utf8(NewTempDir());
    const std::string locked = dir + "/locked";
    const std::string open = dir + "/open";
    ASSERT_EQ(mkdir(locked.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(open.c_str(), 0755), 0);
    // The unprivileged user has to pass through the parent directories too; otherwise the open
    // folder would fail like the locked one.
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    chmod(utf8(TestScratchDir()).c_str(), 0755);

    // A process that has given up root with setuid cannot take it back, so the check runs in a
    // child.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group goes first, because after setuid the right to change it is gone. Without
        // root's rights the change fails and the child leaves with 3.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(3);
        const TPlinketSettings on;
        // The child answers through its exit code, 0 when all three checks hold and 1 otherwise.
        // _exit skips the exit handlers and output buffers inherited from the test program, which
        // would otherwise run or print twice.
        _exit(CanEnterFolder(open) && !CanEnterFolder(locked) && !OfferCommand(on, {locked}) ? 0
                                                                                             : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 3) << "cannot drop to uid 65534";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(PlinketCommand, EveryFolderIsOneArgumentAfterAdd) {
    const std::vector<std::string> folders{"/media/ann/My Music", "/home/ann/\"Best\" of 'X'",
                                           "/srv/a;b $(rm -rf x) `y`", "/srv/trailing "};
    const std::vector<std::string> args = CommandArguments("/opt/My Apps/corvalis", folders);
    // The program, /ADD and the four folders make six. Each folder is an argument of its own, so
    // its quotes, blanks and shell signs stay as they are and no quoting is added.
    ASSERT_EQ(args.size(), 6u);
    EXPECT_EQ(args[0], "/opt/My Apps/corvalis");
    EXPECT_EQ(args[1], "/ADD");
    for (size_t i = 0; i < folders.size(); ++i)
        EXPECT_EQ(args[i + 2], folders[i]);
}

TEST(PlinketCommand, ProgramMustBeARunnableFile) {
    const QString dir = NewTempDir();
    EXPECT_TRUE(ProgramExists(writeFile(dir + QStringLiteral("/corvalis"), "#!/bin/sh\n", 0755)));
    EXPECT_FALSE(ProgramExists(writeFile(dir + QStringLiteral("/plain"), "text", 0644)));
    // A directory has execute bits as well, so the mode alone cannot decide.
    EXPECT_FALSE(ProgramExists(utf8(dir)));
    EXPECT_FALSE(ProgramExists(utf8(dir) + "/absent"));
    EXPECT_FALSE(ProgramExists(""));
}
