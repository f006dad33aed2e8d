#include "cataloguing/history.h"

#include "cataloguing/disks.h"
#include "store/catalogue.h"
#include "store/values.h"
#include "testenv.h"

#include <QLocale>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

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
    QString sh(const QString& sql) {
        QProcess p;
        p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), db, sql});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
};

} // namespace

TEST_F(HistoryTest, DisksAndTheirNumbers) {
    EXPECT_EQ(HistoryDisks(cat), (QList<TCodedText>{{2, "/media/cdrom/ (Audio CD)"},
                                                    {1, "/media/music/ (Music)"},
                                                    {3, "/media/stick/"}}));
    // A number of 0 shows the code; saving stores what is shown.
    EXPECT_EQ(DiskNumber(cat, 1), 1);
    EXPECT_EQ(DiskNumber(cat, 2), 17);
    EXPECT_EQ(DiskNumber(cat, 9), -1);
    EXPECT_EQ(SetDiskNumber(cat, 1, DiskNumber(cat, 1)), 1);
    EXPECT_EQ(sh("select number from drives where code=1"), "1");
}

TEST_F(HistoryTest, EntriesAreAddedListedSavedAndDeleted) {
    const int shelf = AddLocation(cat, QStringLiteral("Shelf 'B'"));
    const int box = AddLocation(cat, QStringLiteral("Attic box"));
    ASSERT_GT(shelf, 0);
    ASSERT_GT(box, shelf);
    EXPECT_EQ(Locations(cat), (QList<TCodedText>{{box, "Attic box"}, {shelf, "Shelf 'B'"}}));

    const QDateTime midnight(QDate(2024, 3, 5), QTime(0, 0));
    const QDateTime afternoon(QDate(2024, 3, 9), QTime(15, 30, 12));
    const int first = AddHistoryEntry(cat, 1, midnight, QStringLiteral("lent to Ann"), shelf);
    const int second = AddHistoryEntry(cat, 1, afternoon, QString(), -1);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, first);
    AddHistoryEntry(cat, 2, afternoon, QString(), box);

    // Midnight is stored as the date alone, other times with the time.
    const QString day = QLocale().toString(midnight.date(), QLocale::ShortFormat);
    EXPECT_EQ(sh(QStringLiteral("select date_w from history where code=%1").arg(first)), day);
    EXPECT_EQ(sh(QStringLiteral("select date_w from history where code=%1").arg(second)),
              FormatLocalDateTime(afternoon));

    // Listed by text order of the stored dates, newest first as far as that agrees.
    const QList<TCodedText> dates = HistoryDates(cat, 1);
    ASSERT_EQ(dates.size(), 2);
    const bool textOrder = FormatLocalDateTime(afternoon) > day;
    EXPECT_EQ(dates.at(0).Code, textOrder ? second : first);
    EXPECT_EQ(dates.at(textOrder ? 1 : 0).Text, day);

    THistoryEntry e;
    ASSERT_TRUE(ReadHistoryEntry(cat, first, e));
    EXPECT_EQ(e.Drive, 1);
    EXPECT_EQ(e.Date, midnight);
    EXPECT_EQ(e.Description, QStringLiteral("lent to Ann"));
    EXPECT_EQ(e.Location, shelf);

    EXPECT_EQ(UpdateHistoryEntry(cat, second, QStringLiteral("back; it's home"), day, box), 1);
    ASSERT_TRUE(ReadHistoryEntry(cat, second, e));
    EXPECT_EQ(e.Description, QStringLiteral("back; it's home"));
    EXPECT_EQ(e.DateText, day);
    EXPECT_EQ(e.Location, box);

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
    for (int i = 25; i >= 1; --i)
        AddLocation(cat, QStringLiteral("Place %1").arg(i, 2, 10, QLatin1Char('0')));
    const QList<TCodedText> items = LocationMenuItems(cat);
    ASSERT_EQ(items.size(), LocationMenuSize);
    EXPECT_EQ(items.first().Text, QStringLiteral("Place 01"));
    EXPECT_EQ(items.last().Text, QStringLiteral("Place 20"));

    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    EXPECT_EQ(MoveDisksToLocation(cat, {1, 0, 3}, items.at(4).Code), 2);
    EXPECT_EQ(sh("select drive, description, location from history order by drive"),
              QStringLiteral("1||%1\n3||%1").arg(items.at(4).Code));
    THistoryEntry e;
    ASSERT_TRUE(ReadHistoryEntry(cat, HistoryDates(cat, 3).first().Code, e));
    EXPECT_GE(e.Date, before);
    EXPECT_LE(e.Date, QDateTime::currentDateTime());

    // All or none.
    exec("create trigger stop before insert on history when new.drive=3 begin "
         "select raise(abort, 'no'); end");
    EXPECT_EQ(MoveDisksToLocation(cat, {1, 3}, items.at(0).Code), -1);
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
