#include "../cataloguing/cueimage.h"
#include "cli_run.h"
#include "platform/inifile.h"
#include "testenv.h"

#include <QJsonObject>
#include <gtest/gtest.h>

TEST(CliCd, AnImageGivesItsIdTocAndNamesFromCdTextOrTheDatabase) {
    const QString withText = WriteCueImage(NewTempDir(), true);
    TCliRun run = RunCli({"cd", "--device", withText, "--json"});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    QJsonObject o = QJsonDocument::fromJson(run.out.toUtf8()).object();
    EXPECT_EQ(o.value("discId").toString(), "0d000603");
    EXPECT_EQ(o.value("seconds").toInt(), 6);
    EXPECT_EQ(o.value("namesFrom").toString(), "CD-Text");
    EXPECT_EQ(o.value("artist").toString(), "Band");
    const QJsonArray tracks = o.value("tracks").toArray();
    ASSERT_EQ(tracks.size(), 3);
    EXPECT_EQ(tracks[1].toObject().value("startFrames").toInt(), 300);
    EXPECT_EQ(tracks[1].toObject().value("lengthFrames").toInt(), 263);
    EXPECT_EQ(tracks[1].toObject().value("artist").toString(), "Guest");

    run = RunCli({"cd", "--device", withText});
    ASSERT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.contains("Disc id: 0d000603"));
    EXPECT_TRUE(run.out.contains(" 2    0:03  Guest - Two")) << run.out.toStdString();

    // Without CD-Text the CD player's database names the disc.
    TIniFile ini(CdPlayerIniPath());
    ini.WriteString("D000603", "artist", "Stored Band");
    ini.WriteString("D000603", "title", "Stored Album");
    ini.WriteString("D000603", "0", "First");
    ASSERT_TRUE(ini.Save());
    run = RunCli({"cd", "--device", WriteCueImage(NewTempDir(), false), "--json"});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    o = QJsonDocument::fromJson(run.out.toUtf8()).object();
    EXPECT_EQ(o.value("namesFrom").toString(), "cdplayer.ini");
    EXPECT_EQ(o.value("title").toString(), "Stored Album");
    EXPECT_EQ(o.value("tracks").toArray()[0].toObject().value("title").toString(), "First");

    run = RunCli({"cd", "--device", NewTempDir() + "/missing.cue"});
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(run.err.isEmpty());
    EXPECT_EQ(RunCli({"cd", "extra"}).status, 2);
}
