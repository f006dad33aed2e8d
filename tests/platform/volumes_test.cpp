/*
 * Checks how mounted volumes are found and identified, from single text fields up to whole
 * machines. The first tests cover the helpers that turn UUIDs, escapes, share names and mount
 * lines into values. The later ones load a TVolumeTable from a recorded machine folder, look
 * volumes up by root or by path, and call Probe for label, serial and readability. Load must come
 * before any lookup, and the last test does the same on the running system.
 */
#include "platform/volumes.h"

#include "testenv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// The recorded folder is given to TVolumeTable in place of the real system, which makes kinds,
// labels and serials the same wherever the test runs.
QString machine(const char* name) {
    return TestDataPath(QStringLiteral("platform/machines/") + QLatin1String(name));
}

// The root must match exactly, closing slash included. The result points into the table's own
// list, so it is of use only while that table lives and is not loaded again.
const TVolume* rootOf(const TVolumeTable& t, const QString& root) {
    for (const TVolume& v : t.Volumes())
        if (v.Root == root)
            return &v;
    return nullptr;
}

} // namespace

TEST(Volumes, SerialFromUuidFollowsEachFileSystemsForm) {
    // The long UUID is cut into four 32-bit words: 0B4D5F0E xor 6A1C4F8E is 61511080, xor 9D2B7C3E
    // is FC7A6CBE, xor 1A5F9B80 is E625F73E. The 16-digit form keeps its last eight digits. A
    // result of 0 becomes 1, because 0 stands for a volume without a serial.
    struct Case {
        const char* uuid;
        quint32 serial;
    } cases[] = {
        {"5A3C-91F0", 0x5A3C91F0u},                            // FAT: the serial itself
        {"64e1-7f02", 0x64E17F02u},                            // exFAT, lower-case hex
        {"01D8A7C34F2B9E10", 0x4F2B9E10u},                     // NTFS: the low half
        {"0b4d5f0e-6a1c-4f8e-9d2b-7c3e1a5f9b80", 0xE625F73Eu}, // ext4: four words xor-ed
        {"2009-04-17-12-30-45-00", 0xAD4960D5u},               // ISO 9660 date: FNV-1a of the text
        {"00000000-0000-0000-0000-000000000000", 1u},          // 0 is no serial
        {"0000-0000", 1u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SerialFromUuid(QLatin1String(c.uuid)), c.serial) << c.uuid;
    // The shape is that of a FAT serial, but Z is no hex digit, so the text is hashed instead.
    EXPECT_EQ(SerialFromUuid(QStringLiteral("ZZZZ-1234")), Fnv1a32("ZZZZ-1234"));
}

TEST(Volumes, Fnv1aMatchesTheReferenceVectors) {
    // With no bytes to mix in, the hash is its starting value. Serials of volumes without a usable
    // UUID rest on this function, so a change to it would change them all.
    EXPECT_EQ(Fnv1a32(""), 0x811C9DC5u);
    EXPECT_EQ(Fnv1a32("a"), 0xE40C292Cu);
    EXPECT_EQ(Fnv1a32("foobar"), 0xBF9CF968u);
}

// The kernel writes a backslash and three octal digits, udev writes \x and two hex digits. Both
// stand for bytes, not characters: \303\251 is C3 A9, a single é, so decoding as UTF-8 has to wait
// until the escapes are undone. Anything incomplete, such as \x4 or a backslash at the end, stays
// as it is.
TEST(Volumes, EscapesOfTheKernelAndOfUdevAreUndone) {
    EXPECT_EQ(UnescapeMountField("/media/ann/Ann's\\040Music"),
              QStringLiteral("/media/ann/Ann's Music"));
    EXPECT_EQ(UnescapeMountField("/mnt/back\\134slash\\011tab"),
              QStringLiteral("/mnt/back\\slash\ttab"));
    EXPECT_EQ(UnescapeMountField("/mnt/odd\\9x\\"),
              QStringLiteral("/mnt/odd\\9x\\")); // not an escape
    EXPECT_EQ(UnescapeMountField("/mnt/\\303\\251t\\303\\251"), QStringLiteral(u"/mnt/été"));
    EXPECT_EQ(UnescapeUdevName(QStringLiteral("Ann\\x27s\\x20Music")),
              QStringLiteral("Ann's Music"));
    EXPECT_EQ(UnescapeUdevName(QStringLiteral("a\\x2fb\\xzz\\x4")), QStringLiteral("a/b\\xzz\\x4"));
    EXPECT_EQ(UnescapeUdevName(QStringLiteral("\\xc3\\xa9t\\xc3\\xa9")), QStringLiteral(u"été"));
}

// Both slash and backslash separate elements, and one at the end is ignored. When no folder
// remains, the host is used without user and colon, so "ann@host:" gives "host".
TEST(Volumes, ShareNameIsTheLastPathElement) {
    struct Case {
        const char* source;
        const char* share;
    } cases[] = {
        {"nas:/export/music", "music"},
        {"//fileserver/Public Share", "Public Share"},
        {"//fileserver/Public Share/", "Public Share"},
        {"\\\\server\\media", "media"},
        {"ann@host:/home/ann/Music", "Music"},
        {"ann@host:", "host"},
        {"nas:/", "nas"},
        {"hostshare", "hostshare"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShareNameOf(QString::fromUtf8(c.source)), QString::fromUtf8(c.share)) << c.source;
}

TEST(Volumes, MountInfoLinesAreParsedOrRefused) {
    TMountEntry e;
    // The optional fields, here shared:31 and master:2, vary in number, so type and source can be
    // found only by way of the lone dash that ends them.
    ASSERT_TRUE(ParseMountInfoLine(
        "37 28 0:33 /@home/ann/Music /srv/music rw,relatime shared:31 master:2 - btrfs "
        "/dev/sda2 rw,ssd",
        e));
    EXPECT_EQ(e.MountId, 37);
    EXPECT_EQ(e.ParentId, 28);
    EXPECT_EQ(e.DevMajor, 0u);
    EXPECT_EQ(e.DevMinor, 33u);
    EXPECT_EQ(e.FsRoot, QStringLiteral("/@home/ann/Music"));
    EXPECT_EQ(e.MountPoint, QStringLiteral("/srv/music"));
    EXPECT_EQ(e.FsType, QStringLiteral("btrfs"));
    EXPECT_EQ(e.Source, QStringLiteral("/dev/sda2"));
    EXPECT_FALSE(e.Vanished);

    // The kernel adds " (deleted)" to a mount point that was removed. The suffix is cut from the
    // path and remembered in Vanished.
    ASSERT_TRUE(
        ParseMountInfoLine("35 28 8:19 / /mnt/old\\040(deleted) rw - ext4 /dev/sdb3 rw", e));
    EXPECT_EQ(e.MountPoint, QStringLiteral("/mnt/old"));
    EXPECT_TRUE(e.Vanished);

    // In order: an empty line, a single word, a line that stops after the mount point, a device
    // number that is not numeric, no dash, a relative mount point, and a line with no source after
    // the type.
    for (const char* bad :
         {"", "garbage", "29 28 8:2 / /mnt/short", "30 28 x:3 / /mnt/b rw - ext4 /dev/sda3 rw",
          "31 28 8:4 / /mnt/c rw shared:2 ext4 /dev/sda4 rw",
          "32 28 8:5 / relative rw - ext4 /dev/sda5 rw", "33 28 8:6 / /mnt/d rw - ext4"})
        EXPECT_FALSE(ParseMountInfoLine(bad, e)) << bad;
}

TEST(Volumes, WorkstationListsEveryDiskWithKindLabelAndSerial) {
    TVolumeTable t(machine("workstation"));
    ASSERT_TRUE(t.Load());
    // The serial belongs to the volume, not to the place it is mounted: /home/ and /srv/music/
    // share one, and so do /tmp/ and /var/cache/build/. The rows stand in the order the table must
    // list them, a folder ahead of what is nested in it.
    struct Case {
        const char* root;
        int kind;
        const char* label;
        quint32 serial;
    } cases[] = {
        {"/", vkFixed, "system", 0xE625F73Eu},          // ext4
        {"/boot/efi/", vkFixed, "", 0x5A3C91F0u},       // FAT without a label
        {"/data/", vkFixed, "Data Store", 0x22C216A5u}, // label with a blank
        {"/data/archive/", vkFixed, "", 0x4ECE1A1Au},   // nested, xfs, no label
        {"/home/", vkFixed, "home", 0x0E08AA9Au},       // btrfs subvolume
        {"/media/ann/Ann's Music/", vkRemovable, "Ann's Music", 0x1C2B3A4Du}, // USB stick
        {"/media/ann/CDROM_2009/", vkOptical, "CDROM_2009", 0xAD4960D5u},     // CD
        {"/mnt/backup/", vkRemovable, "BACKUP",
         0x64E17F02u},                                  // exFAT on a USB bus, not flagged removable
        {"/mnt/nas/", vkNetwork, "music", 0xDA3E02A4u}, // NFS: no UUID
        {"/mnt/share/", vkNetwork, "Public Share", 0x8D69FEA6u}, // CIFS
        {"/mnt/windows/", vkFixed, "Windows", 0x4F2B9E10u},      // NTFS
        {"/srv/music/", vkFixed, "home", 0x0E08AA9Au},           // bind mount of /home's volume
        {"/tmp/", vkRamDisk, "", 0x525AA747u},                   // tmpfs
        {"/var/cache/build/", vkRamDisk, "", 0x525AA747u},       // bind mount of /tmp's tmpfs
    };
    QStringList expectedRoots;
    for (const Case& c : cases) {
        expectedRoots << QString::fromUtf8(c.root);
        const TVolume* v = rootOf(t, QString::fromUtf8(c.root));
        ASSERT_NE(v, nullptr) << c.root;
        const TVolumeInfo info = t.Probe(*v);
        EXPECT_TRUE(info.Readable) << c.root;
        EXPECT_EQ(info.Kind, c.kind) << c.root;
        // The kind is already known from loading, and Probe must not arrive at another one.
        EXPECT_EQ(v->Kind, c.kind) << c.root;
        EXPECT_EQ(info.Label, QString::fromUtf8(c.label)) << c.root;
        EXPECT_EQ(info.Serial, c.serial) << c.root;
    }
    // Sorted by path; proc, sysfs, devtmpfs, cgroup2, mqueue and everything under /run left out.
    QStringList roots;
    for (const TVolume& v : t.Volumes())
        roots << v.Root;
    // The loop finds roots that are missing; this comparison also finds surplus ones and a wrong
    // order.
    EXPECT_EQ(roots, expectedRoots);
}

TEST(Volumes, TheVolumeOfAPathIsTheLongestMountPointThatPrefixesIt) {
    TVolumeTable t(machine("workstation"));
    ASSERT_TRUE(t.Load());
    // Paths are tidied before the search, so /data/./archive/../x counts as /data/x. Roots are
    // compared with their closing slash, which keeps /data/archived out of /data/archive/, while
    // /data without a slash still finds its own volume.
    struct Case {
        const char* path;
        const char* root;
    } cases[] = {
        {"/", "/"},
        {"/etc/fstab", "/"},
        {"/data", "/data/"},
        {"/data/archive/2001/a.flac", "/data/archive/"},
        {"/data/archived/a.flac", "/data/"}, // a longer name is not a sub-folder
        {"/data/./archive/../x", "/data/"},
        {"/media/ann/Ann's Music/Pop/", "/media/ann/Ann's Music/"},
        {"/srv/music/a.mp3", "/srv/music/"},
        {"/proc/cpuinfo", "/proc/"},
        {"/run/user/1000/gvfs/x", "/run/user/1000/gvfs/"},
    };
    for (const Case& c : cases) {
        const TVolume* v = t.VolumeOf(QString::fromUtf8(c.path));
        ASSERT_NE(v, nullptr) << c.path;
        EXPECT_EQ(v->Root, QString::fromUtf8(c.root)) << c.path;
    }
    // /proc is left out of Volumes() but still answers for paths below it; otherwise this file
    // would be credited to the root disk.
    EXPECT_EQ(t.VolumeOf(QStringLiteral("/proc/cpuinfo"))->Kind, vkUnknown);
    // Without a leading slash there is no mount point to match, so callers have to expect a null
    // pointer.
    EXPECT_EQ(t.VolumeOf(QStringLiteral("relative/path")), nullptr);
    EXPECT_EQ(t.VolumeOf(QString()), nullptr);
}

TEST(Volumes, EdgeMachineSurvivesBadLinesAndOddMounts) {
    TVolumeTable t(machine("edge"));
    ASSERT_TRUE(t.Load());
    QStringList roots;
    for (const TVolume& v : t.Volumes())
        roots << v.Root;
    // Malformed lines are skipped, a file bound over a file is no root.
    EXPECT_EQ(roots, (QStringList{QStringLiteral("/"), QStringLiteral("/media/ann/Audio CD/"),
                                  QStringLiteral("/mnt/audio/"),
                                  QStringLiteral("/mnt/back\\slash/"), QStringLiteral("/mnt/gone/"),
                                  QStringLiteral("/mnt/music1/"), QStringLiteral("/mnt/music2/"),
                                  QStringLiteral("/mnt/old/"), QStringLiteral("/mnt/plain/"),
                                  QStringLiteral("/mnt/ssh/"), QStringLiteral("/mnt/stack/")}));

    // A device without UUID or label: named by what mounted it where.
    TVolumeInfo plain = t.Probe(*rootOf(t, QStringLiteral("/mnt/plain/")));
    // Lacking a label and UUID does not make a volume unreadable: it has an empty label and still
    // a serial other than 0.
    EXPECT_TRUE(plain.Readable);
    EXPECT_EQ(plain.Kind, vkFixed);
    EXPECT_EQ(plain.Label, QString());
    EXPECT_EQ(plain.Serial, 0xF31634AAu);

    // Mount point gone, or marked deleted by the kernel: unreadable, serial 0.
    for (const char* gone : {"/mnt/gone/", "/mnt/old/"}) {
        // Such volumes stay in the list, so a caller learns of the loss only from Probe.
        const TVolumeInfo info = t.Probe(*rootOf(t, QLatin1String(gone)));
        EXPECT_FALSE(info.Readable) << gone;
        EXPECT_EQ(info.Serial, 0u) << gone;
        EXPECT_EQ(info.Label, QString()) << gone;
    }

    // Mounted over: the later mount is the one in sight, for the list and for paths under it.
    const TVolume* stack = rootOf(t, QStringLiteral("/mnt/stack/"));
    // Had the covered mount been kept, the kind and type here would be those of a volume no path
    // can reach.
    EXPECT_EQ(stack->Kind, vkRamDisk);
    EXPECT_EQ(t.VolumeOf(QStringLiteral("/mnt/stack/a"))->Mount.FsType, QStringLiteral("tmpfs"));
    EXPECT_EQ(t.Probe(*stack).Serial, 0xF84309A0u);

    // One NFS share under two mount points is one volume with one serial.
    const TVolumeInfo m1 = t.Probe(*rootOf(t, QStringLiteral("/mnt/music1/")));
    const TVolumeInfo m2 = t.Probe(*rootOf(t, QStringLiteral("/mnt/music2/")));
    EXPECT_EQ(m1.Serial, 0x0E836D40u);
    // Were the mount point part of the serial for a share, the two would differ.
    EXPECT_EQ(m2.Serial, m1.Serial);
    EXPECT_EQ(m2.Label, QStringLiteral("music"));

    const TVolumeInfo cd = t.Probe(*rootOf(t, QStringLiteral("/media/ann/Audio CD/")));
    EXPECT_EQ(cd.Kind, vkOptical);
    EXPECT_EQ(cd.Label, QStringLiteral("Audio CD"));

    const TVolumeInfo ssh = t.Probe(*rootOf(t, QStringLiteral("/mnt/ssh/")));
    EXPECT_EQ(ssh.Kind, vkNetwork);
    // This is also what ShareNameOf gives for a source like "ann@host:", which names no folder.
    EXPECT_EQ(ssh.Label, QStringLiteral("host"));
}

TEST(Volumes, UnreadableMountTableGivesAnEmptyTable) {
    // The new folder is empty and so holds no mount table. After the failed load not even "/" has
    // a volume.
    TVolumeTable t(NewTempDir());
    EXPECT_FALSE(t.Load());
    EXPECT_TRUE(t.Volumes().isEmpty());
    EXPECT_EQ(t.VolumeOf(QStringLiteral("/")), nullptr);
}

// The mounts of the running system are not known beforehand, so only what must hold anywhere is
// checked: the current folder lies on a readable volume with a serial, and "/" is listed.
TEST(Volumes, ThisMachineHasARootVolume) {
    TVolumeTable t;
    ASSERT_TRUE(t.Load());
    const TVolume* v = t.VolumeOf(QDir::currentPath());
    ASSERT_NE(v, nullptr);
    const TVolumeInfo info = t.Probe(*v);
    EXPECT_TRUE(info.Readable);
    EXPECT_NE(info.Serial, 0u);
    EXPECT_NE(rootOf(t, QStringLiteral("/")), nullptr);
}
