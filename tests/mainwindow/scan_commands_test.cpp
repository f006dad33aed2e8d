/*
 * Starts folder scans from the command line, a menu action, a link of the start page and a second
 * program instance, and checks the catalogue from outside with the sqlite3 shell. Each test has
 * its own settings, catalogue path and media folder with two MP3 files. The recording messenger
 * supplies the paths a dialog would ask for and collects the messages shown. Further tests check
 * which commands are locked while a scan or listing runs, that they come back however the scan
 * ends, and that the views are emptied when another catalogue is opened.
 */
#include "browse/browse_window.h"
#include "browse/collection_model.h"
#include "browse/filelist_model.h"
#include "cataloguing/disks_window.h"
#include "cataloguing/session.h"
#include "cataloguing/wait_window.h"
#include "config/language.h"
#include "mainwindow/main_window.h"
#include "mainwindow/single_instance.h"
#include "platform/jobwait.h"
#include "platform/settings.h"
#include "window_fixture.h"

#include <QAction>
#include <QProcess>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTest>
#include <QTextBrowser>
#include <QTreeView>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <utility>

namespace {

// The main window over a catalogue of the test's own, with a folder of media to catalogue.
class ScanCommandsTest : public ::testing::Test {
protected:
    // The settings have to be written and flushed before a test builds its Tfm, since the window
    // takes the catalogue path from them. The old settings file goes first, so nothing from an
    // earlier test is read.
    void SetUp() override {
        PrepareProgramFolder();
        QFile::remove(TSettingsKey::SettingsFilePath("Corvalis"));
        Language().Clear();
        const QString dir = NewTempDir();
        catalogue = dir + "/scan.qvr";
        TSettingsKey key;
        key.WriteString("DatabasePath", catalogue);
        key.WriteString("database", "scan.qvr");
        key.Flush();
        media = dir + "/My Music/";
        copyMp3("id3v23_latin1.mp3", "Rock/one.mp3");
        copyMp3("lame_vbr.mp3", "two.mp3");
    }

    // The target may name a subfolder, as in "Rock/one.mp3"; mkpath creates it first because
    // QFile::copy does not create folders. A failed ASSERT leaves only this helper, not the
    // calling test.
    void copyMp3(const QString& fixture, const QString& as) {
        const QString target = media + as;
        QDir().mkpath(QFileInfo(target).path());
        ASSERT_TRUE(QFile::copy(TestDataPath("readers/mp3/" + fixture), target));
    }

    // Reads through a separate process, so a test sees what the window has really committed and
    // not its own connection's state. Rows come back joined by line feeds, and trimming drops the
    // last one: two names give "one.mp3\ntwo.mp3". Errors go to the other channel and are not part
    // of the result.
    QString sql(const QString& statement) const {
        QProcess p;
        p.start("sqlite3", {"-batch", catalogue, statement});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    bool enabled(Tfm& fm, const char* name) { return fm.findChild<QAction*>(name)->isEnabled(); }

    // The media path ends in a slash, so tests append names to it directly.
    QString catalogue, media;
    TRecordingMessenger messenger;
};

} // namespace

TEST_F(ScanCommandsTest, AddOnTheCommandLineCataloguesTheFolderAtFirstActivation) {
    Tfm fm(ParseCommandLine({"/ADD", media}));
    ASSERT_TRUE(fm.LoadLanguage("English"));
    ASSERT_EQ(fm.Catalogue.DatabasePath, catalogue);
    ASSERT_NE(Part<TfmDisks>(fm, "fmDisks"), nullptr);
    // Nothing before the window is shown.
    EXPECT_EQ(sql("select count(*) from files"), "0");
    // The spy is connected before show(), because the first activation starts the scan and a
    // signal sent before the spy exists would be lost.
    QSignalSpy finished(Part<TfmDisks>(fm, "fmDisks"), &TfmDisks::SessionFinished);
    fm.show();
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_TRUE(fm.FirstActivated);
    EXPECT_FALSE(Part<TfmDisks>(fm, "fmDisks")->isVisible());
    EXPECT_FALSE(Part<TfmWait>(fm, "fmWait")->isVisible());
    EXPECT_FALSE(Part<TfmWait>(fm, "fmWait")->SessionActive);
    EXPECT_EQ(sql("select name from files order by code"), "one.mp3\ntwo.mp3");
    EXPECT_EQ(sql("select count(*) from drives"), "1");
    EXPECT_TRUE(messenger.Messages.isEmpty()) << messenger.Messages.join('\n').toStdString();
    // A scan that went well says so in the status bar alone.
    EXPECT_EQ(fm.statusBar()->currentMessage(),
              "Scan finished: 2 files added, 0 changed, 0 unchanged");
    // The welcome page shown at start-up no longer calls the catalogue empty.
    EXPECT_EQ(Part<QStackedWidget>(fm, "Notebook")->currentWidget(),
              Part<QTextBrowser>(fm, "html"));
    EXPECT_FALSE(Part<QTextBrowser>(fm, "html")->toPlainText().contains("The catalogue is empty"));
    EXPECT_TRUE(Part<QTextBrowser>(fm, "html")->toPlainText().contains("Welcome to Corvalis"));

    // A second start hands over the same folder: nothing changes.
    const QString before = sql("select code, DateChange from files order by code");
    fm.HandleCommandLine({"/ADD", media});
    // One session from the start-up and one from this call. The count is read without waiting, so
    // on an idle window HandleCommandLine has to finish the scan before it returns.
    EXPECT_EQ(finished.count(), 2);
    // DateChange is compared along with the code, so rewriting a row with the same content would
    // show up as well.
    EXPECT_EQ(sql("select code, DateChange from files order by code"), before);
}

TEST_F(ScanCommandsTest, EveryFolderHandedOverIsCatalogued) {
    const QString pop = media + "Pop/";
    const QString jazz = media + "Jazz \"live\"/";
    QDir().mkpath(pop);
    QDir().mkpath(jazz);
    // With two.mp3 moved into Pop, no file lies directly in the media folder; both names can only
    // be found if both folders are scanned. The quotes in the name of the jazz folder check that
    // such a path survives the way into the catalogue.
    ASSERT_TRUE(QFile::rename(media + "two.mp3", pop + "two.mp3"));
    ASSERT_TRUE(QFile::copy(TestDataPath("readers/mp3/lame_vbr.mp3"), jazz + "three.mp3"));
    // One folder is given without a closing slash and one with it; both forms have to work.
    Tfm fm(ParseCommandLine({"/ADD", media + "Rock", pop}));
    ASSERT_TRUE(fm.LoadLanguage("English"));
    QSignalSpy finished(Part<TfmDisks>(fm, "fmDisks"), &TfmDisks::SessionFinished);
    fm.show();
    // Each folder gets a session of its own, so two signals are due. Looping on the count also
    // copes with both arriving within a single wait.
    while (finished.count() < 2)
        ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(sql("select name from files order by name"), "one.mp3\ntwo.mp3");

    // A running program takes over the folders of a second start in the same way.
    fm.HandleCommandLine({"/ADD", jazz, media + "Rock"});
    // The two new sessions bring the count to 4. Rock is scanned for the second time here and must
    // not add one.mp3 again, so the list grows by three.mp3 alone.
    while (finished.count() < 4)
        ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(sql("select name from files order by name"), "one.mp3\nthree.mp3\ntwo.mp3");
    EXPECT_TRUE(messenger.Messages.isEmpty()) << messenger.Messages.join('\n').toStdString();
}

// The file manager's command starts a second program, which hands the folders over and ends
// while the running one is still cataloguing them.
TEST_F(ScanCommandsTest, FoldersHandedOverBySecondStartAreCatalogued) {
    Tfm fm({});
    ASSERT_TRUE(fm.LoadLanguage("English"));
    fm.show();
    QTest::qWait(20);
    // The process id keeps test programs that run at the same time from reaching each other's
    // instance.
    const QString name = QStringLiteral("corvalis-scan-%1").arg(QCoreApplication::applicationPid());
    TSingleInstance running(name);
    ASSERT_TRUE(running.Listen());
    QObject::connect(&running, &TSingleInstance::ArgumentsReceived, &fm, &Tfm::HandleCommandLine);
    QSignalSpy finished(Part<TfmDisks>(fm, "fmDisks"), &TfmDisks::SessionFinished);
    bool delivered = false;
    // The sender gets its own thread because this one has to run the event loop inside
    // finished.wait, where the arguments arrive and the scan takes place. The flag needs no lock:
    // it is read only after the join.
    std::thread second([&] { delivered = TSingleInstance(name).SendToRunning({"/ADD", media}); });
    // The result is kept and asserted after the join. A failing ASSERT returns from the test at
    // once, and destroying a thread that is still joinable would terminate the whole program.
    const bool scanned = finished.wait(10000);
    second.join();
    ASSERT_TRUE(scanned);
    EXPECT_TRUE(delivered);
    QTest::qWait(50);
    EXPECT_EQ(sql("select name from files order by code"), "one.mp3\ntwo.mp3");
}

TEST_F(ScanCommandsTest, ScanFolderCommandScansWithoutTheDisksWindowAndLocksTheCatalogueMeanwhile) {
    Tfm fm({});
    fm.show();
    QTest::qWait(20);
    for (const char* name :
         {"mnScanDisks", "btnAddDrive", "mnScanFolder", "btnAddFolder", "mnUpdateDisks"})
        EXPECT_TRUE(enabled(fm, name)) << name;

    // While the scan runs, neither another scan nor another catalogue can start.
    QStringList enabledDuringScan;
    // The lambda runs inside the emission of SessionStarted, so the commands must already be
    // locked when the signal goes out. It only collects names; the check follows after the scan.
    QObject::connect(Part<TfmDisks>(fm, "fmDisks"), &TfmDisks::SessionStarted, &fm, [&] {
        for (const char* name : {"mnScanDisks", "btnAddFolder", "mnLoadDatabase", "mnNewDatabase"})
            if (enabled(fm, name))
                enabledDuringScan << name;
    });
    messenger.Files << media;
    // The path queued above answers the folder dialog. trigger() comes back only when the scan is
    // over, which is why the catalogue can be read right after it.
    fm.findChild<QAction*>("mnScanFolder")->trigger();
    EXPECT_TRUE(enabledDuringScan.isEmpty()) << enabledDuringScan.join(' ').toStdString();
    EXPECT_FALSE(Part<TfmDisks>(fm, "fmDisks")->isVisible());
    // The catalogue stores folders relative to the drive's root but with their leading slash. The
    // root ends in a slash, so cutting one character less than its length keeps that slash: with
    // root "/mnt/" (5 characters), "/mnt/a/" is cut at 4 and gives "/a/"; with root "/" the path
    // stays whole.
    const QString folder = media.mid(fm.Session->Disks.GetDriveInfo(media).Root.size() - 1);
    EXPECT_EQ(sql("select dir || name from files order by code"),
              folder + "Rock/one.mp3\n" + folder + "two.mp3");
    EXPECT_TRUE(enabled(fm, "mnLoadDatabase"));
    EXPECT_TRUE(enabled(fm, "mnScanFolder"));

    // "Update disks table" builds the table of the roots mounted now.
    fm.Session->Disks.DriveLetterMap.clear();
    fm.findChild<QAction*>("mnUpdateDisks")->trigger();
    EXPECT_FALSE(fm.Session->Disks.DriveLetterMap.isEmpty());
}

TEST_F(ScanCommandsTest, StartPageLinkScansAFolderAndRebuildsThePage) {
    Tfm fm({});
    ASSERT_TRUE(fm.LoadLanguage("English"));
    fm.show();
    QTest::qWait(20);
    ASSERT_TRUE(Part<QTextBrowser>(fm, "html")->toPlainText().contains("The catalogue is empty"));
    messenger.Files << media;
    // Sends the browser's signal as a click on the link would, without having to find the link in
    // the page.
    Q_EMIT Part<QTextBrowser>(fm, "html")->anchorClicked(QUrl("mode:folder"));
    EXPECT_EQ(sql("select count(*) from files"), "2");
    EXPECT_FALSE(Part<QTextBrowser>(fm, "html")->toPlainText().contains("The catalogue is empty"));
    EXPECT_FALSE(Part<QTextBrowser>(fm, "html")->toPlainText().isEmpty());
}

TEST_F(ScanCommandsTest, AFolderThatIsNotThereIsReported) {
    Tfm fm({});
    const QString missing = media + "gone";
    fm.HandleCommandLine({"/ADD", missing});
    // This path exists but is a file, so it has to get a different message from the missing
    // folder.
    messenger.Files << media + "two.mp3";
    fm.findChild<QAction*>("mnScanFolder")->trigger();
    EXPECT_EQ(messenger.Messages, (QStringList{"The folder does not exist: " + missing,
                                               "Not a folder: " + media + "two.mp3"}));
    EXPECT_EQ(sql("select count(*) from files"), "0");
}

TEST_F(ScanCommandsTest, AnotherCatalogueEmptiesTheViewsOfTheOldOne) {
    Tfm fm({});
    fm.show();
    fm.HandleCommandLine({"/ADD", media});
    ASSERT_EQ(sql("select count(*) from files"), "2");
    // The catalogue's disk node, its "(All)" node listed, and a file in the temporary list.
    const QModelIndex database = Part<TCollectionModel>(fm, "treeModel")->index(2, 0);
    Part<QTreeView>(fm, "tree")->expand(database);
    ASSERT_GT(Part<TCollectionModel>(fm, "treeModel")->rowCount(database), 0);
    const QModelIndex disk = Part<TCollectionModel>(fm, "treeModel")->index(0, 0, database);
    Part<QTreeView>(fm, "tree")->expand(disk);
    const QModelIndex all = Part<TCollectionModel>(fm, "treeModel")->index(0, 0, disk);
    Part<QTreeView>(fm, "tree")->setCurrentIndex(all);
    fm.Browser->ShowFiles(all);
    // ShowFiles hands the listing to a job, so the model may be read only when that job has ended.
    ASSERT_TRUE(WaitForJob(*fm.GridJob));
    ASSERT_EQ(Part<TFileListModel>(fm, "filesModel")->rowCount(), 2);
    // Copies the listed rows into the temporary list, so that both views have something to lose
    // when the catalogue changes.
    fm.Browser->btnDownAllClick();
    ASSERT_EQ(Part<TFileListModel>(fm, "outModel")->rowCount(), 2);

    messenger.Files << NewTempDir() + "/other.qvr";
    fm.mnNewDatabaseClick();
    EXPECT_EQ(Part<TFileListModel>(fm, "filesModel")->rowCount(), 0);
    EXPECT_EQ(Part<TFileListModel>(fm, "outModel")->rowCount(), 0);
    Part<QTreeView>(fm, "tree")->expand(Part<TCollectionModel>(fm, "treeModel")->index(2, 0));
    EXPECT_EQ(Part<TCollectionModel>(fm, "treeModel")
                  ->rowCount(Part<TCollectionModel>(fm, "treeModel")->index(2, 0)),
              0);

    messenger.Files << catalogue;
    fm.mnLoadDatabaseClick();
    Part<QTreeView>(fm, "tree")->expand(Part<TCollectionModel>(fm, "treeModel")->index(2, 0));
    EXPECT_GT(Part<TCollectionModel>(fm, "treeModel")
                  ->rowCount(Part<TCollectionModel>(fm, "treeModel")->index(2, 0)),
              0);
    // The old catalogue's tree is back, but its files are not: a list stays empty until something
    // is listed again.
    EXPECT_EQ(Part<TFileListModel>(fm, "filesModel")->rowCount(), 0);
}

namespace {

// Runs once, from inside the work, when the progress dialog first comes up.
class TOnFirstShow : public QObject {
public:
    // Qt drops an event filter when the filter object is destroyed, so this object may go before
    // the window it watches.
    TOnFirstShow(QObject* window, std::function<void()> run) : run_(std::move(run)) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        // The function is taken out of run_ before it is called. A further Show event, even one
        // that arrives while the function is still running, then finds run_ empty. Returning false
        // lets the window handle the event as usual.
        if (event->type() == QEvent::Show && run_)
            std::exchange(run_, nullptr)();
        return false;
    }

private:
    std::function<void()> run_;
};

enum class TScanEnd { Finished, Cancelled, Failed };

} // namespace

TEST_F(ScanCommandsTest, WhileAScanWorksNoCommandStartsAnotherOperationOnTheCatalogue) {
    // Not every command here has to be enabled on an idle window. The test therefore records which
    // ones are, and compares that list with the state after the scan.
    const char* const conflicting[] = {
        "mnScanDisks",   "btnAddDrive",    "mnScanFolder",   "btnAddFolder",      "mnUpdateDisks",
        "mnNewDatabase", "mnLoadDatabase", "mnSaveDatabase", "mnCompactDatabase", "mnTagEditor",
        "btnTagEditor",  "mnPlaylists",    "btnPlaylists",   "mnSprav",           "mnFormats",
        "mnOptions",     "mnStatistic",    "btnStatistic",   "mnReport",          "btnReport",
        "btnQuickPlay",  "btnDownAll",     "btnExport",      "pmnUpdateFiles",    "pmnDeleteFiles"};
    const char* const unaffected[] = {"mnExit", "mnAbout", "btnHome", "btnMinimize", "btnMP3"};
    for (const TScanEnd end : {TScanEnd::Finished, TScanEnd::Cancelled, TScanEnd::Failed}) {
        SCOPED_TRACE(int(end));
        // Each round needs an empty catalogue, or the later ones would find the files already
        // known. The window of the round before is destroyed by then.
        QFile::remove(catalogue);
        Tfm fm({});
        ASSERT_TRUE(fm.LoadLanguage("English"));
        fm.show();
        QTest::qWait(20);
        QStringList before;
        for (const char* name : conflicting)
            if (enabled(fm, name))
                before << name;
        // Guards the comparison at the end: if nothing were enabled beforehand, two empty lists
        // would match and prove nothing.
        ASSERT_TRUE(before.contains("mnScanFolder"));
        // Renaming the table from outside, after the window has opened the catalogue, makes the
        // scan's own statements fail.
        if (end == TScanEnd::Failed) {
            ASSERT_EQ(sql("alter table files rename to gone"), "");
        }
        QSignalSpy started(Part<TfmDisks>(fm, "fmDisks"), &TfmDisks::SessionStarted);
        QSignalSpy finished(Part<TfmDisks>(fm, "fmDisks"), &TfmDisks::SessionFinished);

        QStringList enabledMeanwhile, disabledMeanwhile;
        // Stays at -1 if the progress dialog never comes up. The later check for 0 thus also
        // proves that the lambda ran.
        qsizetype dialogsAsked = -1;
        TfmWait* wait = Part<TfmWait>(fm, "fmWait");
        // Neither the search pages nor the statistics window beside the main window start work
        // meanwhile.
        const QList<QWidget*> buttons{
            Part<QWidget>(fm, "btnFind"), Part<QWidget>(fm, "btnFindDublicate"),
            Part<QWidget>(*Part<QWidget>(fm, "fmStatistic"), "btnGetData")};
        for (QWidget* button : buttons)
            ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        TOnFirstShow during(wait, [&] {
            EXPECT_TRUE(fm.CatalogueBusy());
            for (const char* name : conflicting)
                if (enabled(fm, name))
                    enabledMeanwhile << name;
            for (const char* name : unaffected)
                if (!enabled(fm, name))
                    disabledMeanwhile << name;
            for (QWidget* button : buttons)
                if (button->isEnabled())
                    enabledMeanwhile << button->objectName();
            // Neither the commands nor a link of the start page start a second operation.
            const qsizetype asked = messenger.Filters.size();
            for (const char* name : {"mnScanFolder", "btnAddFolder", "mnNewDatabase",
                                     "mnLoadDatabase", "mnSaveDatabase"})
                fm.findChild<QAction*>(name)->trigger();
            Q_EMIT Part<QTextBrowser>(fm, "html")->anchorClicked(QUrl("mode:folder"));
            dialogsAsked = messenger.Filters.size() - asked;
            // Stop is pressed from inside the work, while the scan is certain to be running.
            if (end == TScanEnd::Cancelled)
                wait->btnStopClick();
        });
        // Two answers are queued and the scan takes one. If the other is still there at the end,
        // no second operation asked for a folder.
        messenger.Files = QStringList{media, media};
        fm.findChild<QAction*>("mnScanFolder")->trigger();

        EXPECT_EQ(started.count(), 1);
        // SessionFinished has to come exactly once for a cancelled or failed scan too, since the
        // commands are given back in all three cases.
        EXPECT_EQ(finished.count(), 1);
        EXPECT_EQ(dialogsAsked, 0);
        EXPECT_EQ(messenger.Files, QStringList{media});
        EXPECT_TRUE(enabledMeanwhile.isEmpty()) << enabledMeanwhile.join(' ').toStdString();
        EXPECT_TRUE(disabledMeanwhile.isEmpty()) << disabledMeanwhile.join(' ').toStdString();
        EXPECT_FALSE(fm.CatalogueBusy());
        QStringList after;
        for (const char* name : conflicting)
            if (enabled(fm, name))
                after << name;
        EXPECT_EQ(after, before);
        for (QWidget* button : buttons)
            EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        if (end == TScanEnd::Failed) {
            EXPECT_FALSE(messenger.Messages.isEmpty());
        }
        // The messenger outlives the window of each round, so the messages of one must not carry
        // over into the next.
        messenger.Messages.clear();
    }
}

TEST_F(ScanCommandsTest, AFolderHandedOverWhileAListingRunsIsScannedWhenTheListingEnds) {
    Tfm fm({});
    fm.show();
    QTest::qWait(20);
    QSignalSpy finished(Part<TfmDisks>(fm, "fmDisks"), &TfmDisks::SessionFinished);
    // Sending the browser's signal by hand stands for a listing whose end the test decides.
    Q_EMIT fm.Browser->BusyChanged(true);
    fm.HandleCommandLine({"/ADD", media});
    QTest::qWait(20);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(sql("select count(*) from files"), "0");
    Q_EMIT fm.Browser->BusyChanged(false);
    // The scan may run within the emission above or later from the event loop. wait() sees only
    // signals still to come, so the count is looked at first; otherwise a scan already done would
    // run into the timeout.
    ASSERT_TRUE(finished.count() == 1 || finished.wait(10000));
    EXPECT_EQ(sql("select count(*) from files"), "2");
    EXPECT_FALSE(fm.CatalogueBusy());
}
