#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

// Mounted volumes of this machine: what the catalogue calls disks, drives and roots.
//
// Everything is read from a system root ("" for this machine): <root>/proc/self/mountinfo,
// <root>/dev/disk/by-uuid and by-label, <root>/sys. Tests describe whole machines as folders.

// Volume kinds; the numbers are the catalogue's drive type codes.
enum TVolumeKind : int {
    vkUnknown = 0, // the path lies on a pseudo file system, or nothing is mounted
    vkNoRoot = 1,  // the path does not exist
    vkRemovable = 2,
    vkFixed = 3,
    vkNetwork = 4,
    vkOptical = 5,
    vkRamDisk = 6,
    vkAudioCD = 10, // a drive or image holding an audio disc; its root is "<device>/"
};

struct TMountEntry {
    int MountId = 0;
    int ParentId = 0;
    unsigned DevMajor = 0;
    unsigned DevMinor = 0;
    QString FsRoot;     // the folder of the file system shown at the mount point ("/" unless bound)
    QString MountPoint; // "/media/ann/MUSIC", "/" for the root file system
    QString FsType;
    QString Source;
    bool Vanished = false; // the kernel marked the mount point deleted
};

struct TVolume {
    TMountEntry Mount;
    QString Root; // the mount point with a trailing '/'
    int Kind = vkUnknown;
    bool Removable = false;   // a removable block device, on a USB bus, or under /media
    QString Device;           // kernel name of the block device ("sdb1"), empty when there is none
    QString SysfsPath;        // its folder under /sys/devices (machine path), empty when unknown
    bool HoldsSystem = false; // the root file system or one of the system's own mounts
};

// What a probe of a mounted volume yields.
struct TVolumeInfo {
    bool Readable = false;
    int Kind = vkUnknown;
    QString Label;
    quint32 Serial = 0;
};

class TVolumeTable {
public:
    // systemRoot: the folder that stands for "/" ("" or "/" for this machine).
    explicit TVolumeTable(const QString& systemRoot = QString());

    // Reads the mount table and the device links again. False when mountinfo cannot be read;
    // the table is then empty.
    bool Load();

    // The disks: mounts of real file systems that a user would see, one per root (the last mount
    // on a mount point hides earlier ones), sorted by root, then the CD devices holding an audio
    // disc (CdDevices), each as the root "<device>/" with its device as mount point.
    const QList<TVolume>& Volumes() const { return volumes_; }

    // Every mount of the table, pseudo file systems included, in mountinfo order.
    const QList<TVolume>& AllMounts() const { return all_; }

    // The mount holding path: the one with the longest mount point that prefixes it.
    // Null when the table is empty or the path is not absolute.
    const TVolume* VolumeOf(const QString& path) const;

    // Label, serial and readability of a mounted volume. Reads no more than metadata: udev's links
    // and the mount point itself, never the device.
    TVolumeInfo Probe(const TVolume& volume) const;

    // Where a machine path lives under the system root.
    QString HostPath(const QString& machinePath) const;
    QString SystemRoot() const { return root_; }

private:
    struct TDevLink {
        QString Name;     // kernel name the link points at ("sdb1")
        QString Value;    // label or UUID, unescaped
        quint64 RDev = 0; // device number of the target when it is a device node
    };

    QList<TDevLink> readLinks(const QString& folder) const;
    void classify(TVolume& v) const;
    QString findLink(const QList<TDevLink>& links, const TVolume& v) const;
    const TVolume& primaryMountOf(const TVolume& v) const;
    void loadAudioDiscs();

    QString root_;
    QList<TVolume> all_;
    QList<TVolume> volumes_;
    QList<TDevLink> uuids_;
    QList<TDevLink> labels_;
};

// Helpers of the mapping, public for tests.

// One line of /proc/self/mountinfo; false when it is malformed.
bool ParseMountInfoLine(const QByteArray& line, TMountEntry& entry);
// Undoes the kernel's octal escapes (\040 for a blank, \134 for a backslash ...).
QString UnescapeMountField(const QByteArray& field);
// Undoes udev's \xHH escapes in link names ("Ann\x27s\x20Disk").
QString UnescapeUdevName(const QString& name);
// The 32-bit serial for a UUID as udev shows it: "ABCD-1234" (FAT, exFAT) as hex, 16 hex digits
// (NTFS) their low 32 bits, a standard UUID its four words xor-ed, anything else its FNV-1a hash.
// Never 0.
quint32 SerialFromUuid(const QString& uuid);
quint32 Fnv1a32(const QByteArray& bytes);
// The share name of a network source: its last path element ("//nas/music" gives "music").
QString ShareNameOf(const QString& source);
// A file system type that never holds the user's files (proc, sysfs, cgroup ...).
bool IsPseudoFileSystem(const QString& fsType);
// A mount that holds the system rather than a user's files: the root file system (also bound
// elsewhere), /boot and /efi with what lies under them, and /usr, /var and /tmp. root is the
// mount on "/", or null.
bool IsSystemMount(const TMountEntry& mount, const TMountEntry* root);
bool IsNetworkFileSystem(const QString& fsType);
// The file system type of every mount by its device number (makedev(major, minor)), as a stat of
// a path on it reports it; empty when the mount table cannot be read.
QHash<quint64, QString> MountTypesByDevice(const QString& systemRoot = QString());
