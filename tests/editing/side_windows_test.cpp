/*
 * Drives the main window over a catalogue of four imported audio files and checks that the lyrics
 * and pictures windows, the property submenus and the reference editor stay in step with the grids
 * and the database. SideWindows copies and imports the files, opens the window and fills the grid;
 * PropertyMenus builds on it with helpers for menus, cells and selections. A position in Fixtures,
 * in codes and in a listed grid means the same file, and the tests rely on that throughout.
 * Widgets are found by object name and worked with simulated clicks, keys and triggered actions.
 * The start method can run again over the same catalogue, which is how a restart of the program is
 * tested.
 */
#include "../mainwindow/window_fixture.h"

#include "browse/browse_window.h"
#include "browse/browsing.h"
#include "browse/filecolumns.h"
#include "browse/filelist_model.h"
#include "cataloguing/session.h"
#include "cataloguing/wait_window.h"
#include "config/language.h"
#include "editing/image_window.h"
#include "editing/lyrics_window.h"
#include "editing/propertymenu_window.h"
#include "editing/sprav_window.h"
#include "mainwindow/main_window.h"
#include "mainwindow/options_window.h"
#include "platform/settings.h"
#include "widgets/radiogroup.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTest>
#include <QTextEdit>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Stands outside the unnamed namespace because googletest finds PrintTo by argument-dependent
// lookup, in the namespace of the type, and QString is in the global one. It makes failed
// comparisons show readable text.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Tests refer to these by position: 0 has lyrics and two pictures, 1 has neither, 2 has lyrics and
// a picture that cannot be decoded, 3 has MP4 lyrics and a cover.
const char* const Fixtures[] = {"two_pictures.mp3", "no_pictures.mp3", "broken_picture.mp3",
                                "cover.m4a"};

// The main window over a catalogue of the editing fixtures, each imported, listed in treeFiles
// in the order above.
class SideWindows : public ::testing::Test {
protected:
    void SetUp() override {
        PrepareProgramFolder();
        // Must happen before start, or the window would open with the placement and options an
        // earlier test left in the settings file.
        QFile::remove(TSettingsKey::SettingsFilePath("Corvalis"));
        folder = NewTempDir() + '/';
        for (const char* f : Fixtures)
            ASSERT_TRUE(QFile::copy(TestDataPath(QStringLiteral("editing/") + f),
                                    folder + QLatin1String(f)));
        // Kept in a member so that a second call of start opens the same catalogue again.
        catalogue = NewTempDir() + "/side.qvr";
        start();
        for (const char* f : Fixtures) {
            const TImportResult r =
                fm->Session->Importer.ImportFile(folder + QLatin1String(f), false, 0);
            ASSERT_TRUE(r.Ok()) << f;
            // Appended in the order of Fixtures, which is what lets codes[r] stand for grid row r.
            codes << r.Code;
        }
        list(Part<TFileListModel>(*fm, "filesModel"));
    }
    // Members are destroyed in reverse order of declaration, so messenger would go before fm.
    // Resetting fm here takes the window down while messenger still exists.
    void TearDown() override { fm.reset(); }

    // Opens a new main window on the catalogue path. SetUp calls it once, and a test may call it
    // again after resetting fm. An ASSERT that fails in here leaves only this helper, not the test
    // that called it.
    void start() {
        Language().Clear();
        Language().LoadFile(LanguageFilePath(QString()));
        TCommandLine cmd;
        cmd.CataloguePath = catalogue;
        fm = std::make_unique<Tfm>(cmd);
        fm->show();
        // Lets the events of showing the window run, since the check below needs the first
        // activation to have happened.
        QCoreApplication::processEvents();
        ASSERT_TRUE(fm->FirstActivated);
        // Brings the page with treeFiles to the front, so that simulated clicks reach a grid that
        // is on show.
        Part<QStackedWidget>(*fm, "Notebook")->setCurrentWidget(Part<QTreeView>(*fm, "treeFiles"));
    }

    // Fills a grid with rows read from the catalogue at this moment. A grid not listed again goes
    // on showing the older values, which some tests use on purpose.
    void list(TFileListModel* model) {
        const TRootMap roots = CurrentRoots(fm->Catalogue, fm->Session->Disks);
        QList<TShellObjectData> rows;
        for (int code : codes) {
            TShellObjectData row;
            ASSERT_TRUE(ReadCatalogueFile(fm->Catalogue.Query, roots, code, row));
            rows << row;
        }
        // Emptying the model first makes the new rows replace the old ones and keeps grid
        // positions equal to positions in codes.
        model->Clear();
        model->AppendUnique(rows);
    }

    void clickRow(QTreeView* grid, int row) {
        const QModelIndex i = grid->model()->index(row, 0);
        grid->setCurrentIndex(i);
        // The click goes to the viewport because visualRect gives viewport coordinates and the
        // viewport is what receives an item view's mouse events.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(i).center());
    }
    void exec(const QString& sql) {
        // A negative result means the statement failed; 0 is accepted, as a statement may succeed
        // without touching a row.
        ASSERT_GE(fm->Catalogue.Query.ExecSQL(sql), 0)
            << qPrintable(sql) << ' ' << qPrintable(fm->Catalogue.Query.LastError());
    }
    // The front cover's colour (0x2050c0) as the encoder left it.
    void expectBlue(const QImage& image) {
        const QColor c = image.pixelColor(10, 10);
        // Lossy compression shifts colours a little, so each channel may be off by 4: red 0x20 is
        // 32, and 28 to 36 passes.
        EXPECT_NEAR(c.red(), 0x20, 4);
        EXPECT_NEAR(c.green(), 0x50, 4);
        EXPECT_NEAR(c.blue(), 0xc0, 4);
    }
    QAction* action(const char* name) { return fm->findChild<QAction*>(QLatin1String(name)); }
    // Switches the windows on through their toolbar actions, as a user would, and not by calling
    // show on them.
    void showBoth() {
        action("btnLyrics")->setChecked(true);
        action("btnPictures")->setChecked(true);
        ASSERT_TRUE(Part<TfmLyrics>(*fm, "fmLyrics")->isVisible());
        ASSERT_TRUE(Part<TfmImage>(*fm, "fmImage")->isVisible());
    }

    QString folder, catalogue;
    QList<int> codes;
    std::unique_ptr<Tfm> fm;
    TRecordingMessenger messenger;
};

// Walks through the fixtures in turn with both windows open, so each step also shows that nothing
// of the previous file is left behind.
TEST_F(SideWindows, FollowTheClickedRowOfEitherGrid) {
    showBoth();
    TfmImage* image = Part<TfmImage>(*fm, "fmImage");

    clickRow(Part<QTreeView>(*fm, "treeFiles"), 0);
    EXPECT_EQ(Part<QTextEdit>(*Part<TfmLyrics>(*fm, "fmLyrics"), "memo")->toPlainText(),
              "First line of the song\nSecond line, with an ampersand & a quote '\nДругая строка");
    // The first of the two pictures: the blue front cover, not the patterned back one.
    ASSERT_TRUE(image->HasPicture());
    EXPECT_EQ(image->Picture().size(), QSize(48, 64));
    expectBlue(image->Picture());
    EXPECT_FALSE(Part<QLabel>(*image, "Image")->pixmap().isNull());
    Screenshot(image, "pictures-two");

    // The file without lyrics or pictures has to clear the text, the picture and the label that
    // the row before had filled.
    clickRow(Part<QTreeView>(*fm, "treeFiles"), 1);
    EXPECT_EQ(Part<QTextEdit>(*Part<TfmLyrics>(*fm, "fmLyrics"), "memo")->toPlainText(), "");
    EXPECT_FALSE(image->HasPicture());
    EXPECT_TRUE(Part<QLabel>(*image, "Image")->pixmap().isNull());
    EXPECT_EQ(image->Text(), "");

    // A picture nothing can decode: the text and its type, no message box.
    clickRow(Part<QTreeView>(*fm, "treeFiles"), 2);
    EXPECT_EQ(Part<QTextEdit>(*Part<TfmLyrics>(*fm, "fmLyrics"), "memo")->toPlainText(),
              "Lyrics of the broken one");
    EXPECT_FALSE(image->HasPicture());
    EXPECT_EQ(image->Text(), "Unknown picture format: image/png");
    EXPECT_TRUE(messenger.Messages.isEmpty()) << qPrintable(messenger.Messages.join('\n'));

    // Reached by a key: the MP4 cover.
    Part<QTreeView>(*fm, "treeFiles")->setFocus();
    // No click is sent here: the move of the current row from 2 to 3 must be enough to refresh
    // both windows.
    QTest::keyClick(Part<QTreeView>(*fm, "treeFiles"), Qt::Key_Down);
    ASSERT_EQ(Part<QTreeView>(*fm, "treeFiles")->currentIndex().row(), 3);
    EXPECT_EQ(Part<QTextEdit>(*Part<TfmLyrics>(*fm, "fmLyrics"), "memo")->toPlainText(),
              "MP4 lyrics");
    ASSERT_TRUE(image->HasPicture());
    EXPECT_EQ(image->Picture().size(), QSize(96, 96));

    // The temporary list too.
    list(Part<TFileListModel>(*fm, "outModel"));
    clickRow(Part<QTreeView>(*fm, "treeOut"), 0);
    EXPECT_EQ(image->Picture().size(), QSize(48, 64));
    EXPECT_TRUE(Part<QTextEdit>(*Part<TfmLyrics>(*fm, "fmLyrics"), "memo")
                    ->toPlainText()
                    .startsWith("First line"));

    // A hidden window shows the row last clicked once it is switched on.
    action("btnLyrics")->setChecked(false);
    EXPECT_FALSE(Part<TfmLyrics>(*fm, "fmLyrics")->isVisible());
    // The lyrics window is hidden during this click, so the text checked below can only be right
    // if switching it on brings it up to date with the latest row.
    clickRow(Part<QTreeView>(*fm, "treeOut"), 2);
    action("btnLyrics")->setChecked(true);
    EXPECT_EQ(Part<QTextEdit>(*Part<TfmLyrics>(*fm, "fmLyrics"), "memo")->toPlainText(),
              "Lyrics of the broken one");
}

TEST_F(SideWindows, ALargePictureWaitsForAClickOnTheArea) {
    showBoth();
    // Lowers the limit far enough for the small test picture to count as large, which saves having
    // a really big one among the fixtures.
    Part<TfmImage>(*fm, "fmImage")->MaxShownAtOnce = 10;
    clickRow(Part<QTreeView>(*fm, "treeFiles"), 0);
    EXPECT_FALSE(Part<TfmImage>(*fm, "fmImage")->HasPicture());
    EXPECT_TRUE(Part<TfmImage>(*fm, "fmImage")->PictureHeldBack());
    EXPECT_TRUE(
        Part<TfmImage>(*fm, "fmImage")->Text().startsWith("Large picture, click to show it:"))
        << qPrintable(Part<TfmImage>(*fm, "fmImage")->Text());
    // The click on the picture area loads the same front cover that was held back, at its full 48
    // by 64.
    QTest::mouseClick(Part<QLabel>(*Part<TfmImage>(*fm, "fmImage"), "Image"), Qt::LeftButton);
    ASSERT_TRUE(Part<TfmImage>(*fm, "fmImage")->HasPicture());
    EXPECT_EQ(Part<TfmImage>(*fm, "fmImage")->Picture().size(), QSize(48, 64));
    // Moving on drops a held picture.
    Part<TfmImage>(*fm, "fmImage")->MaxShownAtOnce = 1;
    // The limit is now 1. Going from the row with the broken picture to the row without any must
    // leave nothing waiting for a click.
    clickRow(Part<QTreeView>(*fm, "treeFiles"), 2);
    clickRow(Part<QTreeView>(*fm, "treeFiles"), 1);
    EXPECT_FALSE(Part<TfmImage>(*fm, "fmImage")->PictureHeldBack());
}

// Whether a side window is on shows in three places: the window, its toolbar button and its box in
// the options. Closing the window must bring the other two along, and must leave the other side
// window alone.
TEST_F(SideWindows, ClosingReleasesTheButtonAndUnticksTheOption) {
    showBoth();
    EXPECT_TRUE(Part<QCheckBox>(*Part<TfmOptions>(*fm, "fmOptions"), "cbShowLyrics")->isChecked());
    Part<TfmLyrics>(*fm, "fmLyrics")->close();
    EXPECT_FALSE(action("btnLyrics")->isChecked());
    EXPECT_FALSE(Part<QCheckBox>(*Part<TfmOptions>(*fm, "fmOptions"), "cbShowLyrics")->isChecked());
    EXPECT_TRUE(Part<TfmImage>(*fm, "fmImage")->isVisible());
    Part<TfmImage>(*fm, "fmImage")->close();
    EXPECT_FALSE(action("btnPictures")->isChecked());
    EXPECT_FALSE(
        Part<QCheckBox>(*Part<TfmOptions>(*fm, "fmOptions"), "cbShowPictures")->isChecked());
}

TEST_F(SideWindows, PlacementVisibilityAndOnTopComeBackAtTheNextStart) {
    showBoth();
    // Every number differs between the two windows and between position and size, so a value saved
    // under the wrong key or read back into the wrong window would show.
    Part<TfmLyrics>(*fm, "fmLyrics")->move(610, 120);
    Part<TfmLyrics>(*fm, "fmLyrics")->resize(230, 410);
    Part<TfmImage>(*fm, "fmImage")->move(620, 540);
    Part<TfmImage>(*fm, "fmImage")->resize(180, 150);
    Part<TfmImage>(*fm, "fmImage")->close(); // the pictures window off
    Part<QCheckBox>(*Part<TfmOptions>(*fm, "fmOptions"), "cbLyricsTop")->setChecked(false);
    // Pressing OK is what puts the unticked box into effect; it is called directly, without
    // showing the options window.
    Part<TfmOptions>(*fm, "fmOptions")->btnOKClick();
    fm->close();
    // The old window has to be gone before the settings are read and before a second one is
    // started on the same catalogue.
    fm.reset();
    {
        const TSettingsKey key;
        EXPECT_EQ(key.ReadInteger("LyricsLeft"), 610);
        EXPECT_EQ(key.ReadInteger("LyricsHeight"), 410);
        EXPECT_EQ(key.ReadInteger("ImageTop"), 540);
        // The default passed is true, so false can only come from a value that was really written.
        EXPECT_FALSE(key.ReadBool("LyricsOnTop", true));
    }

    // SetUp does not run again here, so this start finds the settings file that the first window
    // left.
    start();
    EXPECT_TRUE(Part<TfmLyrics>(*fm, "fmLyrics")->isVisible());
    EXPECT_FALSE(Part<TfmImage>(*fm, "fmImage")->isVisible());
    EXPECT_EQ(Part<TfmLyrics>(*fm, "fmLyrics")->pos(), QPoint(610, 120));
    EXPECT_EQ(Part<TfmLyrics>(*fm, "fmLyrics")->size(), QSize(230, 410));
    // Only the lyrics window was taken off the top, so the pictures window must still have the
    // flag.
    EXPECT_FALSE(Part<TfmLyrics>(*fm, "fmLyrics")->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(Part<TfmImage>(*fm, "fmImage")->windowFlags() & Qt::WindowStaysOnTopHint);
    // The pictures window was closed before exit, yet its place and size must have been kept for
    // the next time it is switched on.
    action("btnPictures")->setChecked(true);
    EXPECT_EQ(Part<TfmImage>(*fm, "fmImage")->pos(), QPoint(620, 540));
    EXPECT_EQ(Part<TfmImage>(*fm, "fmImage")->size(), QSize(180, 150));
}

// rating, mood name, tempo name, category name of a file in the catalogue.
class PropertyMenus : public SideWindows {
protected:
    // Left joins keep the file in the result when it has no mood, tempo or category, and the name
    // then reads as an empty string. An inner join would drop the row and the count would be 0.
    // The order of the result is rating, mood, tempo, category.
    QStringList stored(int code) {
        TMySQLite& q = fm->Catalogue.Query;
        EXPECT_EQ(
            q.ExecSQL(
                QStringLiteral(
                    "select f.rating as r, m.name as m, te.name as t, c.name as c from files f "
                    "left join mood m on m.code=f.mood left join tempo te on te.code=f.tempo "
                    "left join category c on c.code=f.category where f.code=%1")
                    .arg(code)),
            1);
        q.First();
        return {q.FieldAsString(u"r"), q.FieldAsString(u"m"), q.FieldAsString(u"t"),
                q.FieldAsString(u"c")};
    }
    QMenu* sub(const char* name) { return Part<QMenu>(*fm, "PopupFiles")->findChild<QMenu*>(name); }
    // Compares the raw action text, so an ampersand in a name has to be given doubled: the entry
    // R&B is found as "R&&B".
    QAction* item(QMenu* menu, const QString& caption) {
        for (QAction* a : menu->actions())
            if (a->text() == caption)
                return a;
        // Reports the missing caption by name, as the null returned next would otherwise end in a
        // crash that says nothing about the cause.
        ADD_FAILURE() << "no item " << qPrintable(caption);
        return nullptr;
    }
    QStringList captions(QMenu* menu) {
        QStringList c;
        for (QAction* a : menu->actions())
            c << a->text();
        return c;
    }
    QString cell(TFileListModel* model, int row, TFileColumn column) {
        return model->index(row, column).data().toString();
    }
    // Sets the selection through the selection model, without a mouse event or a change of the
    // current row. The Rows flag extends each index to the whole row.
    void select(QTreeView* grid, std::initializer_list<int> rows) {
        grid->clearSelection();
        for (int r : rows)
            grid->selectionModel()->select(grid->model()->index(r, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
};

TEST_F(PropertyMenus, SubmenusComeFromTheListsAndAssignToTheGridLastUnderTheMouse) {
    EXPECT_EQ(captions(sub("pmnRating")),
              (QStringList{"100", "90", "80", "70", "60", "50", "40", "30", "20", "10", "0"}));
    EXPECT_EQ(captions(sub("pmnTempo")), (QStringList{"Fast", "Medium", "Slow"}));
    ASSERT_TRUE(AddReference(fm->Catalogue.Query, TReferenceList::Mood, "R&B").Ok);
    ASSERT_TRUE(AddReference(fm->Catalogue.Query, TReferenceList::Mood, "&Calm'ish").Ok);
    // The submenus do not follow the lists by themselves; they show new entries only after a
    // rebuild.
    fm->PropertyMenus->Rebuild();
    // The ampersand is doubled because Qt takes a single one as the mark of a shortcut letter. It
    // also sorts before letters, which puts this name ahead of Calm. Only the first two captions
    // are compared, so the rest of the list does not matter.
    EXPECT_EQ(captions(sub("pmnMood")).mid(0, 2), (QStringList{"&&Calm'ish", "Calm"}));

    // Gives every file the same known mood and rating before both grids are listed, so any later
    // difference comes from the menu.
    exec("update files set mood=(select code from mood where name='Calm'), rating=20");
    list(Part<TFileListModel>(*fm, "filesModel"));
    list(Part<TFileListModel>(*fm, "outModel"));
    // The rows were listed when the tempo was Slow; it changed since.
    exec("update files set tempo=(select code from tempo where name='Medium')");
    select(Part<QTreeView>(*fm, "treeOut"), {1, 3});
    // The selection was made in code, so moving the mouse over treeOut is what makes it the grid
    // the menu acts on.
    QTest::mouseMove(Part<QTreeView>(*fm, "treeOut")->viewport());
    ASSERT_EQ(fm->Browser->LastGrid(), Part<QTreeView>(*fm, "treeOut"));

    item(sub("pmnRating"), "70")->trigger();
    item(sub("pmnMood"), "R&&B")->trigger();
    for (int r : {1, 3}) {
        // Medium is the tempo set after the grids were listed. Finding it here shows that the
        // assignment wrote one column and not the whole stale row.
        EXPECT_EQ(stored(codes[r]), (QStringList{"70", "R&B", "Medium", ""})) << r;
        EXPECT_EQ(cell(Part<TFileListModel>(*fm, "outModel"), r, fcMood), "R&B");
        EXPECT_EQ(cell(Part<TFileListModel>(*fm, "outModel"), r, fcRating), "70");
    }
    // The rows that were not selected keep their rating and mood in the catalogue.
    for (int r : {0, 2})
        EXPECT_EQ(stored(codes[r]), (QStringList{"20", "Calm", "Medium", ""})) << r;
    EXPECT_EQ(cell(Part<TFileListModel>(*fm, "outModel"), 0, fcMood), "Calm");
    // The other grid keeps what it showed until it is listed again.
    EXPECT_EQ(cell(Part<TFileListModel>(*fm, "filesModel"), 1, fcMood), "Calm");
    // The wait display must have been ended once the assignments were done.
    EXPECT_FALSE(Part<TfmWait>(*fm, "fmWait")->Running);
}

TEST_F(PropertyMenus, AnEntryGoneSinceTheMenuWasBuiltChangesNothing) {
    const TReferenceResult r = AddReference(fm->Catalogue.Query, TReferenceList::Category, "Gone");
    fm->PropertyMenus->Rebuild();
    // The delete goes straight to the table after the rebuild, so the submenu still offers an
    // entry the list no longer has.
    exec(QStringLiteral("delete from category where code=%1").arg(r.Code));
    select(Part<QTreeView>(*fm, "treeFiles"), {0});
    item(sub("pmnCategory"), "Gone")->trigger();
    EXPECT_EQ(stored(codes[0])[3], "");
    EXPECT_EQ(cell(Part<TFileListModel>(*fm, "filesModel"), 0, fcCategory), "");
}

TEST_F(PropertyMenus, FortyEntriesAtMost) {
    // Forty-five names, m00 to m44, are more than the limit even without the entries already
    // there. The padding to two digits makes name order equal to number order.
    for (int i = 0; i < 45; ++i)
        AddReference(fm->Catalogue.Query, TReferenceList::Mood,
                     QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0')));
    fm->PropertyMenus->Rebuild();
    const QStringList c = captions(sub("pmnMood"));
    ASSERT_EQ(c.size(), 40);
    // Calm sorts before the added names, so its place at the top shows that the cut is made at the
    // end of the list.
    EXPECT_EQ(c.first(), "Calm");
}

TEST_F(PropertyMenus, TheReferenceEditorAddsRenamesAndDeletes) {
    TfmSprav* sprav = Part<TfmSprav>(*fm, "fmSprav");
    QStringList asked;
    // One answer for each expected prompt, in order: a name, a cancelled prompt, another name.
    QList<std::optional<QString>> answers{QStringLiteral("Funk & Soul"), std::nullopt,
                                          QStringLiteral("Stomp")};
    // Takes the place of the name prompt, so no dialog opens that would wait for a user. Each call
    // is noted as caption, prompt and proposed name, and uses up one answer.
    sprav->AskName = [&](const QString& caption, const QString& prompt, const QString& name) {
        asked << caption + '|' + prompt + '|' + name;
        return answers.takeFirst();
    };
    // Reads what the tree shows and not the table, so the order and refresh of the display are
    // tested too.
    auto names = [sprav] {
        QStringList n;
        for (int i = 0; i < Part<QTreeWidget>(*sprav, "tree")->topLevelItemCount(); ++i)
            n << Part<QTreeWidget>(*sprav, "tree")->topLevelItem(i)->text(0);
        return n;
    };
    sprav->show();
    // The second table of the group is the tempo list.
    Part<TRadioGroup>(*sprav, "rgTables")->Item(1)->click();
    EXPECT_EQ(names(), (QStringList{"Fast", "Medium", "Slow"}));

    // Adding first makes an entry called "New value" and then asks for its name; the first answer
    // renames it to Funk & Soul.
    sprav->btnAddClick();
    EXPECT_EQ(asked.last(), "Tempo|New name:|New value");
    // Renamed and kept in order, the renamed entry still the current one.
    EXPECT_EQ(names(), (QStringList{"Fast", "Funk & Soul", "Medium", "Slow"}));
    EXPECT_EQ(Part<QTreeWidget>(*sprav, "tree")->currentItem()->text(0), "Funk & Soul");
    // Cancelled: the entry keeps its first name.
    sprav->btnAddClick();
    EXPECT_EQ(names(), (QStringList{"Fast", "Funk & Soul", "Medium", "New value", "Slow"}));
    // A second new entry while the first still has the default name: the new one is asked for.
    sprav->btnAddClick();
    EXPECT_EQ(asked.last(), "Tempo|New name:|New value");
    EXPECT_EQ(names(),
              (QStringList{"Fast", "Funk & Soul", "Medium", "New value", "Slow", "Stomp"}));
    // Reading the list again from the table must give the same names, so the tree was not merely
    // changed on screen.
    sprav->LoadList();
    EXPECT_EQ(names(),
              (QStringList{"Fast", "Funk & Soul", "Medium", "New value", "Slow", "Stomp"}));

    exec("update files set tempo=(select code from tempo where name='Slow')");
    // Counting from 0 in the six names above, item 4 is Slow, which all four files now use. That
    // is the 4 in the question below.
    Part<QTreeWidget>(*sprav, "tree")
        ->setCurrentItem(Part<QTreeWidget>(*sprav, "tree")->topLevelItem(4));
    // Answering No comes first, to show that the question alone deletes nothing: all six names
    // stay.
    messenger.Answer = TMsgResult::No;
    sprav->btnDeleteClick();
    ASSERT_FALSE(messenger.Messages.isEmpty());
    EXPECT_EQ(messenger.Messages.last(),
              "Delete the selected entry?\nFiles that use it and will show it empty: 4");
    EXPECT_EQ(names().size(), 6);
    messenger.Answer = TMsgResult::Yes;
    sprav->btnDeleteClick();
    EXPECT_EQ(names(), (QStringList{"Fast", "Funk & Soul", "Medium", "New value", "Stomp"}));
    // Stomp followed the deleted entry and has moved into its place, so the selection stays at the
    // same position.
    EXPECT_EQ(Part<QTreeWidget>(*sprav, "tree")->currentItem()->text(0), "Stomp");
    // The files that used Slow now show an empty tempo.
    EXPECT_EQ(stored(codes[0])[2], "");

    // Closing (its Close button) rebuilds the submenus.
    Part<QDialogButtonBox>(*sprav, "btnsClose")->button(QDialogButtonBox::Close)->click();
    EXPECT_FALSE(sprav->isVisible());
    // The captions come from the edited list and have their ampersand doubled again, though the
    // test never calls Rebuild itself.
    EXPECT_EQ(captions(sub("pmnTempo")),
              (QStringList{"Fast", "Funk && Soul", "Medium", "New value", "Stomp"}));
    // All three prepared answers were used, so the name was asked for exactly three times.
    EXPECT_TRUE(answers.isEmpty());
}

} // namespace
