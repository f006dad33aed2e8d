/*
 * Exercises MPRIS in both directions over a real session bus. In the first two tests this process
 * is the client: a helper player runs as a child process, rows go to it through PlayRows, and the
 * log it writes shows which calls arrived and in what order. In the last two this process is the
 * service, and gdbus child processes call it while callbacks record what reached the program.
 * Since the service answers from this same thread, each wait has to keep the event loop turning
 * instead of blocking.
 */
#include "editing/playback.h"
#include "mainwindow/mpris.h"
#include "store/mysqlite.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

// Runs under a private session bus (dbus-run-session), so the names are ours alone.
namespace {

// Polls done and handles pending events between tries, at most 20 ms at a time. The condition is
// tried before the deadline is looked at, so one that already holds succeeds even with ms at 0. On
// timeout the result is false, and the caller decides whether that matters.
bool waitFor(const std::function<bool()>& done, int ms = 5000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A file that can't be opened gives an empty list, so the comparison in the test fails and prints
// the expected calls. Skipping empty parts drops the piece after the last newline.
QStringList lines(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Plays rows of a live listing (uncounted) with the external player.
TPlayResult playLive(const TPlayers& players, std::initializer_list<const char*> paths) {
    // The rows differ only in their path and keep the order of paths, so an index in the result's
    // Played list is a position in the argument list.
    QList<TShellObjectData> rows;
    for (const char* path : paths) {
        TShellObjectData r;
        r.Code = -1;
        r.FileType = 1;
        r.FilePath = QString::fromUtf8(path);
        rows << r;
    }
    TMySQLite unused;
    return PlayRows(unused, rows, TPlayChoice::External, players);
}

// gdbus, started while this program keeps answering on the bus.
QString gdbus(const QStringList& args) {
    // waitForFinished would block this thread, and the service under test lives in it: gdbus would
    // wait for a reply that can't be sent. The result of waitFor is ignored; after 10 seconds
    // whatever was printed is returned, and the QProcess destructor ends a child that still runs.
    // Standard error is appended because gdbus reports a D-Bus error there, and the tests look for
    // its name in the text.
    QProcess p;
    p.start(QStringLiteral("gdbus"),
            QStringList{QStringLiteral("call"), QStringLiteral("--session")} + args);
    waitFor([&p] { return p.state() == QProcess::NotRunning; }, 10000);
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

} // namespace

TEST(Mpris, AFakePlayerGetsTheFilesInOrderAndTheStop) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected()) << "no session bus: run under dbus-run-session";
    const QString log = NewTempDir() + QStringLiteral("/calls");
    QProcess fake;
    fake.start(QStringLiteral(FAKE_MPRIS_PLAYER), {log, QStringLiteral("fakeplayer.instance7")});
    // start returns before the child has claimed its bus name, so the test has to wait for the
    // name to be listed. Without this, Running below could be asked too early.
    ASSERT_TRUE(waitFor(
        [&] { return MprisPlayers(bus).contains(QStringLiteral("fakeplayer.instance7")); }));

    // The player is looked up as "fakeplayer" although the bus name ends in
    // "fakeplayer.instance7": an instance suffix must still match. The empty command leaves
    // nothing to start, so the calls can only go to the running one.
    TMprisPlayer player(bus, QStringLiteral("fakeplayer"), QString());
    ASSERT_TRUE(player.Running());
    TPlayers players;
    players.External = &player;
    const TPlayResult r = playLive(players, {"/m/a b.mp3", "/m/c.flac", "/m/d.ogg"});
    EXPECT_TRUE(r.Errors.isEmpty()) << r.Errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(StopPlaying(TPlayChoice::External, players).Ok());
    // The old track goes first, then each file is added after the one before it: the first after
    // NoTrack and marked current, the second after /t/0, the third after /t/1. Adding them all
    // after NoTrack would reverse the list. Play comes only once the list is complete, and the
    // blank in "a b.mp3" travels as %20.
    EXPECT_EQ(lines(log), (QStringList{
                              QStringLiteral("RemoveTrack /t/old"),
                              QStringLiteral("AddTrack file:///m/a%20b.mp3 after "
                                             "/org/mpris/MediaPlayer2/TrackList/NoTrack current"),
                              QStringLiteral("AddTrack file:///m/c.flac after /t/0"),
                              QStringLiteral("AddTrack file:///m/d.ogg after /t/1"),
                              QStringLiteral("Play"),
                              QStringLiteral("Stop"),
                          }));

    // Another player's name is not this one; without it running the command starts it.
    TMprisPlayer absent(bus, QStringLiteral("fake"), QStringLiteral("myplayer --enqueue %U"));
    // "fake" is a prefix of the running "fakeplayer.instance7", so a plain prefix comparison would
    // wrongly report it as running.
    EXPECT_FALSE(absent.Running());
    QStringList started;
    // Stands in for launching a process: it records the program and its arguments and reports
    // failure, which Start must pass on.
    absent.StartProgram = [&](const QString& program, const QStringList& args) {
        started = QStringList{program} + args;
        return false;
    };
    EXPECT_FALSE(absent.Start({QStringLiteral("/m/a b.mp3")}));
    // %U is replaced by the plain path, and the path stays one argument despite its blank.
    // Splitting the command after the replacement would give "/m/a" and "b.mp3".
    EXPECT_EQ(started, (QStringList{QStringLiteral("myplayer"), QStringLiteral("--enqueue"),
                                    QStringLiteral("/m/a b.mp3")}));
    EXPECT_TRUE(absent.LastError().contains(QStringLiteral("myplayer")));
    // The bus releases a name when its owner's connection ends, so the same player object must now
    // report that nothing runs.
    fake.kill();
    fake.waitForFinished();
    EXPECT_FALSE(player.Running());
}

// A player that takes one file is given the first, and says so: only that one is played.
TEST(Mpris, APlayerWithoutATrackListOrListCommandTakesOnlyTheFirstFile) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected()) << "no session bus: run under dbus-run-session";
    const QString log = NewTempDir() + QStringLiteral("/calls");
    QProcess fake;
    // The extra argument makes the helper do without a track list, which leaves OpenUri, a call
    // that carries a single file.
    fake.start(QStringLiteral(FAKE_MPRIS_PLAYER),
               {log, QStringLiteral("single"), QStringLiteral("notracklist")});
    ASSERT_TRUE(waitFor([&] { return MprisPlayers(bus).contains(QStringLiteral("single")); }));
    TMprisPlayer player(bus, QStringLiteral("single"), QString());
    ASSERT_TRUE(player.Running());
    TPlayers players;
    players.External = &player;
    const TPlayResult r = playLive(players, {"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"});
    EXPECT_TRUE(r.Errors.isEmpty()) << r.Errors.join(QLatin1Char('\n')).toStdString();
    // Played holds row indexes, so of three rows only index 0 counts as played. The two left out
    // are not reported as errors.
    EXPECT_EQ(r.Played, QList<int>{0});
    EXPECT_EQ(lines(log), QStringList{QStringLiteral("OpenUri file:///m/a.mp3")});
    fake.kill();
    fake.waitForFinished();

    // Started by a command: %f takes the first file, %F all of them.
    const struct {
        // Each command is offered two files, and handed is how many of them Start must report as
        // passed on. With %f it is 1, also when the placeholder sits inside a longer argument as
        // in --x=%f; with %F, or with no placeholder at all, it is 2.
        const char* command;
        int handed;
    } commands[] = {{"player %f", 1}, {"player --x=%f", 1}, {"player %F", 2}, {"player", 2}};
    for (const auto& c : commands) {
        SCOPED_TRACE(c.command);
        TMprisPlayer absent(bus, QStringLiteral("absent"), QLatin1String(c.command));
        // Reports success without launching anything, so Handed is checked as after a real start.
        absent.StartProgram = [](const QString&, const QStringList&) { return true; };
        ASSERT_TRUE(absent.Start({QStringLiteral("/m/a.mp3"), QStringLiteral("/m/b.mp3")}));
        EXPECT_EQ(absent.Handed(), c.handed);
    }
}

TEST(Mpris, OurServiceAnswersPlayStopAndTellsWhatPlays) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    QStringList calls;
    // The service reaches the program only through these callbacks. OpenFile is left unset here on
    // purpose of the last check, which expects no URI scheme to be offered.
    TMprisControl control;
    control.Play = [&] { calls << QStringLiteral("play"); };
    control.Stop = [&] { calls << QStringLiteral("stop"); };
    control.Next = [&] { calls << QStringLiteral("next"); };
    control.Status = [] { return QStringLiteral("Playing"); };
    control.Metadata = [] {
        return MprisMetadata(QStringLiteral("/m/song.flac"), QStringLiteral("Song Title"),
                             QStringLiteral("Some Artist"), QString(), 125000000, 2);
    };
    control.CanGoNext = [] { return false; };
    TMprisService service(bus, control);
    // An assertion rather than an expectation, because the calls below are addressed to this name.
    ASSERT_EQ(service.ServiceName(), QStringLiteral("org.mpris.MediaPlayer2.corvalis"));
    // Never offered as the external player.
    EXPECT_FALSE(MprisPlayers(bus, service.ServiceName()).contains(QStringLiteral("corvalis")));

    // The option --method has to stay last, since each call appends the method name and its
    // arguments right behind it.
    const QStringList dest{QStringLiteral("--dest"), service.ServiceName(),
                           QStringLiteral("--object-path"),
                           QStringLiteral("/org/mpris/MediaPlayer2"), QStringLiteral("--method")};
    gdbus(dest + QStringList{QStringLiteral("org.mpris.MediaPlayer2.Player.Play")});
    gdbus(dest + QStringList{QStringLiteral("org.mpris.MediaPlayer2.Player.Stop")});
    // gdbus exits after it has the reply, and the callbacks ran in this thread while it was
    // awaited, so the list can be compared at once. It also shows that neither call triggered
    // Next.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("play"), QStringLiteral("stop")}));

    const QString get = QStringLiteral("org.freedesktop.DBus.Properties.Get");
    const QString player = QStringLiteral("org.mpris.MediaPlayer2.Player");
    // The replies are compared as GVariant text: angle brackets mark a boxed value, and square
    // brackets an array, which is how the artist is sent. The path given to MprisMetadata must
    // come out as a file URL.
    const QString metadata = gdbus(dest + QStringList{get, player, QStringLiteral("Metadata")});
    EXPECT_TRUE(metadata.contains(QStringLiteral("'xesam:title': <'Song Title'>")))
        << metadata.toStdString();
    EXPECT_TRUE(metadata.contains(QStringLiteral("<['Some Artist']>"))) << metadata.toStdString();
    EXPECT_TRUE(metadata.contains(QStringLiteral("'file:///m/song.flac'")));
    EXPECT_TRUE(metadata.contains(QStringLiteral("125000000")));
    EXPECT_TRUE(gdbus(dest + QStringList{get, player, QStringLiteral("PlaybackStatus")})
                    .contains(QStringLiteral("'Playing'")));
    // Next has a callback, yet the answer is false: the property follows CanGoNext, not whether
    // Next is set.
    EXPECT_TRUE(gdbus(dest + QStringList{get, player, QStringLiteral("CanGoNext")})
                    .contains(QStringLiteral("false")));
    // Nothing to open files with: no scheme is offered.
    EXPECT_TRUE(gdbus(dest + QStringList{get, QStringLiteral("org.mpris.MediaPlayer2"),
                                         QStringLiteral("SupportedUriSchemes")})
                    .contains(QStringLiteral("@as []")));
}

TEST(Mpris, OurServiceOpensLocalFilesOnlyAndSaysWhyOthersFail) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    QStringList opened;
    TMprisControl control;
    // Setting this callback is what makes the service offer the file scheme, in contrast to the
    // test above.
    control.OpenFile = [&](const QString& path) { opened << path; };
    TMprisService service(bus, control);
    ASSERT_FALSE(service.ServiceName().isEmpty());
    const QStringList dest{QStringLiteral("--dest"), service.ServiceName(),
                           QStringLiteral("--object-path"),
                           QStringLiteral("/org/mpris/MediaPlayer2"), QStringLiteral("--method")};
    EXPECT_TRUE(gdbus(dest + QStringList{QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                                         QStringLiteral("org.mpris.MediaPlayer2"),
                                         QStringLiteral("SupportedUriSchemes")})
                    .contains(QStringLiteral("['file']")));
    const QString open = QStringLiteral("org.mpris.MediaPlayer2.Player.OpenUri");
    // "()" is how gdbus prints an empty, successful reply. The bytes %C3%A9 are UTF-8 for one
    // letter, so the callback must receive the decoded path, not the URL.
    EXPECT_EQ(
        gdbus(dest + QStringList{open, QStringLiteral("file:///m/a%20b%C3%A9.mp3")}).trimmed(),
        QStringLiteral("()"));
    // Three ways to fail: a scheme other than file, text that is no URL, and a file URL without a
    // path.
    for (const char* other : {"http://example.invalid/a.mp3", "not a uri", "file://"}) {
        const QString reply = gdbus(dest + QStringList{open, QString::fromUtf8(other)});
        EXPECT_TRUE(reply.contains(QStringLiteral("NotSupported"))) << other << reply.toStdString();
    }
    // One entry in all, so the three refused addresses never reached the callback.
    EXPECT_EQ(opened, QStringList{QStringLiteral("/m/a b\u00e9.mp3")});
}
