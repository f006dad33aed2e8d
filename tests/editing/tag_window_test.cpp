/*
 * Drives the modal tag editor through the real main window and checks what reaches its widgets,
 * the grid's model, the catalogue and the files on disk. SetUp copies four fixtures into a new
 * folder, imports them into a new catalogue and lists them, so a row number in a test is an index
 * into Fixtures. Most tests put the grid on a row, trigger an action and work on the widgets from
 * a callback that runs while the editor is open. Results are read back after it closes, through
 * the project's readers, mutagen or the sqlite3 tool.
 */
#include "../mainwindow/window_fixture.h"

#include "browse/browsing.h"
#include "browse/filelist.h"
#include "browse/filelist_model.h"
#include "cataloguing/session.h"
#include "config/language.h"
#include "editing/properties.h"
#include "editing/tag_window.h"
#include "mainwindow/main_window.h"
#include "mainwindow/options_window.h"
#include "platform/settings.h"
#include "readers/mediadata.h"
#include "widgets/radiogroup.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// googletest finds this overload by argument-dependent lookup, so it has to stand beside QString
// in the global namespace and not in the anonymous one below. Failed comparisons then print
// readable text.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// The order matters: an index here is also the grid row and the node in the editor's tree. The M4A
// file stays last because loops that stop at 3 read ID3 frames, which only the MP3 files are asked
// for.
const char* const Fixtures[] = {"two_pictures.mp3", "no_pictures.mp3", "broken_picture.mp3",
                                "cover.m4a"};

// The main window over a catalogue of the editing fixtures, listed in treeFiles in that order.
class TagEditor : public ::testing::Test {
protected:
    void SetUp() override {
        PrepareProgramFolder();
        // Done before the window is built, so that options stored by an earlier run cannot change
        // the starting state the tests expect.
        QFile::remove(TSettingsKey::SettingsFilePath("Corvalis"));
        folder = NewTempDir() + '/';
        // A fatal failure in SetUp makes googletest skip the test body but still run TearDown,
        // where resetting an fm that is still null does nothing.
        for (const char* f : Fixtures)
            ASSERT_TRUE(QFile::copy(TestDataPath(QStringLiteral("editing/") + f),
                                    folder + QLatin1String(f)));
        // The language table outlives a single test, so it is emptied and loaded again. The tests
        // compare against its texts, for example Text(269) and the wording of labSaved.
        Language().Clear();
        Language().LoadFile(LanguageFilePath(QString()));
        TCommandLine cmd;
        cmd.CataloguePath = NewTempDir() + "/tag.qvr";
        fm = std::make_unique<Tfm>(cmd);
        fm->show();
        QCoreApplication::processEvents();
        Part<QStackedWidget>(*fm, "Notebook")->setCurrentWidget(Part<QTreeView>(*fm, "treeFiles"));
        // The drive letter map has to exist before CurrentRoots, which is handed these disks.
        // Every ReadCatalogueFile call below then uses the resulting roots.
        fm->Session->Disks.BuildDriveLetterMap(true);
        const TRootMap roots = CurrentRoots(fm->Catalogue, fm->Session->Disks);
        QList<TShellObjectData> rows;
        for (const char* f : Fixtures) {
            const TImportResult r =
                fm->Session->Importer.ImportFile(folder + QLatin1String(f), false, 0);
            ASSERT_TRUE(r.Ok()) << f << " " << int(r.Status) << " " << r.Error.toStdString();
            TShellObjectData row;
            ASSERT_TRUE(ReadCatalogueFile(fm->Catalogue.Query, roots, r.Code, row));
            rows << row;
        }
        Part<TFileListModel>(*fm, "filesModel")->AppendUnique(rows);
    }
    // Members are destroyed in reverse order of declaration, so without this reset messenger would
    // go before the window whose messages it records.
    void TearDown() override { fm.reset(); }

    // The editor is modal: body runs once it is open, then it is closed.
    void whileOpen(const char* action, const std::function<void(TfmTag*)>& body) {
        // Shows that body really executed; otherwise a test whose editor never opened would pass
        // with all its checks skipped.
        bool ran = false;
        // Queued before the trigger, because trigger() returns only once the editor has closed.
        // The 0 ms timer fires from the dialog's own event loop, and reject() ends that loop. A
        // fatal assertion inside body would leave only body, and the editor would still be closed.
        QTimer::singleShot(0, fm.get(), [&] {
            TfmTag* tag = Part<TfmTag>(*fm, "fmTag");
            EXPECT_TRUE(tag->isVisible());
            body(tag);
            ran = true;
            tag->reject();
        });
        fm->findChild<QAction*>(QLatin1String(action))->trigger();
        EXPECT_TRUE(ran) << action;
    }
    // The current row decides which file the editor starts on: row 1 opens it on no_pictures.mp3.
    void focusGrid(int row) {
        Part<QTreeView>(*fm, "treeFiles")
            ->setCurrentIndex(Part<TFileListModel>(*fm, "filesModel")->index(row, 0));
    }
    // The first number becomes the current node and all of them end up selected, so {1, 0, 2}
    // selects three files with no_pictures.mp3 current. setCurrentItem can change the selection
    // itself and therefore comes before the setSelected calls. The list must not be empty, since
    // its first element is read unconditionally.
    void selectNodes(TfmTag* tag, std::initializer_list<int> nodes) {
        Part<QTreeWidget>(*tag, "tree")->clearSelection();
        Part<QTreeWidget>(*tag, "tree")
            ->setCurrentItem(Part<QTreeWidget>(*tag, "tree")->topLevelItem(*nodes.begin()));
        for (int n : nodes)
            Part<QTreeWidget>(*tag, "tree")->topLevelItem(n)->setSelected(true);
    }
    // Reads the file on disk with new readers, bypassing both the catalogue and the grid, so it
    // shows what a save really wrote.
    TShellObjectData fileTags(const QString& name) {
        TMediaReaders readers;
        TShellObjectData d;
        ReadMediaData(readers, folder + name, 0, d);
        return d;
    }

    // The grid's rows read again from the catalogue.
    void relist() {
        // Needed after a test has written to the catalogue directly, because UpdateFileProperties
        // is given the query and a row but not the model, which would go on showing the old
        // values.
        const TRootMap roots = CurrentRoots(fm->Catalogue, fm->Session->Disks);
        auto* model = Part<TFileListModel>(*fm, "filesModel");
        QList<TShellObjectData> rows;
        for (int i = 0; i < model->rowCount(); ++i) {
            TShellObjectData row;
            EXPECT_TRUE(ReadCatalogueFile(fm->Catalogue.Query, roots, model->Row(i).Code, row));
            rows << row;
        }
        // Cleared only after the loop, which takes each file's Code from the rows still in the
        // model.
        model->Clear();
        model->AppendUnique(rows);
    }
    static QString run(const QString& program, const QStringList& args) {
        QProcess p;
        p.start(program, args);
        p.waitForFinished(60000);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        // Trimming drops the newline that ends the output, so splitting it into lines yields no
        // empty last entry.
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    // mutagen's view of the ID3v2 frames of a file, one sorted line each.
    QStringList id3Frames(const QString& name) {
        // load_v1=False keeps an ID3v1 tag out of the result. pprint writes a text frame as its
        // ID, an equals sign and the value, which gives the line TCON=Jazz for a genre.
        return run("/usr/bin/python3",
                   {"-c",
                    "import sys, mutagen.id3\n"
                    "print(mutagen.id3.ID3(sys.argv[1], load_v1=False).pprint())",
                    folder + name})
            .split('\n');
    }
    // What sqlite3 reads of the catalogue's own properties of the files.
    QString properties() {
        // A separate process sees only what has been committed to the database, so this also
        // proves that the save was finished. The fixed order lets two outputs be compared as plain
        // strings.
        return run("sqlite3", {"-batch", fm->Catalogue.Query.BaseName(),
                               "select name, rating, mood, tempo, category from files "
                               "order by name"});
    }

    // Ends with a slash, so file names are appended to it directly.
    QString folder;
    std::unique_ptr<Tfm> fm;
    TRecordingMessenger messenger;
};

// whileOpen does not fit here, as it expects the editor to open. Comparing the whole message list
// also rules out a second message.
TEST_F(TagEditor, AnEmptyGridSaysSoAndTheEditorStaysShut) {
    Part<TFileListModel>(*fm, "filesModel")->Clear();
    fm->findChild<QAction*>(QStringLiteral("btnTagEditor"))->trigger();
    EXPECT_EQ(messenger.Messages, QStringList{Language().Text(269)});
    EXPECT_FALSE(Part<TfmTag>(*fm, "fmTag")->isVisible());
}

// One file: its fields shown; Save writes file, catalogue and grid row, and moves on.
TEST_F(TagEditor, OneFileIsShownSavedAndTheEditorMovesOn) {
    focusGrid(1);
    whileOpen("mnTagEditor", [&](TfmTag* tag) {
        // The tree lists every file of the grid, while only the focused one is selected.
        EXPECT_EQ(Part<QTreeWidget>(*tag, "tree")->topLevelItemCount(), 4);
        EXPECT_EQ(Part<QTreeWidget>(*tag, "tree")->selectedItems().size(), 1);
        EXPECT_EQ(Part<QTreeWidget>(*tag, "tree")->currentItem()->text(0), "no_pictures.mp3");
        EXPECT_EQ(Part<QComboBox>(*tag, "cbTitle")->currentText(), "No pictures");
        EXPECT_EQ(Part<QComboBox>(*tag, "cbArtist")->currentText(), "Nina & the Night's Band");
        EXPECT_TRUE(
            Part<QLabel>(*tag, "labFilePath")->text().startsWith(folder + "no_pictures.mp3 ("));
        EXPECT_NE(Part<QComboBox>(*tag, "cbArtist")->itemText(0), tag->Marker);
        Part<QComboBox>(*tag, "cbTitle")->setCurrentText("Renamed");
        Part<QComboBox>(*tag, "cbGenre")->setCurrentText("Jazz");
        Part<QDoubleSpinBox>(*tag, "edRating")->setValue(70);
        Part<QCheckBox>(*tag, "cbSaveToFile")->setChecked(true);
        Screenshot(tag, "tag-one-file");
        // Saving moves on from node 1 to node 2, so the widgets checked after this click already
        // belong to broken_picture.mp3.
        Part<QPushButton>(*tag, "btnSave")->click();
        EXPECT_EQ(tag->LastFailures(), "");
        EXPECT_EQ(Part<QTreeWidget>(*tag, "tree")->currentItem()->text(0), "broken_picture.mp3");
        EXPECT_EQ(Part<QComboBox>(*tag, "cbTitle")->currentText(), "Broken picture");
    });
    EXPECT_EQ(fileTags("no_pictures.mp3").Title, "Renamed");
    EXPECT_EQ(fileTags("no_pictures.mp3").Genre, "Jazz");
    const TShellObjectData row = Part<TFileListModel>(*fm, "filesModel")->Row(1);
    EXPECT_EQ(row.Title, "Renamed");
    EXPECT_EQ(row.Genre, "Jazz");
    EXPECT_EQ(row.Rating, 70);
    EXPECT_EQ(Part<TFileListModel>(*fm, "filesModel")
                  ->data(Part<TFileListModel>(*fm, "filesModel")->index(1, 0), Qt::DisplayRole)
                  .isValid(),
              true);
    EXPECT_EQ(fm->Catalogue.Query.ExecSQL(
                  QStringLiteral("select f.rating from files f where f.name='no_pictures.mp3'")),
              1);
    // The field below is asked for by the name used in the select list, table prefix included.
    fm->Catalogue.Query.First();
    EXPECT_EQ(fm->Catalogue.Query.FieldAsInteger(u"f.rating"), 70);
}

// Three rows selected in the grid open the editor with the three selected. The marker heads
// every list but fills only the fields whose values differ; shared and empty values show as
// they are; a field left showing the marker stays each file's own.
TEST_F(TagEditor, SeveralFilesShowWhatTheyShareAndTheMarkerWhereTheyDiffer) {
    // Row 0 gets 70 while row 1 stays at 50, as the checks at the end confirm. The ratings
    // therefore differ and edRating has to show the marker.
    TShellObjectData rated = Part<TFileListModel>(*fm, "filesModel")->Row(0);
    rated.Rating = 70;
    ASSERT_TRUE(UpdateFileProperties(fm->Catalogue.Query, rated.Code, rated));
    relist();
    focusGrid(0);
    auto* grid = Part<QTreeView>(*fm, "treeFiles");
    // The range names column 0 only; the Rows flag widens it to whole rows. ClearAndSelect drops
    // whatever focusGrid selected, leaving exactly rows 0 to 2.
    grid->selectionModel()->select(
        QItemSelection(grid->model()->index(0, 0), grid->model()->index(2, 0)),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    whileOpen("pmnTagEditor", [&](TfmTag* tag) {
        EXPECT_EQ(Part<QTreeWidget>(*tag, "tree")->selectedItems().size(), 3);
        const struct {
            const char* box;
            QString shown;
        } cases[] = {{"cbTitle", tag->Marker}, {"cbArtist", "Nina & the Night's Band"},
                     {"cbAlbum", ""},          {"cbGenre", ""},
                     {"cbTrack", ""},          {"cbMood", ""},
                     {"cbTempo", ""},          {"cbCategory", ""}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.box);
            EXPECT_EQ(Part<QComboBox>(*tag, c.box)->itemText(0), tag->Marker);
            EXPECT_EQ(Part<QComboBox>(*tag, c.box)->currentText(), c.shown);
        }
        EXPECT_EQ(Part<QPlainTextEdit>(*tag, "memo")->toPlainText(), tag->Marker);
        EXPECT_EQ(Part<QPlainTextEdit>(*tag, "cbComment")->toPlainText(), "");
        // The text is compared and not the value, because the marker is no number.
        EXPECT_EQ(Part<QDoubleSpinBox>(*tag, "edRating")->text(), tag->Marker);
        Screenshot(tag, "tag-three-files");
        // Only the artist is changed. cbTitle and edRating still show the marker, so the loop
        // below must find three different titles, and rows 0 and 1 must keep 70 and 50.
        Part<QComboBox>(*tag, "cbArtist")->setCurrentText("One Artist");
        Part<QCheckBox>(*tag, "cbSaveToFile")->setChecked(true);
        Part<QPushButton>(*tag, "btnSave")->click();
        EXPECT_EQ(tag->LastFailures(), "");
        // One file selected again: the marker is gone.
        EXPECT_EQ(Part<QTreeWidget>(*tag, "tree")->selectedItems().size(), 1);
        EXPECT_NE(Part<QComboBox>(*tag, "cbArtist")->itemText(0), tag->Marker);
        EXPECT_NE(Part<QComboBox>(*tag, "cbMood")->itemText(0), tag->Marker);
        EXPECT_NE(Part<QDoubleSpinBox>(*tag, "edRating")->text(), tag->Marker);
    });
    EXPECT_EQ(Part<TFileListModel>(*fm, "filesModel")->Row(0).Rating, 70);
    EXPECT_EQ(Part<TFileListModel>(*fm, "filesModel")->Row(1).Rating, 50);
    const char* titles[] = {"Two pictures", "No pictures", "Broken picture"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(Fixtures[i]);
        const TShellObjectData file = fileTags(QLatin1String(Fixtures[i]));
        EXPECT_EQ(file.Artist, "One Artist");
        EXPECT_EQ(file.Title, titles[i]);
        EXPECT_EQ(Part<TFileListModel>(*fm, "filesModel")->Row(i).Artist, "One Artist");
    }
    EXPECT_EQ(fileTags("cover.m4a").Artist, "") << "not selected";
}

// Several files, only the genre changed: each file keeps every other tag frame and its own
// rating, mood, tempo and category.
TEST_F(TagEditor, SeveralFilesKeepEveryFieldTheUserLeftAlone) {
    TMySQLite& q = fm->Catalogue.Query;
    const qint32 calm = AddReference(q, TReferenceList::Mood, "Calm").Code;
    const qint32 fast = AddReference(q, TReferenceList::Tempo, "Fast").Code;
    const qint32 live = AddReference(q, TReferenceList::Category, "Live").Code;
    // Each file gets its own rating and one reference: file 0 has 100 and Calm, file 1 has 40 and
    // Fast, file 2 has 0 and Live. A save that copied one file's properties to the others would
    // change the output of properties().
    const int ratings[] = {100, 40, 0};
    for (int i = 0; i < 3; ++i) {
        TShellObjectData row = Part<TFileListModel>(*fm, "filesModel")->Row(i);
        row.Rating = ratings[i];
        row.MoodCode = i == 0 ? calm : -1;
        row.TempoCode = i == 1 ? fast : -1;
        row.CategoryCode = i == 2 ? live : -1;
        ASSERT_TRUE(UpdateFileProperties(q, row.Code, row));
    }
    relist();
    const QString before = properties();
    QList<QStringList> frames;
    for (int i = 0; i < 3; ++i)
        frames << id3Frames(Fixtures[i]);
    focusGrid(1);
    whileOpen("btnTagEditor", [&](TfmTag* tag) {
        selectNodes(tag, {1, 0, 2});
        Part<QComboBox>(*tag, "cbGenre")->setCurrentText("Jazz");
        Part<QCheckBox>(*tag, "cbSaveToFile")->setChecked(true);
        Part<QPushButton>(*tag, "btnSave")->click();
        EXPECT_EQ(tag->LastFailures(), "");
    });
    EXPECT_EQ(properties(), before);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(Fixtures[i]);
        QStringList after = id3Frames(Fixtures[i]);
        // With the new genre line taken out, the rest must equal the earlier list. This works
        // because these fixtures have no genre frame beforehand; an old TCON line would be left
        // over in the comparison.
        EXPECT_TRUE(after.removeOne("TCON=Jazz"));
        EXPECT_EQ(after, frames[i]);
    }
}

// Each save says where it wrote and which file the editor went on to; the tick stays.
TEST_F(TagEditor, SaveSaysWhereItWroteAndWhichFileComesNext) {
    focusGrid(1);
    whileOpen("btnTagEditor", [&](TfmTag* tag) {
        EXPECT_FALSE(Part<QCheckBox>(*tag, "cbSaveToFile")->isChecked());
        EXPECT_EQ(Part<QLabel>(*tag, "labSaved")->text(), "");
        Part<QComboBox>(*tag, "cbTitle")->setCurrentText("Catalogue title");
        Part<QPushButton>(*tag, "btnSave")->click();
        EXPECT_EQ(Part<QLabel>(*tag, "labSaved")->text(),
                  "Saved to the catalogue only. Now showing broken_picture.mp3.");
        // Changing the selection clears the message of the previous save.
        selectNodes(tag, {0, 1});
        EXPECT_EQ(Part<QLabel>(*tag, "labSaved")->text(), "");
        Part<QComboBox>(*tag, "cbAlbum")->setCurrentText("Both");
        Part<QCheckBox>(*tag, "cbSaveToFile")->setChecked(true);
        // The editor goes on after the last selected node, not after the current one: with 0 and 1
        // selected and 0 current it shows node 2.
        Part<QPushButton>(*tag, "btnSave")->click();
        EXPECT_EQ(Part<QLabel>(*tag, "labSaved")->text(),
                  "Saved to 2 files and the catalogue. Now showing broken_picture.mp3.");
    });
    EXPECT_EQ(Part<TFileListModel>(*fm, "filesModel")->Row(1).Title, "Catalogue title");
    EXPECT_EQ(fileTags("no_pictures.mp3").Title, "Catalogue title")
        << "the second save wrote the file with the catalogue's title";
    EXPECT_EQ(fileTags("two_pictures.mp3").Album, "Both");
    // The same window is opened a second time: the tick survives closing, the save message does
    // not.
    whileOpen("btnTagEditor", [&](TfmTag* tag) {
        EXPECT_TRUE(Part<QCheckBox>(*tag, "cbSaveToFile")->isChecked());
        EXPECT_EQ(Part<QLabel>(*tag, "labSaved")->text(), "");
    });
}

TEST_F(TagEditor, FilesThatCouldNotBeWrittenAreListedInOneMessage) {
    focusGrid(0);
    // Removed after the import, so the catalogue and the grid still list a file that no longer
    // exists.
    QFile::remove(folder + "no_pictures.mp3");
    whileOpen("btnTagEditor", [&](TfmTag* tag) {
        selectNodes(tag, {0, 1});
        Part<QComboBox>(*tag, "cbAlbum")->setCurrentText("Album");
        Part<QCheckBox>(*tag, "cbSaveToFile")->setChecked(true);
        Part<QPushButton>(*tag, "btnSave")->click();
    });
    // Fatal on purpose, since the next lines index the list. One message names only the failed
    // file, and the other selected file is saved all the same.
    ASSERT_EQ(messenger.Messages.size(), 1);
    EXPECT_TRUE(messenger.Messages[0].contains(folder + "no_pictures.mp3: the file is gone"))
        << messenger.Messages[0].toStdString();
    EXPECT_FALSE(messenger.Messages[0].contains("two_pictures.mp3"));
    EXPECT_EQ(fileTags("two_pictures.mp3").Album, "Album");
}

TEST_F(TagEditor, PicturesAreShownAddedAndDeleted) {
    focusGrid(0);
    whileOpen("btnTagEditor", [&](TfmTag* tag) {
        Part<QTabWidget>(*tag, "pc")->setCurrentIndex(1);
        // Lets the page be laid out first, so that the picture is measured against the label's
        // real size.
        QCoreApplication::processEvents();
        EXPECT_TRUE(tag->HasPicture());
        // Drawn for the area as it is once its page shows: whole, its aspect kept.
        const QPixmap shown = Part<QLabel>(*tag, "Image")->pixmap();
        EXPECT_LE(shown.width(), Part<QLabel>(*tag, "Image")->width());
        EXPECT_LE(shown.height(), Part<QLabel>(*tag, "Image")->height());
        // The fixture's picture is 48 by 64, a ratio of 0.75; the tolerance allows for rounding to
        // whole pixels when it is scaled.
        EXPECT_NEAR(double(shown.width()) / shown.height(), 48.0 / 64.0, 0.02);
        EXPECT_FALSE(Part<QToolButton>(*tag, "btnPrev")->isEnabled());
        EXPECT_TRUE(Part<QToolButton>(*tag, "btnNext")->isEnabled());
        Screenshot(tag, "tag-pictures");
        Part<QToolButton>(*tag, "btnNext")->click();
        EXPECT_EQ(tag->PictureIndex(), 1);
        EXPECT_FALSE(Part<QToolButton>(*tag, "btnNext")->isEnabled());
        // Added where picture 2 of 2 is shown: it becomes picture 2 and is shown.
        messenger.Files << TestDataPath("readers/mp3/cover.png");
        // The path put in messenger.Files supplies the file to add. PictureIndex counts from 0, so
        // index 1 is picture 2, and the former picture 2 becomes picture 3.
        Part<QToolButton>(*tag, "btnAdd")->click();
        EXPECT_EQ(tag->Rows()[0].ImagesCount, 3);
        EXPECT_EQ(tag->PictureIndex(), 1);
        EXPECT_TRUE(tag->HasPicture());
        // Deleting the last picture leaves the area empty.
        Part<QToolButton>(*tag, "btnNext")->click();
        // The click before this one went from index 1 to 2, the last of three. Next is disabled
        // there, so this click changes nothing.
        Part<QToolButton>(*tag, "btnNext")->click();
        EXPECT_EQ(tag->PictureIndex(), 2);
        Part<QToolButton>(*tag, "btnDelete")->click();
        EXPECT_EQ(tag->Rows()[0].ImagesCount, 2);
        EXPECT_EQ(tag->PictureIndex(), -1);
        EXPECT_FALSE(tag->HasPicture());
    });
    // Two pictures plus one added minus one deleted. Save was never clicked: adding and deleting
    // write to the file at once.
    EXPECT_EQ(fileTags("two_pictures.mp3").ImagesCount, 2);
    EXPECT_EQ(Part<TFileListModel>(*fm, "filesModel")->Row(0).ImagesCount, 2);
}

TEST_F(TagEditor, DoubleClickOpensTheEditorWhenTheOptionSaysSo) {
    Part<TRadioGroup>(*Part<TfmOptions>(*fm, "fmOptions"), "rgFilesClick")->SetItemIndex(0);
    bool opened = false;
    // Arranged by hand because whileOpen starts the editor through an action, while here a double
    // click does. The emit below returns only after reject(), so opened is set by the time it is
    // checked.
    QTimer::singleShot(0, fm.get(), [&] {
        opened = Part<TfmTag>(*fm, "fmTag")->isVisible();
        Part<TfmTag>(*fm, "fmTag")->reject();
    });
    const QModelIndex i = Part<TFileListModel>(*fm, "filesModel")->index(2, 0);
    Part<QTreeView>(*fm, "treeFiles")->setCurrentIndex(i);
    Q_EMIT Part<QTreeView>(*fm, "treeFiles")->doubleClicked(i);
    EXPECT_TRUE(opened);
}

} // namespace
