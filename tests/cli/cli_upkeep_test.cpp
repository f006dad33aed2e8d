/*
 * Drives the command line program through RunCli against small catalogue files and checks the exit
 * status, the printed text and the rows left behind. catalogueWith builds a fresh database for
 * each test, the commands get its path through --catalog, and the sqlite3 tool reads the result
 * back independently of the program's own store code. The database file is the state that the
 * steps of a test share, so a later command sees what an earlier one removed or changed. The purge
 * test also builds a pretend machine with devices, mounts and files, and passes its root with
 * --system-root.
 */
#include "cataloguing/testmachine.h"
#include "cli_run.h"
#include "store/catalogue.h"
#include "testenv.h"

#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// A catalogue with the rows given in SQL.
QString catalogueWith(const QString& sql) {
    // The text is cut at every semicolon, so no SQL literal given here may contain one. Empty
    // parts are skipped, which lets a caller end its last statement with a semicolon. A statement
    // that fails is reported with its text, but the path is still returned and the test runs on.
    const QString path = NewTempDir() + QStringLiteral("/upkeep.qvr");
    TCatalogue cat;
    EXPECT_EQ(cat.OpenCatalogue(path), TCatalogueResult::Ok);
    for (const QString& s : sql.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        EXPECT_GE(cat.Query.ExecSQL(s), 0) << qPrintable(s);
    return path;
}

// Needs the sqlite3 program on the search path. Only standard output is returned, so a tool that
// doesn't start or a query that fails gives an empty string and the comparison fails. Rows come
// back one a line, with white space at both ends cut off.
QString sqlite3(const QString& path, const QString& sql) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), path, sql});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

TEST(CliUpkeep, DeleteSaysWhatItRemoved) {
    // Disk 1 owns files 10 and 11 and the history entry. The playlist, file 20, lies on disk 2 but
    // its one entry names file 10, so that entry has to go with disk 1 while the playlist file
    // itself stays.
    const QString db =
        catalogueWith("insert into drives (code, disk, label) values (1, '/a/', 'A');"
                      "insert into drives (code, disk, label) values (2, '/b/', '');"
                      "insert into files (code, drive, name, dir) values (10, 1, 'x.mp3', '/');"
                      "insert into files (code, drive, name, dir) values (11, 1, 'y.mp3', '/');"
                      "insert into files (code, drive, name, dir) values (20, 2, 'l.m3u', '/');"
                      "insert into playlists values (20, 10, 'x', 1);"
                      "insert into history values (null, 1, '01/02/2024', 'box', -1)");
    TCliRun r = RunCli({"disks", "delete", "1", "--catalog", db});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // The message gives the code, the path and the label in brackets, then the counts of what went
    // along with the disk: files 10 and 11, the entry for file 10, and one history row.
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("Removed disk 1 /a/ (A): 2 files, 1 playlist "
                                              "entries, 1 history entries"));
    // The four queries print one after another: drive 2 and file 20 are left, then two zero counts
    // for playlists and history.
    EXPECT_EQ(sqlite3(db, "select code from drives; select code from files; "
                          "select count(*) from playlists; select count(*) from history"),
              QStringLiteral("2\n20\n0\n0"));

    // The same command again is well formed but finds nothing, which is status 1. A code that
    // isn't a number, or no code at all, is a usage error with status 2.
    r = RunCli({"disks", "delete", "1", "--catalog", db});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("no disk with code 1"))) << r.err.toStdString();
    EXPECT_EQ(RunCli({"disks", "delete", "two", "--catalog", db}).status, 2);
    EXPECT_EQ(RunCli({"disks", "delete", "--catalog", db}).status, 2);
}

TEST(CliUpkeep, HideAndShow) {
    // Hiding changes just the available flag, from 1 to 0 and back with show. The row has to stay,
    // since show finds the disk by the same code.
    const QString db =
        catalogueWith("insert into drives (code, disk, label, available) values (3, '/c/', "
                      "'C', 1)");
    TCliRun r = RunCli({"disks", "hide", "3", "--catalog", db});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("Disk 3 /c/ (C) is hidden from the catalogue views"));
    EXPECT_EQ(sqlite3(db, "select available from drives"), QStringLiteral("0"));
    ASSERT_EQ(RunCli({"disks", "show", "3", "--catalog", db}).status, 0);
    EXPECT_EQ(sqlite3(db, "select available from drives"), QStringLiteral("1"));
}

TEST(CliUpkeep, PurgeMissingListsRemovesAndRefusesWhenMostLookMissing) {
    // The steps below work on one catalogue and depend on their order. The number of file rows
    // goes 6 after the dry run, 5 after the first purge, 5 after the refusal and 1 after the
    // forced purge.
    TTestMachine m;
    m.AddDevice(QStringLiteral("sda1"), QStringLiteral("8:1"),
                QStringLiteral("0b4d5f0e-6a1c-4f8e-9d2b-7c3e1a5f9b80"), QStringLiteral("system"));
    // The volume serial 1C2B-3A4D is the number 0x1C2B3A4D stored as the drive's id below, so the
    // mounted stick and the catalogued disk 1 are the same volume.
    m.AddDevice(QStringLiteral("sdb1"), QStringLiteral("8:17"), QStringLiteral("1C2B-3A4D"),
                QStringLiteral("STICK"), true);
    // These lines have the layout of Linux's mountinfo. The device number 8:17 ties the second one
    // to sdb1, and its mount point is the folder that the drive row names.
    m.SetMounts({QStringLiteral("28 1 8:1 / / rw - ext4 /dev/sda1 rw"),
                 QStringLiteral("40 28 8:17 / /media/STICK rw - vfat /dev/sdb1 rw")});
    // s6.m3u is a playlist holding every song; its entries go with the files they name.
    QString sql = QStringLiteral("insert into drives (code, id, disk, label) values (1, %1, "
                                 "'/media/STICK/', 'STICK');"
                                 "insert into files (code, drive, name, dir) values (6, 1, "
                                 "'s6.m3u', '/');")
                      .arg(0x1C2B3A4Du);
    m.AddFile(QStringLiteral("/media/STICK/s6.m3u"));
    // Five songs are catalogued but s5.mp3 gets no file. Together with s6.m3u that makes six rows,
    // of which exactly one is missing.
    for (int i = 1; i <= 5; ++i) {
        sql += QStringLiteral("insert into files (code, drive, name, dir) values (%1, 1, "
                              "'s%1.mp3', '/Pop/');")
                   .arg(i);
        // One arg call fills every %1, so song 3 gets file 3, title 'Song 3' and nom 3.
        sql += QStringLiteral("insert into playlists (playlist, file, description, nom) values "
                              "(6, %1, 'Song %1', %1);")
                   .arg(i);
        if (i != 5)
            m.AddFile(QStringLiteral("/media/STICK/Pop/s%1.mp3").arg(i));
    }
    const QString db = catalogueWith(sql);
    const QStringList common = {"--catalog", db, "--system-root", m.Root};

    // A dry run names the missing file and the totals but must leave all six rows in place.
    TCliRun r = RunCli(QStringList{"disks", "purge-missing", "1", "--dry-run"} + common);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.lines(), (QStringList{"missing: /media/STICK/Pop/s5.mp3",
                                      "1 of 6 files missing under /media/STICK/"}));
    EXPECT_EQ(sqlite3(db, "select count(*) from files"), QStringLiteral("6"));

    r = RunCli(QStringList{"disks", "purge-missing", "1"} + common);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.lines().first(), QStringLiteral("removed: /media/STICK/Pop/s5.mp3"));
    EXPECT_EQ(sqlite3(db, "select count(*) from files"), QStringLiteral("5"));
    // The inner query sorts the rows before group_concat joins them, so the text doesn't depend on
    // storage order. Entry 5 is gone because the file it named was removed.
    EXPECT_EQ(
        sqlite3(db, "select group_concat(file) from (select file from playlists order by file)"),
        QStringLiteral("1,2,3,4"));

    // The stick's folder gone (another copy of the disk, a wrong mount): 4 of 4 look missing.
    m.RemoveFolder(QStringLiteral("/media/STICK/Pop"));
    // Four of the five remaining rows now have no file; s6.m3u lies outside Pop and is still
    // there. The command has to stop with status 1, point to --force and remove nothing, since a
    // loss this large suggests that the wrong folder is being looked at.
    r = RunCli(QStringList{"disks", "purge-missing", "1"} + common);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("--force"))) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("removed:"))) << r.out.toStdString();
    EXPECT_EQ(sqlite3(db, "select count(*) from files"), QStringLiteral("5"));
    // With --force the four songs go and the row of s6.m3u stays, as its file exists. The playlist
    // has no entries left because each of them named a removed song.
    r = RunCli(QStringList{"disks", "purge-missing", "1", "--force"} + common);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.count(QStringLiteral("removed: ")), 4) << r.out.toStdString();
    EXPECT_EQ(sqlite3(db, "select count(*) from files"), QStringLiteral("1"));
    EXPECT_EQ(sqlite3(db, "select count(*) from playlists"), QStringLiteral("0"));

    // Unplugged: nothing is judged.
    m.SetMounts({QStringLiteral("28 1 8:1 / / rw - ext4 /dev/sda1 rw")});
    // --force lifts the limit on how much may be missing, but not the need for a mounted disk.
    // Without the mount, absent files prove nothing about the disk's contents.
    r = RunCli(QStringList{"disks", "purge-missing", "1", "--force"} + common);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("not mounted"))) << r.err.toStdString();
}

TEST(CliUpkeep, LocationsListsDisksNumbersAndHistory) {
    // Disk 1 is stored with number 0 and must be reported as number 1, which is also its code,
    // while disk 2 keeps its own 12. The history row has code 5, belongs to disk 2 and points to
    // location 2, the Attic.
    const QString db =
        catalogueWith("insert into drives (code, disk, label, number) values (1, '/a/', 'A', 0);"
                      "insert into drives (code, disk, label, number) values (2, '/b/', '', 12);"
                      "insert into locations values (1, 'Shelf');"
                      "insert into locations values (2, 'Attic');"
                      "insert into history values (5, 2, '2024-03-05', 'lent', 2)");
    TCliRun r = RunCli({"locations", "--json", "--catalog", db});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
    const QJsonArray locations = o.value("locations").toArray();
    ASSERT_EQ(locations.size(), 2);
    // Locations are sorted by name, so Attic comes first although its code is the higher one.
    EXPECT_EQ(locations.at(0).toObject().value("name").toString(), QStringLiteral("Attic"));
    const QJsonArray disks = o.value("disks").toArray();
    ASSERT_EQ(disks.size(), 2);
    EXPECT_EQ(disks.at(0).toObject().value("disk").toString(), QStringLiteral("/a/ (A)"));
    EXPECT_EQ(disks.at(0).toObject().value("number").toInt(), 1);
    // A disk without history still has to work as an entry with no history items, while the other
    // disk carries its one row.
    EXPECT_TRUE(disks.at(0).toObject().value("history").toArray().isEmpty());
    const QJsonObject b = disks.at(1).toObject();
    EXPECT_EQ(b.value("number").toInt(), 12);
    const QJsonArray history = b.value("history").toArray();
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history.at(0).toObject().value("code").toInt(), 5);
    EXPECT_EQ(history.at(0).toObject().value("locationName").toString(), QStringLiteral("Attic"));
    EXPECT_EQ(history.at(0).toObject().value("description").toString(), QStringLiteral("lent"));

    // The plain listing keeps the same order by name and puts the locations before the disks.
    r = RunCli({"locations", "--catalog", db});
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("Locations:\n  Attic\n  Shelf\nDisks:\n")))
        << r.out.toStdString();
}

TEST(CliUpkeep, LocationsShowDatesInTheUsersLocaleAndGiveThemInIsoAsJson) {
    const QString db =
        catalogueWith("insert into drives (code, disk, label, number) values (1, '/a/', 'A', 0);"
                      "insert into history values (1, 1, '2023-03-07 10:00:00', 'moved', -1);"
                      "insert into history values (2, 1, '3/9/23', 'old build', -1);"
                      "insert into history values (3, 1, 'after Easter', '', -1);"
                      "pragma user_version=0");
    // Both locales show the same rows in the locale's own short form: 9 March is 09.03.23 in
    // German and 9.03.2023 in Turkish. The time appears only where one was stored, and the
    // unreadable date is shown as it stands.
    const struct {
        const char* locale;
        QStringList history;
    } cases[] = {
        {"de_DE.UTF-8",
         {"    after Easter  (no location)", "    09.03.23  (no location)  old build",
          "    07.03.23 10:00  (no location)  moved"}},
        {"tr_TR.UTF-8",
         {"    after Easter  (no location)", "    9.03.2023  (no location)  old build",
          "    7.03.2023 10:00  (no location)  moved"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        // LC_ALL outranks LANG and the other LC_ variables, so the locale of the machine running
        // the tests can't change the result.
        const QStringList env = {QStringLiteral("LC_ALL=") + QLatin1String(c.locale),
                                 QStringLiteral("LANG=") + QLatin1String(c.locale)};
        TCliRun r = RunCli({"locations", "--catalog", db}, nullptr, QString(), env);
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(r.lines().mid(r.lines().indexOf(QStringLiteral("/a/ (A)  no. 1  (code 1)")) + 1),
                  c.history)
            << r.out.toStdString();

        r = RunCli({"locations", "--json", "--catalog", db}, nullptr, QString(), env);
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        const QJsonArray history = QJsonDocument::fromJson(r.out.toUtf8())
                                       .object()
                                       .value("disks")
                                       .toArray()
                                       .at(0)
                                       .toObject()
                                       .value("history")
                                       .toArray();
        ASSERT_EQ(history.size(), 3);
        // isNull is true for a JSON null and false for an absent key, so "date" has to be written
        // even when the text can't be read. The raw text is then given in storedDate.
        EXPECT_TRUE(history.at(0).toObject().value("date").isNull());
        EXPECT_EQ(history.at(0).toObject().value("storedDate").toString(), "after Easter");
        EXPECT_EQ(history.at(1).toObject().value("date").toString(), "2023-03-09");
        EXPECT_EQ(history.at(2).toObject().value("date").toString(), "2023-03-07 10:00:00");
    }
    // The first open rewrote the older build's date; the unreadable text is kept.
    EXPECT_EQ(sqlite3(db, "select date_w from history order by code"),
              QStringLiteral("2023-03-07 10:00:00\n2023-03-09\nafter Easter"));
}
