/*
 * Exercises the upkeep of a catalogue: removing a disk with all that hangs on it, finding and
 * deleting rows whose media are gone, and showing or hiding a disk. Each test fills a fresh SQLite
 * file through an open TCatalogue, hands it to a TDisks, calls the maintenance functions and reads
 * the outcome back through a separate sqlite3 process, so only committed changes count. Tests that
 * look for media use a TTestMachine, whose devices and mount table must describe the stick before
 * AddDisk is called. File rows point to their disk by drive code; tags, info and playlists point
 * to files by code.
 */
#include "cataloguing/maintenance.h"

#include "browse/countingprogress.h"
#include "cataloguing/disks.h"
#include "store/catalogue.h"
#include "testenv.h"
#include "testmachine.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr quint32 StickSerial = 0x1C2B3A4Du;

// Rows come back separated by newlines and columns by '|', with outer whitespace trimmed, so the
// expected strings look like "21|20" or "20\n21".
QString shell(const QString& db, const QString& sql) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), db, sql});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Zero affected rows is a success; only a negative result fails. The ASSERT returns from this
// helper alone, so the calling test carries on after a failure.
void exec(TCatalogue& cat, const QString& sql) {
    ASSERT_GE(cat.Query.ExecSQL(sql), 0)
        << qPrintable(sql) << ' ' << qPrintable(cat.Query.LastError());
}

// A file row with its tags and info rows.
void addFile(TCatalogue& cat, int code, int drive, const QString& dir, const QString& name) {
    // The two-string arg() fills %2 and %3 in one pass once code has taken %1, which leaves %4 for
    // drive. Name and dir go between the quotes as they are, so they must not contain an
    // apostrophe.
    exec(cat, QStringLiteral("insert into files (code, name, dir, drive) values (%1, '%2', '%3', "
                             "%4)")
                  .arg(code)
                  .arg(name, dir)
                  .arg(drive));
    exec(cat, QStringLiteral("insert into tags (code) values (%1)").arg(code));
    exec(cat, QStringLiteral("insert into info (code) values (%1)").arg(code));
}

// A machine whose USB stick (serial StickSerial) is mounted at mountPoint ("" for unplugged);
// other: a second stick with another serial mounted at otherMountPoint.
void mountStick(TTestMachine& m, const QString& mountPoint,
                const QString& otherMountPoint = QString()) {
    // Lines follow the layout of /proc/self/mountinfo. The major:minor field is what ties a mount
    // to a device from addDevices: 8:17 is sdb1, the stick, and 8:33 is sdc1, the other one.
    QStringList lines = {QStringLiteral("28 1 8:1 / / rw - ext4 /dev/sda1 rw")};
    if (!mountPoint.isEmpty())
        lines << QStringLiteral("40 28 8:17 / %1 rw - vfat /dev/sdb1 rw").arg(mountPoint);
    if (!otherMountPoint.isEmpty())
        lines << QStringLiteral("41 28 8:33 / %1 rw - vfat /dev/sdc1 rw").arg(otherMountPoint);
    // The whole table is passed on every call, root included. Tests call this again on the same
    // machine to move or unplug the stick, and rely on the new list taking the place of the old
    // one.
    m.SetMounts(lines);
}

void addDevices(TTestMachine& m) {
    m.AddDevice(QStringLiteral("sda1"), QStringLiteral("8:1"),
                QStringLiteral("0b4d5f0e-6a1c-4f8e-9d2b-7c3e1a5f9b80"), QStringLiteral("system"));
    m.AddDevice(QStringLiteral("sdb1"), QStringLiteral("8:17"), QStringLiteral("1C2B-3A4D"),
                QStringLiteral("STICK"), true);
    m.AddDevice(QStringLiteral("sdc1"), QStringLiteral("8:33"), QStringLiteral("5E6F-7A8B"),
                QStringLiteral("OTHER"), true);
}

struct MaintenanceTest : ::testing::Test {
    TCatalogue cat;
    QString db;
    void SetUp() override {
        db = NewTempDir() + QStringLiteral("/upkeep.qvr");
        ASSERT_EQ(cat.OpenCatalogue(db), TCatalogueResult::Ok);
    }
    QString sh(const char* sql) { return shell(db, QString::fromUtf8(sql)); }
};

} // namespace

TEST_F(MaintenanceTest, RemoveDiskTakesEverythingOfTheDiskAndNothingElse) {
    exec(cat, "insert into drives (code, disk, label, DateChange) values (1, '/a/', 'A', '1')");
    exec(cat, "insert into drives (code, disk, label, DateChange) values (2, '/b/', 'B', '1')");
    addFile(cat, 10, 1, "/", "a1.mp3");
    // A playlist is itself a row in files; its entries are rows in playlists that name it first
    // and the song second.
    addFile(cat, 11, 1, "/", "a.m3u"); // playlist on the removed disk
    addFile(cat, 20, 2, "/", "b1.mp3");
    addFile(cat, 21, 2, "/", "b.m3u"); // playlist on the other disk
    // a.m3u holds a song of each disk; b.m3u as well.
    exec(cat, "insert into playlists values (11, 10, 'a1', 1)");
    exec(cat, "insert into playlists values (11, 20, 'b1', 2)");
    exec(cat, "insert into playlists values (21, 10, 'a1', 1)");
    exec(cat, "insert into playlists values (21, 20, 'b1', 2)");
    exec(cat, "insert into history values (null, 1, '01/01/2024', 'box', -1)");
    exec(cat, "insert into history values (null, 2, '01/01/2024', 'shelf', -1)");

    TDisks disks(cat, TestDataPath(QStringLiteral("platform/machines/workstation")));
    const TDiskContents before = DiskContents(disks, 1);
    EXPECT_TRUE(before.Found);
    EXPECT_EQ(before.Files, 2);
    // Entries count if either side is on disk 1: (11, 10) and (11, 20) through the playlist, (21,
    // 10) through the song. Only (21, 20) lies wholly on disk 2, and it is the one left after the
    // removal.
    EXPECT_EQ(before.PlaylistEntries, 3);
    EXPECT_EQ(before.HistoryEntries, 1);
    EXPECT_EQ(DiskContentsName(before), QStringLiteral("/a/ (A)"));

    // No drive has code 0, so this must fail without touching either disk.
    EXPECT_TRUE(RemoveDisk(disks, 0).Failed());
    EXPECT_EQ(sh("select count(*) from drives"), QStringLiteral("2"));
    ASSERT_TRUE(RemoveDisk(disks, 1).Ok());
    EXPECT_EQ(sh("select code from drives"), QStringLiteral("2"));
    EXPECT_EQ(sh("select code from files order by code"), QStringLiteral("20\n21"));
    EXPECT_EQ(sh("select code from tags order by code"), QStringLiteral("20\n21"));
    EXPECT_EQ(sh("select code from info order by code"), QStringLiteral("20\n21"));
    EXPECT_EQ(sh("select playlist, file from playlists"), QStringLiteral("21|20"));
    EXPECT_EQ(sh("select drive, description from history"), QStringLiteral("2|shelf"));
    EXPECT_FALSE(DiskContents(disks, 1).Found);
}

TEST_F(MaintenanceTest, AFailingStatementLeavesTheDiskWhole) {
    exec(cat, "insert into drives (code, disk, DateChange) values (1, '/a/', '1')");
    addFile(cat, 10, 1, "/", "a1.mp3");
    // File 10 serves as both playlist and song, which gives each of the six tables exactly one row
    // to count afterwards.
    exec(cat, "insert into playlists values (10, 10, 'self', 1)");
    exec(cat, "insert into history values (null, 1, '01/01/2024', 'box', -1)");
    // The history delete, sixth of seven, fails after info, tags, playlists and files went.
    exec(cat, "create trigger keep before delete on history begin select raise(abort, 'kept'); "
              "end");
    TDisks disks(cat, TestDataPath(QStringLiteral("platform/machines/workstation")));
    const TResult removed = RemoveDisk(disks, 1);
    EXPECT_TRUE(removed.Failed());
    EXPECT_FALSE(removed.Message().isEmpty()) << "the engine's reason, kept past the rollback";
    // The six counts are joined into one string in the order drives, files, tags, info, playlists,
    // history. A delete that was not rolled back would show as a 0 in its place.
    EXPECT_EQ(sh("select (select count(*) from drives) || (select count(*) from files) || "
                 "(select count(*) from tags) || (select count(*) from info) || "
                 "(select count(*) from playlists) || (select count(*) from history)"),
              QStringLiteral("111111"));
}

TEST_F(MaintenanceTest, ThreeMissingOfAThousandAreRemovedWithAStepEach) {
    TTestMachine m;
    addDevices(m);
    mountStick(m, QStringLiteral("/media/ann/STICK"));
    TDisks disks(cat, m.Root);
    // The first disk added to an empty catalogue gets code 1, which the rows and calls below use
    // as a literal.
    ASSERT_EQ(disks.AddDisk(QStringLiteral("/media/ann/STICK"), true), 1);
    // One transaction around the 3000 inserts; otherwise SQLite would commit each of them
    // separately.
    exec(cat, "begin");
    for (int i = 1; i <= 1000; ++i) {
        const QString name = QStringLiteral("t%1.mp3").arg(i, 4, 10, QLatin1Char('0'));
        addFile(cat, i, 1, QStringLiteral("/Music/"), name);
        // Every row gets a file on the stick except these three, so they are exactly what the
        // check should find missing.
        if (i != 7 && i != 500 && i != 1000)
            m.AddFile(QStringLiteral("/media/ann/STICK/Music/") + name);
    }
    exec(cat, "commit");

    TCountingProgress progress;
    int asked = 0;
    const int removed = RemoveMissingMedia(disks, 1, progress, [&](const TMissingMedia&) {
        ++asked;
        return true;
    });
    EXPECT_EQ(removed, 3);
    // Three of a thousand is far from mostly missing, so the rows go without the callback being
    // consulted.
    EXPECT_EQ(asked, 0);
    // The maximum is the number of files on the disk, while steps are counted only for the three
    // that are removed.
    EXPECT_EQ(progress.Maximum, 1000);
    EXPECT_EQ(progress.Steps, 3);
    EXPECT_EQ(progress.Finishes, 1);
    EXPECT_EQ(sh("select count(*) from files"), QStringLiteral("997"));
    EXPECT_EQ(sh("select count(*) from files where code in (7, 500, 1000)"), QStringLiteral("0"));
    EXPECT_EQ(sh("select count(*) from tags"), QStringLiteral("997"));
    EXPECT_EQ(sh("select count(*) from info"), QStringLiteral("997"));
}

TEST_F(MaintenanceTest, FilesAreLookedForWhereTheDiskIsMountedNow) {
    TTestMachine m;
    addDevices(m);
    mountStick(m, QStringLiteral("/media/ann/STICK"));
    TDisks disks(cat, m.Root);
    ASSERT_EQ(disks.AddDisk(QStringLiteral("/media/ann/STICK"), true), 1);
    for (int i = 1; i <= 4; ++i)
        addFile(cat, i, 1, QStringLiteral("/Pop/"), QStringLiteral("s%1.mp3").arg(i));

    // Back under another mount point, while another stick took the old one: the files are
    // judged on the disk itself, and the one not there is missing.
    mountStick(m, QStringLiteral("/run/media/ann/STICK"), QStringLiteral("/media/ann/STICK"));
    for (int i = 1; i <= 3; ++i)
        m.AddFile(QStringLiteral("/run/media/ann/STICK/Pop/s%1.mp3").arg(i));
    TMissingMedia found = FindMissingMedia(disks, 1, nullptr);
    EXPECT_EQ(found.Result, TMissingMedia::Checked);
    EXPECT_EQ(found.Root, QStringLiteral("/run/media/ann/STICK/"));
    EXPECT_EQ(found.Files, 4);
    EXPECT_EQ(found.Missing, QList<int>{4});
    EXPECT_EQ(found.MissingPaths, QStringList{"/run/media/ann/STICK/Pop/s4.mp3"});
    // One missing out of four does not count as mostly missing; three out of four does, as the
    // next test shows.
    EXPECT_FALSE(found.MostlyMissing());

    // Unplugged, the other stick still at the old mount point: nothing is judged.
    mountStick(m, QString(), QStringLiteral("/media/ann/STICK"));
    found = FindMissingMedia(disks, 1, nullptr);
    EXPECT_EQ(found.Result, TMissingMedia::NotMounted);
    EXPECT_TRUE(found.Missing.isEmpty());
    TCountingProgress progress;
    // The return value carries either a count of removed files or, as here, the result that kept
    // the check from being made.
    EXPECT_EQ(RemoveMissingMedia(disks, 1, progress, nullptr), TMissingMedia::NotMounted);
    EXPECT_EQ(sh("select count(*) from files"), QStringLiteral("4"));
}

TEST_F(MaintenanceTest, MostlyMissingAsksFirstAndAFileInPlaceOfAFolderIsMissing) {
    TTestMachine m;
    addDevices(m);
    mountStick(m, QStringLiteral("/media/ann/STICK"));
    TDisks disks(cat, m.Root);
    ASSERT_EQ(disks.AddDisk(QStringLiteral("/media/ann/STICK"), true), 1);
    for (int i = 1; i <= 4; ++i)
        addFile(cat, i, 1, QStringLiteral("/Pop/"), QStringLiteral("s%1.mp3").arg(i));
    // The only file put on the stick. It is the row that must survive, and also the plain file
    // that stands where s4's folder should be.
    m.AddFile(QStringLiteral("/media/ann/STICK/Pop/s1.mp3"));
    // s2 and s3 are gone (ENOENT); s4's folder is a file now (ENOTDIR): 3 of 4 missing.
    exec(cat, "update files set dir='/Pop/s1.mp3/' where code=4");

    TCountingProgress progress;
    QList<int> shown;
    auto refuse = [&](const TMissingMedia& m) {
        shown = m.Missing;
        return false;
    };
    EXPECT_EQ(RemoveMissingMedia(disks, 1, progress, refuse), 0);
    EXPECT_EQ(shown, (QList<int>{2, 3, 4}));
    EXPECT_EQ(sh("select count(*) from files"), QStringLiteral("4"));
    // The progress is finished even when the user's refusal means nothing is deleted.
    EXPECT_EQ(progress.Finishes, 1);

    EXPECT_EQ(RemoveMissingMedia(disks, 1, progress, [](const TMissingMedia&) { return true; }), 3);
    EXPECT_EQ(sh("select code from files"), QStringLiteral("1"));
}

TEST_F(MaintenanceTest, CancelStopsBetweenBatchesAndKeepsTheRest) {
    // No machine or drive row is needed, because DeleteMissingMedia works from the codes it is
    // given and does not look for the files again.
    TDisks disks(cat);
    exec(cat, "begin");
    for (int i = 1; i <= 250; ++i)
        addFile(cat, i, 1, QStringLiteral("/"), QStringLiteral("x%1").arg(i));
    exec(cat, "commit");
    QList<int> codes;
    for (int i = 1; i <= 250; ++i)
        codes << i;
    TCountingProgress progress;
    progress.StartProgress(250);
    progress.CancelAfter = 100; // cancelled during the first batch's steps
    // With batches of 100, the 250 codes would go as 100, 100 and 50. The cancel arrives during
    // the first batch, which is still completed and committed; the second is not begun, so codes
    // 101 to 250 remain.
    EXPECT_EQ(DeleteMissingMedia(disks, codes, &progress, 100), 100);
    EXPECT_EQ(sh("select min(code), count(*) from files"), QStringLiteral("101|150"));
    EXPECT_EQ(sh("select count(*) from tags"), QStringLiteral("150"));
}

// Runs as root in CI, which reads through any mode: the check runs in a child that gives up
// root, and the test fails when it cannot.
TEST(MissingMedia, AnUnreadableFolderKeepsItsRows) {
    QTemporaryDir top(QStringLiteral("/tmp/corvalis-perm-XXXXXX"));
    ASSERT_TRUE(top.isValid());
    // QTemporaryDir creates its folder for the owner only. The child, under another uid, must be
    // able to pass through it and to create SQLite's journal beside the database.
    ASSERT_EQ(chmod(QFile::encodeName(top.path()).constData(), 0777), 0);
    TTestMachine m(top.path() + QStringLiteral("/machine"));
    addDevices(m);
    mountStick(m, QStringLiteral("/media/ann/STICK"));
    const QString db = top.path() + QStringLiteral("/perm.qvr");
    {
        // The catalogue lives in its own block so that it is closed before the fork; an SQLite
        // connection must not be carried into a child process.
        TCatalogue cat;
        ASSERT_EQ(cat.OpenCatalogue(db), TCatalogueResult::Ok);
        TDisks disks(cat, m.Root);
        ASSERT_EQ(disks.AddDisk(QStringLiteral("/media/ann/STICK"), true), 1);
        addFile(cat, 1, 1, QStringLiteral("/Locked/"), QStringLiteral("a.mp3"));
        addFile(cat, 2, 1, QStringLiteral("/Locked/"), QStringLiteral("b.mp3"));
        addFile(cat, 3, 1, QStringLiteral("/Open/"), QStringLiteral("c.mp3"));
        addFile(cat, 4, 1, QStringLiteral("/Open/"), QStringLiteral("gone.mp3"));
        m.AddFile(QStringLiteral("/media/ann/STICK/Locked/a.mp3"));
        m.AddFile(QStringLiteral("/media/ann/STICK/Locked/b.mp3"));
        m.AddFile(QStringLiteral("/media/ann/STICK/Open/c.mp3"));
    }
    // The child deletes a row, so it needs write access to a database that the parent's user owns.
    ASSERT_EQ(chmod(QFile::encodeName(db).constData(), 0666), 0);
    const QByteArray locked = QFile::encodeName(m.Root + "/media/ann/STICK/Locked");
    // Without search permission on the folder, looking up a file in it fails with EACCES rather
    // than ENOENT, so whether the file exists cannot be told.
    ASSERT_EQ(chmod(locked.constData(), 0), 0);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The order matters: once setuid has given up root, the process may no longer change its
        // groups or gid.
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            _exit(97);
        TCatalogue cat;
        if (cat.OpenCatalogue(db) != TCatalogueResult::Ok)
            _exit(90);
        TDisks disks(cat, m.Root);
        const TMissingMedia found = FindMissingMedia(disks, 1, nullptr);
        if (found.Result != TMissingMedia::Checked)
            _exit(91);
        // Only gone.mp3 is known to be missing. The two files in Locked are counted as unsure and
        // must stay out of the list that is deleted.
        if (found.Missing != QList<int>{4} || found.Unsure != 2)
            _exit(92);
        // _exit ends the child without unwinding, so its copy of top does not delete the folder
        // the parent still uses, and the child does not go on to run further tests.
        _exit(DeleteMissingMedia(disks, found.Missing, nullptr) == 1 ? 0 : 93);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Opens the folder again so that the temporary tree can be removed when the parent does not
    // run as root.
    chmod(locked.constData(), 0755);
    // The exit status is meaningful only if the child ended by itself and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 97) << "could not drop root for uid/gid 65534";
    // A nonzero status tells which step failed: 90 opening the catalogue, 91 the check not being
    // made, 92 wrong findings, 93 the deletion.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(shell(db, QStringLiteral("select code from files order by code")),
              QStringLiteral("1\n2\n3"));
}

TEST_F(MaintenanceTest, ShowAndHideSetTheVisibleFlagAndStampTheDisk) {
    exec(cat, "insert into drives (code, disk, available, DateChange) values (1, '/a/', 1, '1')");
    exec(cat, "insert into drives (code, disk, available, DateChange) values (2, '/b/', 1, '1')");
    TDisks disks(cat);
    EXPECT_EQ(SetDiskVisible(disks, 1, false), 1);
    // The last column is 1 where DateChange no longer holds the inserted '1'. Disk 1 reads 1|0|1,
    // hidden and stamped; disk 2 reads 2|1|0, still visible and with its old stamp.
    EXPECT_EQ(sh("select code, available, DateChange<>'1' from drives order by code"),
              QStringLiteral("1|0|1\n2|1|0"));
    EXPECT_EQ(SetDiskVisible(disks, 1, true), 1);
    EXPECT_EQ(sh("select available from drives where code=1"), QStringLiteral("1"));
}
