/*
 * These tests take a playlist through listing, editing and saving, and check that a save cannot be
 * turned against other files. The fixture builds a fresh folder, playlist file and catalogue
 * before each test, so edits do not carry over. Edits are read back with a second command, while
 * saves are judged by the bytes on disk. The second test alters catalogue rows through the sqlite3
 * shell to imitate a crafted catalogue.
 */
#include "cli_run.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// The result is trimmed so that it can be spliced into a later statement. A failing statement is
// not reported here and simply gives an empty string.
QString sqlite(const QString& path, const QString& statement) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), path, statement});
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// A playlist of two songs catalogued by corvalis-cli scan, and a third song beside them.
class CliPlaylists : public ::testing::Test {
protected:
    void SetUp() override {
        tree = NewTempDir();
        for (const char* f : {"cbr128_info.mp3", "cbr32_info.mp3", "id3v23_with_v1.mp3"})
            ASSERT_TRUE(
                QFile::copy(TestDataPath(QStringLiteral("readers/mp3/") + f), tree + "/" + f));
        list = tree + "/list.m3u";
        ASSERT_TRUE(WriteFileBytes(
            list, "#EXTM3U\n#EXTINF:1,One\ncbr128_info.mp3\n#EXTINF:1,Two\ncbr32_info.mp3\n"));
        // The catalogue lives outside the scanned tree, so it is not among the files the scan
        // meets.
        catalogue = NewTempDir() + "/lists.qvr";
        const TCliRun scan = RunCli({"scan", "--catalog", catalogue, "--types", "m3u", tree});
        ASSERT_EQ(scan.status, 0) << scan.err.toStdString();
    }
    // The catalogue option goes in right after the command word: {"playlist", "show", list}
    // becomes playlist --catalog <catalogue> show <list>. The arguments must not be empty, since
    // the first is always taken.
    TCliRun run(const QStringList& args) {
        return RunCli(QStringList{args.first(), "--catalog", catalogue} + args.mid(1));
    }
    // Each entry becomes its position and its path below the tree, such as "1:cbr128_info.mp3";
    // the extra 1 skips the slash.
    QStringList shown() {
        QStringList out;
        for (const QJsonValue& v : run({"playlist", "show", "--json", list}).json())
            out << QString::number(v[QLatin1String("position")].toInt()) + ":" +
                       v[QLatin1String("path")].toString().mid(tree.size() + 1);
        return out;
    }
    QString tree, list, catalogue;
};

} // namespace

TEST_F(CliPlaylists, ListShowEditAndSave) {
    TCliRun r = run({"playlists", "--json"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    ASSERT_EQ(r.json().size(), 1);
    const QJsonObject p = r.json()[0].toObject();
    EXPECT_EQ(p["path"].toString(), list);
    EXPECT_EQ(p["format"].toString(), "m3u");
    EXPECT_EQ(p["entries"].toInt(), 2);
    EXPECT_GT(p["seconds"].toInt(), 0);
    EXPECT_EQ(shown(), (QStringList{"1:cbr128_info.mp3", "2:cbr32_info.mp3"}));

    // Both songs go in at position 2 in the order given, pushing the old second entry to 4. A song
    // may stand in a list twice, as cbr128_info.mp3 now does.
    r = run({"playlist", "add", "--at", "2", list, tree + "/id3v23_with_v1.mp3",
             tree + "/cbr128_info.mp3"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(shown(), (QStringList{"1:cbr128_info.mp3", "2:id3v23_with_v1.mp3",
                                    "3:cbr128_info.mp3", "4:cbr32_info.mp3"}));
    // Moving entry 4 up swaps it with entry 3, while entry 1 has nowhere to go and gives status 1.
    ASSERT_EQ(run({"playlist", "move", list, "4", "up"}).status, 0);
    EXPECT_EQ(run({"playlist", "move", list, "1", "up"}).status, 1);
    // Both positions count in the list as it was before the command. Renumbering after the first
    // removal would take out cbr32_info.mp3 and leave id3v23_with_v1.mp3.
    ASSERT_EQ(run({"playlist", "remove", list, "1", "2"}).status, 0);
    EXPECT_EQ(shown(), (QStringList{"1:cbr32_info.mp3", "2:cbr128_info.mp3"}));
    EXPECT_EQ(run({"playlist", "remove", list, "3"}).status, 2);

    r = run({"playlist", "save", list});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // The file written in SetUp had bare line feeds and relative names, so CRLF and full paths
    // show that it was written anew.
    const QByteArray text = ReadFileBytes(list);
    EXPECT_TRUE(text.startsWith("#EXTM3U\r\n#EXTINF:"));
    EXPECT_LT(text.indexOf(tree.toUtf8() + "/cbr32_info.mp3"),
              text.indexOf(tree.toUtf8() + "/cbr128_info.mp3"));

    EXPECT_EQ(run({"playlist", "show", tree + "/nothing.m3u"}).status, 1);
    r = run({"playlist", "new", tree + "/fresh.pls"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(run({"playlists", "--json"}).json().size(), 2);
    EXPECT_TRUE(ReadFileBytes(tree + "/fresh.pls").startsWith("[playlist]\r\n"));
}

// A crafted catalogue cannot make a save write anything but a playlist file where its disk and
// folder say: not a row renamed to a shell start-up file, nor one whose folder climbs out with
// "..", nor a playlist name that is a link to another kind of file.
TEST_F(CliPlaylists, SaveWritesOnlyPlaylistFiles) {
    const QString home = tree + "/home"; // stands in for the user's home folder
    ASSERT_TRUE(QDir().mkpath(home) && QDir().mkpath(tree + "/sub"));
    const QByteArray rc = "echo start-up\n";
    ASSERT_TRUE(WriteFileBytes(home + "/.bashrc", rc));
    // This file has a permitted extension, so only the folder check stands between it and a save
    // through "sub/..".
    ASSERT_TRUE(WriteFileBytes(home + "/x.m3u", rc));
    ASSERT_TRUE(QFile::link(home + "/.bashrc", tree + "/link.m3u"));
    // The row is addressed by its code from here on, because its name and folder are about to
    // change.
    const QString code = sqlite(catalogue, "select code from files where name='list.m3u'");
    const QString dir = sqlite(catalogue, "select dir from files where code=" + code);
    ASSERT_FALSE(code.isEmpty());
    ASSERT_TRUE(dir.startsWith('/') && dir.endsWith('/')) << dir.toStdString();
    // Each row breaks a single rule: the extension, a folder containing "..", or a link whose own
    // name is fine but whose target is not a playlist.
    const struct {
        QString name, dir;
        const char* says;
    } cases[] = {
        {".bashrc", dir + "home/", "does not end in .m3u"},
        {"x.m3u", dir + "sub/../home/", "\"..\""},
        {"link.m3u", dir, "which is no playlist file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        sqlite(catalogue,
               "update files set name='" + c.name + "', dir='" + c.dir + "' where code=" + code);
        const TCliRun r = run({"playlist", "save", code});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        EXPECT_EQ(ReadFileBytes(home + "/.bashrc"), rc);
        EXPECT_EQ(ReadFileBytes(home + "/x.m3u"), rc);
    }
    // With the true name and folder restored, the same save succeeds, so the refusals came from
    // the altered rows and not from saving by code.
    sqlite(catalogue, "update files set name='list.m3u', dir='" + dir + "' where code=" + code);
    const TCliRun saved = run({"playlist", "save", code});
    EXPECT_EQ(saved.status, 0) << saved.err.toStdString();
    EXPECT_TRUE(ReadFileBytes(list).contains("cbr32_info.mp3"));
}
