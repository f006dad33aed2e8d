#include "cataloguing/cddb_window.h"
#include "cueimage.h"
#include "fakecddb.h"
#include "platform/inifile.h"
#include "testenv.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

const QByteArray ThreeMatches =
    "211 Found inexact matches, list follows (until terminating `.')\r\n"
    "rock 0d000603 Band / Album\r\n"
    "misc 0d000603 Band / Album (live)\r\n"
    "jazz 0d000603 Other / Disc\r\n"
    ".\r\n";

FakeCddbServer::Reply answer(const QUrlQuery& q) {
    const QString cmd = q.queryItemValue(QStringLiteral("cmd"), QUrl::FullyDecoded);
    if (cmd.startsWith(QLatin1String("cddb query")))
        return {ThreeMatches};
    const QByteArray category = cmd.section(QLatin1Char(' '), 2, 2).toLatin1();
    return {"210 " + category + " 0d000603 entry follows\r\nDTITLE=Band / Album (" + category +
            ")\r\nDYEAR=2001\r\nTTITLE0=One\r\nTTITLE1=Guest / Two\r\nTTITLE2=Three\r\n.\r\n"};
}

// Lets the window's events run until done() or the time is up.
bool waitFor(const std::function<bool()>& done, int milliseconds = 5000) {
    QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class CddbWindow : public CddbDiscTest {
protected:
    static TCddbSettings settingsFor(const FakeCddbServer& server) {
        return CddbDiscTest::settingsFor(server, 3);
    }
};

} // namespace

TEST_F(CddbWindow, SeveralMatchesArePreviewedAndTheChosenOneIsHandedBack) {
    FakeCddbServer server(answer);
    TCddbClient client(settingsFor(server));
    TfmCDDB window(client, BuildCdToc(root), root, false);
    window.show();
    ASSERT_TRUE(
        waitFor([&] { return Part<QTreeWidget>(window, "tree")->topLevelItemCount() == 3; }));
    EXPECT_EQ(Part<QComboBox>(window, "cbDisk")->count(), 3);
    EXPECT_EQ(Part<QTreeWidget>(window, "tree")->topLevelItem(1)->text(1), QStringLiteral("Two"));
    EXPECT_EQ(Part<QTreeWidget>(window, "tree")->topLevelItem(1)->text(2), QStringLiteral("Guest"));
    EXPECT_EQ(Part<QTreeWidget>(window, "tree")->topLevelItem(0)->text(3),
              QStringLiteral("Album (rock)"));
    EXPECT_EQ(Part<QTreeWidget>(window, "tree")->topLevelItem(0)->text(4), QStringLiteral("2001"));
    EXPECT_TRUE(window.isVisible());

    // Choosing another match previews it.
    Part<QComboBox>(window, "cbDisk")->setCurrentIndex(1);
    window.Preview(1);
    EXPECT_EQ(Part<QTreeWidget>(window, "tree")->topLevelItem(0)->text(3),
              QStringLiteral("Album (misc)"));
    Part<QPushButton>(window, "btnGet")->click();
    EXPECT_TRUE(waitFor([&] { return !window.isVisible(); }));
    EXPECT_EQ(window.Chosen(), QStringLiteral("misc 0d000603 Band / Album (live)"));
}

TEST_F(CddbWindow, TheFirstMatchIsTakenAtOnceAndClosesTheWindowOnlyWhenAskedTo) {
    FakeCddbServer server(answer);
    TCddbClient client(settingsFor(server));
    {
        TfmCDDB window(client, BuildCdToc(root), root, true, true);
        window.show();
        EXPECT_TRUE(waitFor([&] { return !window.isVisible(); }));
        EXPECT_EQ(window.Chosen(), QStringLiteral("rock 0d000603 Band / Album"));
    }
    // Not closing: the match taken is previewed and the window waits for the user.
    TfmCDDB window(client, BuildCdToc(root), root, true, false);
    window.show();
    ASSERT_TRUE(
        waitFor([&] { return Part<QTreeWidget>(window, "tree")->topLevelItemCount() == 3; }));
    EXPECT_EQ(Part<QTreeWidget>(window, "tree")->topLevelItem(0)->text(3),
              QStringLiteral("Album (rock)"));
    EXPECT_EQ(window.Chosen(), QStringLiteral("rock 0d000603 Band / Album"));
    EXPECT_FALSE(waitFor([&] { return !window.isVisible(); }, 1500));
    Part<QPushButton>(window, "btnGet")->click();
    EXPECT_TRUE(waitFor([&] { return !window.isVisible(); }));
    EXPECT_EQ(window.Chosen(), QStringLiteral("rock 0d000603 Band / Album"));
}

TEST_F(CddbWindow, ClosingTheWindowEndsAWaitingRequest) {
    FakeCddbServer server([](const QUrlQuery&) {
        return FakeCddbServer::Reply{"", FakeCddbServer::Mode::Silent};
    });
    TCddbClient client(settingsFor(server));
    TfmCDDB window(client, BuildCdToc(root), root, false);
    // The request waits in a local event loop; the user closes the window meanwhile.
    bool closedWhileWaiting = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (client.Running()) {
            closedWhileWaiting = true;
            window.close();
        }
    });
    user.start(50);
    window.show();
    EXPECT_TRUE(waitFor([&] { return closedWhileWaiting && !client.Running(); }));
    EXPECT_EQ(client.LastError, QStringLiteral("Cancelled"));
    EXPECT_TRUE(window.Chosen().isEmpty());
}
