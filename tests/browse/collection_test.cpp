/*
 * Checks how the catalogue becomes a tree and how its nodes become file listings, on the fixture's
 * small database. A template format turns into a node, GroupLevelQuery makes the statement for its
 * next level, and each child carries the Filter text and FilterValues gathered on the way down.
 * ListingQuery then uses these to fetch the files of a node. Disk and folder nodes take another
 * path, where a statement is run first and a second function builds the nodes from the rows left
 * in the query. Stored templates, computer folders and the hiding of disks are covered as well.
 */
#include "browse/search.h"
#include "browsefixture.h"
#include "cataloguing/disks.h"
#include "cataloguing/maintenance.h"
#include "config/language.h"
#include "platform/folders.h"
#include "platform/settings.h"

#include <QDir>

namespace {

// The SQL text expected for code 4. A year that begins with four digits is cut to them, so
// 1986-07-12 gives 1986, and other text such as 198 stays whole. A null year stays null.
const char YearExpression[] =
    "(case when t.year glob '[0-9][0-9][0-9][0-9]*' then substr(t.year,1,4) else t.year end)";

// Wraps a bare format in a template with filler for the other two fields. The node starts at level
// 1, the first segment of the format.
TTreeNodeData templateNode(const char* format) {
    return TemplateNode({QString::fromUtf8(format), QStringLiteral("t"), 11});
}

// Returns the first node with the caption. On a miss the test is marked as failed but continues
// with a default node, so further failures after this one may only be its consequence.
TTreeNodeData findNode(const QList<TTreeNodeData>& nodes, const QString& caption) {
    for (const TTreeNodeData& n : nodes)
        if (n.FileName == caption)
            return n;
    ADD_FAILURE() << "no node " << qPrintable(caption);
    return {};
}

} // namespace

// Pins the column each code stands for, as the joins and filters build on these aliases. Several
// codes share a column: 16 and 17 both give f.dir, and 15, 24 and 25 give f.name. The codes 5, 31
// and 0 have no expression.
TEST(GroupColumns, EveryCodeHasItsExpression) {
    const QList<std::pair<int, const char*>> cases = {{1, "t.title"},
                                                      {2, "a.name"},
                                                      {3, "l.name"},
                                                      {4, YearExpression},
                                                      {5, ""},
                                                      {6, "t.comment"},
                                                      {7, "i.bitrate"},
                                                      {8, "i.freq"},
                                                      {9, "i.duration"},
                                                      {10, "g.name"},
                                                      {11, "d.disk"},
                                                      {12, "d.label"},
                                                      {13, "round(f.filesize/1024/1024)"},
                                                      {14, "f.filesize"},
                                                      {15, "f.name"},
                                                      {16, "f.dir"},
                                                      {17, "f.dir"},
                                                      {18, "te.name"},
                                                      {19, "m.name"},
                                                      {20, "c.name"},
                                                      {21, "f.rating"},
                                                      {22, "i.vbr"},
                                                      {23, "ty.description"},
                                                      {24, "f.name"},
                                                      {25, "f.name"},
                                                      {26, "d.code"},
                                                      {27, "f.code"},
                                                      {28, "ty.MediaType"},
                                                      {29, "d.number"},
                                                      {30, "t.composer"},
                                                      {31, ""},
                                                      {0, ""}};
    for (const auto& [code, expr] : cases)
        EXPECT_EQ(GroupColumnOf(code), QLatin1String(expr)) << code;
}

TEST(GroupColumns, SegmentsAndTheirCodes) {
    // Segments are counted from 1 and divided by a backslash. Asking past the last one gives an
    // empty text.
    EXPECT_EQ(TemplateSegment("%02\\%03 (%04)", 1), "%02");
    EXPECT_EQ(TemplateSegment("%02\\%03 (%04)", 2), "%03 (%04)");
    EXPECT_EQ(TemplateSegment("%02\\%03 (%04)", 3), "");
    // There is one literal more than there are codes: the text before, between and after them. A
    // percent sign with no digits behind it is plain text, so the last literal is ")%".
    const TSegmentParts p = ParseSegment("[%03] (%04)%");
    EXPECT_EQ(p.Codes, (QList<int>{3, 4}));
    EXPECT_EQ(p.Literals, (QStringList{"[", "] (", ")%"}));
    // Depth is the number of segments less one: two segments give 1, three give 2.
    EXPECT_EQ(templateNode("%02\\%03 (%04)").Depth, 1);
    EXPECT_EQ(templateNode("%28\\%23\\%02").Depth, 2);
}

TEST(GroupColumns, ExpandableUntilTheLastLevel) {
    // This format has Depth 1. The node expands at levels 1 and 2, one for each segment, and at
    // level 3 it has reached its files.
    TTreeNodeData n = templateNode("%02\\%03 (%04)");
    EXPECT_TRUE(NodeExpandable(n));
    n.Level = 2;
    EXPECT_TRUE(NodeExpandable(n));
    n.Level = 3;
    EXPECT_FALSE(NodeExpandable(n));
    TTreeNodeData all;
    all.Code = nkCatalogue;
    // Level -1 marks the "(All)" node, which has nothing below it.
    all.Level = -1;
    EXPECT_FALSE(NodeExpandable(all));
    all.Level = 3; // a folder without subfolders still offers to expand
    EXPECT_TRUE(NodeExpandable(all));
}

TEST_F(BrowseFixture, ArtistsAlbumsYearTemplate) {
    const TTreeNodeData top = templateNode("%02\\%03 (%04)");
    // The first level has no parent value to narrow it, so the conditions are fixed text and there
    // is nothing to bind.
    const TSqlStatement level1 = GroupLevelQuery(top);
    EXPECT_EQ(level1.Lines.first(), "select distinct a.name as name1 from files f");
    EXPECT_TRUE(level1.Lines.contains("where d.available=1"));
    EXPECT_TRUE(level1.Lines.contains("and a.name is not null"));
    EXPECT_EQ(level1.Lines.last(), "order by 1");
    EXPECT_TRUE(level1.Values.isEmpty());

    // The hidden disk's artist-less file and the files without tags give no values.
    const QList<TTreeNodeData> artists = expand(top);
    EXPECT_EQ(captions(artists), (QStringList{"Nina", "O'Neil", "Zed"}));
    EXPECT_EQ(artists[0].Level, 2);
    // The first condition opens with "where" and later ones with "and". The value stands apart in
    // FilterValues, to be bound to the question mark.
    EXPECT_EQ(artists[0].Filter, "where a.name=?\r\n");
    EXPECT_EQ(artists[0].FilterValues, QStringList{"Nina"});

    const QList<TTreeNodeData> albums = expand(artists[0]);
    // Each pair of album and year is a node of its own. The empty year leaves its brackets in the
    // caption and sorts first.
    EXPECT_EQ(captions(albums), (QStringList{"Blue ()", "Blue (1999)"}));
    const TTreeNodeData blue1999 = albums[1];
    EXPECT_EQ(blue1999.Filter,
              QString("where a.name=?\r\nand l.name=?\r\nand ") + YearExpression + "=?\r\n");
    // The values must stand in the order of the question marks in Filter, since they are bound by
    // position: artist, album, year.
    EXPECT_EQ(blue1999.FilterValues, (QStringList{"Nina", "Blue", "1999"}));
    EXPECT_EQ(blue1999.Level, 3);
    EXPECT_FALSE(NodeExpandable(blue1999));
    // Expanding a node past the last segment has to give an empty list, not an error.
    EXPECT_TRUE(expand(blue1999).isEmpty());

    EXPECT_EQ(names(list(blue1999)), (QStringList{"a.mp3", "b.mp3"}));
    // The empty year is matched as a value, so this album lists its one file without those of
    // 1999.
    EXPECT_EQ(names(list(albums[0])), (QStringList{"e.mp3"}));
}

TEST_F(BrowseFixture, ApostropheInAValue) {
    const QList<TTreeNodeData> artists = expand(templateNode("%02"));
    const TTreeNodeData oneil = findNode(artists, "O'Neil");
    // The value is kept as it is, with a single apostrophe. Doubling it for SQL would make the
    // bound value miss the artist.
    EXPECT_EQ(oneil.FilterValues, QStringList{"O'Neil"});
    EXPECT_EQ(names(list(oneil)), (QStringList{"c.mp3", "d.ogg"}));
}

TEST_F(BrowseFixture, EmptyYearOnlyForTheArtistOfTheNode) {
    const QList<TTreeNodeData> years = expand(templateNode("%04\\%02"));
    // No words for empty values are loaded here, so the caption of the empty year is itself empty.
    EXPECT_EQ(captions(years), (QStringList{"", "1999", "2001"}));
    const QList<TTreeNodeData> noYear = expand(years[0]);
    EXPECT_EQ(captions(noYear), (QStringList{"Nina", "O'Neil"}));
    // The conditions follow the order of the template, so here the year comes before the artist.
    EXPECT_EQ(noYear[1].Filter, QString("where ") + YearExpression + "=?\r\nand a.name=?\r\n");
    EXPECT_EQ(noYear[1].FilterValues, (QStringList{"", "O'Neil"}));
    // Two artists have files without a year. Each node must list its own artist's file, which
    // fails if either condition gets lost on the way down.
    EXPECT_EQ(names(list(noYear[1])), (QStringList{"c.mp3"}));
    EXPECT_EQ(names(list(noYear[0])), (QStringList{"e.mp3"}));
}

TEST_F(BrowseFixture, YearsGroupByTheirFirstFourDigitsAndEmptyValuesHaveWords) {
    // The language file supplies the words shown for empty values, such as "(no year)".
    ASSERT_TRUE(Language().LoadFile(ProgramFolder() + "English.lng"));
    // Three ways to write a year: a date, a time stamp and text without digits. The first two must
    // fall in with the plain years, the third makes its own group.
    exec("update tags set year='1999-07-12' where code=2");
    exec("update tags set year='2001-01-01T08:00:00Z' where code=7");
    exec("update tags set year='MCMXC' where code=4");
    const QList<TTreeNodeData> years = expand(templateNode("%04\\%02"));
    EXPECT_EQ(captions(years), (QStringList{"(no year)", "1999", "2001", "MCMXC"}));
    // Only the caption got words. The filter value must stay empty, or the node would look for
    // files whose year is "(no year)".
    EXPECT_EQ(years[0].FilterValues, QStringList{""});
    // b.mp3 comes from matching the shortened year. Comparing the whole stored text with 1999
    // would miss a full date.
    EXPECT_EQ(names(list(findNode(expand(years[1]), "Nina"))), (QStringList{"a.mp3", "b.mp3"}));
    EXPECT_EQ(names(list(findNode(expand(years[2]), "Zed"))), (QStringList{"g.mp3"}));
    EXPECT_EQ(captions(expand(years[3])), QStringList{"O'Neil"});
    // Around other text an empty value stays as it is.
    const QList<TTreeNodeData> albums =
        expand(findNode(expand(templateNode("%02\\%03 (%04)")), "Nina"));
    EXPECT_EQ(captions(albums), (QStringList{"Blue ()", "Blue (1999)"}));
    const struct {
        const char* text;
        const char* year;
    } texts[] = {{"1986", "1986"},
                 {"1986-07-12", "1986"},
                 {"1999-01-01T08:00:00Z", "1999"},
                 {"198", "198"},
                 {"", ""},
                 {"n/a", "n/a"},
                 {"19x6", "19x6"}};
    // YearGroupText has to follow the same rule as the SQL expression above. The cases include
    // text that is too short, empty, or has a letter among the first four characters.
    for (const auto& t : texts)
        EXPECT_EQ(YearGroupText(t.text), t.year) << t.text;
    // Language() is shared by the whole process. Without the clearing, tests that expect an empty
    // caption could see "(no year)".
    Language().Clear();
}

TEST_F(BrowseFixture, TwoCodesInOneLevel) {
    // Two albums named Blue share the caption: distinct values give one node.
    const QList<TTreeNodeData> nodes = expand(templateNode("%02 - %03"));
    EXPECT_EQ(captions(nodes), (QStringList{"Nina - Blue", "O'Neil - Green", "Zed - Blue"}));
    // The caption joins both values with the literal between them, but they are kept apart for
    // binding.
    EXPECT_EQ(nodes[0].FilterValues, (QStringList{"Nina", "Blue"}));
    // The template has no year, so the files of both Blue albums of Nina come together: two of
    // 1999 and one without a year.
    EXPECT_EQ(names(list(nodes[0])), (QStringList{"a.mp3", "b.mp3", "e.mp3"}));
}

TEST_F(BrowseFixture, ReferenceValuesJoinInnerAndGenresBesideTags) {
    // Files without a value for code 19 make no empty node, because the join leaves them out.
    EXPECT_EQ(captions(expand(templateNode("%19"))), (QStringList{"Calm"}));
    EXPECT_TRUE(expand(templateNode("%18")).isEmpty()); // no file has a tempo
    const QList<TTreeNodeData> calm = expand(templateNode("%19"));
    EXPECT_EQ(names(list(calm[0])), (QStringList{"b.mp3"}));

    // A genre level below a year level: the tags are joined once.
    const QList<TTreeNodeData> years = expand(templateNode("%04\\%10"));
    const TTreeNodeData y2001 = findNode(years, "2001");
    EXPECT_EQ(captions(expand(y2001)), (QStringList{"Rock"}));
    // The year filter and the genre column both need the tags. Joining them twice under the alias
    // t would make the statement ambiguous.
    const TSqlStatement q = GroupLevelQuery(years[0]);
    EXPECT_EQ(q.Lines.filter("join tags t").size(), 1);
}

TEST_F(BrowseFixture, MediaTypeAndDiskTemplates) {
    const QList<TTreeNodeData> kinds = expand(templateNode("%28\\%23\\%02"));
    ASSERT_FALSE(kinds.isEmpty());
    // A node that opens to nothing would show that the filter of the first level does not fit the
    // second.
    for (const TTreeNodeData& k : kinds)
        EXPECT_FALSE(expand(k).isEmpty()) << qPrintable(k.FileName);
    // Takes the first artist and opens the disks below. Several files on one disk must still give
    // a single node.
    const QList<TTreeNodeData> disks = expand(expand(templateNode("%02\\%11 (%12)"))[0]);
    EXPECT_EQ(captions(disks), (QStringList{"/media/ann/MUSIC/ (MUSIC)"}));
}

TEST_F(BrowseFixture, MostPlayedFiles) {
    const TTreeNodeData top = templateNode("%02\\%24");
    const TSqlStatement q = GroupLevelQuery(top);
    // Code 24 stands in the second segment, yet its condition already applies at the artist level.
    // Otherwise artists would appear with no played file below them.
    EXPECT_TRUE(q.Lines.contains("and f.PlayCounter>0"));
    EXPECT_EQ(q.Lines.last(), "order by f.PlayCounter desc, 1");
    const QList<TTreeNodeData> artists = expand(top);
    // Zed is missing because none of his visible files has been played.
    EXPECT_EQ(captions(artists), (QStringList{"Nina", "O'Neil"}));
    EXPECT_EQ(captions(expand(artists[0])), (QStringList{"b.mp3"}));
    // The play condition holds for the listing too: O'Neil also has d.ogg, which is left out.
    EXPECT_EQ(names(list(artists[1])), (QStringList{"c.mp3"}));
}

TEST_F(BrowseFixture, PlaylistTemplate) {
    const TTreeNodeData top = templateNode("%25");
    const QList<TTreeNodeData> lists = expand(top);
    ASSERT_EQ(captions(lists), (QStringList{"list.m3u"}));
    // GroupCode holds the code of the playlist file, which is what leads to its entries.
    EXPECT_EQ(lists[0].GroupCode, 9);
    EXPECT_EQ(lists[0].Filter, "where f.name=?\r\n");
    // The filter text speaks of f.name but the value is the playlist's code. The listing therefore
    // puts its own condition on p.playlist in place of this text and binds the code as "9".
    EXPECT_EQ(lists[0].FilterValues, QStringList{"9"});
    const TSqlStatement q = ListingQuery(lists[0], TFormatFilter::AllDown());
    EXPECT_TRUE(q.Lines.contains("where p.playlist=?"));
    EXPECT_EQ(q.Values, QList<TSqlValue>{QStringLiteral("9")});
    const QList<TShellObjectData> rows = list(lists[0]);
    // The rows come in playlist order, not by name: c.mp3 stands at position 1 and a.mp3 at 2.
    EXPECT_EQ(names(rows), (QStringList{"c.mp3", "a.mp3"}));
    EXPECT_EQ(rows[0].Position, 1);
    EXPECT_EQ(rows[1].Position, 2);

    // A second playlist of the same name right after the first: only the first node stays.
    file(10, "list.m3u", 10, ".M3U", "/Other/", 1, 100, -1, 0);
    exec("insert into playlists values (10, 2, 'beta', 1)");
    EXPECT_EQ(captions(expand(top)), (QStringList{"list.m3u"}));
}

TEST_F(BrowseFixture, BrokenTemplatesGiveNoChildren) {
    // The statement of an unknown code or a level without codes fails: no children.
    for (const char* format : {"%05", "plain"}) {
        // A negative result from ExecSQL means the statement failed.
        EXPECT_LT(cat.Query.ExecSQL(GroupLevelQuery(templateNode(format))), 0) << format;
    }
    TTreeNodeData beyond = templateNode("%02");
    // The format has one segment, so level 2 lies beyond it. Here no statement is made at all,
    // unlike the two above, which are made and then fail.
    beyond.Level = 2;
    EXPECT_TRUE(GroupLevelQuery(beyond).IsEmpty());
}

TEST_F(BrowseFixture, DiskLevel) {
    ASSERT_EQ(run(DiskLevelQuery()), 4); // three history entries of disk 1 give one row
    // Builds the nodes from the rows the query still holds, so no other statement may run in
    // between.
    const QList<TTreeNodeData> disks = DiskChildren(cat.Query);
    // The disk level shows hidden disks as well, while the template levels leave them out.
    EXPECT_EQ(captions(disks),
              (QStringList{"/media/ann/MUSIC/ (MUSIC)", "/media/ann/MUSIC1/ (MUSIC)",
                           "/media/cdrom/ (Nina / Blue)", "/media/hidden/ (HIDDEN)"}));
    // The node stands for the root folder of its disk. DriveCode and FilePath together are what
    // the folder level below needs.
    EXPECT_EQ(disks[0].DriveCode, 1);
    EXPECT_EQ(disks[0].FilePath, "/");
    EXPECT_EQ(disks[0].Level, 3);
    EXPECT_EQ(disks[0].StateIcon, tiFixed);
    EXPECT_EQ(disks[1].StateIcon, tiRemovable);
    EXPECT_EQ(disks[2].StateIcon, tiCDs);
}

TEST_F(BrowseFixture, FolderLevels) {
    // Runs the statement and at once turns its rows into nodes. The check for a negative count
    // matters, as a failed statement would otherwise look like a folder without subfolders.
    auto children = [this](const TTreeNodeData& node) {
        EXPECT_GE(run(FolderLevelQuery(node)), 0);
        return CatalogueFolderChildren(node, &cat.Query);
    };
    TTreeNodeData disk;
    disk.Code = nkCatalogue;
    disk.Level = 3;
    disk.FilePath = "/";
    disk.DriveCode = 1;
    const QList<TTreeNodeData> top = children(disk);
    // "Music" and "music" are two folders, and the order is by character code, so capitals come
    // first. "(All)" stands before them whatever the sorting.
    EXPECT_EQ(captions(top), (QStringList{"(All)", "Music", "Music_x", "music"}));
    EXPECT_EQ(top[0].Level, -1);
    EXPECT_EQ(top[0].StateIcon, tiAll);

    // Pop holds no file of its own but its subfolder Old does.
    const QList<TTreeNodeData> music = children(top[1]);
    EXPECT_EQ(captions(music), (QStringList{"(All)", "Pop", "Rock"}));
    // Folder paths end in a slash. It keeps /Music/ from also matching the start of /Music_x/.
    EXPECT_EQ(music[1].FilePath, "/Music/Pop/");
    const QList<TTreeNodeData> pop = children(music[1]);
    EXPECT_EQ(captions(pop), (QStringList{"(All)", "Old"}));
    // A folder with no subfolders still opens, to its "(All)" node alone.
    EXPECT_EQ(captions(children(pop[1])), (QStringList{"(All)"}));

    // "(All)" lists everything below, a folder only its own files; case and "_" matter.
    EXPECT_EQ(names(list(music[0])), (QStringList{"a.mp3", "b.mp3", "c.mp3", "d.ogg", "list.m3u"}));
    EXPECT_EQ(names(list(top[1])), (QStringList{"list.m3u"}));
    // Pop has files only further down, so its own listing is empty although the node is shown.
    EXPECT_TRUE(list(music[1]).isEmpty());
    EXPECT_EQ(names(list(pop[1])), (QStringList{"a.mp3", "b.mp3"}));

    // A failed statement still gives the "(All)" node.
    EXPECT_EQ(captions(CatalogueFolderChildren(disk, nullptr)), (QStringList{"(All)"}));
}

TEST_F(BrowseFixture, ValuesThatLookLikeStatementTextAreMatchedLiterally) {
    // One artist and one folder of each value, with one file each.
    const QStringList odd = {
        "It's", "a; b", "x' or '1'='1", "-- c", "%1", "%", "_", "*[?]", "'); drop table files; --"};
    for (int i = 0; i < odd.size(); ++i) {
        const int code = 100 + i;
        // The values are bound here as well, so they reach the tables exactly as written above.
        // The codes start at 100 to stay clear of the fixture's own rows.
        ASSERT_GE(run({{"insert into artists values (?, ?)"}, {code, odd[i]}}), 0);
        ASSERT_GE(run({{"insert into files values (1090, ?, ?, 1, '.MP3', '/media/ann/MUSIC/', ?, "
                        "1, 1, 0, '46000.5', '46001.5', '0', 50, 1, -1, -1, -1, 0, '46000.25')"},
                       {code, QStringLiteral("odd%1.mp3").arg(i), "/Odd/" + odd[i] + "/"}}),
                  0);
        ASSERT_GE(run({{"insert into tags values (null, ?, 2, '', '', 't', ?, 0, '', '', 0, 0, "
                        "'', '', '', '', '', '', '', 0)"},
                       {code, code}}),
                  0);
    }
    const QList<TTreeNodeData> artists = expand(templateNode("%02"));
    TTreeNodeData odds;
    odds.Code = nkCatalogue;
    odds.Level = 3;
    // The parent folder /Odd/ has no file of its own. Its children are found from the paths of the
    // files below it.
    odds.FilePath = "/Odd/";
    odds.DriveCode = 1;
    ASSERT_GE(run(FolderLevelQuery(odds)), 0);
    const QList<TTreeNodeData> folders = CatalogueFolderChildren(odds, &cat.Query);
    for (int i = 0; i < odd.size(); ++i) {
        SCOPED_TRACE(odd[i].toStdString());
        // Each value owns exactly one file, named after its index. An extra row means the value
        // matched more than itself, and a missing one means it was misread.
        const QStringList file{QStringLiteral("odd%1.mp3").arg(i)};
        const TTreeNodeData artist = findNode(artists, odd[i]);
        EXPECT_EQ(names(list(artist)), file);
        // The value is bound; the text is the same for every artist.
        const TSqlStatement listing = ListingQuery(artist, TFormatFilter::AllDown());
        EXPECT_EQ(listing.Values, QList<TSqlValue>{odd[i]});
        // Equal text for two artists proves that no part of the value has entered the statement.
        EXPECT_EQ(listing.Lines, ListingQuery(artists[0], TFormatFilter::AllDown()).Lines);
        // The folder alone, and "(All)" below it: "*", "?" and "[" are no wildcards here.
        const TTreeNodeData folder = findNode(folders, odd[i]);
        EXPECT_EQ(names(list(folder)), file);
        // The "(All)" node needs no query, so null is enough here. It matches by the start of the
        // path, which is where a wildcard in the folder name would do harm.
        EXPECT_EQ(names(list(CatalogueFolderChildren(folder, nullptr).first())), file);
    }
    // Nine files from the fixture and nine added ones make 18, so the table is still there and
    // complete.
    EXPECT_EQ(cat.Query.ExecSQL(QStringLiteral("select * from files")), 9 + int(odd.size()));
}

TEST_F(BrowseFixture, HiddenDisksOnlyInTheirOwnNode) {
    const QList<TTreeNodeData> artists = expand(templateNode("%02"));
    EXPECT_TRUE(captions(artists).contains("Zed"));
    TTreeNodeData hidden;
    hidden.Code = nkCatalogue;
    // This is the "(All)" node at the root of disk 4. Asked for directly, a hidden disk does list
    // its files.
    hidden.Level = -1;
    hidden.FilePath = "/";
    hidden.DriveCode = 4;
    EXPECT_EQ(names(list(hidden)), (QStringList{"h.mp3"}));
    // Zed's Hotel lies on the hidden disk: his value lists only the visible file.
    EXPECT_EQ(names(list(findNode(artists, "Zed"))), (QStringList{"g.mp3"}));
}

TEST_F(BrowseFixture, FormatButtonsNarrowListings) {
    TTreeNodeData rock;
    rock.Code = nkCatalogue;
    rock.Level = 3;
    rock.FilePath = "/Music/Rock/";
    rock.DriveCode = 1;
    TFormatFilter onlyOgg;
    // A fresh filter has no button down and lets nothing through, so this leaves ogg as the one
    // format shown.
    onlyOgg.Down[fbOgg] = true;
    EXPECT_EQ(names(list(rock, onlyOgg)), (QStringList{"d.ogg"}));
    EXPECT_TRUE(list(rock, TFormatFilter{}).isEmpty());
}

TEST(Templates, SettingsAndDefaults) {
    {
        TSettingsKey key;
        // With nothing stored yet, the 16 built-in templates are used.
        EXPECT_EQ(LoadTemplates(key).size(), 16);
        EXPECT_EQ(LoadTemplates(key).first().Format, "%02\\%03 (%04)");
        EXPECT_EQ(LoadTemplates(key).first().ImageIndex, 14);
        // KolFormat tells how many numbered entries to read. The entries run from 1, not 0.
        key.WriteInteger("KolFormat", 3);
        key.WriteString("Format1", "%02");
        key.WriteString("Description1", "Artists");
        key.WriteString("Format2", "%03"); // no description: left out
        key.WriteString("Format3", "%04");
        key.WriteString("Description3", "Years");
        key.WriteInteger("ImageIndex3", 5);
        const QList<TTreeTemplate> t = LoadTemplates(key);
        // Three entries less the one without a description leave two, and the third moves up to
        // index 1.
        ASSERT_EQ(t.size(), 2);
        // No image was stored for the first entry, so it gets 11.
        EXPECT_EQ(t[0].ImageIndex, 11);
        EXPECT_EQ(t[1].Description, "Years");
        SaveTemplates(key, t);
        // Saving writes the count anew, so the gap left by the second entry is closed.
        EXPECT_EQ(key.ReadInteger("KolFormat"), 2);
        SaveTemplates(key, {});
    }
    // A new key object reads the settings again after the first one is gone. An empty stored list
    // counts as none.
    TSettingsKey key;
    EXPECT_EQ(LoadTemplates(key).size(), 16); // none left: the defaults come back
}

TEST(ComputerNodes, FoldersAndRoots) {
    const QString root = NewTempDir();
    for (const char* d : {"b", "A", "c/inner", ".hidden"})
        QDir().mkpath(root + "/" + d);
    // Three answers are possible: 1 for subfolders, 0 for none and -1 for a folder that is not
    // there.
    EXPECT_EQ(HasSubfolders(root), 1);
    EXPECT_EQ(HasSubfolders(root + "/A"), 0);
    EXPECT_EQ(HasSubfolders(root + "/missing"), -1);
    TTreeNodeData folder;
    folder.Code = nkComputer;
    folder.Level = 1;
    folder.FilePath = root + "/";
    const QList<TTreeNodeData> sub = FolderChildren(folder);
    // Four folders were made, but .hidden is left out. The folder inner shows only in the next
    // check, as the reason why c can expand.
    ASSERT_EQ(sub.size(), 3);
    EXPECT_EQ(sub[0].FileName, "A");
    EXPECT_EQ(sub[2].FilePath, root + "/c/");
    EXPECT_TRUE(NodeExpandable(sub[2]));
    EXPECT_FALSE(NodeExpandable(sub[0]));

    // The number beside each path selects the icon: 2 gives the removable one, and 7, which has
    // none of its own, falls back to tiDefault.
    const QList<TTreeNodeData> roots = ComputerChildren({{"/", 3}, {"/media/usb/", 2}, {"/x/", 7}});
    EXPECT_EQ(roots[1].StateIcon, tiRemovable);
    EXPECT_EQ(NodeIcon(roots[2]), tiDefault);
    EXPECT_TRUE(NodeExpandable(roots[1])); // a root offers to expand even when not there
}

TEST(ComputerNodes, TopLevel) {
    const QList<TTreeNodeData> top = TopLevelNodes(DefaultTemplates());
    // Four fixed nodes come first, then the 16 default templates, so index 4 is the first
    // template.
    ASSERT_EQ(top.size(), 20);
    EXPECT_EQ(top[0].Code, nkComputer);
    EXPECT_EQ(top[2].Code, nkCatalogue);
    EXPECT_EQ(top[2].StateIcon, tiDatabase);
    EXPECT_EQ(top[4].Code, nkGroup);
    EXPECT_EQ(top[4].FileName, "Artists\\Albums (Year)");
    EXPECT_EQ(top[4].Level, 1);
}

TEST_F(BrowseFixture, HidingAndShowingADiskChangesWhatTheTemplatesAndSearchesFind) {
    TDisks disks(cat);
    const TTreeNodeData top = templateNode("%02");
    // Searches with empty criteria and all format buttons down, so only the visibility of the
    // disks limits what is found.
    auto searchNames = [&] {
        TFileRows rows;
        TSearchOptions o;
        o.Filter = TFormatFilter::AllDown();
        TRootMap roots;
        RunSearch(cat.Query, roots, TSearchCriteria(), o, nullptr, rows);
        QStringList found;
        for (std::size_t i = 0; i < rows.Count(); ++i)
            found << rows.Row(i).FileName;
        return found;
    };
    EXPECT_EQ(captions(expand(top)), (QStringList{"Nina", "O'Neil", "Zed"}));
    // The tables change but the template node does not. The new result below comes from running
    // its statement again, not from stored children.
    ASSERT_EQ(SetDiskVisible(disks, 1, false), 1);
    ASSERT_EQ(SetDiskVisible(disks, 4, true), 1);
    // Disk 1 held Nina's and O'Neil's files; Zed's Hotel comes from the disk shown now.
    EXPECT_EQ(captions(expand(top)), (QStringList{"Zed"}));
    // h.mp3 joins the list through disk 4. g.mp3 stays, so it lies on a disk that was not touched.
    EXPECT_EQ(names(list(expand(top).at(0))), (QStringList{"g.mp3", "h.mp3"}));
    EXPECT_EQ(searchNames(), (QStringList{"g.mp3", "h.mp3"}));
}
