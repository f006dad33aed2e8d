/*
 * Runs the property and reference list functions against the fixture's catalogue and compares
 * their results with what the SQL tables then hold. A typical test lists rows with rowsOf, changes
 * the tables through exec or the function under test, then reads the columns back with stored, so
 * that rows in memory and rows in the database are checked apart from each other. Failures are
 * provoked in the database itself, by dropping tables or adding a trigger. The helpers share the
 * one query object of the fixture, so each copies its values out before it returns.
 */
#include "../browse/browsefixture.h"
#include "../browse/countingprogress.h"

#include "editing/properties.h"

namespace {

// The browse catalogue: files 1 to 9 with rating 50, tempo and category -1, file 2 in mood 101.
class Properties : public BrowseFixture {
protected:
    // rating, mood, tempo, category of a file as the catalogue holds them.
    std::array<int, 4> stored(int code) {
        const int n = cat.Query.ExecSQL(
            QStringLiteral("select rating, mood, tempo, category from files where code=%1")
                .arg(code));
        // EXPECT and not ASSERT, because googletest's ASSERT macros return without a value and
        // cannot stand in a function that returns one.
        EXPECT_EQ(n, 1);
        cat.Query.First();
        // Tests index this array by position: [1] is the mood, [2] the tempo, [3] the category.
        return {cat.Query.FieldAsInteger(u"rating"), cat.Query.FieldAsInteger(u"mood"),
                cat.Query.FieldAsInteger(u"tempo"), cat.Query.FieldAsInteger(u"category")};
    }
    // Rows come back in the order of the codes given, and a code given twice gives two separate
    // rows. They are snapshots: later changes to the tables do not reach them.
    QList<TShellObjectData> rowsOf(std::initializer_list<int> codes) {
        QList<TShellObjectData> rows;
        TRootMap roots;
        roots.Set(1, QStringLiteral("/media/ann/MUSIC/"), false);
        for (int code : codes) {
            TShellObjectData row;
            EXPECT_TRUE(ReadCatalogueFile(cat.Query, roots, code, row)) << code;
            rows << row;
        }
        return rows;
    }
    // Nothing is sorted here, so a test of the order sees the order ReferenceEntries itself gives.
    QStringList names(TReferenceList list) {
        QStringList n;
        for (const TReferenceEntry& e : ReferenceEntries(cat.Query, list))
            n << e.Name;
        return n;
    }
};

// The file is chosen by the code argument, 3, and not by the row, whose own code is never set
// here.
TEST_F(Properties, FourColumnUpdateWritesTheRecordsValues) {
    TShellObjectData row;
    row.Rating = 80;
    row.MoodCode = 101;
    row.TempoCode = 7;
    row.CategoryCode = 9;
    ASSERT_TRUE(UpdateFileProperties(cat.Query, 3, row));
    EXPECT_EQ(stored(3), (std::array<int, 4>{80, 101, 7, 9}));
    EXPECT_EQ(stored(4), (std::array<int, 4>{50, -1, -1, -1})) << "another file changed";
}

// A row read before another change holds stale values: assigning one property must keep what
// the catalogue holds for the others.
TEST_F(Properties, AssigningOnePropertyKeepsTheOthersAsStored) {
    QList<TShellObjectData> rows = rowsOf({2, 3});
    ASSERT_EQ(rows[0].MoodName, "Calm");
    // The rows in memory still hold tempo and category -1. Writing a whole row back would
    // therefore put -1 where 5 and 6 are expected below.
    exec("update files set tempo=5, category=6 where code in (2, 3)");

    const TAssignResult r =
        AssignFileProperty(cat.Query, {TFileProperty::Rating, 70}, rows, nullptr, QString());
    ASSERT_EQ(r.Status, TAssignResult::Ok);
    EXPECT_EQ(r.Updated, 2);
    EXPECT_EQ(stored(2), (std::array<int, 4>{70, 101, 5, 6}));
    // File 3 never had a mood, so it keeps -1 while file 2 keeps 101: the mood is neither cleared
    // nor carried from one row to the next.
    EXPECT_EQ(stored(3), (std::array<int, 4>{70, -1, 5, 6}));
    EXPECT_EQ(rows[0].Rating, 70);
    EXPECT_EQ(rows[0].MoodName, "Calm");
}

TEST_F(Properties, AssigningAnEntrySetsCodeAndNameOfEveryCataloguedRow) {
    const TReferenceResult added = AddReference(cat.Query, TReferenceList::Tempo, "Fast & loose");
    ASSERT_TRUE(added.Ok) << qPrintable(added.Error);
    QList<TShellObjectData> rows = rowsOf({1, 3, 4});
    TShellObjectData live;
    live.Code = -1; // a file of a live folder listing is not in the catalogue
    // The list is now file 1, the live row, file 3, file 4. The live row is passed over, so three
    // rows are updated and the callback gets 0, 2 and 3: positions in the list, not a running
    // count.
    rows.insert(1, live);
    QList<int> told;
    TCountingProgress progress;
    const TAssignResult r =
        AssignFileProperty(cat.Query, {TFileProperty::Tempo, added.Code}, rows, &progress,
                           "Setting the tempo...", [&told](int i) { told << i; });
    ASSERT_EQ(r.Status, TAssignResult::Ok);
    EXPECT_EQ(r.Updated, 3);
    EXPECT_EQ(r.Name, "Fast & loose");
    EXPECT_EQ(told, (QList<int>{0, 2, 3}));
    for (int code : {1, 3, 4})
        EXPECT_EQ(stored(code)[2], added.Code);
    // File 2 was not among the rows, so its tempo must still be unset.
    EXPECT_EQ(stored(2)[2], -1);
    EXPECT_EQ(rows[3].TempoName, "Fast & loose");
    EXPECT_EQ(rows[3].TempoCode, added.Code);
    EXPECT_EQ(progress.PhaseText, "Setting the tempo...");
    // The progress must be finished exactly once, however many rows were handled.
    EXPECT_EQ(progress.Finishes, 1);
}

TEST_F(Properties, CancellingLeavesTheRowsNotReachedUnchanged) {
    // The catalogue has nine files, so codes 1 to 5 are repeated to get past the tenth row.
    // Positions 0 to 8 are files 1 to 9, position 9 is file 1 again and position 10 is file 2
    // again.
    QList<TShellObjectData> rows = rowsOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3, 4, 5});
    TCountingProgress progress;
    progress.CancelAfter = 1; // after the tenth row
    const TAssignResult r =
        AssignFileProperty(cat.Query, {TFileProperty::Rating, 10}, rows, &progress, QString());
    EXPECT_TRUE(r.Cancelled);
    // Rows are counted, not files: file 1 counts twice, at positions 0 and 9.
    EXPECT_EQ(r.Updated, 10);
    // File 2 already has rating 10 in the catalogue, through position 1, yet this second copy must
    // still show 50 because the loop never got to it.
    EXPECT_EQ(rows[10].Rating, 50);
}

TEST_F(Properties, AMissingEntryOrABadRatingChangesNothing) {
    QList<TShellObjectData> rows = rowsOf({1});
    // Adding an entry and deleting it gives a code that surely was valid once and is no longer in
    // the list.
    const TReferenceResult gone = AddReference(cat.Query, TReferenceList::Mood, "Gone");
    ASSERT_TRUE(DeleteReference(cat.Query, TReferenceList::Mood, gone.Code).Ok);
    EXPECT_EQ(
        AssignFileProperty(cat.Query, {TFileProperty::Mood, gone.Code}, rows, nullptr, {}).Status,
        TAssignResult::NoSuchEntry);
    // The nearest values outside 0 to 100, one at each end.
    for (int bad : {-1, 101})
        EXPECT_EQ(
            AssignFileProperty(cat.Query, {TFileProperty::Rating, bad}, rows, nullptr, {}).Status,
            TAssignResult::BadRating);
    EXPECT_EQ(stored(1), (std::array<int, 4>{50, -1, -1, -1}));
}

// Names go in and come out as typed: ampersands, apostrophes and letters beyond ASCII.
TEST_F(Properties, ListsKeepNamesAsTyped) {
    // An unescaped apostrophe would end an SQL string early, and a single or doubled ampersand
    // would change if menu escaping leaked into the stored names.
    const QStringList typed{"R&B", "Rock && Roll", "O'Neil's", "Ünter", "Тихо", "&Calm"};
    for (const QString& name : typed) {
        const TReferenceResult r = AddReference(cat.Query, TReferenceList::Category, name);
        ASSERT_TRUE(r.Ok) << qPrintable(r.Error);
        const std::optional<TReferenceEntry> byName =
            FindReferenceByName(cat.Query, TReferenceList::Category, name);
        ASSERT_TRUE(byName) << qPrintable(name);
        EXPECT_EQ(byName->Code, r.Code);
        EXPECT_EQ(FindReference(cat.Query, TReferenceList::Category, r.Code)->Name, name);
    }
    EXPECT_TRUE(names(TReferenceList::Category).contains("O'Neil's"));

    // Renaming keeps the code, so files that use the entry follow the new name, and the old name
    // is no longer found.
    const qint32 code = FindReferenceByName(cat.Query, TReferenceList::Category, "R&B")->Code;
    ASSERT_TRUE(RenameReference(cat.Query, TReferenceList::Category, code, "Rhythm & Blues").Ok);
    EXPECT_EQ(FindReference(cat.Query, TReferenceList::Category, code)->Name, "Rhythm & Blues");
    EXPECT_FALSE(FindReferenceByName(cat.Query, TReferenceList::Category, "R&B"));
}

TEST_F(Properties, ListsAreOrderedByNameAndNamesMayRepeat) {
    // Empties the list first, so that only the four names below are compared. They are added out
    // of order to show that the sorting is by name and not by code.
    exec("delete from tempo");
    for (const char* n : {"b", "a", "c", "a"})
        ASSERT_TRUE(AddReference(cat.Query, TReferenceList::Tempo, n).Ok);
    EXPECT_EQ(names(TReferenceList::Tempo), (QStringList{"a", "a", "b", "c"}));
    // The first of a repeated name is the older entry.
    EXPECT_EQ(FindReferenceByName(cat.Query, TReferenceList::Tempo, "a")->Code,
              ReferenceEntries(cat.Query, TReferenceList::Tempo)[0].Code);
}

// Deleting touches two tables: the entry leaves its list, and the files that used it are set to
// NoReference so that none keeps a dead code. File 7 uses another entry of the same list and must
// keep it.
TEST_F(Properties, DeletingAnEntryInUseClearsOnlyItsFiles) {
    const TReferenceResult slow = AddReference(cat.Query, TReferenceList::Tempo, "Slow'ish");
    const TReferenceResult other = AddReference(cat.Query, TReferenceList::Tempo, "Other");
    exec(QStringLiteral("update files set tempo=%1 where code in (1, 3, 5)").arg(slow.Code));
    exec(QStringLiteral("update files set tempo=%1 where code=7").arg(other.Code));
    EXPECT_EQ(ReferenceUsage(cat.Query, TReferenceList::Tempo, slow.Code), 3);

    ASSERT_TRUE(DeleteReference(cat.Query, TReferenceList::Tempo, slow.Code).Ok);
    EXPECT_FALSE(FindReference(cat.Query, TReferenceList::Tempo, slow.Code));
    EXPECT_EQ(ReferenceUsage(cat.Query, TReferenceList::Tempo, slow.Code), 0);
    for (int code : {1, 3, 5})
        EXPECT_EQ(stored(code)[2], NoReference);
    EXPECT_EQ(stored(7)[2], other.Code);
    EXPECT_EQ(stored(2)[1], 101) << "the mood column was touched";
    // Listed again, those files show an empty tempo.
    EXPECT_EQ(rowsOf({1})[0].TempoName, QString());
}

TEST_F(Properties, FailedStatementsSayWhy) {
    exec("drop table category");
    QString error;
    // An empty result alone could also mean an empty list; the error text is what tells a failed
    // statement from that.
    EXPECT_TRUE(ReferenceEntries(cat.Query, TReferenceList::Category, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(AddReference(cat.Query, TReferenceList::Category, "x").Ok);
    // The files are left as they were when the entry cannot go.
    exec("create table category (code integer primary key, name text)");
    // This must come before the trigger below, which refuses every later update of files.
    exec("update files set category=5 where code=1");
    // In SQLite raise(abort) undoes only the statement that failed, not the transaction around it.
    // An entry already removed in the same transaction therefore survives only if DeleteReference
    // rolls back.
    exec("create trigger refuse before update on files begin select raise(abort, 'no'); end");
    exec("insert into category values (5, 'Kept')");
    const TReferenceResult r = DeleteReference(cat.Query, TReferenceList::Category, 5);
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(FindReference(cat.Query, TReferenceList::Category, 5)) << "not rolled back";
    EXPECT_EQ(stored(1)[3], 5);
    QList<TShellObjectData> rows = rowsOf({1});
    EXPECT_EQ(AssignFileProperty(cat.Query, {TFileProperty::Rating, 60}, rows, nullptr, {}).Status,
              TAssignResult::Failed);
    EXPECT_EQ(rows[0].Rating, 50) << "the row changed though the catalogue did not";
    EXPECT_FALSE(UpdateFileProperties(cat.Query, 1, rows[0], &error));
    exec("drop table files");
    // With the files table gone the count fails, and -1 keeps that apart from 0, an entry nobody
    // uses.
    EXPECT_EQ(ReferenceUsage(cat.Query, TReferenceList::Category, 5), -1);
}

TEST_F(Properties, FilesAreFoundByPathUnderTheirDisksCurrentRoot) {
    TRootMap roots;
    // Disk 1 has another root here than in rowsOf, so a path is matched against the roots passed
    // in, not against a fixed place.
    roots.Set(1, QStringLiteral("/mnt/elsewhere/"), true);
    roots.Set(2, QStringLiteral("/media/ann/MUSIC1/"), true);
    TShellObjectData row;
    ASSERT_TRUE(FindCatalogueFileByPath(cat.Query, roots, "/mnt/elsewhere/Music/Rock/c.mp3", row));
    EXPECT_EQ(row.Code, 3);
    // The path contains "./", so it has to be normalised before it can match the stored folder and
    // name.
    ASSERT_TRUE(FindCatalogueFileByPath(cat.Query, roots, "/media/ann/MUSIC1/./g.mp3", row));
    EXPECT_EQ(row.Code, 7);
    // The folder and file name are right, but this root belongs to no disk in the map.
    EXPECT_FALSE(
        FindCatalogueFileByPath(cat.Query, roots, "/media/ann/MUSIC/Music/Rock/c.mp3", row));
    // Root and name are right but the Rock folder is left out: a matching file name alone is not
    // enough.
    EXPECT_FALSE(FindCatalogueFileByPath(cat.Query, roots, "/mnt/elsewhere/Music/c.mp3", row));
}

} // namespace
