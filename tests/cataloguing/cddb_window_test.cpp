/*
 * Drives the match window with real events against a fake server and checks what the user sees and
 * what the window hands back. A shown window queries the disc by itself, fills the list of
 * matches, and previews the tracks of one match in the tree; btnGet or the automatic choice
 * settles the line that Chosen returns. Requests wait in a local event loop, so timers and clicks
 * can arrive in the middle of one. Each window borrows a client that is declared before it and so
 * outlives it.
 */
#include "../mainwindow/window_fixture.h"
#include "cataloguing/cddb_window.h"
#include "cueimage.h"
#include "fakecddb.h"
#include "platform/inifile.h"
#include "testenv.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QProgressBar>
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

// Puts the category into the album title, so a preview tells which match was read: "cddb read misc
// 0d000603" has misc as its third word and yields "Band / Album (misc)". The match line for misc
// says (live) instead, which keeps entry and match line apart in the checks.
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
    // The condition is tested before each round and once more at the end, so one met in the last
    // round still counts. The default of 5 s exceeds the 3 s request limit of settingsFor. Waiting
    // for something that must not happen uses up the whole time, so such calls pass a shorter
    // limit.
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
    // Three matches and three tree rows are a coincidence: the tree lists the tracks of a single
    // match.
    EXPECT_EQ(Part<QComboBox>(window, "cbDisk")->count(), 3);
    EXPECT_EQ(Part<QTreeWidget>(window, "tree")->topLevelItem(1)->text(1), QStringLiteral("Two"));
    EXPECT_EQ(Part<QTreeWidget>(window, "tree")->topLevelItem(1)->text(2), QStringLiteral("Guest"));
    EXPECT_EQ(Part<QTreeWidget>(window, "tree")->topLevelItem(0)->text(3),
              QStringLiteral("Album (rock)"));
    EXPECT_EQ(Part<QTreeWidget>(window, "tree")->topLevelItem(0)->text(4), QStringLiteral("2001"));
    EXPECT_TRUE(window.isVisible());

    // Choosing another match previews it.
    Part<QComboBox>(window, "cbDisk")->setCurrentIndex(1);
    // The tree is read right after this call with no events run in between, so Preview must have
    // its answer in place when it returns.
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
        // The last two arguments ask to take the first match and to close the window afterwards.
        // The block destroys this window before a second one uses the same client.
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
    // Ticks every 50 ms until it finds the request running, since closing earlier would not
    // interrupt anything. Being declared after the client and the window it refers to, the timer
    // is destroyed before them.
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (client.Running()) {
            closedWhileWaiting = true;
            window.close();
        }
    });
    user.start(50);
    window.show();
    // The flag is part of the condition because the client is idle before the request starts, too.
    // The 3 s limit would also end the wait, so the error text is what proves the cancellation.
    EXPECT_TRUE(waitFor([&] { return closedWhileWaiting && !client.Running(); }));
    EXPECT_EQ(client.LastError, QStringLiteral("Cancelled"));
    EXPECT_TRUE(window.Chosen().isEmpty());
}

TEST_F(CddbWindow, AFailureIsSaidInTheWindowWhichThenShowsTheRequestEnded) {
    // Any message box is recorded instead of waiting for a click.
    TRecordingMessenger messenger;
    using Mode = FakeCddbServer::Mode;
    struct Case {
        const char* what;
        Mode how;
        QByteArray body;
        const char* server; // instead of the fake server's address
        const char* said;
    } const cases[] = {
        {"no match", Mode::Answer, "202 No match for disc ID 0d000603.\r\n", nullptr,
         "knows no disc like this one"},
        {"server error", Mode::NotFound, "", nullptr, "answered with an error (404 Not Found)"},
        {"timed out", Mode::Silent, "", nullptr, "did not answer within 3 s"},
        {"unknown host", Mode::Answer, "", "http://cddb.corvalis.invalid/~cddb/cddb.cgi",
         "server cddb.corvalis.invalid was not found"},
    };
    // The window is told to take the first match and close, yet after a failure it must stay open
    // with an empty choice and btnGet disabled.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without a network connection an unknown name is put down to that.
        const QString expected = c.server && !NetworkConnectionUp()
                                     ? QStringLiteral("no network connection")
                                     : QString::fromUtf8(c.said);
        FakeCddbServer server([&](const QUrlQuery&) {
            return FakeCddbServer::Reply{c.body, c.how};
        });
        TCddbSettings settings = settingsFor(server);
        if (c.server)
            settings.Server = QString::fromUtf8(c.server);
        TCddbClient client(settings);
        TfmCDDB window(client, BuildCdToc(root), root, true, true);
        window.show();
        // The busy bar stops once the request has ended.
        ASSERT_TRUE(
            waitFor([&] { return Part<QProgressBar>(window, "Animation")->maximum() > 0; }, 8000));
        // Read only after the maximum has risen above 0, because a QProgressBar from 0 to 0 shows
        // the busy state and the label could still speak of the running request.
        const QString said = Part<QLabel>(window, "labProgress")->text();
        EXPECT_TRUE(said.contains(expected)) << said.toStdString();
        EXPECT_FALSE(Part<QPushButton>(window, "btnGet")->isEnabled());
        EXPECT_EQ(Part<QComboBox>(window, "cbDisk")->count(), 0);
        EXPECT_FALSE(waitFor([&] { return !window.isVisible(); }, 700));
        EXPECT_TRUE(window.Chosen().isEmpty());
    }
    EXPECT_TRUE(messenger.Messages.isEmpty())
        << messenger.Messages.join(QLatin1Char('|')).toStdString();
}
