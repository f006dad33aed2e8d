/*
 * Works the search and duplicates pages of the main window over a catalogue of four files and
 * checks what reaches the grid. Searches and listings run on a worker thread through GridJob, so a
 * test waits for that job before it reads the result. Where the state during the work matters, a
 * semaphore in the job's BeforeWork hook holds the worker until the test has looked. Other tests
 * cover replacing and stopping a search, searching while typing, and the texts of the pages.
 */
#include "browse/browse_window.h"
#include "browse/collection_model.h"
#include "browse/filelist_model.h"
#include "browse/search_window.h"
#include "browse/searchfixture.h"
#include "cataloguing/wait_window.h"
#include "config/language.h"
#include "mainwindow/main_window.h"
#include "platform/jobwait.h"
#include "platform/settings.h"
#include "window_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <memory>

namespace {

class SearchWindowTest : public SearchFixture {
protected:
    void SetUp() override {
        SearchFixture::SetUp();
        // The four rows are chosen to overlap: a and c share title and year, a and b share artist
        // and a bitrate of 160. d has the title and artist of a but lies on drive 2, and none of
        // the results expected below contains it.
        add({.name = "a.mp3",
             .title = "Alpha",
             .artist = "Nina",
             .year = "1990",
             .bitrate = "VBR 160",
             .vbr = 1});
        add({.name = "b.mp3", .title = "Beta", .artist = "Nina", .year = "1995", .bitrate = "160"});
        add({.name = "c.ogg", .type = 4, .title = "Alpha", .artist = "Zed", .year = "1990"});
        add({.name = "d.mp3", .drive = 2, .title = "Alpha", .artist = "Nina"});
        programDir = PrepareProgramFolder();
        QFile::remove(TSettingsKey::SettingsFilePath("Corvalis"));
        Language().Clear();
        TCommandLine cmd;
        cmd.CataloguePath = cat.DatabasePath;
        cmd.Database = cat.database;
        fm = std::make_unique<Tfm>(cmd);
        fm->show();
        // The first activation puts up the start page.
        QCoreApplication::processEvents();
        ASSERT_TRUE(fm->FirstActivated);
    }
    // The window has to go while the messenger still exists. Members are destroyed in reverse
    // order, so without this the messenger, declared after fm, would go first.
    void TearDown() override { fm.reset(); }

    // Uses EXPECT because an ASSERT can stand only in a function that returns void; the caller
    // still gets the null pointer.
    template <typename T> T* control(const char* name) {
        T* c = fm->findChild<T*>(QLatin1String(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    void type(const char* field, const QString& text) { control<QLineEdit>(field)->setText(text); }
    // The click only starts the job, so the grid may be read after the wait and not before.
    void find() {
        control<QPushButton>("btnFind")->click();
        ASSERT_TRUE(WaitForJob(*fm->GridJob));
    }
    void findDuplicates() {
        control<QPushButton>("btnFindDublicate")->click();
        ASSERT_TRUE(WaitForJob(*fm->GridJob));
    }
    // "(All)" of the disk MUSIC, listed by the browser.
    void listAll() {
        auto* model = Part<TCollectionModel>(*fm, "treeModel");
        auto* tree = Part<QTreeView>(*fm, "tree");
        const QModelIndex database = model->index(2, 0);
        tree->expand(database);
        // Looks the disk up by its text, as its row in the tree is not fixed. The listing is only
        // started here; the caller waits for the job, so a test can also look at the window while
        // it runs.
        for (int r = 0; r < model->rowCount(database); ++r) {
            const QModelIndex disk = model->index(r, 0, database);
            if (disk.data().toString().contains("MUSIC")) {
                tree->expand(disk);
                fm->Browser->ShowFiles(model->index(0, 0, disk));
                return;
            }
        }
        ADD_FAILURE() << "no disk MUSIC";
    }
    bool enabled(const char* action) { return Part<QAction>(*fm, action)->isEnabled(); }

    // Reads one column of the grid from top to bottom. The tests use 0 for the file name, 4 for
    // the artist and 9 for the bitrate.
    QStringList listed(int column = 0) {
        QStringList list;
        for (int r = 0; r < Part<TFileListModel>(*fm, "filesModel")->rowCount(); ++r)
            list << Part<TFileListModel>(*fm, "filesModel")->index(r, column).data().toString();
        return list;
    }
    void expectIdle() {
        EXPECT_FALSE(fm->Busy);
        EXPECT_TRUE(Part<QLabel>(*fm, "StatusPanel1")->text().isEmpty());
        EXPECT_FALSE(Part<TfmWait>(*fm, "fmWait")->Running);
    }

    QString programDir;
    std::unique_ptr<Tfm> fm;
    TRecordingMessenger messenger;
};

} // namespace

TEST_F(SearchWindowTest, FieldsFillTheGridInPlaceOfTheStartPage) {
    EXPECT_EQ(Part<QStackedWidget>(*fm, "Notebook")->currentWidget(),
              Part<QTextBrowser>(*fm, "html"));
    Part<QTabWidget>(*fm, "pc")->setCurrentIndex(1);
    // The stored title is "Alpha", so this also checks that case does not matter.
    type("edTitle", "alpha");
    find();
    EXPECT_EQ(Part<QStackedWidget>(*fm, "Notebook")->currentWidget(),
              Part<QTreeView>(*fm, "treeFiles"));
    EXPECT_EQ(listed(), (QStringList{"a.mp3", "c.ogg"}));
    EXPECT_EQ(listed(4), (QStringList{"Nina", "Zed"}));
    EXPECT_EQ(Part<QLabel>(*fm, "StatusPanel0")->text(), "2 files found");
    expectIdle();

    // Enter in a range field starts the search; the bitrate of a VBR file is its number.
    type("edTitle", "");
    type("edBitrateFrom", "150");
    // "x" is not a number and must not act as an upper limit. With 150 as the lower one, both
    // files with 160 are found, while c.ogg, which has no bitrate, is left out.
    type("edBitrateTo", "x");
    QTest::keyClick(control<QLineEdit>("edBitrateTo"), Qt::Key_Return);
    ASSERT_TRUE(WaitForJob(*fm->GridJob));
    EXPECT_EQ(listed(), (QStringList{"a.mp3", "b.mp3"}));
    EXPECT_EQ(listed(9), (QStringList{"160", "160"}));
    Screenshot(fm.get(), "search");

    // The format tool bar decides the types; with every button up nothing is found.
    type("edBitrateFrom", "");
    control<QAction>("btnMP3")->setChecked(false);
    find();
    EXPECT_EQ(listed(), QStringList{"c.ogg"});
    for (const QString& n : FormatButtonNames())
        if (n != QLatin1String("btnAbsent"))
            control<QAction>(qPrintable(n))->setChecked(false);
    find();
    EXPECT_EQ(listed(), QStringList{});
    EXPECT_EQ(Part<QLabel>(*fm, "StatusPanel0")->text(), "No files found");
    expectIdle();
    EXPECT_TRUE(messenger.Messages.isEmpty());
}

// The work is held on its thread until the window's own zero-interval timer has fired a few
// times: the window runs its events while a search or a listing runs.
TEST_F(SearchWindowTest, SearchAndListingRunOnAWorkerWhileTheWindowKeepsRunning) {
    const std::pair<const char*, std::function<void()>> runs[] = {
        {"search", [this] { control<QPushButton>("btnFind")->click(); }},
        {"listing", [this] { listAll(); }},
    };
    type("edTitle", "alpha");
    for (const auto& [name, start] : runs) {
        SCOPED_TRACE(name);
        // Starts without permits, so the worker stops at acquire() until the timer releases it.
        // The thread pointer is atomic because the worker writes it and this thread reads it.
        QSemaphore gate;
        std::atomic<QThread*> worker{nullptr};
        // The hook refers to variables of this round, so the job must have ended before they go
        // out of scope.
        fm->GridJob->BeforeWork = [&] {
            worker = QThread::currentThread();
            gate.acquire();
        };
        int ticks = 0;
        QStringList enabledMeanwhile;
        bool findMeanwhile = false;
        QTimer timer;
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            // Acts on the fifth tick alone, so the gate is released once. If the window were
            // blocked during the work, the timer could not fire and the gate would stay shut.
            if (++ticks != 5)
                return;
            for (const char* action : {"mnCompactDatabase", "mnScanFolder", "mnLoadDatabase"})
                if (enabled(action))
                    enabledMeanwhile << action;
            findMeanwhile = control<QPushButton>("btnFind")->isEnabled();
            EXPECT_TRUE(Part<QToolButton>(*fm, "btnStopListing")->isVisibleTo(fm.get()));
            gate.release();
        });
        timer.start();
        start();
        ASSERT_TRUE(WaitForJob(*fm->GridJob));
        timer.stop();
        EXPECT_GE(ticks, 5);
        EXPECT_NE(worker.load(), nullptr);
        EXPECT_NE(worker.load(), fm->thread());
        // Writes to the catalogue wait; a new search does not, it replaces the running one.
        EXPECT_EQ(enabledMeanwhile, QStringList{});
        EXPECT_TRUE(findMeanwhile);
        EXPECT_TRUE(enabled("mnCompactDatabase"));
        EXPECT_FALSE(Part<QToolButton>(*fm, "btnStopListing")->isVisibleTo(fm.get()));
        EXPECT_FALSE(fm->CatalogueBusy());
        expectIdle();
    }
    // The listing came last and shows the whole disk: the title still typed in the search page
    // does not narrow it.
    EXPECT_EQ(listed(), (QStringList{"a.mp3", "b.mp3", "c.ogg"}));
    EXPECT_EQ(Part<QLabel>(*fm, "StatusPanel0")->text(), "3 files");
}

TEST_F(SearchWindowTest, ANewSearchDropsTheRunningOne) {
    QSemaphore gate;
    std::atomic<int> runs{0};
    // Holds only the first run; the second finds the counter at 2 and passes. The counter is
    // atomic because both workers can be in the hook at the same time.
    fm->GridJob->BeforeWork = [&] {
        if (++runs == 1)
            gate.acquire();
    };
    QSignalSpy finished(fm->Search, &TSearchPages::ListingFinished);
    type("edTitle", "alpha");
    control<QPushButton>("btnFind")->click();
    type("edTitle", "beta");
    // The wait has to return although the first search is still held, so it covers the current job
    // only.
    find();
    EXPECT_EQ(listed(), QStringList{"b.mp3"});
    // The first search ends after the second; what it found never reaches the grid.
    gate.release();
    QDeadlineTimer deadline(30000);
    // Live() also counts the dropped search, which refers to the semaphore and the counter of this
    // test and so must end before they are destroyed. The deadline keeps a stuck worker from
    // hanging the test.
    while (fm->GridJob->Live() > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    ASSERT_EQ(fm->GridJob->Live(), 0);
    EXPECT_EQ(listed(), QStringList{"b.mp3"});
    // Only the second search reports its end; the dropped one sends no signal.
    EXPECT_EQ(finished.count(), 1);
    expectIdle();
}

TEST_F(SearchWindowTest, StopEndsTheSearchAndGivesTheCommandsBack) {
    QSemaphore gate;
    fm->GridJob->BeforeWork = [&] { gate.acquire(); };
    QSignalSpy finished(fm->Search, &TSearchPages::ListingFinished);
    control<QPushButton>("btnFind")->click();
    // No events have run since the click, so the text and the lock must be set by the click
    // itself.
    EXPECT_EQ(Part<QLabel>(*fm, "StatusPanel1")->text(), LangText(ltSearching));
    EXPECT_FALSE(enabled("mnCompactDatabase"));
    // Stop comes before the gate opens, so the work finds the request already there when it
    // begins.
    Part<QToolButton>(*fm, "btnStopListing")->click();
    gate.release();
    ASSERT_TRUE(WaitForJob(*fm->GridJob));
    // Stopped before its first row: the grid holds what was found so far, nothing.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(Part<TFileListModel>(*fm, "filesModel")->rowCount(), 0);
    EXPECT_TRUE(enabled("mnCompactDatabase"));
    expectIdle();
}

// Off by default; on, typing runs the search once the typing pauses, each keystroke putting it
// off; Enter runs it at once. The option outlives the window.
TEST_F(SearchWindowTest, SearchAsYouTypeWaitsForAPauseInTyping) {
    auto* option = control<QCheckBox>("cbSearchAsYouType");
    auto* title = control<QLineEdit>("edTitle");
    QSignalSpy started(fm->Search, &TSearchPages::ListingStarted);
    QSignalSpy finished(fm->Search, &TSearchPages::ListingFinished);
    EXPECT_FALSE(option->isChecked());
    QTest::keyClicks(title, "alp");
    // "alp" was typed with the option off, so nothing may be waiting.
    EXPECT_FALSE(fm->Search->SearchPending());

    option->setChecked(true);
    QTest::keyClicks(title, "ha");
    EXPECT_TRUE(fm->Search->SearchPending());
    EXPECT_EQ(started.count(), 0);
    ASSERT_TRUE(finished.wait(10000));
    // The two keystrokes of "ha" complete "alpha" and lead to one search, not two.
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(listed(), (QStringList{"a.mp3", "c.ogg"}));

    // Enter takes the place of the search waiting for the pause.
    title->clear();
    QTest::keyClicks(title, "beta");
    ASSERT_TRUE(fm->Search->SearchPending());
    QTest::keyClick(title, Qt::Key_Return);
    EXPECT_FALSE(fm->Search->SearchPending());
    ASSERT_TRUE(WaitForJob(*fm->GridJob));
    // One search after the pause and one from Enter.
    EXPECT_EQ(started.count(), 2);
    EXPECT_EQ(listed(), QStringList{"b.mp3"});

    // Turned off, a pending search is dropped.
    QTest::keyClicks(title, "x");
    option->setChecked(false);
    EXPECT_FALSE(fm->Search->SearchPending());
    // The default passed is true, so false can only come from the stored setting.
    EXPECT_FALSE(TSettingsKey(QStringLiteral("Corvalis"), QStringLiteral("Search"))
                     .ReadBool(QStringLiteral("AsYouType"), true));
    option->setChecked(true);
    // The old window is destroyed first. The assignment alone would build the new one while the
    // old still exists.
    fm.reset();
    fm = std::make_unique<Tfm>(TCommandLine{});
    EXPECT_TRUE(control<QCheckBox>("cbSearchAsYouType")->isChecked());
}

TEST_F(SearchWindowTest, DuplicatesByTheTickedCriteria) {
    Part<QTabWidget>(*fm, "pc")->setCurrentIndex(2);
    control<QCheckBox>("cbTitle")->setChecked(true);
    findDuplicates();
    EXPECT_EQ(Part<QStackedWidget>(*fm, "Notebook")->currentWidget(),
              Part<QTreeView>(*fm, "treeFiles"));
    // a and c share the title "Alpha". Adding the artist splits them into Nina and Zed, so the
    // next search finds no group.
    EXPECT_EQ(listed(), (QStringList{"a.mp3", "c.ogg"}));
    control<QCheckBox>("cbArtist")->setChecked(true);
    findDuplicates();
    EXPECT_EQ(listed(), QStringList{});
    control<QCheckBox>("cbTitle")->setChecked(false);
    control<QCheckBox>("cbBitrate")->setChecked(true);
    findDuplicates();
    // Artist and bitrate together match a and b: "VBR 160" counts as the same bitrate as "160".
    EXPECT_EQ(listed(), (QStringList{"a.mp3", "b.mp3"}));
    Screenshot(fm.get(), "duplicates");

    // Nothing ticked: the grid is emptied and the busy text does not stay.
    control<QCheckBox>("cbArtist")->setChecked(false);
    control<QCheckBox>("cbBitrate")->setChecked(false);
    findDuplicates();
    EXPECT_EQ(Part<TFileListModel>(*fm, "filesModel")->rowCount(), 0);
    expectIdle();
}

TEST_F(SearchWindowTest, PagesCarryTheLanguageTexts) {
    EXPECT_EQ(control<QPushButton>("btnFind")->text(), "&Find!");
    EXPECT_TRUE(control<QPushButton>("btnFind")->isDefault());
    EXPECT_EQ(Part<QTabWidget>(*fm, "pc")->tabText(1), "Search");
    EXPECT_EQ(Part<QTabWidget>(*fm, "pc")->tabText(2), "Duplicates");
    EXPECT_EQ(control<QPushButton>("btnFindDublicate")->text(), "&Find Duplicates");
    EXPECT_EQ(control<QLabel>("labYearFrom")->text(), "From");
    EXPECT_EQ(control<QLabel>("labFileSizeTo")->text(), "To");
    EXPECT_EQ(control<QCheckBox>("cbFileName")->text(), "FileName");

    QFile lng(programDir + "Deutsch.lng");
    ASSERT_TRUE(lng.open(QIODevice::WriteOnly));
    // Each line gives a text number and its text. Only the four texts checked below are replaced.
    lng.write("76=&Suchen!\n5=Doppelte\n34=Frequenz\n74=Von\n");
    // Closing writes out what QFile still buffers, so the file is complete when LoadLanguage reads
    // it.
    lng.close();
    ASSERT_TRUE(fm->LoadLanguage("Deutsch"));
    EXPECT_EQ(control<QPushButton>("btnFind")->text(), "&Suchen!");
    EXPECT_EQ(Part<QTabWidget>(*fm, "pc")->tabText(2), "Doppelte");
    EXPECT_EQ(control<QCheckBox>("cbFreq")->text(), "Frequenz");
    EXPECT_EQ(control<QLabel>("labBitrateFrom")->text(), "Von");
}
