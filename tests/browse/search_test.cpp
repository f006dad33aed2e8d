/*
 * Checks catalogue searches and duplicate searches at two levels: the statement text with its
 * bound values, and the rows that come back from a real catalogue. The first tests compare the
 * lines built from criteria and format buttons. The later ones add files through the fixture, run
 * the search and compare names, counts, progress steps and cancelling. Between them stand the
 * tests of the folded copy of titles and names, which writes mark as stale and the next search
 * refreshes. The last class lists enough rows to need several batches and compares them with the
 * same statement read in one go.
 */
#include "searchfixture.h"

#include "store/searchtext.h"

#include <QFileInfo>
#include <QProcess>
#include <functional>
#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAreArray;

namespace {

// The lines after the file-row query.
QStringList tail(const TSqlStatement& sql) {
    // Each statement passed through here is also checked for the shared head, so the tests spell
    // out just their own lines. It is an EXPECT because an ASSERT cannot be used in a function
    // that returns a value.
    EXPECT_EQ(sql.Lines.mid(0, FileRowQuery().size()), FileRowQuery());
    return sql.Lines.mid(FileRowQuery().size());
}

// Taken from the code under test, so the statement tests check where the expression stands and not
// its wording. What it yields is checked by the searches on VBR files further down.
const QString Bitrate = BitrateNumberExpression();
// A year that does not begin with a digit, such as "n/a", gives null here. Null passes neither >=
// nor <=, so such a file drops out as soon as either year bound is set.
const QString Year =
    QStringLiteral("(case when t.year glob '[0-9]*' then cast(t.year as integer) end)");
// The order is that of the buttons and not of the numbers. A clause for fewer types keeps this
// order, so the text can be compared exactly.
const QString AllTypes = QStringLiteral("and f.type in (1,2,12,13,14,15,16,3,4,5,6,7,8,11,9,10)");

// The two lines of a name field: the files through the tags' index, then the matching tag row.
QStringList nameLines(const char* reference, const char* table) {
    // Both lines use this text and each holds one placeholder, so a name field binds its pattern
    // twice. With one value missing, the values after it would move to the wrong placeholders.
    const QString names = QStringLiteral(" in (select code from %1 where searchfold(name) like ?)")
                              .arg(QLatin1String(table));
    return {QStringLiteral("and f.code in (select code from tags where ") +
                QLatin1String(reference) + names + QLatin1Char(')'),
            QStringLiteral("and t.") + QLatin1String(reference) + names};
}

} // namespace

TEST(SearchQuery, EveryFieldInTheOrderOfThePage) {
    TSearchCriteria c;
    // Each text field gets a letter of its own, so a pattern bound to the wrong field shows up in
    // Values.
    c.Title = "t";
    c.Artist = "a";
    c.Album = "l";
    c.YearFrom = "1990";
    // The blanks must go before the text is read as a number: the value expected below is the
    // integer 1999.
    c.YearTo = " 1999 ";
    c.Genre = "g";
    c.Comment = "c";
    c.Composer = "m";
    c.Lyrics = "y";
    c.FileName = "n";
    c.BitrateFrom = "128";
    c.BitrateTo = "320";
    c.FreqFrom = "22050";
    c.FreqTo = "48000";
    c.FileSizeFrom = "100";
    // Larger than 32 bits can hold, so the bound has to stay a 64-bit integer all the way to the
    // statement.
    c.FileSizeTo = "5000000000";
    const TSqlStatement sql = SearchQuery(c, TFormatFilter::AllDown());
    const QStringList expected =
        QStringList{"where d.available=1", "and searchfold(t.title) like ?"}
        << nameLines("artist", "artists") << nameLines("album", "albums")
        << QStringList{"and " + Year + ">=?", "and " + Year + "<=?"} << nameLines("genre", "genres")
        << QStringList{"and searchfold(t.comment) like ?",
                       "and searchfold(t.composer) like ?",
                       "and searchfold(t.lyrics) like ?",
                       "and searchfold(f.name) like ?",
                       "and " + Bitrate + ">=?",
                       "and " + Bitrate + "<=?",
                       "and i.Freq>=?",
                       "and i.Freq<=?",
                       "and f.FileSize>=?",
                       "and f.FileSize<=?",
                       AllTypes,
                       "order by f.name"};
    EXPECT_EQ(tail(sql), expected);
    // Patterns as text, bounds as integers: a text would compare above every number.
    EXPECT_EQ(sql.Values,
              (QList<TSqlValue>{QStringLiteral("%t%"), QStringLiteral("%a%"), QStringLiteral("%a%"),
                                QStringLiteral("%l%"), QStringLiteral("%l%"), qint64(1990),
                                qint64(1999), QStringLiteral("%g%"), QStringLiteral("%g%"),
                                QStringLiteral("%c%"), QStringLiteral("%m%"), QStringLiteral("%y%"),
                                QStringLiteral("%n%"), qint64(128), qint64(320), qint64(22050),
                                qint64(48000), qint64(100), qint64(5000000000)}));
}

TEST(SearchQuery, UserTextIsBoundAndNeverStatementText) {
    // Text that would end a literal, act as a placeholder or start a second statement is a
    // value of its own; range fields take only whole numbers.
    TSearchCriteria c;
    // The typed %1 must come through as it is and not be filled in as a placeholder of
    // QString::arg. The pattern expected is %o'brien%1%: folded to lower case, with a percent sign
    // added at each end.
    c.Title = "O'Brien%1";
    c.Artist = "%2'; drop table files; --";
    c.YearFrom = "1990; drop table files";
    c.BitrateTo = "1e3";
    c.FreqFrom = "abc";
    c.FileSizeTo = "12.5";
    const TSqlStatement sql = SearchQuery(c, TFormatFilter::AllDown());
    const QStringList expected =
        QStringList{"where d.available=1", "and searchfold(t.title) like ?"}
        << nameLines("artist", "artists") << QStringList{AllTypes, "order by f.name"};
    // The four range texts are not whole numbers, so they add neither a line nor a value. What
    // remains is the title, the two artist lines, the types and the order.
    EXPECT_EQ(tail(sql), expected);
    EXPECT_EQ(sql.Values, (QList<TSqlValue>{QStringLiteral("%o'brien%1%"),
                                            QStringLiteral("%%2'; drop table files; --%"),
                                            QStringLiteral("%%2'; drop table files; --%")}));
}

TEST(SearchQuery, TitleAndNameComeFromTheFoldedCopyWhenAccentsAreIgnored) {
    TSearchCriteria c;
    c.Title = "Café";
    c.FileName = "Ö";
    c.Comment = "É";
    // The first flag ignores accents and the second allows the folded copy to be used. Both are
    // needed for the lookup in search_text; turning off either one brings back the plain columns.
    const TSqlStatement copy = SearchQuery(c, TFormatFilter::AllDown(), {true, true});
    EXPECT_EQ(tail(copy),
              (QStringList{"where d.available=1",
                           "and f.code in (select code from search_text where "
                           "instr(title, ?)>0 and instr(name, ?)>0)",
                           "and searchfold(t.title) like ?", "and searchfold(t.comment) like ?",
                           AllTypes, "order by f.name"}));
    // The copy is searched with instr, which takes the bare folded text "cafe", while like needs
    // "%cafe%". The title is tested a second time because a file can have several tag rows and the
    // copy just picks the file; a file has one name, so that needs no second test.
    EXPECT_EQ(copy.Values, (QList<TSqlValue>{QStringLiteral("cafe"), QStringLiteral("o"),
                                             QStringLiteral("%cafe%"), QStringLiteral("%e%")}));
    // Wildcards keep the pattern matcher.
    c.FileName = "Ö_";
    // The index skips the shared head and the line on available disks. The underscore stands for
    // one character in like, but instr would look for the sign itself, so the name changes to like
    // while the title keeps instr.
    EXPECT_EQ(
        SearchQuery(c, TFormatFilter::AllDown(), {true, true}).Lines.at(FileRowQuery().size() + 1),
        "and f.code in (select code from search_text where instr(title, ?)>0 and name like ?)");
    // The copy holds accent-folded text only: a search that keeps accents reads the columns.
    const TSqlStatement exact = SearchQuery(c, TFormatFilter::AllDown(), {false, true});
    EXPECT_EQ(tail(exact),
              (QStringList{"where d.available=1", "and casefold(t.title) like ?",
                           "and casefold(t.comment) like ?", "and casefold(f.name) like ?",
                           AllTypes, "order by f.name"}));
    // The accents stay in the patterns and just the case is folded: "Café" becomes %café% and "Ö_"
    // becomes %ö_%.
    EXPECT_EQ(exact.Values, (QList<TSqlValue>{QStringLiteral("%café%"), QStringLiteral("%é%"),
                                              QStringLiteral("%ö_%")}));
}

TEST(SearchQuery, TypeClauseFollowsTheButtonsThatAreDown) {
    // The names are given in a different order from the buttons, and the clause still comes out as
    // 1,16,3,10, the order these numbers have in AllTypes.
    const TFormatFilter some =
        TFormatFilter::FromNames({"btnM3U", "btnAPE", "btnWavPack", "btnMP3"});
    EXPECT_EQ(SearchTypeClause(some), "and f.type in (1,16,3,10)");
    // The Absent button stands for no file type. With it alone there is no type to ask for, and
    // both builders return an empty statement instead of one without a type clause, which would
    // list all types.
    const TFormatFilter none = TFormatFilter::FromNames({"btnAbsent"});
    EXPECT_EQ(SearchTypeClause(none), "");
    EXPECT_TRUE(SearchQuery(TSearchCriteria{}, none).IsEmpty());
    // A field is ticked here, so the empty statement can come from the filter alone and not from
    // empty criteria.
    TDuplicateCriteria title;
    title.Title = true;
    EXPECT_TRUE(DuplicateQuery(title, none).IsEmpty());
}

TEST(DuplicateQuery, ExclusionsAndSortKeysInTableOrder) {
    // The list runs backwards on purpose: the exclusions and the sort keys must follow the table's
    // order, from title to size, and not the order in which they were named.
    TDuplicateCriteria c =
        TDuplicateCriteria::FromList("size,freq,bitrate,comment,name,album,artist,title");
    EXPECT_EQ(c.Count(), 8);
    // Empty values are excluded because two files without a title are not duplicates of each
    // other. The sort keys are the compared fields themselves, which brings equal rows together as
    // neighbours.
    EXPECT_EQ(tail(DuplicateQuery(c, TFormatFilter::AllDown())),
              (QStringList{"where d.available=1", "and t.title<>''", "and a.name<>''",
                           "and l.name<>''", "and f.name<>''", "and t.comment<>''",
                           "and i.bitrate<>'' and i.bitrate is not null",
                           "and i.freq<>'' and i.freq is not null",
                           "and f.FileSize<>'' and f.FileSize is not null", AllTypes,
                           "order by t.title, a.name, l.name, f.name, t.comment, " + Bitrate +
                               ", i.freq, f.FileSize"}));
    c = TDuplicateCriteria::FromList("artist");
    EXPECT_EQ(tail(DuplicateQuery(c, TFormatFilter::AllDown())),
              (QStringList{"where d.available=1", "and a.name<>''", AllTypes, "order by a.name"}));
    EXPECT_TRUE(DuplicateQuery(TDuplicateCriteria{}, TFormatFilter::AllDown()).IsEmpty());
    QStringList unknown;
    // Capitals and blanks after a comma are accepted, so "Title" and "size" are understood. Year
    // is a search field but not a duplicate field, so it is the one name handed back.
    TDuplicateCriteria::FromList("Title, year,size", &unknown);
    EXPECT_EQ(unknown, QStringList{"year"});
}

TEST(SearchTypes, NamesAndExtensionsOfTheButtons) {
    QStringList unknown;
    // Mixes button names and file extensions, with a leading dot, capitals and a blank. An
    // extension can differ from its button's name: wv presses WavPack and m4a presses MP4.
    const TFormatFilter f = FormatFilterFromTypes("mp3, .FLAC,wv,m4a,avi,nope", &unknown);
    EXPECT_EQ(unknown, QStringList{"nope"});
    // The types say nothing about missing files, so the Absent button is down and files that are
    // not on a mounted disk stay in the result.
    EXPECT_TRUE(f.AbsentDown);
    for (int b = 0; b < FormatButtonCount; ++b) {
        const bool expected =
            b == fbMP3 || b == fbFLAC || b == fbWavPack || b == fbMP4 || b == fbAVI;
        EXPECT_EQ(f.Down[size_t(b)], expected) << FormatButtonInfo(b).Name;
    }
    EXPECT_EQ(SearchTypeClause(FormatFilterFromTypes("asf,mpg,mpc")), "and f.type in (13,8,11)");
}

// Nine files, eight of them visible: h.mp3 lies on drive 2, which the fixture keeps unavailable.
// The expected counts 8, 9 and 38 in the tests below rest on this set, so a file added here
// changes them.
class SearchTest : public SearchFixture {
protected:
    void SetUp() override {
        SearchFixture::SetUp();
        add({.name = "a.mp3",
             .size = 1000,
             .title = "Alpha",
             .artist = "Nina",
             .album = "Blue",
             .year = "1990",
             .genre = "Pop",
             .comment = "first",
             .composer = "Bach",
             .lyrics = "la la",
             .bitrate = "128"});
        add({.name = "b.mp3",
             .size = 2000,
             .title = "Song for O'Brien",
             .artist = "O'Neil",
             .album = "Green",
             .year = "1991",
             .genre = "Rock",
             .bitrate = "VBR 160",
             .vbr = 1});
        add({.name = "c.ogg",
             .type = 4,
             .size = 3000,
             .title = "50% off",
             .artist = "Nina",
             .album = "Blue",
             .year = "1989",
             .genre = "Pop",
             .comment = "50 cents",
             .bitrate = "VBR 192",
             .vbr = 1,
             .freq = 48000});
        add({.name = "d.flac",
             .type = 15,
             .size = 4000000,
             .title = "Route 500",
             .artist = "Zed",
             .album = "Red",
             .bitrate = "900",
             .freq = 96000});
        add({.name = "e.mp3",
             .size = 1500,
             .title = "abc",
             .artist = "Zed",
             .year = "1990",
             .bitrate = "160"});
        // The title holds a whole statement and the year is no number: the first must be found as
        // plain text, the second must fail a year bound without an error.
        add({.name = "f.mp3", .title = "x; drop table files; -- y", .year = "n/a"});
        add({.name = "g.mp3", .title = "100%1 sure", .artist = "Nina"});
        add({.name = "h.mp3", .drive = 2, .title = "Alpha", .artist = "Nina", .year = "1990"});
        // Has neither a tag row nor an info row. It must still be listed when no field is filled
        // in, and drop out once a bound on year or bitrate is set.
        add({.name = "i.wav", .type = 5, .tags = false, .info = false});
    }
};

TEST_F(SearchTest, FieldsFindWhatTheyShould) {
    struct TCase {
        const char* what;
        std::function<void(TSearchCriteria&)> set;
        QStringList expected;
    };
    const TCase cases[] = {
        // Every file of every available disk, by name; the hidden disk's h.mp3 never.
        {"all empty",
         [](TSearchCriteria&) {},
         {"a.mp3", "b.mp3", "c.ogg", "d.flac", "e.mp3", "f.mp3", "g.mp3", "i.wav"}},
        {"title, any case", [](TSearchCriteria& c) { c.Title = "ALPHA"; }, {"a.mp3"}},
        {"apostrophe", [](TSearchCriteria& c) { c.Title = "O'Brien"; }, {"b.mp3"}},
        {"apostrophe in artist", [](TSearchCriteria& c) { c.Artist = "o'neil"; }, {"b.mp3"}},
        // The percent sign is a wildcard: 50 followed by anything.
        {"50%", [](TSearchCriteria& c) { c.Title = "50%"; }, {"c.ogg", "d.flac"}},
        {"underscore is one character", [](TSearchCriteria& c) { c.Title = "a_c"; }, {"e.mp3"}},
        {"semicolon", [](TSearchCriteria& c) { c.Title = "; drop table files"; }, {"f.mp3"}},
        {"comment dashes", [](TSearchCriteria& c) { c.Title = "files; --"; }, {"f.mp3"}},
        {"placeholder text",
         [](TSearchCriteria& c) {
             // The percent sign acts as a wildcard here too, so the pattern finds titles with a 1
             // in them. Of Nina's visible titles, Alpha, 50% off and 100%1 sure, that is the last
             // one.
             c.Title = "%1";
             c.Artist = "nina";
         },
         {"g.mp3"}},
        {"year 1990 to 1990",
         [](TSearchCriteria& c) { c.YearFrom = c.YearTo = "1990"; },
         {"a.mp3", "e.mp3"}},
        // Files without a year (or with a year that is no number) pass no year bound.
        {"year to", [](TSearchCriteria& c) { c.YearTo = "1990"; }, {"a.mp3", "c.ogg", "e.mp3"}},
        {"year from", [](TSearchCriteria& c) { c.YearFrom = "1991"; }, {"b.mp3"}},
        {"letters in a range add nothing",
         [](TSearchCriteria& c) {
             // None of these four is a whole number, so no bound is added. Even i.wav stays
             // listed, which has no year, bitrate or frequency to compare.
             c.YearFrom = "abc";
             c.BitrateTo = "x";
             c.FreqFrom = "1,5";
             c.FileSizeTo = "12kb";
         },
         {"a.mp3", "b.mp3", "c.ogg", "d.flac", "e.mp3", "f.mp3", "g.mp3", "i.wav"}},
        // VBR files compare by their number, as the grid shows it.
        {"bitrate 150 to 170",
         [](TSearchCriteria& c) {
             // b.mp3 is stored as "VBR 160" and e.mp3 as "160". Both count as 160 and lie between
             // the bounds, while a.mp3 with 128 and c.ogg with 192 do not.
             c.BitrateFrom = "150";
             c.BitrateTo = "170";
         },
         {"b.mp3", "e.mp3"}},
        {"bitrate to 192",
         [](TSearchCriteria& c) { c.BitrateTo = "192"; },
         {"a.mp3", "b.mp3", "c.ogg", "e.mp3", "f.mp3", "g.mp3"}},
        {"bitrate from 193", [](TSearchCriteria& c) { c.BitrateFrom = "193"; }, {"d.flac"}},
        {"freq",
         [](TSearchCriteria& c) {
             c.FreqFrom = "48000";
             c.FreqTo = "48000";
         },
         {"c.ogg"}},
        {"size",
         [](TSearchCriteria& c) {
             // Both bounds are inclusive: e.mp3 has exactly 1500 and c.ogg exactly 3000, with
             // b.mp3 at 2000 between them.
             c.FileSizeFrom = "1500";
             c.FileSizeTo = "3000";
         },
         {"b.mp3", "c.ogg", "e.mp3"}},
        {"genre", [](TSearchCriteria& c) { c.Genre = "po"; }, {"a.mp3", "c.ogg"}},
        {"comment", [](TSearchCriteria& c) { c.Comment = "cent"; }, {"c.ogg"}},
        {"composer", [](TSearchCriteria& c) { c.Composer = "bach"; }, {"a.mp3"}},
        {"lyrics", [](TSearchCriteria& c) { c.Lyrics = "la"; }, {"a.mp3"}},
        {"file name",
         [](TSearchCriteria& c) { c.FileName = ".MP3"; },
         {"a.mp3", "b.mp3", "e.mp3", "f.mp3", "g.mp3"}},
        {"fields together",
         [](TSearchCriteria& c) {
             // Artist and album alone would find a.mp3 and c.ogg. The year bound removes a.mp3,
             // which is from 1990, so this shows that the fields are joined with "and".
             c.Artist = "nina";
             c.Album = "blue";
             c.YearTo = "1989";
         },
         {"c.ogg"}},
    };
    for (const TCase& t : cases) {
        // Each case starts from empty criteria, so a field set by one case cannot narrow the next.
        TSearchCriteria c;
        t.set(c);
        EXPECT_EQ(searchNames(c), t.expected) << t.what;
    }
    // ExecSQL returns the number of rows. All nine are counted, with the hidden disk's file, so
    // none of the texts above ran as a statement.
    EXPECT_EQ(cat.Query.ExecSQL("select * from files"), 9) << "the files table is still there";
}

TEST_F(SearchTest, CaseIsIgnoredInEveryScript) {
    // k.mp3 and l.mp3 hold the same words in different case, in three scripts, and m.mp3 has Latin
    // spellings without accents. Folding that reached ASCII letters alone would miss one of the
    // pair.
    add({.name = "k.mp3", .title = "Кукушка", .artist = "ΣΩΚΡΆΤΗΣ", .album = "Élan vital"});
    add({.name = "l.mp3", .title = "кукушка и ёж", .artist = "Σωκράτης", .album = "ÉLAN"});
    add({.name = "m.mp3", .title = "Kukushka", .artist = "Straße", .album = "Elan"});
    add({.name = "n.mp3", .title = "Чайка"});
    struct TCase {
        const char* what;
        std::function<void(TSearchCriteria&)> set;
        QStringList expected;
    };
    const TCase cases[] = {
        {"Cyrillic lower finds upper",
         [](TSearchCriteria& c) { c.Title = "кукушка"; },
         {"k.mp3", "l.mp3"}},
        {"Cyrillic upper finds lower",
         [](TSearchCriteria& c) { c.Title = "КУКУШКА И Ё"; },
         {"l.mp3"}},
        // Final sigma folds like any sigma.
        {"Greek", [](TSearchCriteria& c) { c.Artist = "σωκράτης"; }, {"k.mp3", "l.mp3"}},
        {"Greek without tonos",
         [](TSearchCriteria& c) { c.Artist = "ΣΩΚΡΑΤ"; },
         {"k.mp3", "l.mp3"}},
        {"accents are ignored",
         [](TSearchCriteria& c) { c.Album = "elan"; },
         {"k.mp3", "l.mp3", "m.mp3"}},
        {"typed accents too", [](TSearchCriteria& c) { c.Title = "KÚKU"; }, {"m.mp3"}},
        {"Cyrillic й is a letter of its own", [](TSearchCriteria& c) { c.Title = "чаика"; }, {}},
        {"й found as itself", [](TSearchCriteria& c) { c.Title = "ЧАЙ"; }, {"n.mp3"}},
        {"ё is not е", [](TSearchCriteria& c) { c.Title = "и еж"; }, {}},
        {"ASCII as before", [](TSearchCriteria& c) { c.Title = "KUKU"; }, {"m.mp3"}},
        {"wildcards with folded text",
         [](TSearchCriteria& c) { c.Title = "КУ_УШКА%Ё"; },
         {"l.mp3"}},
        {"ß", [](TSearchCriteria& c) { c.Artist = "STRAẞE"; }, {"m.mp3"}},
        {"ß as ss", [](TSearchCriteria& c) { c.Artist = "strasse"; }, {"m.mp3"}},
    };
    for (const TCase& t : cases) {
        TSearchCriteria c;
        t.set(c);
        EXPECT_EQ(searchNames(c), t.expected) << t.what;
    }

    // With the accent option off only case is ignored.
    const std::pair<TSearchCriteria, QStringList> exact[] = {
        {{.Title = "KÚKU"}, {}},
        {{.Album = "elan"}, {"m.mp3"}},
        {{.Album = "élan"}, {"k.mp3", "l.mp3"}},
        {{.Artist = "σωκράτης"}, {"k.mp3", "l.mp3"}},
    };
    for (const auto& [c, expected] : exact) {
        TSearchOptions o;
        o.Filter = TFormatFilter::AllDown();
        // "elan" now finds just the Elan of m.mp3, and "élan" finds both Élan and ÉLAN. The Greek
        // name still finds both files because both are written with the tonos.
        o.IgnoreAccents = false;
        TFileRows rows;
        EXPECT_FALSE(RunSearch(cat.Query, roots, c, o, nullptr, rows).Failed);
        // Each case fills in one field, so the joined text is simply the one that was searched
        // for.
        EXPECT_EQ(names(rows), expected) << qPrintable(c.Title + c.Album + c.Artist);
    }
}

// The names the file-row statement finds when it reads the columns, without the folded copy.
QStringList SearchTestColumnNames(TMySQLite& q, const TSearchCriteria& c) {
    QStringList list;
    // Accents are ignored but the copy is switched off, so the answer comes from the live columns
    // and can be held against the answer from the copy.
    const int n = q.ExecSQL(SearchQuery(c, TFormatFilter::AllDown(), {true, false}));
    // ExecSQL leaves the query on the first row, so a row is read before Next moves on.
    for (int i = 0; i < n; ++i, q.Next())
        list << q.FieldAsString(u"f.name");
    return list;
}

TEST_F(SearchTest, TheFoldedCopyFollowsEveryWrite) {
    // The cases share one catalogue and build on each other, so their order matters. File 1 is
    // retitled, loses its tag row, gets a new one titled Ünder and is then deleted, after which
    // "under" must find nothing. The last case removes drive 1, which leaves just the hidden
    // disk's file.
    const struct {
        const char* what;
        const char* sql;
        TSearchCriteria c;
        QStringList expected;
    } cases[] = {
        {"retitled", "update tags set title='Éclair' where code=1", {.Title = "ECLAIR"}, {"a.mp3"}},
        {"renamed",
         "update files set name='Zürich.mp3' where code=2",
         {.FileName = "zurich"},
         {"Zürich.mp3"}},
        {"tag row deleted", "delete from tags where code=1", {.Title = "eclair"}, {}},
        {"tag row added",
         "insert into tags (code, tag, title) values (1, 2, 'Ünder')",
         {.Title = "under"},
         {"a.mp3"}},
        {"second tag row",
         "insert into tags (code, tag, title) values (5, 1, 'Ōsaka')",
         {.Title = "osaka"},
         {"e.mp3"}},
        {"file deleted", "delete from files where code=1", {.Title = "under"}, {}},
        {"file added",
         "insert into files (code, name, type, drive, dir) values (50, 'Neu.mp3', 1, 1, '/Music/')",
         {.FileName = "neu"},
         {"Neu.mp3"}},
        {"disk removed", "delete from files where drive=1", {.FileName = "mp3"}, {}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        exec(t.sql);
        // The write by itself marks rows as stale. The search that follows brings the copy up to
        // date before it looks anything up, so the count is zero afterwards, and the columns must
        // give the same names.
        EXPECT_GT(StaleSearchRows(cat.Query), 0);
        EXPECT_EQ(searchNames(t.c), t.expected);
        EXPECT_EQ(StaleSearchRows(cat.Query), 0);
        EXPECT_EQ(SearchTestColumnNames(cat.Query, t.c), t.expected);
    }
}

TEST_F(SearchTest, AWriterWithoutOurFunctionsKeepsTheCopyCurrent) {
    // This first search fills the copy with the old title. Without it the copy would be stale
    // anyway, and the test would not show that a foreign write makes it stale.
    EXPECT_EQ(searchNames({.Title = "alpha"}), QStringList{"a.mp3"});
    QProcess shell;
    // The sqlite3 program knows nothing of functions such as searchfold that the application
    // registers. The triggers it sets off must therefore manage with what SQLite has built in, or
    // the update would be refused. The program has to be installed where the test runs.
    shell.start(QStringLiteral("sqlite3"),
                {QStringLiteral("-batch"), cat.DatabasePath,
                 QStringLiteral("update tags set title='Ångström' where code=1")});
    // This also returns false when the program could not be started, so a missing sqlite3 ends the
    // test here instead of failing later on the titles.
    ASSERT_TRUE(shell.waitForFinished(30000));
    ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    EXPECT_EQ(searchNames({.Title = "alpha"}), QStringList());
    EXPECT_EQ(searchNames({.Title = "angstrom"}), QStringList{"a.mp3"});
}

TEST_F(SearchTest, AnOlderCatalogueGetsTheCopyOnOpenAndItsFirstSearchFillsIt) {
    // Turns the catalogue back into one from before the copy existed: both tables, the six
    // triggers and the version number go. A trigger left behind would write to a table that is no
    // longer there.
    exec("drop table search_text");
    exec("drop table search_stale");
    for (const char* t : {"files_insert", "files_update", "files_delete", "tags_insert",
                          "tags_update", "tags_delete"})
        exec(QStringLiteral("drop trigger search_") + QLatin1String(t));
    exec("pragma user_version=1");
    // The value -1 says that there is no copy at all, as opposed to 0 for a copy that is up to
    // date.
    EXPECT_EQ(StaleSearchRows(cat.Query), -1);
    // Without the copy the columns answer alike.
    EXPECT_EQ(searchNames({.Title = "ALPHA"}), QStringList{"a.mp3"});

    TCatalogue reopened;
    ASSERT_EQ(reopened.OpenCatalogue(cat.DatabasePath), TCatalogueResult::Ok);
    // Opening creates the copy but does not fill it: all nine files wait, with the one on the
    // hidden disk among them.
    EXPECT_EQ(StaleSearchRows(reopened.Query), 9);
    // A refresh stopped by the user leaves the copy as it was.
    EXPECT_TRUE(
        RefreshSearchText(reopened.Query, [](qint64, qint64) { return false; }).Cancelled());
    EXPECT_EQ(StaleSearchRows(reopened.Query), 9);
    int calls = 0;
    EXPECT_TRUE(RefreshSearchText(reopened.Query, [&](qint64 done, qint64 total) {
                    EXPECT_LE(done, total);
                    ++calls;
                    return true;
                }).Ok());
    // Even nine files must report more than once, and done may not pass total in any report.
    EXPECT_GE(calls, 2);
    EXPECT_EQ(StaleSearchRows(reopened.Query), 0);
    // This search goes through the first connection, which was open before the copy was made, and
    // must work with the new tables.
    EXPECT_EQ(searchNames({.Title = "ALPHA"}), QStringList{"a.mp3"});
    EXPECT_EQ(searchNames({.FileName = ".MP3"}),
              (QStringList{"a.mp3", "b.mp3", "e.mp3", "f.mp3", "g.mp3"}));
}

TEST_F(SearchTest, StoppingTheFillStopsTheSearchAndLeavesTheCopyAsItWas) {
    // More stale files than one refresh batch, so the user can stop between batches.
    exec("with recursive k(i) as (select 100 union all select i+1 from k where i<25099) "
         "insert into files (code, name, type, drive, dir) select i, 'x'||i||'.mp3', 1, 1, "
         "'/Music/' from k");
    // The numbers 100 to 25099 make 25000 new files. The nine of the fixture come on top, as
    // nothing has been searched yet, so the count is above 25000.
    const qint64 stale = StaleSearchRows(cat.Query);
    ASSERT_GT(stale, 25000);
    TCountingProgress progress;
    progress.CancelAfter = 1;
    TFileRows rows;
    // The progress object serves the refresh as well as the listing, so a cancel on its first step
    // arrives while the copy is still being filled.
    const TSearchResult r =
        search({.FileName = "x2509"}, rows, TFormatFilter::AllDown(), &progress);
    EXPECT_TRUE(r.Cancelled);
    EXPECT_EQ(rows.Count(), 0u);
    EXPECT_EQ(StaleSearchRows(cat.Query), stale);
    // No row of the new files may remain in the copy: work done before the cancel is undone with
    // the rest, and the stale count stays as it was.
    EXPECT_EQ(cat.Query.ExecSQL("select * from search_text where code>=100"), 0);
    // The names are x2509 and x25090 to x25099, one and ten. This search is not stopped, so it
    // also completes the refresh.
    EXPECT_EQ(searchNames({.FileName = "x2509"}).size(), 11);
    EXPECT_EQ(StaleSearchRows(cat.Query), 0);
}

TEST_F(SearchTest, FormatButtonsRestrictTheTypes) {
    // The Absent button is named too because the disk is not mounted in this test; without it both
    // files would be dropped as missing.
    EXPECT_EQ(searchNames({}, TFormatFilter::FromNames({"btnAbsent", "btnFLAC", "btnOgg"})),
              (QStringList{"c.ogg", "d.flac"}));
    // No button down: an empty result, no error and no statement.
    cat.Query.SQL() = QStringList{"select 1"};
    TFileRows rows;
    TCountingProgress progress;
    const TSearchResult r = search({}, rows, TFormatFilter::FromNames({"btnAbsent"}), &progress);
    EXPECT_FALSE(r.Failed);
    EXPECT_EQ(r.Found, 0);
    EXPECT_EQ(rows.Count(), 0u);
    // The text planted in the query is still there, so the search returned before it touched the
    // shared query object.
    EXPECT_EQ(cat.Query.SQL(), QStringList{"select 1"});
}

TEST_F(SearchTest, AbsentFilesAreLeftOutWhenAbsentIsUp) {
    // Gives disk 1 a real folder that holds just these two files, so the other six visible ones
    // count as missing.
    mountDisk({"a.mp3", "c.ogg"});
    TFormatFilter up = TFormatFilter::AllDown();
    up.AbsentDown = false;
    EXPECT_EQ(searchNames({}, up), (QStringList{"a.mp3", "c.ogg"}));
    EXPECT_EQ(searchNames({}).size(), 8);
    // The rows carry the disk's current root.
    TFileRows rows;
    search({}, rows, up);
    EXPECT_EQ(rows.Row(0).FilePath, root + "Music/a.mp3");
    EXPECT_TRUE(rows.VolumeMounted(0));
    // A disk that is not mounted now has no files there.
    roots.Set(1, root, false);
    // The files still exist in the folder, but the root is now marked as not mounted, and that
    // alone makes them absent.
    EXPECT_EQ(searchNames({}, up), QStringList{});
}

TEST_F(SearchTest, ProgressInTensAndCancelKeepsTheRowsSoFar) {
    // The two-digit numbers make the order by name the same as the order of the loop, and the z
    // puts these files after the eight of the fixture.
    for (int i = 0; i < 30; ++i)
        add({.name = QStringLiteral("z%1.mp3").arg(i, 2, 10, QLatin1Char('0'))});
    // 38 visible files: maximum 3, a step at rows 0, 10, 20 and 30.
    TFileRows rows;
    TCountingProgress progress;
    TSearchOptions o;
    o.Filter = TFormatFilter::AllDown();
    o.ProgressText = "Searching...";
    TSearchResult r = RunSearch(cat.Query, roots, {}, o, &progress, rows);
    EXPECT_EQ(progress.PhaseText, "Searching...");
    EXPECT_EQ(progress.Maximum, 3);
    EXPECT_EQ(progress.Steps, 4);
    EXPECT_EQ(progress.Finishes, 1);
    EXPECT_TRUE(progress.EndedBackground);
    EXPECT_EQ(r.Listed, 38);
    EXPECT_FALSE(r.Cancelled);

    TCountingProgress cancelling;
    cancelling.CancelAfter = 2; // Cancel pressed during the step at row 10
    TFileRows some;
    r = search({}, some, TFormatFilter::AllDown(), &cancelling);
    EXPECT_TRUE(r.Cancelled);
    EXPECT_EQ(r.Found, 38);
    // The steps come at rows 0 and 10, and the second one cancels. The row at which the step
    // happens is still kept, so rows 0 to 10 make 11, while Found keeps the full count of 38.
    EXPECT_EQ(r.Listed, 11);
    EXPECT_EQ(some.Count(), 11u);
    EXPECT_EQ(names(some).first(), "a.mp3");
}

// The engine bounds a pattern's length: the user is told the text is too long, with the
// engine's reason.
TEST_F(SearchTest, ATextTooLongToSearchForIsNamedAsSuch) {
    // Titles are looked up in the folded copy, which takes any length: nothing found.
    TSearchCriteria title;
    // SQLite accepts 50000 bytes in a like pattern by default, so this text is well past the
    // limit.
    title.Title = QString(60000, QLatin1Char('a'));
    TFileRows rows;
    const TSearchResult t = search(title, rows);
    EXPECT_FALSE(t.Failed) << t.Error.toStdString();
    EXPECT_EQ(rows.Count(), 0u);
    // A field matched by the engine's pattern says why it cannot be searched.
    TSearchCriteria c;
    // Comments are not in the folded copy, so the pattern really reaches like and the engine
    // refuses it.
    c.Comment = QString(60000, QLatin1Char('a'));
    const TSearchResult r = search(c, rows);
    EXPECT_TRUE(r.Failed);
    EXPECT_EQ(r.Error, "A search text is too long for the catalogue to search (SQL logic error: "
                       "LIKE or GLOB pattern too complex); search for a shorter part of it");
}

TEST_F(SearchTest, ARefusedStatementListsNothingAndClosesTheProgress) {
    // The shared file-row query reads this table, so dropping it makes the search and the
    // duplicate statement fail alike.
    exec("drop table mood");
    TFileRows rows;
    TCountingProgress progress;
    const TSearchResult r = search({}, rows, TFormatFilter::AllDown(), &progress);
    EXPECT_TRUE(r.Failed);
    EXPECT_EQ(r.Error, "SQL logic error: no such table: mood");
    EXPECT_EQ(rows.Count(), 0u);
    // The progress is opened before the statement runs, so a refusal must still close it: one
    // start and one finish. Maximum stays 0 because no row count was reached.
    EXPECT_EQ(progress.Starts, 1);
    EXPECT_EQ(progress.Maximum, 0);
    EXPECT_EQ(progress.Finishes, 1);

    TCountingProgress dupeProgress;
    const TSearchResult d =
        dupes(TDuplicateCriteria::FromList("title"), rows, TFormatFilter::AllDown(), &dupeProgress);
    EXPECT_TRUE(d.Failed);
    EXPECT_EQ(rows.Count(), 0u);
    EXPECT_EQ(dupeProgress.Starts, 1);
    EXPECT_EQ(dupeProgress.Finishes, 1);
}

class DuplicateTest : public SearchFixture {
protected:
    // The listed names must fall into these groups, one after the other, each in any order.
    void expectGroups(const QStringList& listed, const QList<QStringList>& groups) {
        // Marks where the current group starts in the list. If the list is too short, mid returns
        // fewer names and the match fails, so nothing is read past the end.
        qsizetype at = 0;
        for (const QStringList& g : groups) {
            EXPECT_THAT(listed.mid(at, g.size()), UnorderedElementsAreArray(g))
                << qPrintable(listed.join(' '));
            at += g.size();
        }
        // Catches names left over after the last group, which the comparisons in the loop do not
        // look at.
        EXPECT_EQ(listed.size(), at) << qPrintable(listed.join(' '));
    }
};

TEST_F(DuplicateTest, GroupsOfEqualRowsAreListedTogether) {
    add({.name = "t1.mp3", .title = "Same", .artist = "Nina"});
    add({.name = "u1.mp3", .title = "Other", .artist = "Nina"});
    add({.name = "t2.mp3", .title = "Same", .artist = "Nina"});
    add({.name = "v1.mp3", .title = "same", .artist = "Nina"}); // differs in case only
    add({.name = "t3.mp3", .title = "Same", .artist = "Zed"});
    add({.name = "n1.mp3", .title = "", .artist = "Nina"});
    add({.name = "n2.mp3", .title = "", .artist = "Nina"});
    // Two files without a tag row: their missing titles and artists must not count as equal
    // values.
    add({.name = "n3.mp3", .tags = false});
    add({.name = "n4.mp3", .tags = false});
    add({.name = "h1.mp3", .drive = 2, .title = "Other", .artist = "Nina"});
    add({.name = "w1.ogg", .type = 4, .title = "Ogg", .artist = "Nina"});
    add({.name = "w2.ogg", .type = 4, .title = "Ogg", .artist = "Zed"});

    TDuplicateCriteria title;
    title.Title = true;
    // Three equal titles, next to each other; files without a title never; the hidden disk's
    // twin of "Other" is not found.
    expectGroups(dupeNames(title), {{"w1.ogg", "w2.ogg"}, {"t1.mp3", "t2.mp3", "t3.mp3"}});
    // With the MP3 button alone the two Ogg files go, and with them their whole group.
    expectGroups(dupeNames(title, TFormatFilter::FromNames({"btnAbsent", "btnMP3"})),
                 {{"t1.mp3", "t2.mp3", "t3.mp3"}});
    // Title and artist: the same title by another artist is not a duplicate.
    TDuplicateCriteria both = title;
    both.Artist = true;
    // t3.mp3 has the same title but belongs to Zed, and the two Ogg files also differ in artist,
    // so one pair is left.
    expectGroups(dupeNames(both), {{"t1.mp3", "t2.mp3"}});
    TDuplicateCriteria artist;
    artist.Artist = true;
    // Nina has seven visible files and Zed two. The empty titles of n1.mp3 and n2.mp3 do not
    // matter, because the title is not compared here.
    EXPECT_EQ(dupeNames(artist).size(), 9); // all but the two without a tag
    EXPECT_EQ(dupeNames(TDuplicateCriteria::FromList("name")), QStringList{});
}

TEST_F(DuplicateTest, NothingTickedSearchesNothing) {
    add({.name = "a.mp3", .title = "Same"});
    add({.name = "b.mp3", .title = "Same"});
    TFileRows rows;
    TCountingProgress progress;
    cat.Query.SQL() = QStringList{"select 1"};
    const TSearchResult r = dupes({}, rows, TFormatFilter::AllDown(), &progress);
    EXPECT_EQ(rows.Count(), 0u);
    // Unlike a refused statement, which opens the progress and closes it again, a search with
    // nothing ticked returns before the progress is started.
    EXPECT_EQ(progress.Starts, 0);
    EXPECT_EQ(cat.Query.SQL(), QStringList{"select 1"});
    EXPECT_FALSE(r.Failed);
}

TEST_F(DuplicateTest, SingleRowsAndNoEqualNeighbours) {
    TDuplicateCriteria title;
    title.Title = true;
    // Goes through the sizes at which a comparison of neighbours could slip: no row at all, then
    // one row without a neighbour, then three rows that all differ.
    EXPECT_EQ(dupeNames(title), QStringList{});
    add({.name = "a.mp3", .title = "One"});
    EXPECT_EQ(dupeNames(title), QStringList{});
    add({.name = "b.mp3", .title = "Two"});
    add({.name = "c.mp3", .title = "Three"});
    EXPECT_EQ(dupeNames(title), QStringList{});
}

TEST_F(DuplicateTest, BitratesCompareAndSortByTheirNumber) {
    add({.name = "p.mp3", .bitrate = "160"});
    add({.name = "q.mp3", .bitrate = "192"});
    add({.name = "r.mp3", .bitrate = "VBR 160", .vbr = 1});
    add({.name = "s.mp3", .bitrate = "VBR 192", .vbr = 1});
    add({.name = "t.mp3", .bitrate = "VBR 320", .vbr = 1});
    add({.name = "u.mp3", .bitrate = "1600"});
    // Neither this file nor the next has an info row. Two missing bitrates are not a match, so
    // they must not form a group.
    add({.name = "v.mp3", .info = false});
    add({.name = "w.mp3", .info = false});
    // Stored as text, "160" < "1600" < "192" < "VBR 160" < "VBR 192": sorted by the text, no two
    // equal numbers would meet.
    expectGroups(dupeNames(TDuplicateCriteria::FromList("bitrate")),
                 {{"p.mp3", "r.mp3"}, {"q.mp3", "s.mp3"}});
    // t.mp3 was the one file at 320 and so was not listed; this partner makes the two a group.
    add({.name = "x.mp3", .bitrate = "VBR 320", .vbr = 1});
    expectGroups(dupeNames(TDuplicateCriteria::FromList("bitrate")),
                 {{"p.mp3", "r.mp3"}, {"q.mp3", "s.mp3"}, {"t.mp3", "x.mp3"}});
}

TEST_F(DuplicateTest, FrequencySizeCommentAlbumAndName) {
    add({.name = "a.mp3", .size = 500, .album = "Blue", .comment = "c1", .freq = 22050});
    add({.name = "b.mp3", .size = 700, .album = "Blue", .comment = "c2", .freq = 48000});
    add({.name = "c.mp3", .size = 500, .album = "Red", .comment = "c2", .freq = 22050});
    // The same name in another folder gives the one pair of equal names in this set. Its size,
    // comment and frequency are its own, so it joins no other group except the album Red.
    add({.name = "a.mp3",
         .size = 900,
         .album = "Red",
         .comment = "c3",
         .freq = 44100,
         .dir = "/Other/"});
    expectGroups(dupeNames(TDuplicateCriteria::FromList("freq")), {{"a.mp3", "c.mp3"}});
    expectGroups(dupeNames(TDuplicateCriteria::FromList("size")), {{"a.mp3", "c.mp3"}});
    expectGroups(dupeNames(TDuplicateCriteria::FromList("size,freq")), {{"a.mp3", "c.mp3"}});
    expectGroups(dupeNames(TDuplicateCriteria::FromList("comment")), {{"b.mp3", "c.mp3"}});
    expectGroups(dupeNames(TDuplicateCriteria::FromList("album")),
                 {{"a.mp3", "b.mp3"}, {"c.mp3", "a.mp3"}});
    expectGroups(dupeNames(TDuplicateCriteria::FromList("name")), {{"a.mp3", "a.mp3"}});
    // Both fields must be equal in the same pair: the two files named a.mp3 have sizes 500 and
    // 900, and the two of size 500 have different names.
    EXPECT_EQ(dupeNames(TDuplicateCriteria::FromList("name,size")), QStringList{});
}

TEST_F(DuplicateTest, AMissingDuplicateIsLeftOutAndItsPartnerStays) {
    add({.name = "a.mp3", .title = "Same"});
    add({.name = "b.mp3", .title = "Same"});
    add({.name = "c.mp3", .title = "Alone"});
    mountDisk({"a.mp3", "c.mp3"});
    TFormatFilter up = TFormatFilter::AllDown();
    up.AbsentDown = false;
    TDuplicateCriteria title;
    title.Title = true;
    // Duplicates are paired in the catalogue first and missing files are dropped afterwards. a.mp3
    // is therefore listed alone, though its partner b.mp3 is not on the disk; c.mp3 is there but
    // had no partner.
    EXPECT_EQ(dupeNames(title, up), QStringList{"a.mp3"});
    expectGroups(dupeNames(title), {{"a.mp3", "b.mp3"}});
}

TEST_F(DuplicateTest, ProgressCountsTheListedRowsAndCancelStopsTheListing) {
    for (int i = 0; i < 25; ++i)
        add({.name = QStringLiteral("f%1.mp3").arg(i, 2, 10, QLatin1Char('0')),
             .title = QStringLiteral("T%1").arg(i / 5)}); // five groups of five
    TDuplicateCriteria title;
    title.Title = true;
    TFileRows rows;
    TCountingProgress progress;
    TSearchResult r = dupes(title, rows, TFormatFilter::AllDown(), &progress);
    // The 25 rows give 25 / 10 = 2. Here the steps count rows already listed, so there is none at
    // row 0 as there is in a search.
    EXPECT_EQ(progress.Maximum, 2);
    EXPECT_EQ(progress.Steps, 2); // rows 10 and 20
    EXPECT_EQ(progress.Finishes, 1);
    EXPECT_EQ(r.Found, 25);
    EXPECT_EQ(r.Listed, 25);

    // Most rows unique: the duplicates are fetched by code, and the progress counts them.
    for (int i = 0; i < 30; ++i)
        add({.name = QStringLiteral("u%1.mp3").arg(i, 2, 10, QLatin1Char('0')),
             .title = QStringLiteral("Unique %1").arg(i)});
    TFileRows again;
    TCountingProgress second;
    r = dupes(title, again, TFormatFilter::AllDown(), &second);
    // There are now 55 files, but the maximum is still 2 and not 5: the 30 unique ones are left
    // out before the progress is measured.
    EXPECT_EQ(second.Maximum, 2);
    EXPECT_EQ(second.Steps, 2);
    EXPECT_EQ(r.Found, 25);
    // Group i / 5 takes five names in a row, f00 to f04 for T0 and so on. Both ways of fetching,
    // over all rows and by code, must give the same groups in the same order.
    QList<QStringList> groups(5);
    for (int i = 0; i < 25; ++i)
        groups[i / 5] << QStringLiteral("f%1.mp3").arg(i, 2, 10, QLatin1Char('0'));
    expectGroups(names(again), groups);
    expectGroups(names(rows), groups);

    TCountingProgress cancelling;
    cancelling.CancelAfter = 1;
    TFileRows some;
    r = dupes(title, some, TFormatFilter::AllDown(), &cancelling);
    EXPECT_TRUE(r.Cancelled);
    // The first step comes after the tenth listed row, so a cancel there keeps exactly ten: the
    // groups T0 and T1.
    EXPECT_EQ(some.Count(), 10u);
    const QStringList listed = names(some);
    EXPECT_THAT(listed.mid(0, 5), UnorderedElementsAreArray(QStringList{
                                      "f00.mp3", "f01.mp3", "f02.mp3", "f03.mp3", "f04.mp3"}));
}

// More rows than the listing reads at once: the statement is stepped batch by batch.
class LargeListingTest : public SearchFixture {
protected:
    void SetUp() override {
        SearchFixture::SetUp();
        exec("begin");
        // Creates 2600 files, of which those above 2500 lie on the hidden drive 2. That makes 2500
        // rows to list, while the catalogue itself counts 2600.
        exec("with recursive k(i) as (select 1 union all select i+1 from k where i<2600) "
             "insert into files select 1090, i, printf('s%05d.mp3', i), 1, '.MP3', "
             "'/media/ann/MUSIC/', '/Music/', case when i>2500 then 2 else 1 end, i, 0, "
             "'46000.5', '46001.5', '0', 50, 1, -1, -1, -1, 0, '46000.25' from k");
        exec("insert into albums (code, name) values (1, 'A1'), (2, 'A2')");
        // Every file gets one tag row. The album is code % 2 + 1, so even codes go to A1 and odd
        // codes to A2, which is 1250 visible files each.
        exec("insert into tags select null, code, 2, '', '', 'T'||code, 0, code%2+1, '', '', 0, 0, "
             "'', '', '', '', '', '', '', 0 from files");
        exec("commit");
    }
    // The rows a held result gives for the same statement, as the listing read them before.
    TFileRows heldRows(const TSqlStatement& sql) {
        TFileRows rows;
        // ExecSQL fetches the complete result and returns its size, so the rows that FillFileList
        // takes from it serve as the reference for the listing that reads in batches.
        EXPECT_EQ(cat.Query.ExecSQL(sql), 2500);
        TFillOptions o;
        o.Filter = TFormatFilter::AllDown();
        EXPECT_EQ(FillFileList(cat.Query, roots, o, nullptr, rows), 2500);
        return rows;
    }
    static void expectSameRows(const TFileRows& a, const TFileRows& b) {
        // The counts are compared first, so the loop can index both lists. ASSERT stops at the
        // first difference instead of reporting it for thousands of rows.
        ASSERT_EQ(a.Count(), b.Count());
        for (std::size_t i = 0; i < a.Count(); ++i) {
            const TShellObjectData x = a.Row(i), y = b.Row(i);
            ASSERT_EQ(x.Code, y.Code) << i;
            ASSERT_EQ(x.FilePath, y.FilePath) << i;
            ASSERT_EQ(x.Title, y.Title) << i;
            ASSERT_EQ(x.Album, y.Album) << i;
            ASSERT_EQ(x.FileSize, y.FileSize) << i;
            ASSERT_EQ(x.FileDate, y.FileDate) << i;
        }
    }
};

TEST_F(LargeListingTest, SearchStepsEveryRowAndMeasuresProgressAgainstTheCatalogue) {
    TFileRows rows;
    TCountingProgress progress;
    const TSearchResult r = search({}, rows, TFormatFilter::AllDown(), &progress);
    EXPECT_FALSE(r.Failed);
    EXPECT_EQ(r.Found, 2500);
    EXPECT_EQ(r.Listed, 2500);
    // The count is not known before the last row: every catalogued file is the maximum.
    EXPECT_EQ(progress.Maximum, 260);
    // One step at each of the rows 0, 10 and so on to 2490 makes 250. The maximum of 260 comes
    // from all 2600 files, so the steps end below it, as the hidden hundred are not listed.
    EXPECT_EQ(progress.Steps, 250);
    EXPECT_EQ(progress.Finishes, 1);
    expectSameRows(rows, heldRows(SearchQuery({}, TFormatFilter::AllDown())));

    // Cancel in the second batch keeps the rows listed so far.
    TCountingProgress cancelling;
    cancelling.CancelAfter = 150; // the step at row 1490
    TFileRows some;
    const TSearchResult c = search({}, some, TFormatFilter::AllDown(), &cancelling);
    EXPECT_TRUE(c.Cancelled);
    EXPECT_EQ(c.Listed, 1491);
    // The second batch ends at row 2000 and had been read in full when the cancel came at row
    // 1490, so more rows were found than listed.
    EXPECT_EQ(c.Found, 2000); // the rows read so far
    // Rows count from 0 and the files from 1, so row 1490 is file 1491, the last one kept.
    EXPECT_EQ(some.Row(1490).FileName, "s01491.mp3");
}

TEST_F(LargeListingTest, DuplicatesOfMostRowsAreSteppedInTheirGroups) {
    TDuplicateCriteria album;
    album.Album = true;
    TFileRows rows;
    const TSearchResult r = dupes(album, rows);
    // Both albums occur many times, so no row is dropped as unique and the duplicates are the
    // whole list.
    EXPECT_EQ(r.Found, 2500);
    EXPECT_EQ(r.Listed, 2500);
    expectSameRows(rows, heldRows(DuplicateQuery(album, TFormatFilter::AllDown())));
    // Rows 0 to 1249 belong to A1 and the rest to A2. The change falls inside a batch, and these
    // two neighbours show that no group is cut or mixed there.
    EXPECT_EQ(rows.Row(1249).Album, "A1");
    EXPECT_EQ(rows.Row(1250).Album, "A2");
}
