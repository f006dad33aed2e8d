/*
 * Checks how mounted volumes are probed, matched with catalogue records and listed, using
 * described machines in place of the real one. A volume is recognised by its serial, so a record
 * follows its disk to a new mount point, and the stored root matters when a serial is mounted
 * twice or not at all. BuildDriveLetterMap takes a picture of roots and serials that the root
 * lookups then use, so the tests rebuild it after changing the mounts. Rows from ListDisks can be
 * checked, registered, sorted and turned into cell texts. Results are read back through the
 * catalogue's own query or through a separate sqlite3 process.
 */
#include "cataloguing/disks.h"

#include "store/catalogue.h"
#include "store/values.h"
#include "testenv.h"
#include "testmachine.h"

#include <QDateTime>
#include <QLocale>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// TDisks gets this folder as its second argument, so probes answer for the machine described there
// and the results do not depend on the computer running the test.
QString machine(const char* name) {
    return TestDataPath(QStringLiteral("platform/machines/") + QLatin1String(name));
}

// An empty catalogue made from the template.
struct TTestCatalogue {
    TCatalogue Catalogue;
    TTestCatalogue() {
        const TCatalogueResult r =
            Catalogue.OpenCatalogue(NewTempDir() + QStringLiteral("/disks.qvr"));
        // A constructor cannot use ASSERT_EQ, which returns from the function, so a failed opening
        // is recorded here and the test goes on.
        EXPECT_EQ(r, TCatalogueResult::Ok) << Catalogue.LastError.toStdString();
    }
    // What the sqlite3 shell reads from the catalogue.
    QString Shell(const QString& sql) const {
        // A second process reads the file, so it sees only what has really been written to the
        // database, without the program's own conversions. Columns come separated by "|" and rows
        // by line breaks. If the shell is absent or takes longer than 30 s, the text is incomplete
        // or empty and the comparison fails.
        QProcess p;
        p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), Catalogue.DatabasePath, sql});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
};

// The pointer leads into the list passed in, so it must not be used once that list is replaced or
// gone. An unlisted root gives nullptr.
const TDiskRow* rowOf(const QList<TDiskRow>& rows, const QString& root) {
    for (const TDiskRow& r : rows)
        if (r.Root == root)
            return &r;
    return nullptr;
}

const QString UsbRoot = QStringLiteral("/media/ann/Ann's Music/");
// The same number as the volume id 1C2B-3A4D that the stick gets in the tests building their own
// machine.
constexpr quint32 UsbSerial = 0x1C2B3A4Du;
constexpr quint32 HomeSerial = 0x0E08AA9Au;

// The USB stick of a remountable machine, mounted at mountPoint (escaped as in mountinfo).
QStringList stickMachine(const QString& mountPoint) {
    // The root disk is there in any case; an empty mountPoint stands for the unplugged stick. The
    // number 8:17 ties the mount line to the device added under that number, and a space in the
    // path has to be written as \040.
    QStringList lines = {QStringLiteral("28 1 8:1 / / rw - ext4 /dev/sda1 rw")};
    if (!mountPoint.isEmpty())
        lines << QStringLiteral("40 28 8:17 / %1 rw,nosuid - vfat /dev/sdb1 rw").arg(mountPoint);
    return lines;
}

} // namespace

// The path may be a file, a folder or a root with or without its slash; the root returned ends in
// a slash. With nested mounts the inner one wins: /data/archive/.keep belongs to /data/archive/
// and not to /data/. Type and readability are separate answers, as a vanished mount point keeps
// its type dkFixed while it cannot be read.
TEST(Disks, GetDriveInfoProbesTheVolumeHoldingThePath) {
    TTestCatalogue cat;
    struct Case {
        const char* machine;
        const char* path;
        const char* root;
        int type;
        bool readable;
        const char* label;
        quint32 serial;
    } cases[] = {
        {"workstation", "/", "/", dkFixed, true, "system", 0xE625F73Eu},
        {"workstation", "/data/archive/.keep", "/data/archive/", dkFixed, true, "", 0x4ECE1A1Au},
        {"workstation", "/media/ann/Ann's Music", "/media/ann/Ann's Music/", dkRemovable, true,
         "Ann's Music", UsbSerial},
        {"workstation", "/media/ann/CDROM_2009/", "/media/ann/CDROM_2009/", dkCDROM, true,
         "CDROM_2009", 0xAD4960D5u},
        {"workstation", "/mnt/share", "/mnt/share/", dkNetwork, true, "Public Share", 0x8D69FEA6u},
        {"workstation", "/tmp/", "/tmp/", dkRAMDisk, true, "", 0x525AA747u},
        // Pseudo file system: its information reads, but it is no disk.
        {"workstation", "/proc/self/mountinfo", "/proc/", dkUnknown, false, "", 0x654E1806u},
        // Nothing there: no root directory.
        {"workstation", "/media/ann/GONE/", "/media/ann/GONE/", dkNoRoot, false, "", 0},
        {"workstation", "relative/path", "relative/path/", dkNoRoot, false, "", 0},
        // Vanished mount point: listed, unreadable.
        {"edge", "/mnt/old", "/mnt/old/", dkFixed, false, "", 0},
        // "Audio CD" makes a CD an audio CD, but a hard disk stays a hard disk.
        {"edge", "/media/ann/Audio CD/", "/media/ann/Audio CD/", dkAudioCD, true, "Audio CD",
         0x10760610u},
        {"fixedaudio", "/", "/", dkFixed, true, "Audio CD", 0x253EF489u},
    };
    for (const Case& c : cases) {
        TDisks disks(cat.Catalogue, machine(c.machine));
        const TDriveInfo d = disks.GetDriveInfo(QString::fromUtf8(c.path));
        EXPECT_EQ(d.Root, QString::fromUtf8(c.root)) << c.path;
        EXPECT_EQ(d.Type, c.type) << c.path;
        EXPECT_EQ(d.Readable, c.readable) << c.path;
        EXPECT_EQ(d.Label, QString::fromUtf8(c.label)) << c.path;
        EXPECT_EQ(d.Serial, c.serial) << c.path;
    }
}

// The second argument of AddDisk lands in the column available, which is why the stick alone has 0
// there. The name is the root followed by the label in brackets, or the root alone when the label
// is empty, as for /tmp/. In the type check, "distinct" folds the five rows into one line, so a
// single row with a different type would add a second line.
TEST(Disks, AddDiskWritesTheRowWithEveryTextQuoted) {
    TTestCatalogue cat;
    TDisks disks(cat.Catalogue, machine("workstation"));
    const double before = DateTimeToDayNumber(QDateTime::currentDateTime());
    ASSERT_EQ(disks.AddDisk(UsbRoot + QStringLiteral(".keep"), false), 1);
    ASSERT_EQ(disks.AddDisk(QStringLiteral("/mnt/nas"), true), 1);
    ASSERT_EQ(disks.AddDisk(QStringLiteral("/media/ann/CDROM_2009/"), true), 1);
    ASSERT_EQ(disks.AddDisk(QStringLiteral("/tmp"), true), 1);
    ASSERT_EQ(disks.AddDisk(QStringLiteral("/boot/efi"), true), 1);

    // The sqlite3 shell reads back exactly what the probe found, apostrophes undoubled.
    EXPECT_EQ(
        cat.Shell(QStringLiteral(
            "select type, id, label, disk, size, description, name, available, FlagShow "
            "from drives order by code")),
        QStringLiteral("2|physical|Ann's Music|/media/ann/Ann's Music/|0|The disk can be removed|"
                       "/media/ann/Ann's Music/ (Ann's Music)|0|1\n"
                       "4|%1|music|/mnt/nas/|0|The drive is remote (network) drive|/mnt/nas/ "
                       "(music)|1|1\n"
                       "5|%2|CDROM_2009|/media/ann/CDROM_2009/|0|The drive is an CD-ROM drive|"
                       "/media/ann/CDROM_2009/ (CDROM_2009)|1|1\n"
                       "6|%3||/tmp/|0|The drive is a RAM disk|/tmp/|1|1\n"
                       "3|%4||/boot/efi/|0|The disk cannot be removed|/boot/efi/|1|1")
            .arg(0xDA3E02A4u)
            .arg(0xAD4960D5u)
            .arg(0x525AA747u)
            .arg(0x5A3C91F0u)
            .replace(QStringLiteral("physical"), QString::number(UsbSerial)));
    // Every value is stored with the type its literal had: numbers as integers, and the dates
    // (columns without a type, which keep what they are given) as text.
    EXPECT_EQ(cat.Shell(QStringLiteral(
                  "select distinct typeof(code), typeof(type), typeof(id), typeof(label), "
                  "typeof(disk), typeof(size), typeof(description), typeof(name), "
                  "typeof(DateAdd), typeof(DateChange), typeof(available), typeof(FlagShow) "
                  "from drives")),
              QStringLiteral("integer|integer|integer|text|text|integer|text|text|text|text|"
                             "integer|integer"));

    // Both dates are now, as day numbers in the user's notation.
    TMySQLite& q = cat.Catalogue.Query;
    ASSERT_EQ(q.ExecSQL(QStringLiteral("select DateAdd, DateChange from drives where code=1")), 1);
    const double added = q.FieldAsFloat(u"DateAdd");
    // The slack of 1e-6 days is about 0.09 s and absorbs the rounding of a time that has been
    // stored as text.
    EXPECT_GE(added, before - 1e-6);
    EXPECT_LE(added, DateTimeToDayNumber(QDateTime::currentDateTime()) + 1e-6);
    EXPECT_EQ(q.FieldAsString(u"DateChange"), q.FieldAsString(u"DateAdd"));
}

// A path inside the volume, its root and its root with a slash must all lead to the same record.
// The negative results differ in meaning: -1 is a readable disk without a record, -5 a disk that
// cannot be read, and -2 one of unknown type, which AddDisk turns down with -5 as well.
TEST(Disks, AddDiskAndFindDiskCodeRefuseWhatIsNoDisk) {
    TTestCatalogue cat;
    TDisks disks(cat.Catalogue, machine("edge"));
    EXPECT_EQ(disks.FindDiskCode(QStringLiteral("/mnt/plain/.keep")), -1); // not yet catalogued
    EXPECT_EQ(disks.AddDisk(QStringLiteral("/mnt/plain/.keep"), true), 1);
    const int code = disks.FindDiskCode(QStringLiteral("/mnt/plain"));
    EXPECT_GE(code, 1);
    EXPECT_EQ(disks.FindDiskCode(QStringLiteral("/mnt/plain/")), code);

    struct Case {
        const char* path;
        int find;
        int add;
    } cases[] = {
        {"/mnt/gone/a.mp3", -5, -5}, // mount point vanished
        {"/mnt/old", -5, -5},        // marked deleted by the kernel
        {"/nowhere", -5, -5},        // no root directory
        {"/proc/self/mountinfo", -2,
         -5}, // a pseudo file system: readable information, unknown type
    };
    for (const Case& c : cases) {
        EXPECT_EQ(disks.FindDiskCode(QLatin1String(c.path)), c.find) << c.path;
        EXPECT_EQ(disks.AddDisk(QLatin1String(c.path), true), c.add) << c.path;
    }
    // Only /mnt/plain got a row; the refused paths left nothing behind.
    EXPECT_EQ(cat.Shell(QStringLiteral("select count(*) from drives")), QStringLiteral("1"));
}

TEST(Disks, AFailedInsertShowsText267WithTheEngineError) {
    TTestCatalogue cat;
    TDisks disks(cat.Catalogue, machine("workstation"));
    QList<QPair<int, QString>> shown;
    disks.ShowError = [&shown](int n, const QString& tail) { shown.append({n, tail}); };
    // Without its table the insert fails inside the engine, after the probe of /home has
    // succeeded, so the error comes from the database and not from the disk.
    ASSERT_GE(cat.Catalogue.Query.ExecSQL(QStringLiteral("drop table drives")), 0);
    EXPECT_EQ(disks.AddDisk(QStringLiteral("/home"), true), -1);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.at(0).first, 267);
    EXPECT_FALSE(shown.at(0).second.isEmpty());
    EXPECT_EQ(disks.TouchDisk(1), -1);
    EXPECT_EQ(disks.SetDiskDescription(1, QStringLiteral("x")), -1);
}

// Both dates are set back to 1 first, so a change stands out. TouchDisk(2) may renew the date of
// row 2 alone, and a new description for row 1 must leave the date of that row at 1.
TEST(Disks, TouchDiskAndSetDiskDescriptionUpdateOneRow) {
    TTestCatalogue cat;
    TDisks disks(cat.Catalogue, machine("workstation"));
    ASSERT_EQ(disks.AddDisk(QStringLiteral("/home"), true), 1);
    ASSERT_EQ(disks.AddDisk(QStringLiteral("/data"), true), 1);
    TMySQLite& q = cat.Catalogue.Query;
    ASSERT_GE(q.ExecSQL(QStringLiteral("update drives set DateChange='2' where code=2")), 0);
    ASSERT_GE(q.ExecSQL(QStringLiteral("update drives set DateChange='1'")), 0);

    EXPECT_EQ(disks.TouchDisk(2), 1);
    // Text that looks like statement text or a placeholder is stored as it is.
    const QString description =
        QStringLiteral("Sinéad O'Connor / I Do Not Want What I Haven't Got'); --%1; %2");
    EXPECT_EQ(disks.SetDiskDescription(1, description), 1);
    ASSERT_EQ(q.ExecSQL(QStringLiteral("select * from drives order by code")), 2);
    EXPECT_EQ(q.FieldAsString(u"description"), description);
    EXPECT_EQ(q.FieldAsFloat(u"DateChange"), 1.0);
    q.Next();
    EXPECT_EQ(q.FieldAsString(u"description"), QStringLiteral("The disk cannot be removed"));
    // A tolerance of 0.01 days is a little over 14 minutes, far from the day number 1 set before.
    EXPECT_NEAR(q.FieldAsFloat(u"DateChange"), DateTimeToDayNumber(QDateTime::currentDateTime()),
                0.01);
}

// The stick is catalogued under one mount point, returns under another and is then unplugged. The
// serial keeps leading to the same record, and the stored root is never rewritten, so it is still
// there to fall back on at the end. The "%1" in label and path checks that text put into a
// statement is not taken for a placeholder.
TEST(Disks, ADiskIsFoundByItsSerialWhereverItIsMountedNow) {
    TTestCatalogue cat;
    TTestMachine m;
    m.AddDevice(QStringLiteral("sda1"), QStringLiteral("8:1"),
                QStringLiteral("0b4d5f0e-6a1c-4f8e-9d2b-7c3e1a5f9b80"), QString());
    m.AddDevice(QStringLiteral("sdb1"), QStringLiteral("8:17"), QStringLiteral("1C2B-3A4D"),
                QStringLiteral("100%1 Hits"), true);
    m.SetMounts(stickMachine(QStringLiteral("/media/ann/100%1\\040Hits")));
    TDisks disks(cat.Catalogue, m.Root);
    ASSERT_EQ(disks.AddDisk(QStringLiteral("/media/ann/100%1 Hits"), true), 1);
    const int code = disks.FindDiskCode(QStringLiteral("/media/ann/100%1 Hits/"));
    ASSERT_GE(code, 1);
    EXPECT_EQ(
        cat.Shell(QStringLiteral("select label, disk, name from drives")),
        QStringLiteral("100%1 Hits|/media/ann/100%1 Hits/|/media/ann/100%1 Hits/ (100%1 Hits)"));

    // Next month the stick comes back under another mount point.
    m.SetMounts(stickMachine(QStringLiteral("/run/media/ann/STICK")));
    m.AddFile(QStringLiteral("/run/media/ann/STICK/Pop/a.mp3"));
    // The map still holds the old mount point until it is rebuilt. The argument true has removable
    // drives probed as well; without it the stick would have serial 0 and could not be matched.
    disks.BuildDriveLetterMap(true);
    EXPECT_EQ(disks.FindDriveRoot(QStringLiteral("/media/ann/100%1 Hits/"), UsbSerial),
              QStringLiteral("/run/media/ann/STICK/"));
    EXPECT_EQ(disks.DiskRootByCode(code), QStringLiteral("/run/media/ann/STICK/"));
    EXPECT_EQ(disks.FindDiskCode(QStringLiteral("/run/media/ann/STICK/Pop/a.mp3")), code);
    TDiskOptions options;
    options.GetDataFromRemove = true;
    const QList<TDiskRow> rows = disks.ListDisks(TDisksMode::Computer, options);
    const TDiskRow* row = rowOf(rows, QStringLiteral("/run/media/ann/STICK/"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Code, code);
    EXPECT_EQ(row->Description, QStringLiteral("The disk can be removed"));
    EXPECT_GT(row->LastUpdate, 0);

    // Unplugged: the stored root is all that is known; a map without removables knows no serial 0
    // disk.
    m.SetMounts(stickMachine(QString()));
    disks.BuildDriveLetterMap(true);
    EXPECT_EQ(disks.FindDriveRoot(QStringLiteral("/media/ann/100%1 Hits/"), UsbSerial), QString());
    EXPECT_EQ(disks.DiskRootByCode(code), QStringLiteral("/media/ann/100%1 Hits/"));
    // A code without a record gives an empty root, unlike a known disk that is merely absent.
    EXPECT_EQ(disks.DiskRootByCode(code + 1), QString());
    EXPECT_EQ(disks.FindDriveRoot(QString(), 0), QString());
}

// One volume mounted twice must not make one record show up in two rows. /srv/music/ was
// catalogued, so its row gets the code, while /home/ with the same serial stays a disk without a
// record: code 0, no date and no description.
TEST(Disks, TwoRootsOfOneVolumeLinkOnlyTheRootItWasCataloguedUnder) {
    TTestCatalogue cat;
    TDisks disks(cat.Catalogue, machine("workstation"));
    ASSERT_EQ(disks.AddDisk(QStringLiteral("/srv/music/"), true), 1);
    disks.BuildDriveLetterMap(false);
    // /home/ and /srv/music/ hold one serial: the stored root wins, else the first root.
    EXPECT_EQ(disks.FindDriveRoot(QStringLiteral("/srv/music/"), HomeSerial),
              QStringLiteral("/srv/music/"));
    EXPECT_EQ(disks.FindDriveRoot(QStringLiteral("/srv/music"), HomeSerial),
              QStringLiteral("/srv/music/"));
    EXPECT_EQ(disks.FindDriveRoot(QStringLiteral("/home/"), HomeSerial), QStringLiteral("/home/"));
    // /data/ is mounted but holds a different serial, so it does not count as a stored root here
    // and the first root with the serial is taken.
    EXPECT_EQ(disks.FindDriveRoot(QStringLiteral("/data/"), HomeSerial), QStringLiteral("/home/"));
    EXPECT_EQ(disks.FindDriveRoot(QString(), HomeSerial), QStringLiteral("/home/"));
    // One root only: the stored root does not matter.
    EXPECT_EQ(disks.FindDriveRoot(QStringLiteral("/srv/music/"), 0x22C216A5u),
              QStringLiteral("/data/"));

    const QList<TDiskRow> rows = disks.ListDisks(TDisksMode::Computer, TDiskOptions());
    ASSERT_NE(rowOf(rows, QStringLiteral("/srv/music/")), nullptr);
    ASSERT_NE(rowOf(rows, QStringLiteral("/home/")), nullptr);
    EXPECT_GE(rowOf(rows, QStringLiteral("/srv/music/"))->Code, 1);
    EXPECT_EQ(rowOf(rows, QStringLiteral("/home/"))->Code, 0);
    EXPECT_EQ(rowOf(rows, QStringLiteral("/home/"))->LastUpdate, 0);
    EXPECT_EQ(rowOf(rows, QStringLiteral("/home/"))->Description, QString());
}

TEST(Disks, RemovableDrivesAreNotProbedUnlessAskedAndNeverAutoChecked) {
    TTestCatalogue cat;
    TDisks disks(cat.Catalogue, machine("workstation"));
    ASSERT_EQ(disks.AddDisk(QStringLiteral("/"), true), 1);
    disks.BuildDriveLetterMap(false);
    // Serial 0 marks a root that was not probed. The comparison works both ways: the two removable
    // roots must have 0, and a root that is not removable must have a real serial.
    for (const TDriveRoot& e : disks.DriveLetterMap) {
        const bool removable = e.Root == UsbRoot || e.Root == QLatin1String("/mnt/backup/");
        EXPECT_EQ(e.Serial == 0, removable) << e.Root.toStdString();
    }
    // A disk whose serial is 0 is not "mounted" at the roots that were not probed.
    ASSERT_GE(cat.Catalogue.Query.ExecSQL(QStringLiteral(
                  "insert into drives (code, id, disk) values(7, 0, '/media/old/')")),
              0);
    // If serial 0 were looked up like any other, this record would be matched with one of the
    // unprobed removable roots instead of keeping its own.
    EXPECT_EQ(disks.DiskRootByCode(7), QStringLiteral("/media/old/"));

    TDiskOptions options;
    options.GetDataFromRemove = false;
    options.AutoCheck = true;
    options.CheckCDDrives = false;
    QList<TDiskRow> rows = disks.ListDisks(TDisksMode::Computer, options);
    // Eight of the 14 rows get checked below. The other six are / as already catalogued, the two
    // removable drives, the CD, and /boot/efi/ and /tmp/ as system rows. /home/ and /srv/music/
    // are both checked although they share a serial, since neither is catalogued.
    ASSERT_EQ(rows.size(), 14);
    const TDiskRow* usb = rowOf(rows, UsbRoot);
    ASSERT_NE(usb, nullptr);
    EXPECT_FALSE(usb->Readable);
    EXPECT_EQ(usb->Type, dkRemovable);
    EXPECT_EQ(usb->Serial, 0u);
    EXPECT_EQ(usb->Label, QString());

    TDisks::AutoCheckRows(rows, options);
    QStringList checked;
    for (const TDiskRow& r : rows)
        if (r.Checked)
            checked << r.Root;
    // Catalogued (/), removable, CD and system rows (/boot/efi, /tmp) stay unchecked.
    EXPECT_EQ(checked,
              (QStringList{"/data/", "/data/archive/", "/home/", "/mnt/nas/", "/mnt/share/",
                           "/mnt/windows/", "/srv/music/", "/var/cache/build/"}));
    EXPECT_TRUE(rowOf(rows, QStringLiteral("/"))->HoldsSystem);
    EXPECT_FALSE(rowOf(rows, QStringLiteral("/home/"))->HoldsSystem);
    options.CheckCDDrives = true;
    TDisks::AutoCheckRows(rows, options);
    EXPECT_TRUE(rowOf(rows, QStringLiteral("/media/ann/CDROM_2009/"))->Checked);
    EXPECT_FALSE(rowOf(rows, UsbRoot)->Checked);

    options.GetDataFromRemove = true;
    // The list is replaced here, so rows are looked up again and the earlier pointer usb is no
    // longer used.
    rows = disks.ListDisks(TDisksMode::Computer, options);
    EXPECT_TRUE(rowOf(rows, UsbRoot)->Readable);
    EXPECT_EQ(rowOf(rows, UsbRoot)->Serial, UsbSerial);
    EXPECT_EQ(rowOf(rows, UsbRoot)->Label, QStringLiteral("Ann's Music"));
}

// Codes follow the order of insertion, 1 for /mnt/windows/, 2 for /data/ and 3 for the old CD,
// while the list is sorted by root and so shows them as 2, 3, 1.
TEST(Disks, CatalogueModeListsTheStoredDisksWithTheirTotals) {
    TTestCatalogue cat;
    TDisks disks(cat.Catalogue, machine("workstation"));
    ASSERT_EQ(disks.AddDisk(QStringLiteral("/mnt/windows"), true), 1);
    ASSERT_EQ(disks.AddDisk(QStringLiteral("/data"), true), 1);
    TMySQLite& q = cat.Catalogue.Query;
    // A disk catalogued on another machine, and files whose sizes add up past 32 bits.
    ASSERT_GE(q.ExecSQL(QStringLiteral(
                  "insert into drives (code, type, id, label, disk, size, description, name, "
                  "DateAdd, DateChange, available, FlagShow) values(null, 5, 12345, 'Old CD', "
                  "'/media/cdrom/', 0, 'The drive is an CD-ROM drive', '/media/cdrom/ (Old CD)', "
                  "'40000', '40000.5', 0, 1)")),
              0);
    for (int i = 0; i < 3; ++i) {
        ASSERT_GE(
            q.ExecSQL(QStringLiteral(
                          "insert into files (code, name, drive, FileSize) values(null, 'f%1', 2, "
                          "2000000000)")
                          .arg(i)),
            0);
        // The info row shares the code of the files row just inserted, so LastInsertRowId has to
        // be read before this insert runs.
        ASSERT_GE(q.ExecSQL(QStringLiteral("insert into info (code, SecDuration) values(%1, 200)")
                                .arg(q.LastInsertRowId())),
                  0);
    }
    ASSERT_GE(q.ExecSQL(QStringLiteral("update drives set label='Renamed by me' where code=2")), 0);

    const QList<TDiskRow> rows = disks.ListDisks(TDisksMode::Catalogue, TDiskOptions());
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.at(0).Root, QStringLiteral("/data/"));
    EXPECT_EQ(rows.at(1).Root, QStringLiteral("/media/cdrom/"));
    EXPECT_EQ(rows.at(2).Root, QStringLiteral("/mnt/windows/"));

    const TDiskRow& data = rows.at(0);
    EXPECT_EQ(data.Code, 2);
    EXPECT_TRUE(data.Readable);
    // The label kept in the catalogue is shown, even though the disk is mounted and could be
    // probed for its own.
    EXPECT_EQ(data.Label, QStringLiteral("Renamed by me"));
    EXPECT_EQ(data.Files, 3);
    // Three files of 2,000,000,000 bytes make 6,000,000,000, which is beyond the 4,294,967,295
    // that 32 bits can hold. The duration is 3 times 200 seconds.
    EXPECT_EQ(data.Size, 6000000000LL);
    EXPECT_EQ(data.Duration, 600);
    EXPECT_EQ(data.Serial, 0x22C216A5u);

    const TDiskRow& old = rows.at(1);
    EXPECT_EQ(old.Code, 3);
    EXPECT_FALSE(old.Readable);
    EXPECT_FALSE(old.Visible);
    EXPECT_EQ(old.Type, dkCDROM);
    EXPECT_EQ(old.Label, QStringLiteral("Old CD"));
    // Taken from DateChange, as DateAdd holds 40000 without the half day.
    EXPECT_DOUBLE_EQ(old.LastUpdate, 40000.5);
    EXPECT_EQ(old.Files, 0);
}

// Registration works on rows that may be out of date by then, so each checked disk is probed
// again. The three disks stand for the three outcomes: / is known and gets a new date, the stick
// is new and gets a record, and /data/ has gone, is reported with text 199 and loses its check
// mark. The rows themselves are updated, which is how the stick comes to its code and serial.
TEST(Disks, RegisteringCheckedDisksAddsNewOnesTouchesKnownOnesAndReportsAbsentOnes) {
    TTestCatalogue cat;
    TTestMachine m;
    m.AddDevice(QStringLiteral("sda1"), QStringLiteral("8:1"),
                QStringLiteral("0b4d5f0e-6a1c-4f8e-9d2b-7c3e1a5f9b80"), QStringLiteral("system"));
    m.AddDevice(QStringLiteral("sdb1"), QStringLiteral("8:17"), QStringLiteral("1C2B-3A4D"),
                QStringLiteral("STICK"), true);
    m.AddDevice(QStringLiteral("sdc1"), QStringLiteral("8:33"),
                QStringLiteral("3f2e1d0c-b9a8-4776-8554-433221100fed"), QStringLiteral("Data"));
    QStringList mounts = stickMachine(QStringLiteral("/media/ann/STICK"));
    mounts << QStringLiteral("41 28 8:33 / /data rw - ext4 /dev/sdc1 rw");
    m.SetMounts(mounts);

    TDisks disks(cat.Catalogue, m.Root);
    QList<QPair<int, QString>> shown;
    disks.ShowError = [&shown](int n, const QString& tail) { shown.append({n, tail}); };
    ASSERT_EQ(disks.AddDisk(QStringLiteral("/"), true), 1);
    ASSERT_GE(cat.Catalogue.Query.ExecSQL(QStringLiteral("update drives set DateChange='1'")), 0);

    TDiskOptions options;
    options.GetDataFromRemove = false;
    options.ShowLocationDialog = true;
    disks.BuildDriveLetterMap(options.GetDataFromRemove);
    QList<TDiskRow> rows = disks.ListDisks(TDisksMode::Computer, options);
    ASSERT_EQ(rows.size(), 3);
    for (TDiskRow& r : rows)
        r.Checked = true;
    // The data disk goes away between listing and scanning.
    m.SetMounts(stickMachine(QStringLiteral("/media/ann/STICK")));
    // The folder has to go together with its mount line, so that nothing is left to be probed
    // under /data/.
    m.RemoveFolder(QStringLiteral("/data"));

    QList<int> locations;
    TDisks::TRegisterHooks hooks;
    hooks.ShowLocationDialog = [&locations](int code) { locations.append(code); };
    disks.RegisterCheckedDisks(rows, TDisksMode::Computer, options, hooks);

    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.at(0), qMakePair(199, QStringLiteral(" /data/")));
    EXPECT_FALSE(rowOf(rows, QStringLiteral("/data/"))->Checked);
    // The stick was not probed for the list, but a checked row is probed and registered.
    const TDiskRow* stick = rowOf(rows, QStringLiteral("/media/ann/STICK/"));
    EXPECT_EQ(stick->Code, 2);
    EXPECT_EQ(stick->Serial, UsbSerial);
    EXPECT_EQ(cat.Shell(QStringLiteral(
                  "select code, id, label, DateChange<>'1' from drives order by code")),
              QStringLiteral("1|%1|system|1\n2|%2|STICK|1").arg(0xE625F73Eu).arg(UsbSerial));
    // The location dialog is called for the known disk as well as for the new one, but not for the
    // absent one.
    EXPECT_EQ(locations, (QList<int>{1, 2}));

    // Stop requested: nothing more is done.
    for (TDiskRow& r : rows)
        r.Checked = true;
    // Emptied first, because the list still holds the two calls of the first run and would hide
    // whether new ones were made.
    locations.clear();
    hooks.StopRequested = [] { return true; };
    disks.RegisterCheckedDisks(rows, TDisksMode::Computer, options, hooks);
    EXPECT_TRUE(locations.isEmpty());
}

TEST(Disks, RowsSortByEachColumn) {
    TDiskRow a, b;
    // The names differ in case on purpose: by character code the capital B would come before the
    // small a.
    a.Root = QStringLiteral("/media/ann/alpha/");
    b.Root = QStringLiteral("/media/ann/Beta/");
    // The low 32 bits of this size are zero, so a comparison cut to 32 bits would see 0 against 5
    // and turn the order round.
    a.Size = 0x100000000LL;
    b.Size = 5;
    a.LastUpdate = 45000.10;
    b.LastUpdate = 45000.90;
    // As texts "10" would sort before "2"; as numbers 2 comes first.
    a.Files = 2;
    b.Files = 10;
    EXPECT_LT(CompareDiskRows(a, b, dcDisk), 0);       // case does not count
    EXPECT_GT(CompareDiskRows(a, b, dcSize), 0);       // all 64 bits count
    EXPECT_LT(CompareDiskRows(a, b, dcFiles), 0);      // numbers, not texts
    EXPECT_EQ(CompareDiskRows(a, b, dcLastUpdate), 0); // same day
    b.LastUpdate = 45001.0;
    EXPECT_LT(CompareDiskRows(a, b, dcLastUpdate), 0);
    EXPECT_EQ(CompareDiskRows(a, a, dcDuration), 0);
}

TEST(Disks, CellTextsOfTheDiskList) {
    EXPECT_EQ(DiskDurationText(0), "00:00:00.00");
    EXPECT_EQ(DiskDurationText(3725), "01:02:05.00");
    // Hours go on past 24 and past two digits, as the total of a whole disk can reach hundreds of
    // them.
    EXPECT_EQ(DiskDurationText(400 * 3600 + 59), "400:00:59.00");

    TDiskRow row;
    row.Root = QStringLiteral("/media/ann/CD/");
    row.Label = QStringLiteral("Audio CD");
    row.Type = dkAudioCD;
    row.Description = QStringLiteral("Artist / Album");
    // An audio CD shows its description, which holds artist and album, in place of the label.
    // Without a description it falls back on the label, and a disk without a label shows its root
    // with no brackets.
    EXPECT_EQ(DiskCellText(row, dcDisk), "Artist / Album (/media/ann/CD/)");
    row.Description.clear(); // not catalogued yet
    EXPECT_EQ(DiskCellText(row, dcDisk), "Audio CD (/media/ann/CD/)");
    row.Type = dkCDROM;
    EXPECT_EQ(DiskCellText(row, dcDisk), "Audio CD (/media/ann/CD/)");
    row.Label.clear();
    EXPECT_EQ(DiskCellText(row, dcDisk), "/media/ann/CD/");
    // Not catalogued: no counters, whatever the row holds.
    row.Files = 3;
    row.Size = 2048;
    for (int c : {dcVisible, dcFiles, dcSize, dcDuration, dcLastUpdate})
        EXPECT_TRUE(DiskCellText(row, c).isEmpty()) << c;
    // Setting the date is what makes the counters appear. The code of the row is not set in this
    // test, so an empty LastUpdate alone marks a disk as not catalogued. The date text also shows
    // that a day number turns back into the same second, 07:08:09.
    row.LastUpdate = DateTimeToDayNumber(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    row.Duration = 61;
    EXPECT_EQ(DiskCellText(row, dcFiles), "3");
    EXPECT_EQ(DiskCellText(row, dcSize), "2 Kb");
    EXPECT_EQ(DiskCellText(row, dcDuration), "00:01:01.00");
    EXPECT_EQ(DiskCellText(row, dcLastUpdate),
              FormatLocalDateTime(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9))));
}
