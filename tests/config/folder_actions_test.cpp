/*
 * Checks that UpdateFolderActions writes, replaces and removes the entries that Dolphin and Thunar
 * offer on folders, and that those entries start the program with the right arguments. A small
 * shell script from recorder takes the program's place and writes down what it receives; the tests
 * start it through gio or the shell and read the result with recorded. The entry files lie at
 * paths common to all tests, so the fixture clears them before and after each one.
 */
#include "config/folder_actions.h"

#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

// A program that writes its arguments, one a line, beside itself.
QString recorder(const QString& dir, const QString& name) {
    // The script writes to a .tmp file and then renames it, so whoever waits for the .args file to
    // appear never finds it half written.
    const QString path = dir + QLatin1Char('/') + name;
    EXPECT_TRUE(WriteFileBytes(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > "
                                     "\"$0.tmp\"\nmv \"$0.tmp\" \"$0.args\"\n"));
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    return path;
}

// Gives one item for each line. Empty arguments are dropped, and an argument containing a line
// break would come back as two.
QStringList recorded(const QString& program) {
    return QString::fromUtf8(ReadFileBytes(program + ".args")).split('\n', Qt::SkipEmptyParts);
}

class FolderActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        QFile::remove(DolphinServiceMenuPath());
        // Removes the whole folder and not just the list in it, because the presence of that
        // folder decides whether a Thunar entry is written at all.
        QDir(QFileInfo(ThunarActionsPath()).path()).removeRecursively();
    }
    void TearDown() override { SetUp(); }

    TFolderCommand command{"/usr/bin/corvalis", "&Add to Corvalis", "Add folder to Corvalis"};
};

// The Thunar entry whose unique-id is ours, as name -> text.
QMap<QString, QString> thunarEntry(const QString& xml, int* count = nullptr) {
    // Collects the children of each action in current and keeps the set when its unique-id matches
    // at the closing tag. The last match wins, and count tells the caller about duplicates. An
    // empty element such as directories is stored with empty text, so test for it with contains.
    QXmlStreamReader r(xml);
    QMap<QString, QString> entry, current;
    int n = 0;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("action")) {
            // Starts each action empty, or a child missing from this one would seem to have the
            // text of the action before it.
            current.clear();
        } else if (r.isStartElement() && r.name() != QLatin1String("actions")) {
            const QString name = r.name().toString();
            // Reads past the child's end tag. The root element has to be kept out of this branch,
            // since readElementText reports an error when it meets nested elements.
            current[name] = r.readElementText();
        } else if (r.isEndElement() && r.name() == QLatin1String("action")) {
            if (current.value("unique-id") == "corvalis-add") {
                entry = current;
                ++n;
            }
        }
    }
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    if (count)
        *count = n;
    return entry;
}

} // namespace

TEST_F(FolderActionsTest, DolphinServiceMenuStartsTheProgramWithEveryFolder) {
    const QString dir = NewTempDir();
    // The name holds a space, double quotes, a dollar sign, backticks and a backslash, the
    // characters that need quoting or escaping on an Exec line.
    command.ExecPath = recorder(dir, "My \"Apps\" $HOME `x` \\ corvalis");
    // A doubled & stands for one real &, and the single one before R only marks the access key, so
    // the menu name becomes "Rock & Roll".
    command.Caption = "Rock && &Roll";
    ASSERT_TRUE(UpdateFolderActions(true, command));

    const QString path = DolphinServiceMenuPath();
    EXPECT_TRUE(path.endsWith("/kio/servicemenus/corvalis-add.desktop"));
    EXPECT_TRUE(QFileInfo(path).isExecutable());
    const QStringList lines = QString::fromUtf8(ReadFileBytes(path)).split('\n');
    EXPECT_TRUE(lines.contains("MimeType=inode/directory;"));
    EXPECT_TRUE(lines.contains("Name=Rock & Roll"));

    // The desktop's own launcher judges the Exec line: an application entry with the same line.
    const QString exec = lines.filter(QRegularExpression("^Exec=")).value(0);
    ASSERT_FALSE(exec.isEmpty());
    const QString app = dir + "/judge.desktop";
    ASSERT_TRUE(WriteFileBytes(app, "[Desktop Entry]\nType=Application\nName=judge\n" +
                                        exec.toUtf8() + "\n"));
    // The $(x) and the quotes would be changed if a shell read the folder names again on the way
    // to the program.
    const QStringList folders{dir + "/Music Folder", dir + "/it's \"best\" $(x)"};
    for (const QString& f : folders)
        QDir().mkpath(f);
    QProcess gio;
    gio.start("gio", QStringList{"launch", app} + folders);
    ASSERT_TRUE(gio.waitForFinished(10000));
    ASSERT_EQ(gio.exitCode(), 0) << gio.readAllStandardError().toStdString() << exec.toStdString();
    // gio can return before the program has finished, so wait for its record: at most 200 rounds
    // of 20 ms, about 4 seconds.
    for (int i = 0; i < 200 && !QFile::exists(command.ExecPath + ".args"); ++i)
        QThread::msleep(20);
    // Both folders must arrive in a single start, after one /ADD.
    EXPECT_EQ(recorded(command.ExecPath), QStringList{"/ADD"} + folders);

    ASSERT_TRUE(UpdateFolderActions(false, command));
    EXPECT_FALSE(QFile::exists(path));
    // Removing an entry that is already gone counts as success.
    EXPECT_TRUE(UpdateFolderActions(false, command));
}

TEST(FolderActions, ExecArgumentsAreQuotedOnlyWhereTheyMustBe) {
    // A space, an apostrophe or one of the escaped characters brings quotes, and inside them the
    // double quote, $, backtick and backslash each get a backslash. A percent sign is doubled
    // because it begins a field code, but needs no quotes. An empty argument becomes a pair of
    // quotes so that it isn't lost.
    const std::pair<QString, QString> cases[] = {
        {"/usr/bin/corvalis", "/usr/bin/corvalis"},
        {"/opt/My Apps/corvalis", "\"/opt/My Apps/corvalis\""},
        {"/opt/100%/corvalis", "/opt/100%%/corvalis"},
        {"/a\"b$c`d\\e", "\"/a\\\"b\\$c\\`d\\\\e\""},
        {"/it's", "\"/it's\""},
        {"", "\"\""},
    };
    for (const auto& [arg, quoted] : cases)
        EXPECT_EQ(DesktopExecArgument(arg), quoted) << arg.toStdString();
}

TEST_F(FolderActionsTest, ThunarListIsTouchedOnlyWhereThunarKeepsItsSettings) {
    // Without Thunar's settings folder the call still succeeds, and it must not create the folder.
    // Once the folder exists, the same call writes the list.
    ASSERT_TRUE(UpdateFolderActions(true, command));
    EXPECT_FALSE(QFile::exists(ThunarActionsPath()));
    EXPECT_FALSE(QDir(QFileInfo(ThunarActionsPath()).path()).exists());

    QDir().mkpath(QFileInfo(ThunarActionsPath()).path());
    ASSERT_TRUE(UpdateFolderActions(true, command));
    const QMap<QString, QString> entry =
        thunarEntry(QString::fromUtf8(ReadFileBytes(ThunarActionsPath())));
    EXPECT_EQ(entry.value("name"), "Add to Corvalis");
    EXPECT_EQ(entry.value("description"), "Add folder to Corvalis");
    // The program is in single quotes but %F is bare, since Thunar replaces it with a list of
    // separately quoted folders.
    EXPECT_EQ(entry.value("command"), "'/usr/bin/corvalis' /ADD %F");
    EXPECT_EQ(entry.value("patterns"), "*");
    EXPECT_TRUE(entry.contains("directories"));
}

TEST_F(FolderActionsTest, ThunarEntryIsReplacedAndRemovedWithTheUsersActionsKept) {
    // An entity, tabs, empty elements and a comment are here because parsing the list and writing
    // it anew could alter them. The user's bytes have to survive exactly.
    const QByteArray users =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<actions>\n"
        "<action>\n\t<icon>utilities-terminal</icon>\n\t<name>Open Terminal Here</name>\n"
        "\t<unique-id>1600000000000000-1</unique-id>\n"
        "\t<command>exo-open --working-directory %f --launch TerminalEmulator</command>\n"
        "\t<description>Example &amp; more</description>\n\t<patterns>*</patterns>\n"
        "\t<startup-notify/>\n\t<directories/>\n</action>\n"
        "<!-- kept comment -->\n"
        "</actions>\n";
    QDir().mkpath(QFileInfo(ThunarActionsPath()).path());
    ASSERT_TRUE(WriteFileBytes(ThunarActionsPath(), users));

    // The second call has another caption and another program, yet must replace the first entry
    // instead of adding one; hence the count of 1 below.
    ASSERT_TRUE(UpdateFolderActions(true, command));
    command.Caption = "Zu <Corvalis> & mehr";
    command.ExecPath = "/opt/it's/corvalis";
    ASSERT_TRUE(UpdateFolderActions(true, command));
    const QString xml = QString::fromUtf8(ReadFileBytes(ThunarActionsPath()));
    int count = 0;
    const QMap<QString, QString> entry = thunarEntry(xml, &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(entry.value("name"), "Zu <Corvalis> & mehr");
    // Everything before the closing actions tag is unchanged, so our entry stands after the user's
    // own.
    EXPECT_TRUE(xml.startsWith(QString::fromUtf8(users.left(users.indexOf("</actions>")))))
        << xml.toStdString();

    // The shell's reading of the command (Thunar splits it the same way) gives one argument
    // for the program and one for each folder.
    const QString dir = NewTempDir();
    const QString program = recorder(dir, "it's corvalis");
    command.ExecPath = program;
    ASSERT_TRUE(UpdateFolderActions(true, command));
    QString line = thunarEntry(QString::fromUtf8(ReadFileBytes(ThunarActionsPath())))["command"];
    // Does by hand what Thunar does with %F. The apostrophe in the program's name also tests the
    // escaping inside the single quotes.
    line.replace("%F", "'/media/My Music' '/srv/a b'");
    EXPECT_EQ(QProcess::execute("/bin/sh", {"-c", line}), 0);
    EXPECT_EQ(recorded(program), (QStringList{"/ADD", "/media/My Music", "/srv/a b"}));

    ASSERT_TRUE(UpdateFolderActions(false, command));
    // After removal the file must equal the original byte for byte, white space included.
    EXPECT_EQ(ReadFileBytes(ThunarActionsPath()), users);
}

TEST_F(FolderActionsTest, ThunarListThatCannotBeReadIsLeftAlone) {
    QDir().mkpath(QFileInfo(ThunarActionsPath()).path());
    // Broken nesting, a foreign root element and plain text. Each makes the update return false
    // and leaves the file as it was, so that a list the user may still repair isn't overwritten.
    for (const QByteArray& text : {QByteArray("<actions><action><name>x</actions>"),
                                   QByteArray("<other/>"), QByteArray("not xml at all")}) {
        ASSERT_TRUE(WriteFileBytes(ThunarActionsPath(), text));
        EXPECT_FALSE(UpdateFolderActions(true, command)) << text.toStdString();
        EXPECT_EQ(ReadFileBytes(ThunarActionsPath()), text);
    }
    // A self-closed root is a valid empty list, although it has no separate closing tag to insert
    // an entry before.
    ASSERT_TRUE(WriteFileBytes(ThunarActionsPath(), "<actions/>"));
    ASSERT_TRUE(UpdateFolderActions(true, command));
    EXPECT_FALSE(thunarEntry(QString::fromUtf8(ReadFileBytes(ThunarActionsPath()))).isEmpty());
}
