/*
 * Starts the main window over catalogue files and drives the commands that create, open, copy and
 * compact them. Constructing Tfm already opens or creates a catalogue, so messages about the start
 * are in the messenger before a test gives its first command. The messenger takes the place of
 * dialogs: a test puts the paths to choose into Files, runs a command, then reads Messages.
 * Results are checked from outside, by running the sqlite3 program on the file or comparing its
 * bytes. Settings are read back after close(), which writes them.
 */
#include "cataloguing/disks_window.h"
#include "config/language.h"
#include "mainwindow/main_window.h"
#include "platform/folders.h"
#include "platform/settings.h"
#include "window_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QProcess>
#include <QTextBrowser>
#include <QTreeView>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// sqlite3's own view of a catalogue file.
QString sqlite3(const QString& file, const QString& sql) {
    // Needs the sqlite3 program on the path. If it does not start, the output is empty and the
    // caller's comparison with a real value fails. Trimming drops the final line break, so that
    // "48" and a line end compare equal to "48".
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {file, sql});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

class CatalogueCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = PrepareProgramFolder();
        QFile::remove(TSettingsKey::SettingsFilePath("Corvalis"));
        // A catalogue left by an earlier test would be found in place of a fresh one. entryList
        // gives bare names, so the folder is put in front again.
        for (const QString& f : QDir(DataFolder()).entryList({"*.qvr"}, QDir::Files))
            QFile::remove(DataFolder() + f);
    }
    QString folder;
    TRecordingMessenger messenger;
};

} // namespace

TEST_F(CatalogueCommandsTest, FreshStartCreatesTheDefaultCatalogue) {
    Tfm fm({});
    const QString path = DataFolder() + "media.qvr";
    EXPECT_EQ(fm.Catalogue.DatabasePath, path);
    EXPECT_EQ(fm.windowTitle(), "Corvalis Pro 5.9 - " + path);
    EXPECT_EQ(sqlite3(path, "select version from data"), "48");
    EXPECT_TRUE(messenger.Messages.isEmpty());
    ASSERT_TRUE(fm.LoadLanguage("English"));
    fm.ShowStartPage();
    EXPECT_TRUE(Part<QTextBrowser>(fm, "html")->toHtml().contains("The catalogue is empty"));
    fm.close();
    EXPECT_EQ(TSettingsKey().ReadString("DatabasePath"), path);
    EXPECT_EQ(TSettingsKey().ReadString("database"), "media.qvr");
}

TEST_F(CatalogueCommandsTest, RelativeCatalogueArgumentLivesInTheDataFolder) {
    const QString cwd = QDir::currentPath();
    // The current folder is moved elsewhere so that a path resolved against it would differ from
    // one in the data folder. It belongs to the whole process, so it is put back as soon as the
    // window is built.
    QDir::setCurrent(NewTempDir());
    Tfm fm(ParseCommandLine({"films.qvr"}));
    QDir::setCurrent(cwd);
    EXPECT_EQ(fm.Catalogue.DatabasePath, DataFolder() + "films.qvr");
    EXPECT_EQ(sqlite3(DataFolder() + "films.qvr", "select version from data"), "48");
    fm.close();
    EXPECT_EQ(TSettingsKey().ReadString("database"), "films.qvr");
}

TEST_F(CatalogueCommandsTest, NewLoadSaveAsAndCompact) {
    Tfm fm({});
    ASSERT_TRUE(fm.LoadLanguage("English"));
    const QString dir = NewTempDir() + "/";

    // The answer lacks an extension and the command adds it: "second" becomes "second.qvr".
    messenger.Files = {dir + "second"};
    fm.mnNewDatabaseClick();
    EXPECT_EQ(messenger.Filters.last(), "Corvalis database (*.qvr)");
    EXPECT_EQ(fm.Catalogue.DatabasePath, dir + "second.qvr");
    EXPECT_TRUE(fm.windowTitle().endsWith(dir + "second.qvr"));
    EXPECT_EQ(sqlite3(dir + "second.qvr", "select version from data"), "48");

    // Written through the open catalogue, so that finding "Shelf" in the copy proves the copy
    // holds the current rows and not just empty tables.
    fm.Catalogue.Query.ExecSQL("insert into locations values(null, 'Shelf')");
    messenger.Files = {dir + "copy"};
    fm.mnSaveDatabaseClick();
    EXPECT_EQ(sqlite3(dir + "copy.qvr", "select name from locations"), "Shelf");
    EXPECT_EQ(fm.Catalogue.DatabasePath, dir + "second.qvr"); // the copy is not opened

    // Never over an existing file.
    const qint64 before = QFileInfo(dir + "copy.qvr").size();
    messenger.Files = {dir + "copy.qvr"};
    fm.mnSaveDatabaseClick();
    EXPECT_EQ(messenger.Messages.last(),
              "Error of copying media database: a file of that name exists: " + dir + "copy.qvr");
    EXPECT_EQ(QFileInfo(dir + "copy.qvr").size(), before);

    messenger.Messages.clear();
    // This one answer is used up by the load. The two dialogs opened after the compaction find
    // none left, which counts as cancelling.
    messenger.Files = {DataFolder() + "media.qvr"};
    fm.mnLoadDatabaseClick();
    EXPECT_EQ(fm.Catalogue.DatabasePath, DataFolder() + "media.qvr");
    EXPECT_TRUE(fm.windowTitle().endsWith("media.qvr"));

    fm.mnCompactDatabaseClick();
    EXPECT_TRUE(messenger.Messages.isEmpty()) << qPrintable(messenger.Messages.join('|'));

    // Cancelled dialogs change nothing.
    fm.mnLoadDatabaseClick();
    fm.mnSaveDatabaseClick();
    EXPECT_EQ(fm.Catalogue.DatabasePath, DataFolder() + "media.qvr");
    EXPECT_TRUE(messenger.Messages.isEmpty());
}

TEST_F(CatalogueCommandsTest, MissingTemplateIsReportedAndTheProgramRunsOn) {
    QFile::remove(folder + "blank.dat");
    Tfm fm(ParseCommandLine({"/nonexistent-dir-for-test/cat.qvr"}));
    // Both the template and the target folder are absent here, yet the template is the single
    // thing reported. The next test keeps the template and gets the other message for the same
    // path.
    EXPECT_EQ(messenger.Messages, QStringList{"Can't find blank.dat or data.par!"});
    EXPECT_FALSE(QFileInfo::exists("/nonexistent-dir-for-test/cat.qvr"));
    fm.show();
    EXPECT_TRUE(fm.isVisible());
}

TEST_F(CatalogueCommandsTest, CatalogueThatCannotBeCreatedIsReported) {
    Tfm fm(ParseCommandLine({"/nonexistent-dir-for-test/cat.qvr"}));
    ASSERT_EQ(messenger.Messages.size(), 1);
    EXPECT_TRUE(messenger.Messages.first().startsWith("The catalogue could not be created"))
        << qPrintable(messenger.Messages.first());
}

TEST_F(CatalogueCommandsTest, SecondStartOpensItsCatalogueInTheRunningProgram) {
    Tfm fm({});
    fm.HandleCommandLine({"music.qvr"});
    EXPECT_EQ(fm.Catalogue.DatabasePath, DataFolder() + "music.qvr");
    EXPECT_TRUE(QFileInfo::exists(DataFolder() + "music.qvr"));
}

TEST_F(CatalogueCommandsTest, HelpAndTheWebSiteSayWhereToLookWhenNothingOpensThem) {
    Tfm fm({});
    ASSERT_TRUE(fm.LoadLanguage("English"));
    QList<QUrl> asked;
    // Returning false plays a desktop on which nothing opens the address.
    fm.OpenUrl = [&](const QUrl& url) {
        asked << url;
        return false;
    };
    fm.openHelp();
    fm.openMakerSite();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_TRUE(asked[0].isLocalFile());
    ASSERT_EQ(messenger.Messages.size(), 2);
    // The manual is named by its local path, the site by its full address.
    EXPECT_TRUE(messenger.Messages[0].endsWith(asked[0].toLocalFile()));
    EXPECT_TRUE(messenger.Messages[1].endsWith(asked[1].toString()));
    // When the desktop takes them, no word.
    fm.OpenUrl = [](const QUrl&) { return true; };
    fm.openHelp();
    EXPECT_EQ(messenger.Messages.size(), 2);
}

TEST_F(CatalogueCommandsTest, AnUnusableCatalogueGivesOneMessageAndTheProgramGoesOn) {
    const QString dir = NewTempDir() + "/";
    const struct {
        const char* name;
        // A QByteArray with an explicit length keeps the zero byte of the SQLite 2 header: 47
        // characters and the zero make 48. A plain C string would end before it.
        QByteArray bytes;
        const char* says;
    } cases[] = {
        {"old.qvr", QByteArray("** This file contains an SQLite 2.1 database **\0", 48),
         "an SQLite 2 database"},
        {"junk.qvr", QByteArray(2048, 'j'), "no SQLite 3 database"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteFileBytes(dir + c.name, c.bytes));
        messenger.Messages.clear();
        Tfm fm(ParseCommandLine({dir + c.name}));
        ASSERT_EQ(messenger.Messages.size(), 1) << messenger.Messages.join('|').toStdString();
        EXPECT_TRUE(messenger.Messages[0].contains(dir + c.name) &&
                    messenger.Messages[0].contains(c.says))
            << messenger.Messages[0].toStdString();
        // A scan is refused once, and the file is never written.
        QDir().mkpath(dir + "media");
        WriteFileBytes(dir + "media/a.mp3",
                       ReadFileBytes(TestDataPath("readers/mp3/id3v1_only.mp3")));
        ASSERT_NE(Part<TfmDisks>(fm, "fmDisks"), nullptr);
        Part<TfmDisks>(fm, "fmDisks")->ScanFolder(dir + "media");
        // One message from the start and one for the refused scan, though the folder holds an MP3
        // to import.
        EXPECT_EQ(messenger.Messages.size(), 2);
        // value() gives an empty string when the second message is absent, where an index would
        // run past the end.
        EXPECT_TRUE(messenger.Messages.value(1).startsWith("No usable catalogue is open: "))
            << messenger.Messages.value(1).toStdString();
        EXPECT_EQ(ReadFileBytes(dir + c.name), c.bytes);
        // File > New still works.
        messenger.Files = {dir + "new-" + QString(c.name)};
        fm.mnNewDatabaseClick();
        EXPECT_EQ(sqlite3(dir + "new-" + QString(c.name), "select version from data"), "48");
        EXPECT_TRUE(fm.Catalogue.WriteRefusal().isEmpty());
        fm.close();
    }
}

TEST_F(CatalogueCommandsTest, AHiddenColumnKeepsItsWidthAcrossRestarts) {
    {
        Tfm fm({});
        Part<QTreeView>(fm, "treeFiles")->header()->resizeSection(3, 177);
        fm.close();
    }
    {
        Tfm fm({});
        Part<QTreeView>(fm, "treeFiles")->header()->hideSection(3);
        fm.close();
    }
    // A hidden section reports size 0 in Qt, so the width has to come from before the hiding: 177,
    // not 0.
    EXPECT_EQ(TSettingsKey().ReadInteger(QStringLiteral("Column3")), 177);
    // And the next start gives it back when the column is shown again.
    Tfm fm({});
    Part<QTreeView>(fm, "treeFiles")->header()->showSection(3);
    EXPECT_EQ(Part<QTreeView>(fm, "treeFiles")->header()->sectionSize(3), 177);
    fm.close();
}

TEST_F(CatalogueCommandsTest, AScanSaysOnceWhatItSkipped) {
    Tfm fm({});
    const QString media = NewTempDir() + "/media/";
    QDir().mkpath(media);
    QFile::copy(TestDataPath("readers/mp3/id3v1_only.mp3"), media + "a.mp3");
    // Opening a FIFO for reading waits until a writer appears, so a scan that tried to read this
    // one would hang.
    ASSERT_EQ(mkfifo(QFile::encodeName(media + "pipe.mp3").constData(), 0644), 0);
    messenger.Messages.clear();
    Part<TfmDisks>(fm, "fmDisks")->ScanFolder(media);
    ASSERT_EQ(messenger.Messages.size(), 1) << messenger.Messages.join('|').toStdString();
    EXPECT_EQ(messenger.Messages[0],
              "Skipped, not regular files:\n  " + media + "pipe.mp3 (not a regular file)");
    // The output has one line per row, so a lone "a.mp3" also proves that the pipe got no row.
    EXPECT_EQ(sqlite3(fm.Catalogue.DatabasePath, "select name from files"), "a.mp3");
    // A clean scan says nothing.
    QFile::remove(media + "pipe.mp3");
    Part<TfmDisks>(fm, "fmDisks")->ScanFolder(media);
    EXPECT_EQ(messenger.Messages.size(), 1);
    fm.close();
}
