/*
 * Runs the whole main window with its settings, languages, icons, layout, sibling programs and
 * playing, and the channel by which a second start reaches the first. The fixture clears stored
 * settings and loaded texts; a window test then builds a Tfm, works it through named actions and
 * child widgets, and reads back captions, models or messages. Tests of what is kept let one window
 * go and look at a second one or at the settings. Where a command would start something outside, a
 * function such as OpenUrl or StartProgram is replaced. The SingleInstance tests use no window.
 */
#include "browse/collection_model.h"
#include "browse/filelist_model.h"
#include "browse/formats_window.h"
#include "cataloguing/wait_window.h"
#include "config/language.h"
#include "config/relabel.h"
#include "config/startup.h"
#include "editing/tag_window.h"
#include "mainwindow/about_window.h"
#include "mainwindow/main_window.h"
#include "mainwindow/player_panel.h"
#include "mainwindow/single_instance.h"
#include "platform/settings.h"
#include "readers/shellobject.h"
#include "reports/report_window.h"
#include "reports/statistic_window.h"
#include "window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QAudioDevice>
#include <QColor>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMediaDevices>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSplitter>
#include <QStandardItemModel>
#include <QSysInfo>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = PrepareProgramFolder();
        QFile::remove(TSettingsKey::SettingsFilePath("Corvalis"));
        // The texts live in one table for the whole process, and a language file that lacks a text
        // leaves the old one. Without clearing, captions from an earlier test could show here.
        Language().Clear();
    }
    // The folder is the one the program reads its languages from, so this has to run before the
    // menu is built or the language loaded. A text is a number, "=" and the caption on one line; a
    // line starting with "//" is a remark.
    void writeLanguage(const QString& name, const QByteArray& text) {
        QFile f(folder + name + ".lng");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Gives null when no action has this object name. The callers use the result at once, so the
    // name has to exist.
    QAction* action(Tfm& fm, const char* name) { return fm.findChild<QAction*>(name); }
    QAction* languageItem(Tfm& fm, const QString& name) {
        for (QAction* a : Part<QMenu>(fm, "mnLanguage")->actions())
            if (a->text() == name)
                return a;
        return nullptr;
    }
    QString tabText(Tfm& fm, int i) { return Part<QTabWidget>(fm, "pc")->tabText(i); }

    QString folder;
    TRecordingMessenger messenger;
};

} // namespace

TEST_F(MainWindowTest, EveryControlTheLanguageTableNamesExists) {
    Tfm fm({});
    for (const TRelabelEntry& e : RelabelTable()) {
        // Compares the characters, not the pointers. Entries with an empty control name have
        // nothing to look up.
        if (std::strcmp(e.window, "Tfm") != 0 || !*e.control)
            continue;
        EXPECT_NE(fm.findChild<QObject*>(QLatin1String(e.control)), nullptr) << e.control;
    }
}

TEST_F(MainWindowTest, ComesUpWithEnglishCaptionsAndTheFixedTreeNodes) {
    Tfm fm({});
    EXPECT_EQ(Part<QMenu>(fm, "mnFile")->title(), "&File");
    EXPECT_EQ(action(fm, "mnNewDatabase")->text(), "New database...");
    EXPECT_EQ(tabText(fm, 0), "Collection");
    EXPECT_EQ(Part<TCollectionModel>(fm, "treeModel")->index(0, 0).data().toString(),
              "My Computer");
    EXPECT_EQ(Part<TCollectionModel>(fm, "treeModel")->index(2, 0).data().toString(), "Database");
    // Row 1 is still in the model, so the model's row numbers, such as 2 for "Database", count it
    // although the view hides it.
    EXPECT_TRUE(Part<QTreeView>(fm, "tree")->isRowHidden(1, QModelIndex()));
    EXPECT_EQ(Part<TFileListModel>(fm, "filesModel")->headerData(13, Qt::Horizontal).toString(),
              "Filesize");
    EXPECT_EQ(Part<TFileListModel>(fm, "filesModel")->headerData(16, Qt::Horizontal).toString(),
              "Rating"); // "&Rating" in the table
    EXPECT_TRUE(fm.windowTitle().startsWith("Corvalis Pro 5.9 - "));
    // Commands of later windows are there but cannot be used yet.
    EXPECT_TRUE(action(fm, "mnPlaylists")->isEnabled());
    EXPECT_TRUE(action(fm, "mnTagEditor")->isEnabled());
    EXPECT_TRUE(action(fm, "btnStatistic")->isEnabled());
    EXPECT_TRUE(action(fm, "mnReport")->isEnabled());
    EXPECT_TRUE(action(fm, "mnUpdateDisks")->isEnabled());
    EXPECT_TRUE(action(fm, "btnAddDrive")->isEnabled());
    EXPECT_TRUE(action(fm, "mnFormats")->isEnabled());
    EXPECT_TRUE(action(fm, "btnFormats")->isEnabled());
    // Format buttons all down at start.
    EXPECT_TRUE(action(fm, "btnMP3")->isChecked());
    EXPECT_TRUE(action(fm, "btnAbsent")->isChecked());
    // A command that cannot be used looks so: its icon is drawn faint, not only greyed.
    auto ink = [](const QPixmap& p) {
        const QImage image = p.toImage().convertToFormat(QImage::Format_ARGB32);
        // Ink is opacity times darkness: an opaque black pixel gives 255 * 255 = 65025, a white or
        // fully transparent one 0. An int would overflow from 33026 black pixels on.
        qint64 sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                sum += qAlpha(image.pixel(x, y)) * (255 - qGray(image.pixel(x, y)));
        return sum;
    };
    for (const char* name : {"btnStatistic", "btnReport"}) {
        action(fm, name)->setEnabled(false);
        const QIcon icon = action(fm, name)->icon();
        const qint64 normal = ink(icon.pixmap(24, QIcon::Normal));
        const qint64 disabled = ink(icon.pixmap(24, QIcon::Disabled));
        ASSERT_GT(normal, 0) << name;
        // Less than half the ink: for a normal 1000, at most 499.
        EXPECT_LT(disabled * 2, normal) << name;
        // And so it is drawn on its tool bar button.
        QWidget* button = Part<QToolBar>(fm, "ToolBarMain")->widgetForAction(action(fm, name));
        ASSERT_NE(button, nullptr) << name;
        // grab() paints the button in its present state, so this picture has to be taken before
        // the action is enabled again.
        const qint64 drawnDisabled = ink(button->grab());
        action(fm, name)->setEnabled(true);
        const qint64 drawnEnabled = ink(button->grab());
        // Less than two thirds here, say below 600 for 900, as the button's background adds ink to
        // both pictures.
        EXPECT_LT(drawnDisabled * 3, drawnEnabled * 2) << name;
    }
}

// Titles show the language's texts as words: an "&" that is not a mark stays, and the About box
// names this build, not a fixed date.
TEST_F(MainWindowTest, TitlesKeepTheirAmpersandAndAboutNamesTheBuild) {
    Tfm fm({});
    EXPECT_EQ(Part<TfmTag>(fm, "fmTag")->windowTitle(), "Zezo Vez Uzavir & Media Properties");

    const QString about = AboutVersionText();
    EXPECT_TRUE(about.startsWith("Version 5.")) << qPrintable(about);
    EXPECT_FALSE(about.contains("03/24/08")) << qPrintable(about);
    // A build from a git checkout names its commit's year.
    const QRegularExpression year(QStringLiteral("\\b(20[2-9][0-9])\\b"));
    // The pattern takes 2020 to 2099 as a whole word, so four digits inside a longer run of
    // letters or digits do not count as a year.
    const QRegularExpressionMatch m = year.match(about);
    ASSERT_TRUE(m.hasMatch()) << qPrintable(about);
    EXPECT_LE(m.captured(1).toInt(), QDate::currentDate().year());
}

// Commands take the desktop theme's icon where one of the name says what they do, and the tool
// bars offer their captions under the icons, a choice kept for the next start.
TEST_F(MainWindowTest, IconsComeFromTheThemeAndTextUnderIconsIsKept) {
    const QString themes = NewTempDir();
    const QString actions = themes + "/probe/24x24/actions";
    ASSERT_TRUE(QDir().mkpath(actions));
    {
        // The block closes the file, so the index is on disk before Qt looks up an icon in the
        // theme.
        QFile index(themes + "/probe/index.theme");
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=probe\nDirectories=24x24/actions\n\n"
                    "[24x24/actions]\nSize=24\nContext=Actions\nType=Fixed\n");
    }
    // A plain red square makes the theme's picture recognisable by its middle pixel.
    QImage red(24, 24, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(actions + "/document-print.png"));
    // Theme name and search paths belong to the whole process, so they are kept here and put back
    // for the tests that follow.
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName();
    QIcon::setThemeSearchPaths({themes});
    QIcon::setThemeName("probe");
    {
        Tfm fm({});
        const QImage report = action(fm, "btnReport")->icon().pixmap(24).toImage();
        EXPECT_EQ(QColor(report.pixel(12, 12)), QColor(Qt::red));
        // No theme icon of that name: the style's picture, not the red one.
        const QImage stop = action(fm, "btnStop")->icon().pixmap(24).toImage();
        EXPECT_NE(QColor(stop.pixel(12, 12)), QColor(Qt::red));
    }
    QIcon::setThemeSearchPaths(searchPaths);
    QIcon::setThemeName(themeName);

    {
        // This window goes without a call of close(), so the second one also shows that the choice
        // is kept without it.
        Tfm fm({});
        auto* bar = Part<QToolBar>(fm, "ToolBarMain");
        EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonIconOnly);
        action(fm, "actTextUnderIcons")->setChecked(true);
        EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        EXPECT_EQ(Part<QToolBar>(fm, "ToolBarOut")->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    }
    Tfm again({});
    EXPECT_TRUE(action(again, "actTextUnderIcons")->isChecked());
    EXPECT_EQ(Part<QToolBar>(again, "ToolBarMain")->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    action(again, "actTextUnderIcons")->setChecked(false);
    EXPECT_EQ(Part<QToolBar>(again, "ToolBarMain")->toolButtonStyle(), Qt::ToolButtonIconOnly);
}

// Statistics from the Reports menu open beside the main window; the start page offers both
// windows.
TEST_F(MainWindowTest, ReportsMenuOpensTheStatisticsBesideTheWindow) {
    Tfm fm({});
    fm.show();
    action(fm, "mnStatistic")->trigger();
    ASSERT_NE(Part<TfmStatistic>(fm, "fmStatistic"), nullptr);
    EXPECT_TRUE(Part<TfmStatistic>(fm, "fmStatistic")->isVisible());
    // Not modal, so the main window stays usable beside it.
    EXPECT_FALSE(Part<TfmStatistic>(fm, "fmStatistic")->isModal());
    EXPECT_EQ(Part<TfmStatistic>(fm, "fmStatistic")->windowTitle(), "Statistics");
    EXPECT_TRUE(fm.StartPageCommands.contains("statistics"));
    EXPECT_TRUE(fm.StartPageCommands.contains("reports"));
    ASSERT_NE(Part<TfmReport>(fm, "fmReport"), nullptr);
    EXPECT_EQ(Part<TfmReport>(fm, "fmReport")->windowTitle(), "Report");
    Part<TfmStatistic>(fm, "fmStatistic")->close();
}

TEST_F(MainWindowTest, SwitchesLanguageAndBack) {
    writeLanguage(
        "Test",
        "// ten texts\n3=Sammlung\n4=Suche\n11=&Datei\n24=Dateiname\n7=Arbeitsplatz\n"
        "317=Neuer Katalog...\n19=Optionen des Programms\n193=&Beenden\n5=Doppelte\n6=Sammlung\n");
    Tfm fm({});
    // The English texts are loaded first, so those the small file lacks have something to fall
    // back on.
    ASSERT_TRUE(fm.LoadLanguage("English"));
    fm.BuildLanguageMenu();
    ASSERT_NE(languageItem(fm, "Test"), nullptr);
    EXPECT_TRUE(languageItem(fm, "English")->isChecked());

    languageItem(fm, "Test")->trigger();
    EXPECT_EQ(fm.CurrentLanguage(), "Test");
    EXPECT_TRUE(languageItem(fm, "Test")->isChecked());
    EXPECT_FALSE(languageItem(fm, "English")->isChecked());
    EXPECT_EQ(Part<QMenu>(fm, "mnFile")->title(), "&Datei");
    EXPECT_EQ(tabText(fm, 0), "Sammlung");
    EXPECT_EQ(Part<TCollectionModel>(fm, "treeModel")->index(0, 0).data().toString(),
              "Arbeitsplatz");
    EXPECT_EQ(Part<TFileListModel>(fm, "filesModel")->headerData(0, Qt::Horizontal).toString(),
              "Dateiname");
    EXPECT_EQ(Part<TFileListModel>(fm, "outModel")->headerData(0, Qt::Horizontal).toString(),
              "Dateiname");
    // Texts the small file lacks keep the previous language's.
    EXPECT_EQ(Part<QMenu>(fm, "mnEdit")->title(), "&Edit");
    EXPECT_EQ(action(fm, "mnOptions")->statusTip(), "Optionen des Programms");

    languageItem(fm, "English")->trigger();
    EXPECT_EQ(Part<QMenu>(fm, "mnFile")->title(), "&File");
    EXPECT_EQ(Part<TCollectionModel>(fm, "treeModel")->index(0, 0).data().toString(),
              "My Computer");
    EXPECT_TRUE(languageItem(fm, "English")->isChecked());
    EXPECT_TRUE(messenger.Messages.isEmpty());
}

TEST_F(MainWindowTest, LanguageThatCannotBeLoadedStaysUnchecked) {
    writeLanguage("Broken", "3=x\n");
    Tfm fm({});
    ASSERT_TRUE(fm.LoadLanguage("English"));
    fm.BuildLanguageMenu();
    QFile::remove(folder + "Broken.lng"); // vanished after the menu was built
    // Triggering a checkable action checks it before its handler runs, so a failed load has to
    // take this mark off and give it back to the old language.
    languageItem(fm, "Broken")->trigger();
    EXPECT_EQ(messenger.Messages, QStringList{"Can't set the language"});
    EXPECT_FALSE(languageItem(fm, "Broken")->isChecked());
    EXPECT_TRUE(languageItem(fm, "English")->isChecked());
    EXPECT_EQ(fm.CurrentLanguage(), "English");
    EXPECT_EQ(Part<QMenu>(fm, "mnFile")->title(), "&File");
}

TEST_F(MainWindowTest, HelpIsOfferedOnlyWhenAManualExists) {
    Tfm fm({});
    ASSERT_TRUE(fm.LoadLanguage("English"));
    EXPECT_TRUE(action(fm, "actHelp")->isEnabled());
    // The manual is looked for by the language's name, here English.html. The action's state is
    // set when a language loads, so the removal shows after loading English again.
    QFile::remove(folder + "English.html");
    ASSERT_TRUE(fm.LoadLanguage("English"));
    EXPECT_FALSE(action(fm, "actHelp")->isEnabled());
}

TEST_F(MainWindowTest, RestoresGeometrySplittersAndColumnsAfterARestart) {
    {
        Tfm fm({});
        fm.show();
        fm.setGeometry(40, 50, 1000, 700);
        Part<QSplitter>(fm, "SplitterTree")->setSizes({300, 700});
        Part<QSplitter>(fm, "SplitterTemp")->setSizes({0, 800}); // comment pane collapsed
        Part<QTreeView>(fm, "treeFiles")->header()->resizeSection(4, 171);
        Part<QTreeView>(fm, "treeFiles")->header()->resizeSection(5, 5000); // wider than any window
        fm.SetBottomPanel(false);
        fm.close();
    }
    Tfm fm({});
    fm.show();
    EXPECT_EQ(fm.geometry(), QRect(40, 50, 1000, 700));
    EXPECT_EQ(Part<QSplitter>(fm, "SplitterTree")->sizes().value(0), 300);
    EXPECT_EQ(Part<QSplitter>(fm, "SplitterTemp")->sizes().value(0), 0);
    EXPECT_TRUE(fm.Settings.SplitterTemp);
    EXPECT_FALSE(fm.BottomPanel());
    EXPECT_FALSE(action(fm, "btnMinimize")->isChecked());
    EXPECT_EQ(Part<QTreeView>(fm, "treeFiles")->header()->sectionSize(4), 171);
    EXPECT_EQ(Part<QTreeView>(fm, "treeFiles")->header()->sectionSize(5), 80); // too wide: ignored
    // A column that was not resized comes back with its own default, here 200 against the 80 of
    // column 5.
    EXPECT_EQ(Part<QTreeView>(fm, "treeFiles")->header()->sectionSize(0), 200);
}

TEST_F(MainWindowTest, ClosingWritesTheFolderCommandInTheActiveLanguage) {
    writeLanguage("Test", "445=&Zu Corvalis\n446=Ordner zu Corvalis\n");
    {
        Tfm fm({});
        ASSERT_TRUE(fm.LoadLanguage("English"));
        // Test has just two texts. Being loaded last, it is the active language, and its captions
        // are the ones close() writes.
        ASSERT_TRUE(fm.LoadLanguage("Test"));
        fm.close();
    }
    TSettingsKey key;
    EXPECT_EQ(key.ReadString("ExplorerMenuCaption"), "&Zu Corvalis");
    EXPECT_EQ(key.ReadString("ExplorerMenuHint"), "Ordner zu Corvalis");
    EXPECT_EQ(key.ReadString("ExecPath"), QCoreApplication::applicationFilePath());
}

TEST_F(MainWindowTest, TheFormatsDialogEditsTheTreeAndItsTemplatesAreWrittenAtTheEnd) {
    {
        Tfm fm({});
        ASSERT_NE(Part<TfmFormats>(fm, "fmFormats"), nullptr);
        const int top = Part<TCollectionModel>(fm, "treeModel")->rowCount();
        // Main window and dialog each have a child named "tree", so the dialog's is looked up from
        // the dialog itself.
        Part<QTreeWidget>(*Part<TfmFormats>(fm, "fmFormats"), "tree")
            ->setCurrentItem(
                Part<QTreeWidget>(*Part<TfmFormats>(fm, "fmFormats"), "tree")->topLevelItem(0));
        Part<TfmFormats>(fm, "fmFormats")->btnDeleteFormatClick();
        // The dialog changes the model at once, without waiting for the window to close.
        EXPECT_EQ(Part<TCollectionModel>(fm, "treeModel")->rowCount(), top - 1);
        // Rows 0 to 3 are fixed nodes and the templates follow, so row 4 shows the first template
        // left after the deletion.
        EXPECT_EQ(Part<TCollectionModel>(fm, "treeModel")->index(4, 0).data().toString(), "Albums");
        fm.close();
    }
    TSettingsKey key;
    // Sixteen templates less the deleted one.
    EXPECT_EQ(key.ReadInteger("KolFormat", 0), 15);
    EXPECT_EQ(key.ReadString("Format1"), "%03");
    // The next start shows the fifteen.
    Tfm again({});
    EXPECT_EQ(Part<TCollectionModel>(again, "treeModel")->index(4, 0).data().toString(), "Albums");
    EXPECT_EQ(Part<TCollectionModel>(again, "treeModel")->rowCount(), 4 + 15);
}

TEST_F(MainWindowTest, AddFolderArgumentAsksForAScanAtFirstActivation) {
    Tfm fm(ParseCommandLine({"/ADD", "/media/music"}));
    // Attached before show(), since the first activation sends the request.
    QSignalSpy spy(&fm, &Tfm::FolderScanRequested);
    fm.show();
    ASSERT_TRUE(spy.wait(2000));
    EXPECT_EQ(spy.takeFirst().value(0).toString(), "/media/music");
    EXPECT_TRUE(fm.FirstActivated);

    // The switch is matched by case: "/add" asks for no scan.
    Tfm lower(ParseCommandLine({"/add", "/media/music"}));
    QSignalSpy none(&lower, &Tfm::FolderScanRequested);
    lower.show();
    // An absent signal cannot be waited for, so the events get 50 milliseconds. FirstActivated
    // then proves that the activation came and that the zero count means something.
    QTest::qWait(50);
    EXPECT_TRUE(lower.FirstActivated);
    EXPECT_EQ(none.count(), 0);
}

TEST_F(MainWindowTest, FormatPopupShowsAndHidesGroupsOfButtons) {
    Tfm fm({});
    action(fm, "pmnHideVideo")->trigger();
    EXPECT_FALSE(action(fm, "btnAVI")->isChecked());
    EXPECT_FALSE(action(fm, "btnWMV")->isChecked());
    EXPECT_TRUE(action(fm, "btnMP3")->isChecked());
    action(fm, "pmnHideAudio")->trigger();
    EXPECT_FALSE(action(fm, "btnMP3")->isChecked());
    EXPECT_FALSE(action(fm, "btnWavPack")->isChecked());
    // The PLS button belongs to neither group hidden so far and stays down.
    EXPECT_TRUE(action(fm, "btnPLS")->isChecked());
    action(fm, "pmnShowVideo")->trigger();
    EXPECT_TRUE(action(fm, "btnMPEG")->isChecked());
    // Showing one group leaves the other hidden.
    EXPECT_FALSE(action(fm, "btnOgg")->isChecked());
}

TEST(SingleInstance, SecondStartHandsItsArgumentsToTheRunningOne) {
    // The process id keeps test runs at the same time from reaching each other's socket.
    const QString name = QStringLiteral("corvalis-test-%1").arg(QCoreApplication::applicationPid());
    TSingleInstance running(name);
    ASSERT_TRUE(running.Listen());
    TSingleInstance second(name);
    EXPECT_FALSE(second.Listen());

    QSignalSpy spy(&running, &TSingleInstance::ArgumentsReceived);
    bool delivered = false;
    // Sends from a second thread because the receiver needs this thread's event loop, which runs
    // inside spy.wait(). delivered is read after join(), so the two threads do not touch it at
    // once.
    std::thread sender([&] { delivered = second.SendToRunning({"/ADD", "/media/ann/Music"}); });
    spy.wait(3000);
    // Joined before any assertion that could return early: destroying a std::thread that was not
    // joined ends the process.
    sender.join();
    EXPECT_TRUE(delivered);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.takeFirst().value(0).toStringList(), (QStringList{"/ADD", "/media/ann/Music"}));
}

TEST(SingleInstance, LeftoversOfACrashDoNotBlockTheNextStart) {
    const QString name =
        QStringLiteral("corvalis-stale-%1").arg(QCoreApplication::applicationPid());
    // A crashed program leaves a bound socket file nobody listens on, and a lock file naming a
    // process that is gone.
    const QByteArray path = (QDir::tempPath() + QLatin1Char('/') + name).toLocal8Bit();
    // Bound but never listening: closing the descriptor leaves the socket file in place, and
    // connecting to it is refused.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path is a short fixed array. Copying at most one byte less than its size into the zeroed
    // struct keeps the path terminated.
    std::strncpy(addr.sun_path, path.constData(), sizeof(addr.sun_path) - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ::close(fd);
    QFile lock(QString::fromLocal8Bit(path) + ".lock");
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    // Process id, program name and host name, one to a line. A process can be looked up just on
    // its own machine, so the lock has to name this host to be recognised as left over.
    lock.write("999999\ncorvalis\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    // Closing writes the buffered text out before Listen() meets the file.
    lock.close();

    TSingleInstance again(name);
    EXPECT_TRUE(again.Listen());
}

TEST(SingleInstance, MessagesThatAreNotOursAreRefused) {
    QStringList args;
    EXPECT_FALSE(TSingleInstance::Decode("garbage", args));
    // An empty message is refused like a garbled one, not taken as an empty list.
    EXPECT_FALSE(TSingleInstance::Decode(QByteArray(), args));
    EXPECT_TRUE(TSingleInstance::Decode(TSingleInstance::Encode({"a.qvr"}), args));
    EXPECT_EQ(args, QStringList{"a.qvr"});

    // Every folder of a large selection in the file manager arrives.
    QStringList many{"/ADD"};
    // Each path has 48 characters and its number, 25390 characters in all, so the message is far
    // longer than one with a single path.
    for (int i = 0; i < 500; ++i)
        many << QStringLiteral("/media/ann/Music/Folder number %1 with a long name").arg(i);
    EXPECT_TRUE(TSingleInstance::Decode(TSingleInstance::Encode(many), args));
    // args still held "a.qvr"; equality shows that decoding replaces the list and does not append
    // to it.
    EXPECT_EQ(args, many);
}

TEST_F(MainWindowTest, WithoutSoundTheProgramSaysSoOnceAndRunsOn) {
    Tfm fm({});
    // Asks Qt whether this machine has an output, so the test holds with and without sound.
    const bool sound = !QMediaDevices::audioOutputs().isEmpty();
    EXPECT_EQ(fm.SoundAvailable, sound);
    // No box at start: the status bar says it.
    EXPECT_EQ(messenger.All.count("Error initializing audio!"), 0);
    // Comparing the two truth values checks both ways: the text is there without sound and absent
    // with it.
    EXPECT_EQ(Part<QLabel>(fm, "StatusPanel0")->text() ==
                  QLatin1String("Error initializing audio!"),
              !sound);
    EXPECT_FALSE(messenger.All.contains("An incorrect version of BASS.DLL was loaded"));
    fm.show();
    EXPECT_TRUE(fm.isVisible());
}

TEST_F(MainWindowTest, EscapeAnywhereInTheMainWindowStopsTheRunningPhase) {
    Tfm fm({});
    fm.show();
    // Set by hand in place of a real phase; Escape has to clear it.
    Part<TfmWait>(fm, "fmWait")->Running = true;
    // The key goes to a child widget, not to the window, to show that the place of the focus does
    // not matter.
    QTest::keyClick(Part<QTreeView>(fm, "treeFiles"), Qt::Key_Escape);
    EXPECT_FALSE(Part<TfmWait>(fm, "fmWait")->Running);
    // Keys of other windows are theirs.
    QWidget other;
    // A window of its own, not a child of fm, so its Escape must leave the flag alone.
    other.show();
    Part<TfmWait>(fm, "fmWait")->Running = true;
    QTest::keyClick(&other, Qt::Key_Escape);
    EXPECT_TRUE(Part<TfmWait>(fm, "fmWait")->Running);
    Part<TfmWait>(fm, "fmWait")->Running = false;
}

TEST_F(MainWindowTest, StoredLanguageWithoutItsFileLeavesTheMenuUncheckedAndTheDesignTexts) {
    writeLanguage("Gone", "3=x\n");
    {
        TSettingsKey key;
        key.WriteString("Language", "Gone");
        // Written out here, so that the window made next finds the name in the stored settings.
        key.Flush();
    }
    Tfm fm({});
    // Removed after the window is built but before the start language loads, so the load fails
    // with the name still stored.
    QFile::remove(folder + "Gone.lng");
    fm.LoadStartLanguage();
    EXPECT_EQ(messenger.Messages, QStringList{"Can't set the language"});
    for (QAction* a : Part<QMenu>(fm, "mnLanguage")->actions())
        EXPECT_FALSE(a->isChecked()) << qPrintable(a->text());
    EXPECT_EQ(Part<QMenu>(fm, "mnFile")->title(), "&File");
    EXPECT_EQ(tabText(fm, 0), "Collection");
}

TEST_F(MainWindowTest, SiblingButtonsStartTheProgramOrSendTheUserToItsPage) {
    Tfm fm({});
    QStringList started, opened;
    // Captured by reference, so changing it later changes what the replaced StartProgram answers;
    // browser does the same for OpenUrl.
    bool starts = true;
    fm.StartProgram = [&](const QString& program) {
        started << program;
        return starts;
    };
    bool browser = true;
    fm.OpenUrl = [&](const QUrl& url) {
        opened << url.toString();
        return browser;
    };
    auto program = [](const QString& path) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.close();
        // With the owner's execute permission the file passes for an installed program.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };

    // Not installed: its page opens and the user is told.
    action(fm, "btnSonvera")->trigger();
    // No path is stored yet, so no start is even tried.
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(opened, QStringList{MakerUrl()});
    EXPECT_TRUE(messenger.Messages.contains(LangText(239)));
    // Without a browser nothing opened, and the message gives the address instead.
    browser = false;
    messenger.Messages.clear();
    action(fm, "btnSonvera")->trigger();
    ASSERT_EQ(messenger.Messages.size(), 1);
    EXPECT_FALSE(messenger.Messages[0].contains("has been opened"));
    EXPECT_TRUE(messenger.Messages[0].contains(MakerUrl())) << qPrintable(messenger.Messages[0]);
    browser = true;
    opened.clear();

    // The converter's path stored under its old lower-case key is taken over once.
    const QString converter = NewTempDir() + QStringLiteral("/sonvera/converter");
    program(converter);
    TSettingsKey(QStringLiteral("converter")).WriteString(QStringLiteral("ExecPath"), converter);
    action(fm, "btnSonvera")->trigger();
    EXPECT_EQ(started, QStringList{converter});
    // The two spellings name two settings files. After the click the path is in the new one, and
    // the old file is gone.
    EXPECT_FALSE(QFile::exists(TSettingsKey::SettingsFilePath(QStringLiteral("converter"))));
    EXPECT_EQ(TSettingsKey(QStringLiteral("Converter")).ReadString(QStringLiteral("ExecPath")),
              converter);

    // The tag editor opens at the file the grid's cursor is on.
    const QString tagwell = NewTempDir() + QStringLiteral("/tagwell");
    program(tagwell);
    TSettingsKey(QStringLiteral("Tagwell")).WriteString(QStringLiteral("ExecPath"), tagwell);
    // The song need not exist: just its path and name are passed on.
    TShellObjectData row;
    row.Code = 7;
    row.FilePath = QStringLiteral("/media/music/Band/song.mp3");
    row.FileName = QStringLiteral("song.mp3");
    Part<TFileListModel>(fm, "filesModel")->AppendUnique({row});
    Part<QTreeView>(fm, "treeFiles")
        ->setCurrentIndex(Part<TFileListModel>(fm, "filesModel")->index(0, 0));
    starts = false; // and a program that does not start is named
    action(fm, "btnTagwell")->trigger();
    EXPECT_EQ(started.last(), tagwell);
    const TSettingsKey key(QStringLiteral("Tagwell"));
    // The path is split after the last slash: the folder keeps the slash, the file stands alone.
    // Both are stored although the start fails.
    EXPECT_EQ(key.ReadString(QStringLiteral("StartDir")), QStringLiteral("/media/music/Band/"));
    EXPECT_EQ(key.ReadString(QStringLiteral("StartFile")), QStringLiteral("song.mp3"));
    EXPECT_TRUE(messenger.Messages.last().contains(QStringLiteral("Tagwell")));
    EXPECT_TRUE(messenger.Messages.last().contains(tagwell));
}

TEST_F(MainWindowTest, PlayAndTheDoubleClickPlayTheSelectionAndRepaintItsCounter) {
    Tfm fm({});
    QStringList opened;
    fm.Player->SetChoice(2, QString(), QString()); // "Installed program"
    // Takes the path in place of the desktop's own program and reports success, which counts as a
    // play.
    fm.Player->OpenWithShell = [&](const QString& path) {
        opened << path;
        return true;
    };
    TShellObjectData row;
    row.Code = 7;
    row.FileType = 1;
    row.FilePath = QStringLiteral("/media/music/song.mp3");
    row.FileName = QStringLiteral("song.mp3");
    Part<TFileListModel>(fm, "filesModel")->AppendUnique({row});
    const QModelIndex first = Part<TFileListModel>(fm, "filesModel")->index(0, 0);
    Part<QTreeView>(fm, "treeFiles")
        ->selectionModel()
        ->select(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    action(fm, "btnQuickPlay")->trigger();
    EXPECT_EQ(opened, QStringList{row.FilePath});
    // The row in the grid changes with the play, to 1, without being loaded again.
    EXPECT_EQ(Part<TFileListModel>(fm, "filesModel")->Row(0).PlayCounter, 1);
    // "Files double click" is "Play file" by default.
    Q_EMIT Part<QTreeView>(fm, "treeFiles")->doubleClicked(first);
    // The signal is emitted directly, so no mouse position has to be worked out.
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(Part<TFileListModel>(fm, "filesModel")->Row(0).PlayCounter, 2);
}
