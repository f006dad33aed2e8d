/*
 * Checks the statistic counts and the report kinds directly against the fixture's catalogue,
 * without a window. A mode goes into LoadStatistic, or a kind and a filter into BuildReportData,
 * and the rows that come back are flattened to short strings such as Nina|Alpha|01:00, so one list
 * comparison covers content, order and number of rows. ReportRowValue and ReportTotalValue take
 * the texts of a built report by name. The last test needs no catalogue and checks the formatting
 * on values of its own.
 */
#include "reportfixture.h"

#include "../browse/countingprogress.h"
#include "reports/reports.h"
#include "reports/statistics.h"
#include "store/mysqlite.h"

#include <QStringList>

namespace {

QStringList statLines(const TStatisticResult& r) {
    QStringList lines;
    for (const TStatisticRow& row : r.Rows)
        lines << QStringLiteral("%1=%2").arg(row.Name).arg(row.Amount);
    return lines;
}

// The values a kind's layout shows first, one line per row.
QStringList reportLines(const TReportData& data) {
    static const QStringList songs{"artist", "title", "sec"};
    QStringList names;
    switch (data.Kind) {
    case 4:
        names = {"artist", "sec"};
        break;
    case 5:
    case 9:
        names = {"artist", "album", "sec"};
        break;
    case 6:
        names = {"disk", "comment", "files", "filesize", "sec"};
        break;
    case 7:
        names = {"genre", "album", "sec"};
        break;
    case 8:
        names = {"genre", "artist", "album", "sec"};
        break;
    default:
        names = songs;
    }
    QStringList lines;
    for (const TReportRow& row : data.Rows) {
        QStringList values;
        // The kind goes along because the same name can give different text: an empty album is
        // Untitled in kind 5 and blank in kind 9.
        for (const QString& n : names)
            values << ReportRowValue(row, data.Kind, n);
        lines << values.join('|');
    }
    return lines;
}

} // namespace

class Statistics : public ReportFixture {};

TEST_F(Statistics, EveryModeCountsTheFilesOfAvailableDisks) {
    struct Case {
        int mode;
        bool showEmpty;
        QStringList expected;
    };
    // The unavailable disk's file (g.mp3) never counts; equal counts go by name.
    const Case cases[] = {
        {1, false, {"Nina=3", "Zed=2"}},
        // The artist without name counts 1; the file without tags forms the null group of 0.
        {1, true, {"Nina=3", "Zed=2", "=1", "=0"}},
        {2, false, {"Red=3", "Blue=2"}},
        // "1999" and "1999-07-12" are one year, as in the collection tree.
        {3, false, {"1999=2", "2001=2", "2002=1"}},
        {4, false, {"Pop=3", "Rock=3"}},
        // VBR rates keep their prefix; the video without a rate is left out.
        {5, false, {"128=4", "1411=1", "VBR 192=1"}},
        {6, false, {"44100=5", "48000=1"}},
        {6, true, {"44100=5", "0=1", "48000=1"}},
    };
    // Bitrate and frequency come from the info rows, so the untagged file 5 counts there: 128 is
    // files 1, 3, 4 and 5. The genre count includes the video, which makes Rock 3 from files 4, 6
    // and 8.
    for (const Case& c : cases) {
        const TStatisticResult r = LoadStatistic(cat.Query, c.mode, c.showEmpty);
        ASSERT_FALSE(r.Failed) << qPrintable(r.Error);
        EXPECT_EQ(statLines(r), c.expected) << "mode " << c.mode << " empty " << c.showEmpty;
    }
}

TEST_F(Statistics, ModesByNameAndUnknownModes) {
    EXPECT_EQ(StatisticModeNamed("artist"), 1);
    EXPECT_EQ(StatisticModeNamed("freq"), 6);
    EXPECT_FALSE(StatisticModeNamed("Artist; drop table files").has_value());
    EXPECT_EQ(StatisticModeText(5), "Bitrates");
    // One past the last mode, 6. It has to set Failed, since empty rows alone would look like a
    // catalogue without files.
    const TStatisticResult r = LoadStatistic(cat.Query, 7, false);
    EXPECT_TRUE(r.Failed);
}

TEST_F(Statistics, ManyGroupsComeLargestFirst) {
    for (int i = 0; i < 40; ++i) {
        exec(QStringLiteral("insert into genres values (%1, 'G%1')").arg(100 + i));
        // Group i gets i % 5 + 1 files, so sizes from 1 to 5 go in unsorted. The codes leave ten
        // places for a group and n stays below 5, so no two collide.
        for (int n = 0; n <= i % 5; ++n) {
            const int code = 1000 + i * 10 + n;
            exec(QStringLiteral("insert into files values (1090, %1, 'x%1.mp3', 1, '.MP3', '/', "
                                "'/', 1, 1, 0, '0', '0', '0', 0, 1, -1, -1, -1, 0, '0')")
                     .arg(code));
            exec(QStringLiteral("insert into tags (code, genre) values (%1, %2)")
                     .arg(code)
                     .arg(100 + i));
        }
    }
    const TStatisticResult r = LoadStatistic(cat.Query, 4, false);
    ASSERT_EQ(r.Rows.size(), 42);
    for (int i = 1; i < r.Rows.size(); ++i)
        EXPECT_GE(r.Rows[i - 1].Amount, r.Rows[i].Amount);
}

class Reports : public ReportFixture {
protected:
    // Uses EXPECT because an ASSERT can stand only in a function returning void. After a failed
    // build the lines are therefore still returned and compared.
    QStringList build(int kind, const TReportFilter& filter = TReportFilter()) {
        TReportData data;
        const TReportResult r = BuildReportData(cat.Query, kind, filter, data);
        EXPECT_EQ(r.Status, TReportStatus::Ok) << qPrintable(r.Error);
        EXPECT_EQ(data.Kind, kind);
        return reportLines(data);
    }
};

// The default filter: available disks, audio, no folder.
TEST_F(Reports, EveryKindOverAvailableAudio) {
    struct Case {
        int kind;
        QStringList expected;
    };
    // The order follows the stored values, not the texts shown: the nameless artist comes before
    // Nina though it reads Untitled, and file 3, with its empty title, before Alpha though it
    // reads c.mp3.
    const QStringList songs{"Untitled|Delta|01:40", "Nina|c.mp3|00:30", "Nina|Alpha|01:00",
                            "Nina|Beta|01:30", "Zed|Hotel|05:00"};
    // Seconds add up by group. Kind 7 gives Rock and Red 100 + 300 = 400 seconds, 06:40, over both
    // artists, and kind 8 splits the same sum by artist. Disk sizes are cut to whole Kb: 15000 /
    // 1024 is 14.6 and shows as 14.
    const Case cases[] = {
        {1, songs},
        {2, songs},
        {3, songs},
        {4, {"Untitled|01:40", "Nina|03:00", "Zed|05:00"}},
        // The untitled album shows as such in this kind only.
        {5, {"Untitled|Red|01:40", "Nina|Untitled|00:30", "Nina|Blue|02:30", "Zed|Red|05:00"}},
        // Every file of the disk counts, tagged or not; the audio CD is named by its title.
        {6,
         {"MUSIC (/media/ann/MUSIC/)|Fixed|5|14 Kb|05:20",
          "Nina / Blue (/media/cdrom/)|Nina / Blue|1|7 Kb|05:00"}},
        {7, {"Pop||00:30", "Pop|Blue|02:30", "Rock|Red|06:40"}},
        {8,
         {"Pop|Nina||00:30", "Pop|Nina|Blue|02:30", "Rock|Untitled|Red|01:40",
          "Rock|Zed|Red|05:00"}},
        {9, {"Untitled|Red|01:40", "Nina||00:30", "Nina|Blue|02:30", "Zed|Red|05:00"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(build(c.kind), c.expected) << "kind " << c.kind;
}

// A row of the song lists is a file: copies of one song in other folders, with the same name,
// are rows of their own and count in the totals.
TEST_F(Reports, CopiesOfASongAreRowsOfTheirOwn) {
    for (int code : {9, 10}) {
        file(code, "a.mp3", 1, code == 9 ? "/Copy/" : "/Copy/Two/", 1, 1000, 60, "128", 44100);
        tag(code, 1, 1, "1999", 1, "Alpha");
    }
    for (int kind : {1, 2, 3}) {
        TReportData data;
        ASSERT_EQ(BuildReportData(cat.Query, kind, TReportFilter(), data).Status,
                  TReportStatus::Ok);
        EXPECT_EQ(reportLines(data),
                  (QStringList{"Untitled|Delta|01:40", "Nina|c.mp3|00:30", "Nina|Alpha|01:00",
                               "Nina|Alpha|01:00", "Nina|Alpha|01:00", "Nina|Beta|01:30",
                               "Zed|Hotel|05:00"}))
            << "kind " << kind;
        EXPECT_EQ(ReportTotalValue(data, u"count"), QStringLiteral("7"));
        // 100 + 30 + 180 + 90 + 300 is 700 seconds, so the text is 00:11:40.00.
        EXPECT_EQ(ReportTotalValue(data, u"sum_sec"),
                  ReportTotalText(100 + 30 + 3 * 60 + 90 + 300));
    }
}

TEST_F(Reports, RangeAndMediaType) {
    TReportFilter all;
    // A Range of -1 takes in all disks, so Zed gains the 200 seconds of g.mp3: 200 + 300 = 500, or
    // 08:20. The default covers the available disks, and a positive number is a disk's code.
    all.Range = -1;
    EXPECT_EQ(build(4, all), (QStringList{"Untitled|01:40", "Nina|03:00", "Zed|08:20"}));
    TReportFilter cd;
    cd.Range = 3;
    EXPECT_EQ(build(1, cd), QStringList{"Zed|Hotel|05:00"});
    TReportFilter video;
    video.Media = 2;
    EXPECT_EQ(build(1, video), QStringList{"Zed|Film|10:00"});
    TReportFilter anyType;
    // Media 0 lets the video in beside the audio: 600 + 300 = 900 seconds for Zed, with g.mp3
    // still left out by the range.
    anyType.Media = 0;
    EXPECT_EQ(build(4, anyType), (QStringList{"Untitled|01:40", "Nina|03:00", "Zed|15:00"}));
    TReportFilter unavailable;
    // A disk asked for by its code is reported even when it is marked unavailable.
    unavailable.Range = 2;
    EXPECT_EQ(build(6, unavailable), QStringList{"OLD (/media/ann/OLD/)|Removable|1|6 Kb|03:20"});
}

// A folder restricts the song lists to that folder, not its subfolders, and leaves kinds 4, 5
// and 6 alone. Its text is bound, so quotes in it are only text.
TEST_F(Reports, FolderRestriction) {
    TReportFilter folder;
    folder.FolderDrive = 1;
    folder.FolderDir = "/Music/";
    EXPECT_EQ(build(1, folder),
              (QStringList{"Untitled|Delta|01:40", "Nina|Alpha|01:00", "Nina|Beta|01:30"}));
    // Kind 7 obeys the folder too: Rock falls from 400 to the 100 seconds of d.mp3, since h.cda
    // lies on another disk.
    EXPECT_EQ(build(7, folder), (QStringList{"Pop|Blue|02:30", "Rock|Red|01:40"}));
    EXPECT_EQ(build(4, folder), (QStringList{"Untitled|01:40", "Nina|03:00", "Zed|05:00"}));
    EXPECT_EQ(build(6, folder).size(), 2);
    folder.FolderDir = "/Music/' or '1'='1";
    EXPECT_TRUE(build(1, folder).isEmpty());
    // The statement's text must not hold the folder, which shows that it travels as a bound value.
    const TSqlStatement sql = ReportQuery(1, folder);
    EXPECT_FALSE(sql.Lines.join('\n').contains("1'='1"));
}

TEST_F(Reports, GroupTotalsStandOnTheFirstRowOfEachGroup) {
    TReportData data;
    ASSERT_EQ(BuildReportData(cat.Query, 1, TReportFilter(), data).Status, TReportStatus::Ok);
    ASSERT_EQ(data.Rows.size(), 5u);
    QStringList totals;
    // The name is asked for in capitals, as value names are matched without regard to case. Rows
    // after the first of a group give zero, so the column adds up to 580 and Nina's 180 seconds
    // count once.
    for (const TReportRow& row : data.Rows)
        totals << ReportRowValue(row, 1, u"TOTAL_SEC");
    // Nina's 60 + 90 + 30 seconds.
    EXPECT_EQ(totals, (QStringList{"00:01:40.00", "00:03:00.00", "00:00:00.00", "00:00:00.00",
                                   "00:05:00.00"}));
    EXPECT_EQ(data.TotalSeconds, 580);
    EXPECT_EQ(ReportTotalValue(data, u"count"), "5");
    EXPECT_EQ(ReportTotalValue(data, u"sum_sec"), "00:09:40.00");

    // Kinds 7 and 8 group by genre.
    ASSERT_EQ(BuildReportData(cat.Query, 8, TReportFilter(), data).Status, TReportStatus::Ok);
    ASSERT_EQ(data.Rows.size(), 4u);
    // Pop is rows 0 and 1, with 60 + 90 + 30 seconds; Rock is rows 2 and 3, with 100 + 300.
    EXPECT_EQ(data.Rows[0].GroupSeconds, 180);
    EXPECT_EQ(data.Rows[2].GroupSeconds, 400);
    EXPECT_EQ(data.Rows[1].GroupSeconds + data.Rows[3].GroupSeconds, 0);
}

TEST_F(Reports, DiskListTotals) {
    TReportData data;
    ASSERT_EQ(BuildReportData(cat.Query, 6, TReportFilter(), data).Status, TReportStatus::Ok);
    EXPECT_EQ(data.TotalFiles, 6);
    EXPECT_EQ(data.TotalSize, 15000 + 8000);
    // Computed from the bytes, 23000 / 1024 = 22.4, and not from the rounded rows, whose 14 and 7
    // Kb would give 21.
    EXPECT_EQ(ReportTotalValue(data, u"sum_filesize"), "22 Kb");
    EXPECT_EQ(ReportTotalValue(data, u"sum_files"), "6");
}

TEST_F(Reports, BuildingStepsProgressAndCanBeCancelled) {
    for (int i = 0; i < 300; ++i) {
        const int code = 2000 + i;
        exec(QStringLiteral("insert into files values (1090, %1, 'x%1.mp3', 1, '.MP3', '/', '/', "
                            "1, 1, 0, '0', '0', '0', 0, 1, -1, -1, -1, 0, '0')")
                 .arg(code));
        exec(QStringLiteral("insert into tags (code, artist, title) values (%1, 1, 'T%1')")
                 .arg(code));
    }
    TCountingProgress progress;
    TReportData data;
    ASSERT_EQ(BuildReportData(cat.Query, 1, TReportFilter(), data, &progress).Status,
              TReportStatus::Ok);
    // The 300 new songs and the fixture's 5. The new ones have no info row, so a missing one must
    // not drop the song.
    EXPECT_EQ(data.Rows.size(), 305u);
    // The progress is scaled to 100 steps, although there are 305 rows.
    EXPECT_EQ(progress.Maximum, 100);
    EXPECT_GE(progress.Steps, 90);

    TCountingProgress cancelling;
    cancelling.CancelAfter = 10;
    EXPECT_EQ(BuildReportData(cat.Query, 1, TReportFilter(), data, &cancelling).Status,
              TReportStatus::Cancelled);
    // The same data held the 305 rows of the first build, so a cancelled build has to empty it.
    EXPECT_TRUE(data.Rows.empty());
}

TEST_F(Reports, UnknownKindFails) {
    TReportData data;
    EXPECT_EQ(BuildReportData(cat.Query, 10, TReportFilter(), data).Status, TReportStatus::Failed);
    EXPECT_TRUE(ReportQuery(0, TReportFilter()).IsEmpty());
}

TEST(ReportValues, Formatting) {
    struct Case {
        qint64 seconds;
        const char* short_;
        const char* total;
    };
    const Case cases[] = {{0, "00:00", "00:00:00.00"},
                          {59, "00:59", "00:00:59.00"},
                          {3599, "59:59", "00:59:59.00"},
                          {3600, "01:00:00", "01:00:00.00"},
                          {360061, "100:01:01", "100:01:01.00"}};
    // Short texts drop the hours below 3600 seconds, while totals show them from zero on. Hours
    // are not wrapped into days: 360061 is 100 * 3600 + 61, which gives 100:01:01.
    for (const Case& c : cases) {
        EXPECT_EQ(ReportSecondsText(c.seconds), c.short_);
        EXPECT_EQ(ReportTotalText(c.seconds), c.total);
    }
    // Type 10 is named by its title even when it has a label, while type 5 keeps the label. In the
    // third call, with an empty label, the path stands alone without brackets.
    EXPECT_EQ(ReportDiskText(10, "LABEL", "Nina / Blue", "/media/cdrom/"),
              "Nina / Blue (/media/cdrom/)");
    EXPECT_EQ(ReportDiskText(5, "DVD", "CD/DVD", "/media/dvd/"), "DVD (/media/dvd/)");
    EXPECT_EQ(ReportDiskText(3, "", "Fixed", "/"), "/");

    TReportRow row;
    row.FileName = "song.mp3";
    row.FileSize = 3 * 1024 * 1024;
    row.Files = 12;
    EXPECT_EQ(ReportRowValue(row, 1, u"title"), "song.mp3");
    EXPECT_EQ(ReportRowValue(row, 1, u"Artist"), "Untitled");
    EXPECT_EQ(ReportRowValue(row, 1, u"album"), "");
    EXPECT_EQ(ReportRowValue(row, 5, u"album"), "Untitled");
    EXPECT_EQ(ReportRowValue(row, 6, u"files"), "12");
    EXPECT_EQ(ReportRowValue(row, 6, u"filesize"), "3 Mb");
    EXPECT_EQ(ReportRowValue(row, 1, u"no_such_value"), "");
}
