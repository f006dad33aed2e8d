/*
 * Runs one description of a grid fill through RunGridFill and checks the result for a plain
 * listing, a search and a duplicate search. The fixture writes three files to the catalogue, then
 * puts its path, the disk root and the criteria of all three kinds into one TGridFill, so a test
 * has only to switch Kind. The flag passed beside it decides whether the run is cancelled, and the
 * result carries rows, count, error and cancel state together.
 */
#include "browse/gridfill.h"
#include "cataloguing/disks.h"
#include "searchfixture.h"

namespace {

class GridFillTest : public SearchFixture {
protected:
    void SetUp() override {
        SearchFixture::SetUp();
        add({.name = "a.mp3", .title = "Alpha", .artist = "Nina"});
        add({.name = "b.mp3", .title = "Beta", .artist = "Nina"});
        add({.name = "c.ogg", .type = 4, .title = "Alphabet", .artist = "Zed"});
        fill.CataloguePath = cat.DatabasePath;
        fill.Roots.Set(1, QStringLiteral("/media/ann/MUSIC/"), false);
        fill.Listing = SearchQuery({}, TFormatFilter::AllDown());
        fill.Fill.Filter = TFormatFilter::AllDown();
        // Found anywhere in a title and in any case, so both Alpha and Alphabet match: a.mp3 and
        // c.ogg.
        fill.Search.Title = QStringLiteral("alpha");
        // Nina has two files and Zed one, so the duplicates by artist are a.mp3 and b.mp3.
        fill.Duplicates.Artist = true;
        fill.SearchOptions.Filter = TFormatFilter::AllDown();
    }
    static QStringList names(const TFileRows& rows) {
        QStringList list;
        for (std::size_t i = 0; i < rows.Count(); ++i)
            list << rows.Row(i).FileName;
        return list;
    }
    TGridFill fill;
};

} // namespace

// The worker's own connection finds what the window's connection finds, and a set flag stops
// each kind before it lists anything, as a cancel and not as a failure.
TEST_F(GridFillTest, EachKindOnItsOwnConnectionAndCancelled) {
    const struct {
        TGridFill::TKind kind;
        QStringList expected;
    } cases[] = {{TGridFill::TKind::Listing, {"a.mp3", "b.mp3", "c.ogg"}},
                 {TGridFill::TKind::Search, {"a.mp3", "c.ogg"}},
                 {TGridFill::TKind::Duplicates, {"a.mp3", "b.mp3"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        fill.Kind = c.kind;
        const std::atomic<bool> running{false}, cancelled{true};
        const TGridFillResult done = RunGridFill(fill, running);
        EXPECT_FALSE(done.Failed) << qPrintable(done.Error);
        EXPECT_FALSE(done.Cancelled);
        EXPECT_EQ(names(done.Rows), c.expected);
        EXPECT_EQ(done.Found, c.expected.size());

        const TGridFillResult stopped = RunGridFill(fill, cancelled);
        EXPECT_TRUE(stopped.Cancelled);
        EXPECT_FALSE(stopped.Failed);
        EXPECT_TRUE(stopped.Error.isEmpty());
        EXPECT_EQ(stopped.Rows.Count(), 0u);
    }
}

TEST_F(GridFillTest, ARefusedStatementFailsAndAnUnusableCatalogueIsNotOpened) {
    // The catalogue has no such table, so the refusal must come back as Failed with a text in
    // Error.
    fill.Listing = TSqlStatement{{QStringLiteral("select * from nothing_here")}, {}};
    const std::atomic<bool> running{false};
    const TGridFillResult refused = RunGridFill(fill, running);
    EXPECT_TRUE(refused.Failed);
    EXPECT_FALSE(refused.Error.isEmpty());

    // An unusable catalogue gives an empty path: the worker opens (and creates) nothing.
    cat.Usable = false;
    TDisks disks(cat);
    const TGridFill none = GridFillFor(cat, disks, TGridFill::TKind::Search);
    EXPECT_TRUE(none.CataloguePath.isEmpty());
    // An empty path is no failure either: the result has neither an error nor rows.
    const TGridFillResult empty = RunGridFill(none, running);
    EXPECT_FALSE(empty.Failed);
    EXPECT_EQ(empty.Rows.Count(), 0u);
}
