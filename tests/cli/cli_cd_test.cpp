/*
 * Runs the cd and scan commands on a generated cue image in place of a drive and checks the exit
 * status, the JSON and the text. Disc and track names come from the image's CD-Text, from
 * cdplayer.ini or from a fake CDDB server. Both tests use the ini file at CdPlayerIniPath(), so
 * each puts it into the state it needs: one writes an entry, the other removes the file before its
 * lookup.
 */
#include "../cataloguing/cueimage.h"
#include "../cataloguing/fakecddb.h"
#include "cli_run.h"
#include "platform/inifile.h"
#include "testenv.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

TEST(CliCd, AnImageGivesItsIdTocAndNamesFromCdTextOrTheDatabase) {
    const QString withText = WriteCueImage(NewTempDir(), true);
    TCliRun run = RunCli({"cd", "--device", withText, "--json"});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    QJsonObject o = QJsonDocument::fromJson(run.out.toUtf8()).object();
    // The last digits of the id can be checked by hand: 0006 is the playing time in seconds and 03
    // the number of tracks.
    EXPECT_EQ(o.value("discId").toString(), "0d000603");
    EXPECT_EQ(o.value("seconds").toInt(), 6);
    EXPECT_EQ(o.value("namesFrom").toString(), "CD-Text");
    EXPECT_EQ(o.value("artist").toString(), "Band");
    const QJsonArray tracks = o.value("tracks").toArray();
    ASSERT_EQ(tracks.size(), 3);
    EXPECT_EQ(tracks[1].toObject().value("startFrames").toInt(), 300);
    // A second has 75 frames, so 263 frames are about 3.5 seconds; the text output below cuts this
    // to 0:03.
    EXPECT_EQ(tracks[1].toObject().value("lengthFrames").toInt(), 263);
    EXPECT_EQ(tracks[1].toObject().value("artist").toString(), "Guest");

    run = RunCli({"cd", "--device", withText});
    ASSERT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.contains("Disc id: 0d000603"));
    EXPECT_TRUE(run.out.contains(" 2    0:03  Guest - Two")) << run.out.toStdString();

    // Without CD-Text the CD player's database names the disc.
    TIniFile ini(CdPlayerIniPath());
    // The section is the disc id in capitals without its leading zero, 0d000603 becoming D000603.
    // Track keys count from zero, so "0" names the first track.
    ini.WriteString("D000603", "artist", "Stored Band");
    ini.WriteString("D000603", "title", "Stored Album");
    ini.WriteString("D000603", "0", "First");
    // The entry has to be on disk before the command runs, since the command reads the file and
    // not this object.
    ASSERT_TRUE(ini.Save());
    run = RunCli({"cd", "--device", WriteCueImage(NewTempDir(), false), "--json"});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    o = QJsonDocument::fromJson(run.out.toUtf8()).object();
    EXPECT_EQ(o.value("namesFrom").toString(), "cdplayer.ini");
    EXPECT_EQ(o.value("title").toString(), "Stored Album");
    EXPECT_EQ(o.value("tracks").toArray()[0].toObject().value("title").toString(), "First");

    run = RunCli({"cd", "--device", NewTempDir() + "/missing.cue"});
    // Status 1 stands for work that failed, here an image that is not there; the surplus argument
    // below gives 2 instead.
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(run.err.isEmpty());
    EXPECT_EQ(RunCli({"cd", "extra"}).status, 2);
}

TEST(CliCd, TheCddbServiceNamesADiscAndAScanOfItsRootCataloguesItsTracks) {
    // An entry left by another test would have the same disc id and could supply its names here.
    QFile::remove(CdPlayerIniPath());
    FakeCddbServer server([](const QUrlQuery& q) -> FakeCddbServer::Reply {
        const QString cmd = q.queryItemValue(QStringLiteral("cmd"), QUrl::FullyDecoded);
        // The server offers two matches, and --match 2 picks the second. Only a read of that one
        // is answered with tracks; a read of the rock entry would get NotFound.
        if (cmd.startsWith(QLatin1String("cddb query")))
            return {"211 close matches\r\nrock 0d000603 Band / Album\r\n"
                    "misc 0d000603 Band / Live\r\n.\r\n"};
        if (cmd == QLatin1String("cddb read misc 0d000603"))
            return {"210 misc 0d000603\r\nDTITLE=Band / Live\r\nDYEAR=2003\r\n"
                    "TTITLE0=Intro\r\nTTITLE1=Guest / Song\r\nTTITLE2=Outro\r\n.\r\n"};
        return {"", FakeCddbServer::Mode::NotFound};
    });
    const QString dir = NewTempDir();
    const QString cue = WriteCueImage(dir, false);
    TCliRun run = RunCli(
        {"cd", "--device", cue, "--cddb", "--match", "2", "--server", server.Address(), "--json"});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(run.out.toUtf8()).object();
    EXPECT_EQ(o.value("matches").toArray().size(), 2);
    // The names were fetched from the server, yet the source reported is the ini file. The scan
    // below gets the same titles without --cddb.
    EXPECT_EQ(o.value("namesFrom").toString(), "cdplayer.ini");
    EXPECT_EQ(o.value("title").toString(), "Live");
    EXPECT_EQ(o.value("tracks").toArray()[1].toObject().value("artist").toString(), "Guest");

    const QString catalogue = dir + QStringLiteral("/c.qvr");
    run = RunCli({"scan", "--catalog", catalogue, "--json", cue + QStringLiteral("/")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(run.out.toUtf8()).object().value("new").toInt(), 3);
    QProcess sqlite;
    // sqlite3 separates columns with "|", so the expected line is the drive's type and path, then
    // the joined titles. "Guest / Song" from the server has become the title Song, with Guest as
    // the artist.
    sqlite.start(QStringLiteral("sqlite3"),
                 {catalogue, QStringLiteral("select d.type || ' ' || d.disk, group_concat(t.title) "
                                            "from files f join drives d on d.code=f.drive "
                                            "join tags t on t.code=f.code where f.type=6")});
    ASSERT_TRUE(sqlite.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed(),
              QStringLiteral("10 %1/|Intro,Song,Outro").arg(cue));

    // A server that fails is reported and the exit status says so.
    run = RunCli({"cd", "--device", cue, "--cddb", "--server", "http://127.0.0.1:1/x"});
    // By now cdplayer.ini has names for this disc, and the failed lookup still makes the status 1.
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(run.err.isEmpty());
}
