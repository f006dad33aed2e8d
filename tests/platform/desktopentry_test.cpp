/*
 * Checks the two steps needed to hand files to another program: turning the Exec line of a desktop
 * entry and a file list into arguments, and finding the Exec line registered for a MIME type. The
 * first test is a plain table. The second writes an entry and a mimeapps.list into the folders
 * named by XDG_DATA_HOME and XDG_CONFIG_HOME, so both variables must be set before it runs.
 */
#include "platform/desktopentry.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

// %U and %F take all files and %f just the first. A line without a file code gets the files
// appended, so "player" becomes player, /m/a b.mp3, /m/c.flac. %i and %c drop out, and an unclosed
// quote or a blank line gives an empty list.
TEST(DesktopEntry, ExecLinesBecomeArgumentLists) {
    const QStringList two{QStringLiteral("/m/a b.mp3"), QStringLiteral("/m/c.flac")};
    struct Case {
        const char* exec;
        QStringList expected;
    } const cases[] = {
        {"player %U", {QStringLiteral("player"), two[0], two[1]}},
        {"player --enqueue %F",
         {QStringLiteral("player"), QStringLiteral("--enqueue"), two[0], two[1]}},
        {"player %f", {QStringLiteral("player"), two[0]}},
        {"player", {QStringLiteral("player"), two[0], two[1]}},
        {"player %i %c --x", {QStringLiteral("player"), QStringLiteral("--x"), two[0], two[1]}},
        {"\"/opt/My Player/run\" --file=%f",
         {QStringLiteral("/opt/My Player/run"), QStringLiteral("--file=") + two[0]}},
        {"sh -c \"echo \\\"hi\\\"\" 100%%",
         {QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("echo \"hi\""),
          QStringLiteral("100%"), two[0], two[1]}},
        {"\"unclosed %U", {}},
        {"   ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exec);
        EXPECT_EQ(DesktopExecArguments(QString::fromUtf8(c.exec), two), c.expected);
    }
}

TEST(DesktopEntry, TheDefaultApplicationComesFromTheUsersMimeList) {
    const QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    const QString data = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/applications")));
    QFile entry(data + QStringLiteral("/applications/fakeplayer.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    // Only the entry's own Exec line counts; xdg-mime wants a program that exists.
    entry.write("[Desktop Entry]\nType=Application\nName=Fake\nExec=true --enqueue %U\n"
                "[Desktop Action Other]\nExec=false\n");
    entry.close();
    ASSERT_TRUE(QDir().mkpath(config));
    QFile list(config + QStringLiteral("/mimeapps.list"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("[Default Applications]\naudio/x-corvalis-test=fakeplayer.desktop\n");
    list.close();
    EXPECT_EQ(DefaultApplicationExec(QStringLiteral("audio/x-corvalis-test")),
              QStringLiteral("true --enqueue %U"));
    // A type without a default gives an empty string, not the application of another type.
    EXPECT_EQ(DefaultApplicationExec(QStringLiteral("audio/x-corvalis-none")), QString());
}
