/*
 * Checks the history of disks, its entries and locations on a real catalogue file, seeded with
 * three disks per test. Changes go in through the history functions or as raw SQL, and results are
 * read both through those functions and by a separate sqlite3 process that sees what reached the
 * file. Much of it concerns dates: they are stored as text, ISO in new entries, while older texts
 * are read by the current default locale first and then by fallback forms. Tests that depend on a
 * locale set it before reading or formatting a date.
 */
#include "cataloguing/history.h"

#include "cataloguing/disks.h"
#include "store/catalogue.h"
#include "store/values.h"
#include "testenv.h"

#include <QLocale>
#include <QProcess>
#include <gtest/gtest.h>
#include <map>

namespace {

// The three disks differ where the tests need it: number 0 against 17, an audio CD (type 10)
// against other types, and an empty label on disk 3. db is set before the catalogue opens, since
// sh() passes the same path to the sqlite3 tool.
struct HistoryTest : ::testing::Test {
    TCatalogue cat;
    QString db;
    void SetUp() override {
        db = NewTempDir() + QStringLiteral("/history.qvr");
        ASSERT_EQ(cat.OpenCatalogue(db), TCatalogueResult::Ok);
        exec("insert into drives (code, type, label, disk, description, number) values "
             "(1, 3, 'Music', '/media/music/', 'The disk cannot be removed', 0)");
        exec("insert into drives (code, type, label, disk, description, number) values "
             "(2, 10, 'Audio CD', '/media/cdrom/', 'Nina / Blue', 17)");
        exec("insert into drives (code, type, label, disk, description, number) values "
             "(3, 2, '', '/media/stick/', 'The disk can be removed', 0)");
    }
    void exec(const char* sql) { ASSERT_GE(cat.Query.ExecSQL(QString::fromUtf8(sql)), 0) << sql; }
    // An entry of disk 1 with its date stored as given, as older builds and other programs did.
    int storeEntry(const QString& dateText, const QString& description = QString()) {
        // EXPECT_GE is used because gtest's fatal assertions need a function that returns void.
        // The null code makes SQLite number the row, and that number is returned for later
        // look-ups.
        EXPECT_GE(cat.Query.ExecSQL(TSqlStatement{
                      {QStringLiteral("insert into history values (null, 1, ?, ?, -1)")},
                      {dateText, description}}),
                  0);
        return int(cat.Query.LastInsertRowId());
    }
    QString sh(const QString& sql) {
        QProcess p;
        // The tool separates columns by '|' and rows by line ends, and trimmed() drops the last
        // one; a tool that does not start yields an empty string.
        p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), db, sql});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
};

// The user's locale for one scope.
class LocaleScope {
public:
    explicit LocaleScope(const char* name) { QLocale::setDefault(QLocale(QLatin1String(name))); }
    ~LocaleScope() { QLocale::setDefault(saved_); }

private:
    // A default-constructed QLocale copies the current default, and members are built before the
    // constructor's body runs, so this holds the locale to restore.
    QLocale saved_;
};

QDateTime at(int y, int m, int d, int h = 0, int min = 0, int s = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
}

} // namespace

TEST_F(HistoryTest, DisksAndTheirNumbers) {
    // The order follows the path, not the code: cdrom, music, stick. Disk 3 has an empty label, so
    // its brackets are left out too.
    EXPECT_EQ(HistoryDisks(cat), (QList<TCodedText>{{2, "/media/cdrom/ (Audio CD)"},
                                                    {1, "/media/music/ (Music)"},
                                                    {3, "/media/stick/"}}));
    // A number of 0 shows the code; saving stores what is shown.
    EXPECT_EQ(DiskNumber(cat, 1), 1);
    EXPECT_EQ(DiskNumber(cat, 2), 17);
    // No disk has code 9; -1 tells that apart from a stored number.
    EXPECT_EQ(DiskNumber(cat, 9), -1);
    EXPECT_EQ(SetDiskNumber(cat, 1, DiskNumber(cat, 1)), 1);
    EXPECT_EQ(sh("select number from drives where code=1"), "1");
}

TEST_F(HistoryTest, EntriesAreAddedListedSavedAndDeleted) {
    const int shelf = AddLocation(cat, QStringLiteral("Shelf 'B'"));
    const int box = AddLocation(cat, QStringLiteral("Attic box"));
    ASSERT_GT(shelf, 0);
    ASSERT_GT(box, shelf);
    // Sorted by name: the box was added later and has the greater code, yet comes first.
    EXPECT_EQ(Locations(cat), (QList<TCodedText>{{box, "Attic box"}, {shelf, "Shelf 'B'"}}));

    const QDateTime midnight(QDate(2024, 3, 5), QTime(0, 0));
    const QDateTime afternoon(QDate(2024, 3, 9), QTime(15, 30, 12));
    const int first = AddHistoryEntry(cat, 1, midnight, QStringLiteral("lent to Ann"), shelf);
    const int second = AddHistoryEntry(cat, 1, afternoon, QString(), -1);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, first);
    AddHistoryEntry(cat, 2, afternoon, QString(), box);

    // Stored in ISO form, midnight as the date alone; the text order is then the date order.
    EXPECT_EQ(sh(QStringLiteral("select date_w from history where code=%1").arg(first)),
              QStringLiteral("2024-03-05"));
    EXPECT_EQ(sh(QStringLiteral("select date_w from history where code=%1").arg(second)),
              QStringLiteral("2024-03-09 15:30:12"));
    EXPECT_EQ(HistoryDates(cat, 1), (QList<TCodedText>{{second, ShortDateTimeText(afternoon)},
                                                       {first, ShortDateTimeText(midnight)}}));
    // An invalid date is refused with -1 and adds no row; the count after the deletion below
    // relies on that.
    EXPECT_EQ(AddHistoryEntry(cat, 1, QDateTime(), QString(), -1), -1);

    THistoryEntry e;
    ASSERT_TRUE(ReadHistoryEntry(cat, first, e));
    EXPECT_EQ(e.Drive, 1);
    EXPECT_EQ(e.Date, midnight);
    EXPECT_EQ(e.Description, QStringLiteral("lent to Ann"));
    EXPECT_EQ(e.Location, shelf);

    // Saving without a date keeps the stored one; with one, it is written in ISO form.
    EXPECT_EQ(UpdateHistoryEntry(cat, second, QStringLiteral("back; it's home"), box), 1);
    ASSERT_TRUE(ReadHistoryEntry(cat, second, e));
    EXPECT_EQ(e.Description, QStringLiteral("back; it's home"));
    EXPECT_EQ(e.DateText, QStringLiteral("2024-03-09 15:30:12"));
    EXPECT_EQ(e.Location, box);
    EXPECT_EQ(UpdateHistoryEntry(cat, first, QStringLiteral("lent to Ann"), shelf,
                                 QDateTime(QDate(2024, 3, 6), QTime(9, 0))),
              1);
    EXPECT_EQ(sh(QStringLiteral("select date_w from history where code=%1").arg(first)),
              QStringLiteral("2024-03-06 09:00:00"));

    // A deleted location stays named by number in the entries that used it.
    EXPECT_EQ(DeleteLocation(cat, box), 1);
    EXPECT_EQ(Locations(cat), (QList<TCodedText>{{shelf, "Shelf 'B'"}}));
    EXPECT_EQ(sh(QStringLiteral("select location from history where code=%1").arg(second)),
              QString::number(box));

    EXPECT_EQ(DeleteHistoryEntry(cat, first), 1);
    EXPECT_EQ(HistoryDates(cat, 1).size(), 1);
    EXPECT_FALSE(ReadHistoryEntry(cat, first, e));
}

TEST_F(HistoryTest, MoveToLocationOffersTheFirstTwentyAndDatesEveryDiskNow) {
    // Added from 25 down to 1, so that codes and names run in opposite orders and a menu sorted by
    // code would fail. The padding to two digits makes text order equal number order.
    for (int i = 25; i >= 1; --i)
        AddLocation(cat, QStringLiteral("Place %1").arg(i, 2, 10, QLatin1Char('0')));
    const QList<TCodedText> items = LocationMenuItems(cat);
    ASSERT_EQ(items.size(), LocationMenuSize);
    EXPECT_EQ(items.first().Text, QStringLiteral("Place 01"));
    EXPECT_EQ(items.last().Text, QStringLiteral("Place 20"));

    // The stored text has whole seconds: an entry made at 10:00:05.9 reads back as 10:00:05,
    // earlier than a clock read just before it. One second of slack covers that.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    int added = 0;
    // Code 0 is no disk and is skipped without failing the call, so three codes give two entries.
    EXPECT_TRUE(MoveDisksToLocation(cat, {1, 0, 3}, items.at(4).Code, &added).Ok());
    EXPECT_EQ(added, 2);
    EXPECT_EQ(sh("select drive, description, location from history order by drive"),
              QStringLiteral("1||%1\n3||%1").arg(items.at(4).Code));
    THistoryEntry e;
    ASSERT_TRUE(ReadHistoryEntry(cat, HistoryDates(cat, 3).first().Code, e));
    EXPECT_GE(e.Date, before);
    EXPECT_LE(e.Date, QDateTime::currentDateTime());
    EXPECT_EQ(e.DateText, IsoDateTimeText(e.Date));

    // All or none.
    exec("create trigger stop before insert on history when new.drive=3 begin "
         "select raise(abort, 'no'); end");
    // Disk 1 comes first in the list and is not stopped by the trigger, so its row must be undone
    // when disk 3 fails; the count stays at the 2 rows from before.
    const TResult moved = MoveDisksToLocation(cat, {1, 3}, items.at(0).Code);
    EXPECT_TRUE(moved.Failed());
    EXPECT_FALSE(moved.Message().isEmpty()) << "the engine's reason, kept past the rollback";
    EXPECT_EQ(sh("select count(*) from history"), "2");
}

TEST_F(HistoryTest, ChangeLabelEditsTheTitlesOfAnAudioCDAndTheLabelOfAnyOtherDisk) {
    TDiskRow cd;
    cd.Code = 2;
    cd.Type = dkAudioCD;
    cd.Label = QStringLiteral("Audio CD");
    cd.Description = QStringLiteral("Nina / Blue");
    TDiskRow music;
    music.Code = 1;
    music.Type = dkFixed;
    music.Label = QStringLiteral("Music");
    music.Description = QStringLiteral("The disk cannot be removed");
    // The type picks the field: the audio CD offers Description, where its titles are, and the
    // fixed disk offers Label.
    EXPECT_EQ(EditableLabel(cd), QStringLiteral("Nina / Blue"));
    EXPECT_EQ(EditableLabel(music), QStringLiteral("Music"));

    EXPECT_EQ(ChangeDiskLabel(cat, cd, QStringLiteral("Nina / Blue (remaster)")), 1);
    EXPECT_EQ(ChangeDiskLabel(cat, music, QStringLiteral("O'Neil's music")), 1);
    TDiskRow none;
    EXPECT_EQ(ChangeDiskLabel(cat, none, QStringLiteral("x")), 0);
    EXPECT_EQ(sh("select label, description, disk from drives where code in (1, 2) order by code"),
              QStringLiteral("O'Neil's music|The disk cannot be removed|/media/music/\n"
                             "Audio CD|Nina / Blue (remaster)|/media/cdrom/"));
}

TEST_F(HistoryTest, StoredDatesReadInTheUsersLocaleFirstThenInTheFormsOthersWrote) {
    // A text is tried in the user's locale before the fallbacks, so 3/7/23 is 7 March for en_US
    // and 3 July for en_GB, while de_DE, which writes dots, gets 7 March from a fallback.
    // Two-digit years also decide validity: 29.02.00 falls in the leap year 2000, but 29.02.50
    // would fall in 1950, which has no 29 February. 13/25/2023 fails in both orders, since neither
    // number can be a month.
    const struct {
        const char* locale; // the user's
        const char* stored;
        QDateTime date; // invalid: the text reads as no date
    } cases[] = {
        {"de_DE", "2023-03-07", at(2023, 3, 7)},
        {"en_US", "2023-03-07 10:00:00", at(2023, 3, 7, 10)},
        {"ru_RU", "2023-03-07T22:05:09", at(2023, 3, 7, 22, 5, 9)},
        // What older builds wrote: the short date, or "Move to location"'s date and long time.
        {"en_US", "3/7/23", at(2023, 3, 7)},
        {"en_US", "3/7/2023 10:00:00 AM", at(2023, 3, 7, 10)},
        {"en_US", "3/7/2023 10:00:00\u202fPM", at(2023, 3, 7, 22)}, // newer locale data's blank
        {"de_DE", "07.03.2023", at(2023, 3, 7)},
        {"de_DE", "07.03.23 10:00:00", at(2023, 3, 7, 10)},
        {"tr_TR", "7.03.2023 10:00:00", at(2023, 3, 7, 10)},
        {"C", "7 Mar 2023 10:00:00", at(2023, 3, 7, 10)},
        // Another locale's text: the fallbacks read it.
        {"de_DE", "3/7/23", at(2023, 3, 7)},
        {"de_DE", "3/7/2023 10:00:00 AM", at(2023, 3, 7, 10)},
        {"en_US", "07.03.2023", at(2023, 3, 7)},
        // An ambiguous text is the user's locale's.
        {"en_GB", "3/7/23", at(2023, 7, 3)},
        {"en_US", "07/03/2023", at(2023, 7, 3)},
        // Two-digit years fall in 1950-2049.
        {"en_US", "1/2/49", at(2049, 1, 2)},
        {"en_US", "1/2/50", at(1950, 1, 2)},
        {"de_DE", "29.02.00", at(2000, 2, 29)},
        {"de_DE", "29.02.50", QDateTime()},
        {"en_US", "sometime in May", QDateTime()},
        {"en_US", "", QDateTime()},
        {"en_US", "2023-02-30", QDateTime()},
        {"en_US", "13/25/2023", QDateTime()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.stored);
        // Set for the whole round, as reading the entry, listing it and building the expected text
        // with ShortDateTimeText() must use the same locale.
        const LocaleScope locale(c.locale);
        const QString stored = QString::fromUtf8(c.stored);
        const int code = storeEntry(stored);
        THistoryEntry e;
        ASSERT_TRUE(ReadHistoryEntry(cat, code, e));
        EXPECT_EQ(e.DateText, stored);
        EXPECT_EQ(e.Date, c.date);
        // Shown in the user's locale, or as stored when it reads as no date.
        EXPECT_EQ(
            HistoryDates(cat, 1),
            (QList<TCodedText>{{code, c.date.isValid() ? ShortDateTimeText(c.date) : stored}}));
        // The list above is expected to hold one entry, so this one goes before the next case.
        DeleteHistoryEntry(cat, code);
    }
}

TEST_F(HistoryTest, SavingUnderAnotherLocaleNeverChangesAStoredDate) {
    std::map<int, QDateTime> dates;
    int unreadable = 0;
    {
        const LocaleScope writer("en_US");
        dates[AddHistoryEntry(cat, 1, at(2023, 3, 7), QString(), -1)] = at(2023, 3, 7);
        dates[AddHistoryEntry(cat, 1, at(2023, 3, 8, 22, 0, 5), QString(), -1)] =
            at(2023, 3, 8, 22, 0, 5);
        int moved = 0;
        // This entry gets the current time, so it is in neither dates nor unreadable; the loop
        // saves it too, and the comparison of stored texts covers it.
        ASSERT_TRUE(MoveDisksToLocation(cat, {1}, -1, &moved).Ok());
        ASSERT_EQ(moved, 1);
        // As older builds stored them.
        dates[storeEntry(QStringLiteral("3/9/23"))] = at(2023, 3, 9);
        dates[storeEntry(QStringLiteral("3/10/2023 10:00:00 PM"))] = at(2023, 3, 10, 22);
        unreadable = storeEntry(QStringLiteral("the day after Easter"));
    }
    // The raw texts before any saving, among them 3/9/23 in its old form: a save without a date
    // must leave even those unconverted.
    const QString stored = sh("select code, date_w from history order by code");
    for (const char* reader : {"de_DE", "tr_TR", "ru_RU", "en_US"}) {
        SCOPED_TRACE(reader);
        const LocaleScope locale(reader);
        // The second round reads and saves what the first has already saved under the same locale.
        for (int round = 0; round < 2; ++round) {
            const QList<TCodedText> shown = HistoryDates(cat, 1);
            ASSERT_EQ(shown.size(), 6);
            for (const TCodedText& d : shown) {
                THistoryEntry e;
                ASSERT_TRUE(ReadHistoryEntry(cat, d.Code, e));
                if (dates.count(d.Code)) {
                    EXPECT_EQ(e.Date, dates[d.Code]);
                    EXPECT_EQ(d.Text, ShortDateTimeText(dates[d.Code]));
                } else if (d.Code == unreadable) {
                    EXPECT_FALSE(e.Date.isValid());
                    EXPECT_EQ(d.Text, QStringLiteral("the day after Easter"));
                }
                // What the dialog's "Save" does.
                ASSERT_EQ(UpdateHistoryEntry(cat, d.Code, QStringLiteral("kept %1").arg(round),
                                             e.Location),
                          1);
            }
        }
        EXPECT_EQ(sh("select code, date_w from history order by code"), stored);
    }
}

TEST_F(HistoryTest, OpeningRewritesOlderDatesOnceAndLeavesUnreadableOnesAlone) {
    // A new catalogue needs no rewriting.
    EXPECT_EQ(sh("pragma user_version"), QStringLiteral("3"));
    const LocaleScope locale("en_US");
    // Initialisers in braces run from left to right, so the codes rise in this order and a select
    // ordered by code returns the texts in the same order.
    const int codes[] = {
        storeEntry(QStringLiteral("9/1/23")),
        storeEntry(QStringLiteral("10/5/2023 10:00:00 AM")),
        storeEntry(QStringLiteral("07.03.2023 22:05:09")),
        storeEntry(QStringLiteral("2023-03-06")),
        storeEntry(QStringLiteral("2023-03-05T08:00:00")),
        storeEntry(QStringLiteral("the day after Easter"), QStringLiteral("lent")),
    };
    // As a catalogue of an older build is.
    exec("pragma user_version=0");
    {
        // A second connection to the same file; opening it finds version 0 and rewrites the dates,
        // and the scope ends before the results are read.
        TCatalogue reopened;
        ASSERT_EQ(reopened.OpenCatalogue(db), TCatalogueResult::Ok);
    }
    EXPECT_EQ(sh("select date_w from history order by code"),
              QStringLiteral("2023-09-01\n2023-10-05 10:00:00\n2023-03-07 22:05:09\n2023-03-06\n"
                             "2023-03-05 08:00:00\nthe day after Easter"));
    EXPECT_EQ(sh("pragma user_version"), QStringLiteral("3"));
    // Now listed newest first; the unreadable text sorts where its text does.
    QList<int> order;
    for (const TCodedText& d : HistoryDates(cat, 1))
        order << d.Code;
    // Descending by text: 't' sorts after the digits, so the unreadable entry leads, followed by
    // October, September and then 7, 6 and 5 March.
    EXPECT_EQ(order, (QList<int>{codes[5], codes[1], codes[0], codes[2], codes[3], codes[4]}));

    // Once: the next open leaves the texts alone.
    exec("update history set date_w='9/1/23' where date_w='2023-09-01'");
    {
        TCatalogue reopened;
        // The version is 3 by now, so this open has no pass to run and the old form put back by
        // hand must survive.
        ASSERT_EQ(reopened.OpenCatalogue(db), TCatalogueResult::Ok);
    }
    EXPECT_EQ(sh(QStringLiteral("select date_w from history where code=%1").arg(codes[0])),
              QStringLiteral("9/1/23"));
}
