/*
 * Checks the options dialog alone and as part of the main window, reading results from the
 * controls, the settings file and the main window's actions. Dialog-only tests build TfmOptions,
 * change controls and call btnOKClick, then read the stored keys or build a second dialog to see
 * what the next start would show. The others open the dialog modally through mnOptionsClick, with
 * whileOpen arranged beforehand to act inside it. The settings file is the state shared between
 * successive objects, so it is deleted before each test.
 */
#include "config/folder_actions.h"
#include "mainwindow/main_window.h"
#include "mainwindow/options_window.h"
#include "platform/settings.h"
#include "widgets/radiogroup.h"
#include "window_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

class OptionsWindowTest : public ::testing::Test {
protected:
    // Without the removal, values saved by one test would become the starting values of the next,
    // and the checks of defaults would depend on the order of the tests.
    void SetUp() override {
        PrepareProgramFolder();
        QFile::remove(TSettingsKey::SettingsFilePath("Corvalis"));
    }
    // Runs fn once the modal dialog is up, then closes it with the given key or button.
    void whileOpen(TfmOptions* dlg, std::function<void()> fn) {
        // Call this before mnOptionsClick, which blocks while the dialog is open: the zero timer
        // is only queued here and fires in the dialog's own event loop. What fn captures by
        // reference stays alive because the caller is still waiting inside mnOptionsClick.
        QTimer::singleShot(0, dlg, [dlg, fn] {
            fn();
            // fn may have closed the dialog itself with a key or OK. If not, it is rejected here,
            // as otherwise mnOptionsClick would never return.
            if (dlg->isVisible())
                dlg->reject();
        });
    }
    TRecordingMessenger messenger;
};

} // namespace

TEST_F(OptionsWindowTest, FreshInstallationShowsTheDefaultsAndEnableRules) {
    TfmOptions dlg;
    EXPECT_EQ(dlg.Values(), TOptions());
    EXPECT_EQ(Part<TRadioGroup>(dlg, "rgClick")->ItemIndex(), 0);
    EXPECT_EQ(Part<TRadioGroup>(dlg, "rgFilesClick")->ItemIndex(), 1);
    EXPECT_EQ(Part<TRadioGroup>(dlg, "rgPlay")->ItemIndex(), 3);
    EXPECT_TRUE(Part<QCheckBox>(dlg, "cbCheckCDDrives")->isEnabled());
    EXPECT_FALSE(Part<QLineEdit>(dlg, "edServer")->isEnabled());
    EXPECT_FALSE(Part<QLineEdit>(dlg, "edPort")->isEnabled());
    EXPECT_EQ(Part<QTabWidget>(dlg, "pc")->count(), 4);
    // The doubled ampersand is Qt's escape for a visible one; a single one would mark a shortcut
    // letter.
    EXPECT_EQ(Part<QTabWidget>(dlg, "pc")->tabText(1), "Lyrics && pictures");
    EXPECT_EQ(Part<TRadioGroup>(dlg, "rgPlay")->Item(3)->text(), "Internal player");
    // One external player in place of the two remote-controlled ones; stored indexes stay.
    EXPECT_EQ(Part<TRadioGroup>(dlg, "rgPlay")->Item(0)->text(), "External player");
    EXPECT_TRUE(Part<TRadioGroup>(dlg, "rgPlay")->Item(1)->isHidden());
    EXPECT_EQ(Part<QComboBox>(dlg, "cbExternalPlayer")->currentText(), "");
    EXPECT_EQ(Part<QLineEdit>(dlg, "edPlayerCommand")->text(), "");
    EXPECT_EQ(Part<QComboBox>(dlg, "cbLegacyCodePage")->currentText(), "Windows-1252");
    Screenshot(&dlg, "options-general");

    // Both boxes are clicked without OK, to show that the dependent controls follow the box and
    // not the saved option.
    Part<QCheckBox>(dlg, "cbAutoCheck")->click();
    EXPECT_FALSE(Part<QCheckBox>(dlg, "cbCheckCDDrives")->isEnabled()); // at once, not on OK
    Part<QCheckBox>(dlg, "cbUseProxy")->click();
    EXPECT_TRUE(Part<QLineEdit>(dlg, "edServer")->isEnabled());
    EXPECT_TRUE(Part<QLineEdit>(dlg, "edPort")->isEnabled());
}

TEST_F(OptionsWindowTest, OkAppliesAndSavesProxyOffDisablesItsFieldsNextTime) {
    {
        // The inner block ends the key's life after the flush, so the dialog built next reads
        // settings that are already written.
        TSettingsKey key;
        key.WriteBool("UseProxy", true);
        key.WriteString("server", "proxy.lan");
        key.Flush();
    }
    TfmOptions dlg;
    EXPECT_TRUE(Part<QLineEdit>(dlg, "edServer")->isEnabled());
    Part<QCheckBox>(dlg, "cbUseProxy")->setChecked(false);
    Part<QComboBox>(dlg, "cbLegacyCodePage")->setCurrentText("Windows-1251");
    dlg.btnOKClick();
    {
        TSettingsKey key;
        // Booleans are stored as text. The server name must survive although the proxy is now off,
        // so that switching it on again brings the address back.
        EXPECT_EQ(key.ReadString("UseProxy"), "false");
        EXPECT_EQ(key.ReadString("server"), "proxy.lan");
        EXPECT_EQ(key.ReadString("LegacyCodePage"), "Windows-1251");
    }
    TfmOptions next;
    EXPECT_FALSE(Part<QCheckBox>(next, "cbUseProxy")->isChecked());
    EXPECT_FALSE(Part<QLineEdit>(next, "edServer")->isEnabled());
}

// Other file managers' folder command follows "Associate with folders": written at the first
// start and on OK, removed when the option is switched off.
TEST_F(OptionsWindowTest, FolderAssociationWritesAndRemovesTheFileManagersCommand) {
    // A file left from earlier would make the existence check below pass even if the dialog wrote
    // nothing.
    QFile::remove(DolphinServiceMenuPath());
    const QString thunar = QFileInfo(ThunarActionsPath()).path();
    QDir().mkpath(thunar);
    {
        // Building the dialog is enough to write both commands; neither OK nor showing it is
        // needed.
        TfmOptions first;
        EXPECT_TRUE(QFile::exists(DolphinServiceMenuPath()));
        EXPECT_TRUE(QString::fromUtf8(ReadFileBytes(ThunarActionsPath())).contains("corvalis-add"));
    }
    TSettingsKey key;
    // The same path is expected in the Exec line of the menu at the end of this test.
    key.WriteString("ExecPath", QCoreApplication::applicationFilePath());
    key.Flush();

    TfmOptions dlg;
    Part<QCheckBox>(dlg, "cbAssociationFolders")->setChecked(false);
    dlg.btnOKClick();
    EXPECT_FALSE(QFile::exists(DolphinServiceMenuPath()));
    EXPECT_FALSE(QString::fromUtf8(ReadFileBytes(ThunarActionsPath())).contains("corvalis-add"));
    // The default passed is true, so this passes only if false was really stored; a missing key
    // would fail it.
    EXPECT_FALSE(TSettingsKey().ReadBool("ExplorerMenu", true));

    // Off stays off at the next start.
    TfmOptions again;
    // Building a dialog wrote the file at the first start, so this shows that construction now
    // respects the stored choice.
    EXPECT_FALSE(QFile::exists(DolphinServiceMenuPath()));
    Part<QCheckBox>(again, "cbAssociationFolders")->setChecked(true);
    again.btnOKClick();
    const QString menu = QString::fromUtf8(ReadFileBytes(DolphinServiceMenuPath()));
    EXPECT_TRUE(menu.contains("Exec=" + QCoreApplication::applicationFilePath() + " /ADD %F"))
        << menu.toStdString();
    // SetUp clears only the settings file in this respect, so the folder made above has to be
    // removed here.
    QDir(thunar).removeRecursively();
}

TEST_F(OptionsWindowTest, EscapeAppliesNothingNowButTheChangeHoldsAfterARestart) {
    {
        Tfm fm({});
        ASSERT_EQ(Part<TRadioGroup>(*Part<TfmOptions>(fm, "fmOptions"), "rgPlay")->ItemIndex(),
                  InternalPlayer);
        whileOpen(Part<TfmOptions>(fm, "fmOptions"), [&] {
            Part<TRadioGroup>(*Part<TfmOptions>(fm, "fmOptions"), "rgPlay")
                ->Item(2)
                ->click(); // "Installed program"
            // Escape rejects the dialog, which lets mnOptionsClick return without applying the
            // edit.
            QTest::keyClick(Part<TfmOptions>(fm, "fmOptions"), Qt::Key_Escape);
        });
        fm.mnOptionsClick();
        EXPECT_EQ(Part<TRadioGroup>(*Part<TfmOptions>(fm, "fmOptions"), "rgPlay")->ItemIndex(),
                  2);                                                // the control keeps the edit
        EXPECT_TRUE(Part<QAction>(fm, "trkPosAction")->isVisible()); // but nothing was applied
        // A key that was never written reads as an empty string, which tells "not saved" apart
        // from a saved index.
        EXPECT_EQ(TSettingsKey().ReadString("rgPlay"), "");          // nor saved
        // Nothing was stored a moment ago, yet the window built below starts with index 2. The
        // edit is therefore saved as this window closes and is destroyed, and the block makes sure
        // that both happen first.
        fm.close();
    }
    Tfm fm({});
    EXPECT_EQ(Part<TRadioGroup>(*Part<TfmOptions>(fm, "fmOptions"), "rgPlay")->ItemIndex(), 2);
    EXPECT_FALSE(Part<QAction>(fm, "trkPosAction")->isVisible());
}

TEST_F(OptionsWindowTest, InternalPlayerShowsThePositionBarOtherPlayersHideIt) {
    Tfm fm({});
    EXPECT_TRUE(Part<QAction>(fm, "trkPosAction")->isVisible());
    whileOpen(Part<TfmOptions>(fm, "fmOptions"), [&] {
        Part<TRadioGroup>(*Part<TfmOptions>(fm, "fmOptions"), "rgPlay")->Item(0)->click();
        // Clicking the real button also covers its connection to the handler; the second round
        // below calls btnOKClick directly.
        Part<TfmOptions>(fm, "fmOptions")->findChild<QPushButton*>("btnOK")->click();
    });
    fm.mnOptionsClick();
    EXPECT_FALSE(Part<QAction>(fm, "trkPosAction")->isVisible());
    // The setting holds the item's index as text. The position bar is hidden by the time
    // mnOptionsClick returns, with no restart.
    EXPECT_EQ(TSettingsKey().ReadString("rgPlay"), "0");
    whileOpen(Part<TfmOptions>(fm, "fmOptions"), [&] {
        Part<TRadioGroup>(*Part<TfmOptions>(fm, "fmOptions"), "rgPlay")->Item(3)->click();
        Part<TfmOptions>(fm, "fmOptions")->btnOKClick();
    });
    fm.mnOptionsClick();
    EXPECT_TRUE(Part<QAction>(fm, "trkPosAction")->isVisible());
}

TEST_F(OptionsWindowTest, ClosingTakesTheLyricsAndPicturesStateFromTheMainWindow) {
    Tfm fm({});
    QAction* lyrics = fm.findChild<QAction*>("btnLyrics");
    EXPECT_FALSE(lyrics->isChecked()); // ShowLyrics defaults to off
    EXPECT_TRUE(fm.findChild<QAction*>("btnPictures")->isChecked());
    // Changed in the main window, not in the dialog, whose own box has to catch up.
    lyrics->setChecked(true);
    // The callback only looks, so whileOpen closes the dialog by rejecting it. The lyrics box must
    // take over the main window's state even without OK.
    whileOpen(Part<TfmOptions>(fm, "fmOptions"),
              [&] { EXPECT_TRUE(Part<TfmOptions>(fm, "fmOptions")->isVisible()); });
    fm.mnOptionsClick();
    EXPECT_TRUE(Part<QCheckBox>(*Part<TfmOptions>(fm, "fmOptions"), "cbShowLyrics")->isChecked());
}

TEST_F(OptionsWindowTest, PopupHintsFollowTheOption) {
    Tfm fm({});
    fm.show();
    QWidget* target = Part<QTreeView>(fm, "treeFiles");
    // The event is made by hand and passed straight to the filter, so no mouse movement or hover
    // delay is involved. A true result means the event stops there and no hint appears; false lets
    // it go on to the widget.
    QHelpEvent tip(QEvent::ToolTip, QPoint(2, 2), target->mapToGlobal(QPoint(2, 2)));
    // Neither OK nor a restart follows, so the filter has to go by the box's present state.
    Part<QCheckBox>(*Part<TfmOptions>(fm, "fmOptions"), "cbShowPopupHints")->setChecked(false);
    EXPECT_TRUE(fm.eventFilter(target, &tip)); // eaten
    Part<QCheckBox>(*Part<TfmOptions>(fm, "fmOptions"), "cbShowPopupHints")->setChecked(true);
    EXPECT_FALSE(fm.eventFilter(target, &tip));
}
