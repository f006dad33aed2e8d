/*
 * Drives the browser, the search and duplicate pages and the file list model without a main
 * window. The fixture supplies bare tree and list views, their models, one background job and a
 * catalogue session. A test opens tree nodes or presses a page's button, waits for the job, then
 * reads the result from filesModel and from the signals it recorded. The wait has to come before
 * the reading, because listings run on the job. The last two tests need no fixture and work on a
 * file list model alone.
 */
#include "browse/browse_window.h"
#include "browse/browsefixture.h"
#include "browse/collection_model.h"
#include "browse/countingprogress.h"
#include "browse/filecolumns.h"
#include "browse/filelist_model.h"
#include "browse/search_window.h"
#include "cataloguing/session.h"
#include "config/language.h"
#include "platform/jobwait.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>
#include <memory>

namespace {

// The browser and the search pages on views of their own, with no main window: what they show
// goes into the models they are given, what the window would show comes out as signals.
class BrowsingWindowsTest : public BrowseFixture {
protected:
    // The base set-up has to run first, because the session is built on the fixture's cat. Each
    // view is a child of host, so Qt deletes the views with it and the plain pointers own nothing.
    void SetUp() override {
        BrowseFixture::SetUp();
        session = std::make_unique<TCatalogueSession>(cat);
        for (QTreeView** v : {&tree, &files, &out})
            *v = new QTreeView(&host);
        tree->setModel(&treeModel);
        files->setModel(&filesModel);
        out->setModel(&outModel);
    }

    // Reads the first column from top to bottom, so comparing the result checks the order of the
    // rows as well as their names.
    QStringList listed() {
        QStringList list;
        for (int r = 0; r < filesModel.rowCount(); ++r)
            list << filesModel.index(r, 0).data().toString();
        return list;
    }
    // Finds a node among the rows the model holds at this moment, so the parent must have been
    // expanded before. On a miss the test fails but goes on with an invalid index, which a Qt
    // model takes as the top level.
    QModelIndex child(const QModelIndex& parent, const QString& caption) {
        for (int r = 0; r < treeModel.rowCount(parent); ++r)
            if (treeModel.index(r, 0, parent).data().toString() == caption)
                return treeModel.index(r, 0, parent);
        ADD_FAILURE() << "no node " << qPrintable(caption);
        return {};
    }

    QWidget host;
    QTreeView *tree = nullptr, *files = nullptr, *out = nullptr;
    TCollectionModel treeModel;
    TFileListModel filesModel, outModel;
    QMenu headerMenu;
    TCountingProgress progress;
    TBackgroundJob job;
    std::unique_ptr<TCatalogueSession> session;
};

} // namespace

TEST_F(BrowsingWindowsTest, BrowserFillsItsGridAndReportsBusyAndComments) {
    TBrowser browser({tree, &treeModel, files, &filesModel, out, &outModel, &headerMenu}, *session,
                     progress, job);
    // The recorders are connected before Init, so whatever Init reports is counted in the
    // expectations too.
    QList<bool> busy;
    QStringList comments, listings;
    QObject::connect(&browser, &TBrowser::BusyChanged, [&](bool b) { busy << b; });
    QObject::connect(&browser, &TBrowser::ListingStarted,
                     [&](const QString& text) { listings << text; });
    QObject::connect(&browser, &TBrowser::ListingFinished, [&] { listings << "done"; });
    QObject::connect(&browser, &TBrowser::CommentChanged,
                     [&](const QString& text) { comments << text; });
    browser.Init();

    const QModelIndex db = child({}, "Database");
    tree->expand(db);
    // Exactly one on and off pair has come by now, from Init and the opening of Database together.
    EXPECT_EQ(busy, (QList<bool>{true, false}));
    const QModelIndex disk = child(db, "/media/ann/MUSIC/ (MUSIC)");
    tree->expand(disk);
    const QModelIndex music = child(disk, "Music");
    tree->expand(music);
    // Opening the disk and the folder may have reported busy as well. Clearing here leaves only
    // what the listing itself adds.
    busy.clear();
    browser.ShowFiles(child(music, "(All)"));
    ASSERT_TRUE(WaitForJob(job));
    EXPECT_EQ(listed(), (QStringList{"a.mp3", "b.mp3", "c.mp3", "d.ogg", "list.m3u"}));
    EXPECT_EQ(listings, (QStringList{LangText(ltFillingTheList), "done"}));
    // The listing runs on the job: the browser's own busy text is not involved.
    EXPECT_TRUE(busy.isEmpty());
    // The listing empties the pane, then the disk's newest history entry fills it.
    ASSERT_EQ(comments.size(), 2);
    // The order matters: if the empty text came second, it would wipe the comment just shown.
    EXPECT_EQ(comments[0], "");
    EXPECT_TRUE(comments[1].contains("Shelf 3"));

    // The format filter is asked when a list is filled.
    browser.Filter = [] { return TFormatFilter::FromNames({"btnAbsent", "btnOgg"}); };
    // The same node is listed again, so the shorter result comes from the filter alone. The name
    // btnAbsent adds no rows, and btnOgg leaves one of the five files.
    browser.ShowFiles(child(music, "(All)"));
    ASSERT_TRUE(WaitForJob(job));
    EXPECT_EQ(listed(), QStringList{"d.ogg"});

    // While a scan runs no node opens.
    const QModelIndex computer = child({}, "My Computer");
    // The browser holds a reference to this progress object, so setting the flag is enough to
    // stand for a running scan.
    progress.Running = true;
    tree->expand(computer);
    EXPECT_EQ(treeModel.rowCount(computer), 0);
    progress.Running = false;
    // QTreeView reports an expansion only when a node changes its state. The collapse makes sure
    // the second expand is a real change.
    tree->collapse(computer);
    tree->expand(computer);
    EXPECT_GT(treeModel.rowCount(computer), 0);
}

TEST_F(BrowsingWindowsTest, SearchPagesReadTheirFieldsAndFillTheGrid) {
    // The pages write into the same files grid that the browser test uses, so listed() works for
    // them too.
    TSearchPages pages(files, &filesModel, *session, job);
    QStringList busy;
    int started = 0;
    QObject::connect(&pages, &TSearchPages::ListingStarted, [&](const QString& text) {
        ++started;
        busy << text;
    });
    QObject::connect(&pages, &TSearchPages::ListingFinished, [&] { busy << "done"; });

    Part<QLineEdit>(*pages.SearchTab(), "edTitle")->setText("alpha");
    Part<QLineEdit>(*pages.SearchTab(), "edYearTo")->setText("1999");
    // Field texts are taken over as text, the year included, and a field nobody filled stays
    // empty.
    const TSearchCriteria c = pages.SearchCriteria();
    EXPECT_EQ(c.Title, "alpha");
    EXPECT_EQ(c.YearTo, "1999");
    EXPECT_EQ(c.Artist, "");
    // With the year limit removed, the title is the only condition left for the search.
    Part<QLineEdit>(*pages.SearchTab(), "edYearTo")->clear();
    Part<QPushButton>(*pages.SearchTab(), "btnFind")->click();
    ASSERT_TRUE(WaitForJob(job));
    EXPECT_EQ(listed(), QStringList{"a.mp3"});
    // The texts show the order: the start is reported with the searching text and the end follows
    // it.
    EXPECT_EQ(busy, (QStringList{LangText(ltSearching), "done"}));
    EXPECT_EQ(started, 1);

    // One ticked box makes one criterion, so Count() is 1.
    Part<QCheckBox>(*pages.DuplicatesTab(), "cbArtist")->setChecked(true);
    EXPECT_EQ(pages.DuplicateCriteria().Count(), 1);
    EXPECT_TRUE(pages.DuplicateCriteria().Artist);
    Part<QPushButton>(*pages.DuplicatesTab(), "btnFindDublicate")->click();
    ASSERT_TRUE(WaitForJob(job));
    // A duplicate needs at least two files, so a single row would be wrong.
    EXPECT_GT(filesModel.rowCount(), 1);
    // Both pages report through the same signal: one start from the search and one from this
    // button.
    EXPECT_EQ(started, 2);
}

TEST(TemporaryList, OneRowPerFileFromTheCatalogueAndFromLiveListings) {
    TFileListModel model;
    // Builds a row with the fields these checks vary. The file name is the part after the last
    // slash, so /a/x.mp3 gives x.mp3.
    auto row = [](qint32 code, const QString& path) {
        TShellObjectData r;
        r.Code = code;
        r.FilePath = path;
        r.FileName = path.section(QLatin1Char('/'), -1);
        return r;
    };
    // Two live listings both number their rows from -1: different files, both kept.
    EXPECT_EQ(model.AppendUnique({row(-1, "/a/x.mp3"), row(-2, "/a/y.mp3")}), 2);
    // /b/x.mp3 is new although its code -1 is taken, while /a/x.mp3 is already there. For negative
    // codes the path decides, and the list grows from two rows to three.
    EXPECT_EQ(model.AppendUnique({row(-1, "/b/x.mp3"), row(-1, "/a/x.mp3")}), 1);
    // Catalogued rows by their code, whatever their path.
    EXPECT_EQ(model.AppendUnique({row(7, "/m/z.mp3"), row(7, "/n/z.mp3"), row(8, "/m/z.mp3")}), 2);
    // Three live rows and the codes 7 and 8 make five. The second row with code 7 was dropped
    // despite its other path, and code 8 was kept although it repeats a path.
    EXPECT_EQ(model.rowCount(), 5);
    // A removed row can come back.
    model.RemoveRows({0});
    // Row 0 was /a/x.mp3, so that path is free again and is taken under a new code. /a/y.mp3 is
    // still listed, which leaves one row added and 4 + 1 = 5 in all.
    EXPECT_EQ(model.AppendUnique({row(-3, "/a/x.mp3"), row(-2, "/a/y.mp3")}), 1);
    EXPECT_EQ(model.rowCount(), 5);
}

TEST(FileGrid, ACellIsOneLine) {
    TFileListModel model;
    TShellObjectData r;
    r.Code = 1;
    // The sample has a Windows line end and a doubled line feed. Each run of breaks must become a
    // single space, not one space per character.
    r.Comment = "first line\r\nsecond\n\nthird";
    model.AppendUnique({r});
    EXPECT_EQ(model.index(0, fcComment).data().toString(), "first line second third");
}
