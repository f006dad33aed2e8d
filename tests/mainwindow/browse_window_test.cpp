/*
 * Runs the main window on the fixture's test database: tests expand and click nodes of the
 * collection tree and compare the rows that appear in the file list. Filling the list is a job, so
 * the click helper waits for GridJob before anything is read. Several tests change the database
 * directly through exec, to see when the window reads it again and when it keeps what it has. The
 * rest covers sorting, the temporary list, column layouts and reading real files from disk.
 */
#include "browse/browse_window.h"
#include "browse/browsefixture.h"
#include "browse/collection_model.h"
#include "browse/columns.h"
#include "browse/columns_window.h"
#include "browse/filelist_model.h"
#include "cataloguing/session.h"
#include "config/language.h"
#include "mainwindow/main_window.h"
#include "mainwindow/options_window.h"
#include "platform/folders.h"
#include "platform/jobwait.h"
#include "platform/settings.h"
#include "window_fixture.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QListWidget>
#include <QStackedWidget>
#include <QTest>
#include <QTextEdit>
#include <QTreeView>
#include <memory>

namespace {

class BrowseWindowTest : public BrowseFixture {
protected:
    // The database must exist before the window, which gets its path and handle through the
    // command line structure. Settings and language are reset first as well, so the window starts
    // without anything an earlier test left behind.
    void SetUp() override {
        BrowseFixture::SetUp();
        PrepareProgramFolder();
        QFile::remove(TSettingsKey::SettingsFilePath("Corvalis"));
        Language().Clear();
        TCommandLine cmd;
        cmd.CataloguePath = cat.DatabasePath;
        cmd.Database = cat.database;
        fm = std::make_unique<Tfm>(cmd);
        fm->show();
        // The start page gives way to the file list on the first click.
        Part<QStackedWidget>(*fm, "Notebook")->setCurrentWidget(Part<QTreeView>(*fm, "treeFiles"));
    }
    // Destroys the window while the messenger and the base fixture's database still exist. Left to
    // member order, the messenger would go first, because it is declared after fm.
    void TearDown() override { fm.reset(); }

    // Finds a node by its exact caption. A miss is recorded as a failure but does not stop the
    // test, and the invalid index returned means the top level to a Qt model, so later failures
    // may only follow from the first one. The index is not persistent: look the node up again
    // after its parent has been rebuilt.
    QModelIndex child(const QModelIndex& parent, const QString& caption) {
        TCollectionModel* m = Part<TCollectionModel>(*fm, "treeModel");
        for (int r = 0; r < m->rowCount(parent); ++r)
            if (m->index(r, 0, parent).data().toString() == caption)
                return m->index(r, 0, parent);
        ADD_FAILURE() << "no node " << qPrintable(caption);
        return {};
    }
    // Reads the model, not the view, so rows hidden in the tree are included. Children are filled
    // in by expanding, so expand the parent first; an invalid parent gives the top-level nodes.
    QStringList childCaptions(const QModelIndex& parent) {
        QStringList list;
        for (int r = 0; r < Part<TCollectionModel>(*fm, "treeModel")->rowCount(parent); ++r)
            list << Part<TCollectionModel>(*fm, "treeModel")->index(r, 0, parent).data().toString();
        return list;
    }
    // Returns the expanded node itself, ready to serve as parent for the next level. Tests read
    // the children straight afterwards, so they have to be filled in before expand() returns.
    QModelIndex expand(const QModelIndex& parent, const QString& caption) {
        const QModelIndex i = child(parent, caption);
        Part<QTreeView>(*fm, "tree")->expand(i);
        return i;
    }
    // Scrolling comes first because visualRect of a row outside the viewport gives a point where
    // the click would miss. The wait also has to succeed when the click starts no job, as in the
    // double-click test.
    void click(const QModelIndex& i) {
        Part<QTreeView>(*fm, "tree")->scrollTo(i);
        Part<QTreeView>(*fm, "tree")->setCurrentIndex(i);
        const QRect r = Part<QTreeView>(*fm, "tree")->visualRect(i);
        QTest::mouseClick(Part<QTreeView>(*fm, "tree")->viewport(), Qt::LeftButton, {}, r.center());
        ASSERT_TRUE(WaitForJob(*fm->GridJob));
    }
    // Texts of one column from top to bottom, so comparisons check the order of the rows as well
    // as their content.
    QStringList listed(int column = 0) {
        QStringList list;
        for (int r = 0; r < Part<TFileListModel>(*fm, "filesModel")->rowCount(); ++r)
            list << Part<TFileListModel>(*fm, "filesModel")->index(r, column).data().toString();
        return list;
    }

    std::unique_ptr<Tfm> fm;
    TRecordingMessenger messenger;
};

} // namespace

TEST_F(BrowseWindowTest, DiskFoldersAndTheirFiles) {
    EXPECT_EQ(childCaptions({}).mid(0, 5), (QStringList{"My Computer", "My Network", "Database",
                                                        "CDs", "Artists\\Albums (Year)"}));
    // Rows 1 and 3 are My Network and CDs: present in the model, as the captions above show, but
    // hidden in the view.
    EXPECT_TRUE(Part<QTreeView>(*fm, "tree")->isRowHidden(1, {}));
    EXPECT_TRUE(Part<QTreeView>(*fm, "tree")->isRowHidden(3, {}));
    EXPECT_EQ(Part<TCollectionModel>(*fm, "treeModel")->headerData(0, Qt::Horizontal).toString(),
              "My collection");

    const QModelIndex db = expand({}, "Database");
    EXPECT_EQ(childCaptions(db).first(), "/media/ann/MUSIC/ (MUSIC)");
    const QModelIndex disk = expand(db, "/media/ann/MUSIC/ (MUSIC)");
    // Music and music are separate nodes, so folder names that differ only in case must not be
    // merged.
    EXPECT_EQ(childCaptions(disk), (QStringList{"(All)", "Music", "Music_x", "music"}));
    const QModelIndex music = expand(disk, "Music");
    EXPECT_EQ(childCaptions(music), (QStringList{"(All)", "Pop", "Rock"}));
    // Expanding again rebuilds the children.
    Part<QTreeView>(*fm, "tree")->collapse(music);
    // Moves one file to a folder the tree has not seen. Jazz can only appear if the second expand
    // queries the database again.
    exec("update files set dir='/Music/Jazz/' where code=3");
    Part<QTreeView>(*fm, "tree")->expand(music);
    EXPECT_EQ(childCaptions(music), (QStringList{"(All)", "Jazz", "Pop", "Rock"}));

    click(child(music, "(All)"));
    // "(All)" takes in the subfolders too, but not the sibling folder music, whose e.mp3 is
    // missing here and is listed on its own at the end of the test.
    EXPECT_EQ(listed(), (QStringList{"a.mp3", "b.mp3", "c.mp3", "d.ogg", "list.m3u"}));
    EXPECT_EQ(listed(3).mid(0, 2), (QStringList{"Alpha", "beta"}));
    EXPECT_EQ(listed(13).first(), "1000");
    // The disk is not mounted on this machine: absent icons, drawn when the rows are.
    EXPECT_FALSE(Part<TFileListModel>(*fm, "filesModel")
                     ->index(0, 0)
                     .data(Qt::DecorationRole)
                     .value<QIcon>()
                     .isNull());
    EXPECT_EQ(Part<TFileListModel>(*fm, "filesModel")->Rows().StateIcon(0), 19);
    // The disk's newest history entry in the comment pane.
    EXPECT_TRUE(Part<QTextEdit>(*fm, "memComment")->toPlainText().contains("Shelf 3"));
    Screenshot(fm.get(), "browse-disk-all");

    // Only the folder itself; hidden disks keep their own node.
    click(child(disk, "music"));
    EXPECT_EQ(listed(), (QStringList{"e.mp3"}));
}

TEST_F(BrowseWindowTest, TemplatesAndTheRememberedStatement) {
    const QModelIndex top = expand({}, "Artists\\Albums (Year)");
    // The apostrophe in O'Neil is a useful case: unescaped, it would end a string in an SQL
    // statement.
    EXPECT_EQ(childCaptions(top), (QStringList{"Nina", "O'Neil", "Zed"}));
    const QModelIndex nina = expand(top, "Nina");
    // The template has one tree level for each part between backslashes: artists first, then
    // "Albums (Year)". An album without a year keeps its empty brackets and gets a node apart from
    // the same album with a year.
    EXPECT_EQ(childCaptions(nina), (QStringList{"Blue ()", "Blue (1999)"}));
    EXPECT_FALSE(Part<TCollectionModel>(*fm, "treeModel")->hasChildren(child(nina, "Blue (1999)")));

    click(child(nina, "Blue (1999)"));
    EXPECT_EQ(listed(), (QStringList{"a.mp3", "b.mp3"}));
    // Changes the data without telling the window. Clicking the same node again keeps the old
    // names; going to "Blue ()" and back runs the statement anew and shows z.mp3, now sorted after
    // b.mp3.
    exec("update files set name='z.mp3' where code=1");
    click(child(nina, "Blue (1999)"));
    EXPECT_EQ(listed(), (QStringList{"a.mp3", "b.mp3"})); // the same statement: not reloaded
    click(child(nina, "Blue ()"));
    EXPECT_EQ(listed(), (QStringList{"e.mp3"}));
    click(child(nina, "Blue (1999)"));
    EXPECT_EQ(listed(), (QStringList{"b.mp3", "z.mp3"}));

    // A folder listing in between: coming back to the same value lists it again.
    const QModelIndex db = expand({}, "Database");
    click(expand(db, "/media/ann/MUSIC1/ (MUSIC)"));
    EXPECT_EQ(listed(), (QStringList{"g.mp3"}));
    click(child(nina, "Blue (1999)"));
    EXPECT_EQ(listed(), (QStringList{"b.mp3", "z.mp3"}));

    // The format tool bar applies to the next fill.
    fm->findChild<QAction*>("btnMP3")->setChecked(false);
    // Switching the format off leaves the two rows already listed alone. The next fill applies it,
    // and "Blue ()" holds nothing but e.mp3, so the list becomes empty.
    EXPECT_EQ(listed().size(), 2);
    click(child(nina, "Blue ()"));
    EXPECT_TRUE(listed().isEmpty());
}

TEST_F(BrowseWindowTest, DoubleClickOptionAndArrowKeys) {
    // Changes a copy of the current values, so that writing it back leaves the other options as
    // they were.
    TOptions o = Part<TfmOptions>(*fm, "fmOptions")->Values();
    o.rgClick = 1;
    Part<TfmOptions>(*fm, "fmOptions")->SetValues(o);
    const QModelIndex top = expand({}, "Artists\\Albums (Year)");
    click(child(top, "Nina"));
    // With rgClick at 1 a single click only selects the node, and nothing has filled the list
    // before.
    EXPECT_TRUE(listed().isEmpty());
    QTest::mouseDClick(Part<QTreeView>(*fm, "tree")->viewport(), Qt::LeftButton, {},
                       Part<QTreeView>(*fm, "tree")->visualRect(child(top, "Nina")).center());
    ASSERT_TRUE(WaitForJob(*fm->GridJob));
    // A first-level node lists the files of all its albums: a.mp3 and b.mp3 from "Blue (1999)",
    // e.mp3 from "Blue ()".
    EXPECT_EQ(listed(), (QStringList{"a.mp3", "b.mp3", "e.mp3"}));

    o.rgClick = 0;
    Part<TfmOptions>(*fm, "fmOptions")->SetValues(o);
    Part<QTreeView>(*fm, "tree")->collapse(child(top, "Nina")); // the double click expanded it
    Part<QTreeView>(*fm, "tree")->setFocus();
    // Moves to the node in code; the key press then goes to the next visible row. With Nina
    // collapsed that is O'Neil, otherwise it would be her first album.
    Part<QTreeView>(*fm, "tree")->setCurrentIndex(child(top, "Nina"));
    QTest::keyClick(Part<QTreeView>(*fm, "tree"), Qt::Key_Down);
    ASSERT_TRUE(WaitForJob(*fm->GridJob));
    EXPECT_EQ(Part<QTreeView>(*fm, "tree")->currentIndex(), child(top, "O'Neil"));
    EXPECT_EQ(listed(), (QStringList{"c.mp3", "d.ogg"}));
}

TEST_F(BrowseWindowTest, SortingByTheHeader) {
    const QModelIndex db = expand({}, "Database");
    click(child(expand(db, "/media/ann/MUSIC/ (MUSIC)"), "(All)"));
    QHeaderView* header = Part<QTreeView>(*fm, "treeFiles")->header();
    // Scrolls the column into view first, since the click position is relative to the header's
    // visible part. The click lands 5 pixels inside the left edge of the section.
    auto clickHeader = [&](int column) {
        Part<QTreeView>(*fm, "treeFiles")
            ->scrollTo(Part<TFileListModel>(*fm, "filesModel")->index(0, column));
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    };
    Part<QTreeView>(*fm, "treeFiles")
        ->setCurrentIndex(
            Part<TFileListModel>(*fm, "filesModel")->index(0, 0)); // a.mp3, track 1/10
    clickHeader(2);
    // Tracks sort by number, with empty ones first: 1/10 counts as 1, and 10 comes after 9. As
    // plain text, 10 would stand before 2.
    EXPECT_EQ(listed(2), (QStringList{"", "", "", "1/10", "2", "9", "10"}));
    // a.mp3 was current in row 0 and moved below the three rows without a track, to row 3.
    EXPECT_EQ(Part<QTreeView>(*fm, "treeFiles")->currentIndex().row(),
              3); // the current row follows its file
    // The cells of the sorted column are shaded; the shade must leave column 2 once column 3 is
    // sorted.
    EXPECT_EQ(Part<TFileListModel>(*fm, "filesModel")
                  ->index(0, 2)
                  .data(Qt::BackgroundRole)
                  .value<QColor>(),
              QColor(0xF7, 0xF7, 0xF7));
    clickHeader(2);
    // A second click on the same header turns the order round.
    EXPECT_EQ(listed(2).first(), "10");
    clickHeader(3);
    // Another column starts in ascending order again, even after a descending sort. Case is
    // ignored: otherwise beta and delta would come after Gamma. The first two rows are left out of
    // the comparison.
    EXPECT_EQ(listed(3).mid(2), (QStringList{"Alpha", "beta", "delta", "Echo", "Gamma"}));
    EXPECT_FALSE(
        Part<TFileListModel>(*fm, "filesModel")->index(0, 2).data(Qt::BackgroundRole).isValid());
    // A new fill clears the sort column.
    click(child(db, "/media/ann/MUSIC/ (MUSIC)"));
    EXPECT_EQ(Part<TFileListModel>(*fm, "filesModel")->SortColumn(), -1);
}

TEST_F(BrowseWindowTest, TemporaryListKeepsOneCopyPerFile) {
    const QModelIndex db = expand({}, "Database");
    click(child(expand(db, "/media/ann/MUSIC/ (MUSIC)"), "(All)"));
    const int n = Part<TFileListModel>(*fm, "filesModel")->rowCount();
    Part<QTreeView>(*fm, "treeFiles")
        ->selectionModel()
        ->select(Part<TFileListModel>(*fm, "filesModel")->index(1, 0),
                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
    fm->findChild<QAction*>("btnDown")->trigger();
    // Sending the same selection twice must not add a second row.
    fm->findChild<QAction*>("btnDown")->trigger();
    EXPECT_EQ(Part<TFileListModel>(*fm, "outModel")->rowCount(), 1);
    EXPECT_EQ(Part<TFileListModel>(*fm, "outModel")->index(0, 0).data().toString(), "b.mp3");
    EXPECT_EQ(Part<TFileListModel>(*fm, "outModel")->Rows().StateIcon(0), 19);
    fm->findChild<QAction*>("btnDownAll")->trigger();
    // b.mp3 is already in the list, so adding all n files gives n rows and not n + 1.
    EXPECT_EQ(Part<TFileListModel>(*fm, "outModel")->rowCount(), n);
    EXPECT_EQ(Part<TFileListModel>(*fm, "outModel")->headerData(0, Qt::Horizontal).toString(),
              "FileName");

    Part<QTreeView>(*fm, "treeOut")->setFocus();
    Part<QTreeView>(*fm, "treeOut")
        ->selectionModel()
        ->select(Part<TFileListModel>(*fm, "outModel")->index(0, 0),
                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keyClick(Part<QTreeView>(*fm, "treeOut"), Qt::Key_Delete);
    EXPECT_EQ(Part<TFileListModel>(*fm, "outModel")->rowCount(), n - 1);
    fm->findChild<QAction*>("btnClear")->trigger();
    EXPECT_EQ(Part<TFileListModel>(*fm, "outModel")->rowCount(), 0);

    // The comment pane for a file: its disk's history and when its row was written.
    Part<QTreeView>(*fm, "treeFiles")
        ->setCurrentIndex(Part<TFileListModel>(*fm, "filesModel")->index(0, 0));
    QTest::mouseClick(Part<QTreeView>(*fm, "treeFiles")->viewport(), Qt::LeftButton, {},
                      Part<QTreeView>(*fm, "treeFiles")
                          ->visualRect(Part<TFileListModel>(*fm, "filesModel")->index(0, 0))
                          .center());
    EXPECT_TRUE(Part<QTextEdit>(*fm, "memComment")->toPlainText().contains("Shelf 3"));
    // The expected text is made with the same formatting function, so the check does not depend on
    // the date format of the machine.
    EXPECT_TRUE(Part<QTextEdit>(*fm, "memComment")
                    ->toPlainText()
                    .contains(FormatLocalDateTime(DayNumberToDateTime(46001.5))));
}

TEST_F(BrowseWindowTest, ColumnLayoutsOnTheGrids) {
    QFile f(ColumnLayoutSavePath("Mine"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // One line per column, in display order, as column=shown: column 3 comes first, column 0
    // second, and column 1 is hidden.
    f.write("3=1\n0=1\n1=0\n");
    f.close();
    fm->Browser->LoadColumnLayout(Part<QTreeView>(*fm, "treeOut"), "Mine");
    QHeaderView* h = Part<QTreeView>(*fm, "treeOut")->header();
    EXPECT_EQ(h->logicalIndex(0), 3);
    EXPECT_EQ(h->logicalIndex(1), 0);
    EXPECT_TRUE(h->isSectionHidden(1));
    EXPECT_EQ(fm->Settings.ActiveColumn, "Mine");
    EXPECT_EQ(Part<QTreeView>(*fm, "treeFiles")->header()->logicalIndex(0),
              0); // the other grid stays

    QFile bad(ColumnLayoutSavePath("Bad"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The first line is valid and takes effect before the second stops the reading. The layout's
    // name is not stored then, so ActiveColumn stays "Mine".
    bad.write("5=1\nnonsense\n");
    bad.close();
    fm->Browser->LoadColumnLayout(Part<QTreeView>(*fm, "treeFiles"), "Bad");
    EXPECT_EQ(Part<QTreeView>(*fm, "treeFiles")->header()->logicalIndex(0),
              5); // changed up to the bad line
    EXPECT_EQ(fm->Settings.ActiveColumn, "Mine");

    // The columns dialog: move, hide, save under a name, apply.
    TfmColumns dialog(Part<QTreeView>(*fm, "treeFiles"), "Mine", fm.get());
    EXPECT_EQ(Part<QListWidget>(dialog, "lbColumns")->count(), 28);
    EXPECT_EQ(Part<QComboBox>(dialog, "cbFormat")->currentText(), "Mine");
    // The dialog shows the layout it was given, not the present order of the grid, where column 5
    // is in front. "Mine" starts with 3 and 0, so Title is in row 0 and FileName in row 1.
    EXPECT_EQ(Part<QListWidget>(dialog, "lbColumns")->item(0)->text(), "Title");
    Part<QListWidget>(dialog, "lbColumns")->setCurrentRow(1);
    dialog.btnDownClick();
    // The selection moves along with the entry, which is why the hide step below acts on FileName.
    EXPECT_EQ(Part<QListWidget>(dialog, "lbColumns")->currentRow(), 2);
    EXPECT_EQ(Part<QListWidget>(dialog, "lbColumns")->item(2)->text(), "FileName");
    dialog.btnShowClick(false);
    // Answers the question for a name, so no prompt opens.
    dialog.AskName = [](const QString&) { return QStringLiteral("Saved"); };
    dialog.btnAddFormatClick();
    EXPECT_EQ(Part<QComboBox>(dialog, "cbFormat")->currentText(), "Saved");
    const TColumnLayout saved = ReadColumnLayout(ColumnLayoutSavePath("Saved"), 28);
    ASSERT_TRUE(saved.Complete);
    // Third place holds column 0, hidden: the move from row 1 to row 2 and the hiding both reached
    // the file.
    EXPECT_EQ(saved.Entries[2], (TColumnLayoutEntry{0, false}));
    dialog.btnOKClick();
    EXPECT_EQ(dialog.ChosenLayout(), "Saved");
    // Saving alone is not the end: after OK the grid itself has column 0 in third place and
    // hidden.
    EXPECT_EQ(Part<QTreeView>(*fm, "treeFiles")->header()->logicalIndex(2), 0);
    EXPECT_TRUE(Part<QTreeView>(*fm, "treeFiles")->header()->isSectionHidden(0));
}

TEST_F(BrowseWindowTest, RefreshAfterAScanAndTheLiveFolders) {
    const QModelIndex db = expand({}, "Database");
    EXPECT_EQ(Part<TCollectionModel>(*fm, "treeModel")->rowCount(db), 4);
    exec("insert into drives values (9, 3, 1009, 'NEW', '/media/new/', 0, 'Fixed', "
         "'/media/aaa/ (NEW)', '46000.5', '46001.5', 1, 1, 0)");
    fm->RefreshCollection();
    // db was taken before the refresh and is used after it, so the refresh has to keep the
    // top-level node in place as well as its expanded state.
    EXPECT_TRUE(Part<QTreeView>(*fm, "tree")->isExpanded(db));
    // The new disk comes first although its caption would sort after /media/ann/. The inserted row
    // also holds the text "/media/aaa/ (NEW)", which sorts before it.
    EXPECT_EQ(childCaptions(db).first(), "/media/new/ (NEW)");

    const QModelIndex computer = expand({}, "My Computer");
    EXPECT_TRUE(childCaptions(computer).contains("/"));
    // A folder of this machine, listed live through the readers.
    const QString folder = NewTempDir() + "/";
    QFile::copy(TestDataPath("readers/mp3/id3v23_latin1.mp3"), folder + "one.mp3");
    // Builds the node by hand, since the temporary folder has no node of its own under My
    // Computer. SetChildren then puts it in place of the real children, and the click lists the
    // folder from disk.
    TTreeNodeData node;
    node.Code = nkComputer;
    node.Level = 1;
    node.FilePath = folder;
    node.FileName = "live";
    node.StateIcon = tiFolder;
    Part<TCollectionModel>(*fm, "treeModel")->SetChildren(computer, {node});
    click(child(computer, "live"));
    EXPECT_EQ(listed(), (QStringList{"one.mp3"}));
    // The file was never imported, so its row has no positive code as imported files do.
    EXPECT_EQ(Part<TFileListModel>(*fm, "filesModel")->Row(0).Code, -1);
    EXPECT_EQ(Part<TFileListModel>(*fm, "filesModel")->Rows().StateIcon(0), 0);
}

TEST_F(BrowseWindowTest, UpdateFilesReadsTheSelectedFilesAgain) {
    ASSERT_TRUE(fm->Session);
    const QString folder = NewTempDir() + "/";
    QFile::copy(TestDataPath("readers/mp3/id3v23_latin1.mp3"), folder + "one.mp3");
    // QFile::copy takes over the permissions of the source, so a read-only test file would give a
    // read-only copy.
    QFile(folder + "one.mp3").setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const int code = fm->Session->Importer.ImportFile(folder + "one.mp3", false, 0).Code;
    ASSERT_GT(code, 0);
    // Keeps the title the import stored as the expected value. Without one, the final comparison
    // would prove nothing, hence the check below.
    const QString title = fm->Catalogue.Query.ExecSQL(
                              QStringLiteral("select title from tags where code=%1").arg(code)) > 0
                              ? fm->Catalogue.Query.FieldAsString(u"title")
                              : QString();
    ASSERT_FALSE(title.isEmpty());
    // Makes the database differ from the file's own tag, so only reading the file again can bring
    // the title back.
    exec(QStringLiteral("update tags set title='stale' where code=%1").arg(code));

    // The file's disk and folder in the tree, its row selected, then "Update files".
    fm->RefreshCollection();
    const QModelIndex db = expand({}, "Database");
    QModelIndex disk;
    // The import added a disk whose caption depends on the machine, so it is looked up by a
    // DriveCode above 4 instead of by caption.
    for (int r = 0; r < Part<TCollectionModel>(*fm, "treeModel")->rowCount(db); ++r)
        if (Part<TCollectionModel>(*fm, "treeModel")
                ->Node(Part<TCollectionModel>(*fm, "treeModel")->index(r, 0, db))
                ->DriveCode > 4)
            disk = Part<TCollectionModel>(*fm, "treeModel")->index(r, 0, db);
    ASSERT_TRUE(disk.isValid());
    Part<QTreeView>(*fm, "tree")->expand(disk);
    click(child(disk, "(All)"));
    // Makes sure that the wrong title is what the list shows, and that selecting all rows picks
    // this one file.
    ASSERT_EQ(listed(3), (QStringList{"stale"}));
    Part<QTreeView>(*fm, "treeFiles")->selectAll();
    fm->findChild<QAction*>("pmnUpdateFiles")->trigger();
    // Queries right after the action without waiting, so the update has to be finished when
    // trigger() returns.
    fm->Catalogue.Query.ExecSQL(QStringLiteral("select title from tags where code=%1").arg(code));
    EXPECT_EQ(fm->Catalogue.Query.FieldAsString(u"title"), title);
}
