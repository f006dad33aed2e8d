/*
 * Lists the mounted volumes from /proc/self/mountinfo and works out the kind, label and serial
 * number of each. Load() has to run first: it caches the by-uuid and by-label links, parses and
 * classifies the mounts into all_, copies those fit to show into volumes_, and adds audio discs to
 * both. VolumeOf() searches all_, so a path on a hidden mount is still found, while Probe() uses
 * the cached links for one volume at a time. Mount, sysfs and link paths go through HostPath(), so
 * a folder tree can stand in for the machine.
 */
#include "platform/volumes.h"

#include "platform/cddisc.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// classify() makes these vkUnknown, which keeps them out of volumes_. tmpfs is not among them, as
// it has a kind of its own.
const QSet<QString>& pseudoTypes() {
    static const QSet<QString> types = {
        QStringLiteral("proc"),        QStringLiteral("sysfs"),       QStringLiteral("cgroup"),
        QStringLiteral("cgroup2"),     QStringLiteral("devpts"),      QStringLiteral("debugfs"),
        QStringLiteral("tracefs"),     QStringLiteral("securityfs"),  QStringLiteral("bpf"),
        QStringLiteral("configfs"),    QStringLiteral("mqueue"),      QStringLiteral("autofs"),
        QStringLiteral("binfmt_misc"), QStringLiteral("fusectl"),     QStringLiteral("pstore"),
        QStringLiteral("hugetlbfs"),   QStringLiteral("devtmpfs"),    QStringLiteral("efivarfs"),
        QStringLiteral("nsfs"),        QStringLiteral("rpc_pipefs"),  QStringLiteral("selinuxfs"),
        QStringLiteral("nfsd"),        QStringLiteral("fuse.portal"),
    };
    return types;
}

// A type listed here also changes what Probe() does: the label then comes from the mount source,
// and no UUID is looked up.
const QSet<QString>& networkTypes() {
    static const QSet<QString> types = {
        QStringLiteral("nfs"),       QStringLiteral("nfs4"),  QStringLiteral("cifs"),
        QStringLiteral("smb3"),      QStringLiteral("smbfs"), QStringLiteral("fuse.sshfs"),
        QStringLiteral("9p"),        QStringLiteral("afs"),   QStringLiteral("ceph"),
        QStringLiteral("glusterfs"), QStringLiteral("davfs"), QStringLiteral("fuse.rclone"),
    };
    return types;
}

// Mount points that belong to the system's own plumbing; a file manager hides them too.
bool isSystemMountPoint(const QString& mp) {
    // The character after the prefix must be a slash, so "/runner" is not under "/run". The
    // equality test comes first, which leaves only longer strings for at().
    auto under = [&mp](QLatin1StringView top) {
        return mp == top || (mp.startsWith(top) && mp.at(top.size()) == QLatin1Char('/'));
    };
    // Has to come before the "/run" test below, which would hide the user's disks mounted there.
    if (under(QLatin1StringView("/run/media")))
        return false;
    return under(QLatin1StringView("/proc")) || under(QLatin1StringView("/sys")) ||
           under(QLatin1StringView("/dev")) || under(QLatin1StringView("/run")) ||
           under(QLatin1StringView("/snap"));
}

// The root needs its own case: the general test looks for a slash after the mount point, and in
// "/home" the character after "/" is "h".
bool isUnder(const QString& path, const QString& mountPoint) {
    if (mountPoint == QLatin1String("/"))
        return true;
    return path == mountPoint ||
           (path.startsWith(mountPoint) && path.at(mountPoint.size()) == QLatin1Char('/'));
}

// A file that cannot be opened reads as empty, so a caller comparing with "1" simply gets no
// match. The trim removes the newline that sysfs puts after a value.
QString readSmallFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.read(256)).trimmed();
}

// Follows a chain of symbolic links without requiring the final target to exist (fixture
// machines have no device nodes).
QString followLinks(const QString& path) {
    QString p = path;
    // The limit ends the walk when links point at each other in a circle.
    for (int i = 0; i < 16; ++i) {
        QFileInfo fi(p);
        if (!fi.isSymLink())
            break;
        p = fi.symLinkTarget();
    }
    return p;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool parseUInt(const QByteArray& text, unsigned& value) {
    bool ok = false;
    value = text.toUInt(&ok);
    return ok;
}

} // namespace

bool IsPseudoFileSystem(const QString& fsType) {
    return pseudoTypes().contains(fsType);
}

// Tests the path first, then compares device, source and type with the root mount. With a null
// root only the path tests count.
bool IsSystemMount(const TMountEntry& mount, const TMountEntry* root) {
    const QString& mp = mount.MountPoint;
    if (mp == QLatin1String("/"))
        return true;
    // The boot partitions and what lies under them; /usr, /var and /tmp themselves (a disk a
    // user mounts further down, even under /tmp, is the user's).
    for (const char* top : {"/boot", "/efi"}) {
        const QLatin1StringView t(top);
        if (mp == t || (mp.startsWith(t) && mp.at(t.size()) == QLatin1Char('/')))
            return true;
    }
    for (const char* top : {"/usr", "/var", "/tmp"})
        if (mp == QLatin1StringView(top))
            return true;
    // Another view of the root file system (a bind mount, a btrfs subvolume of it).
    return root && mount.DevMajor == root->DevMajor && mount.DevMinor == root->DevMinor &&
           mount.Source == root->Source && mount.FsType == root->FsType;
}

bool IsNetworkFileSystem(const QString& fsType) {
    return networkTypes().contains(fsType);
}

QString UnescapeMountField(const QByteArray& field) {
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field.at(i);
        // Three octal digits must follow: "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a space. A first
        // digit of at most 3 keeps the result within a byte. A backslash with anything else after
        // it is copied as it stands.
        if (c == '\\' && i + 3 < field.size()) {
            const char a = field.at(i + 1), b = field.at(i + 2), d = field.at(i + 3);
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && d >= '0' && d <= '7') {
                out.append(char((a - '0') * 64 + (b - '0') * 8 + (d - '0')));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    // Decoded only at the end, because the bytes of one UTF-8 character may each have been escaped
    // separately.
    return QString::fromUtf8(out);
}

QString UnescapeUdevName(const QString& name) {
    const QByteArray in = name.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        // "\x20" gives 2 * 16 + 0 = 32, a space. An incomplete or non-hex sequence stays in the
        // name unchanged.
        if (in.at(i) == '\\' && i + 3 < in.size() && in.at(i + 1) == 'x') {
            const int hi = hexValue(in.at(i + 2)), lo = hexValue(in.at(i + 3));
            if (hi >= 0 && lo >= 0) {
                out.append(char(hi * 16 + lo));
                i += 3;
                continue;
            }
        }
        out.append(in.at(i));
    }
    return QString::fromUtf8(out);
}

bool ParseMountInfoLine(const QByteArray& line, TMountEntry& entry) {
    const QList<QByteArray> f = line.trimmed().split(' ');
    // id parent major:minor root mount-point options [optional fields...] - type source options
    qsizetype sep = -1;
    // Six fixed fields come first and the number of optional ones varies, so the type and source
    // are found from the dash. In "40 25 8:2 / /mnt/a rw - ext4 /dev/sda2 rw" the dash is field 6,
    // the type field 7 and the source field 8.
    for (qsizetype i = 6; i < f.size(); ++i) {
        if (f.at(i) == "-") {
            sep = i;
            break;
        }
    }
    if (sep < 0 || sep + 2 >= f.size())
        return false;
    // Filled on the side and copied at the end, so the caller's entry is unchanged when the line
    // is rejected.
    TMountEntry e;
    unsigned id = 0, parent = 0;
    if (!parseUInt(f.at(0), id) || !parseUInt(f.at(1), parent))
        return false;
    const QList<QByteArray> dev = f.at(2).split(':');
    if (dev.size() != 2 || !parseUInt(dev.at(0), e.DevMajor) || !parseUInt(dev.at(1), e.DevMinor))
        return false;
    e.MountId = int(id);
    e.ParentId = int(parent);
    e.FsRoot = UnescapeMountField(f.at(3));
    e.MountPoint = UnescapeMountField(f.at(4));
    e.FsType = UnescapeMountField(f.at(sep + 1));
    e.Source = UnescapeMountField(f.at(sep + 2));
    if (!e.MountPoint.startsWith(QLatin1Char('/')) || e.FsType.isEmpty())
        return false;
    static const QString deleted = QStringLiteral(" (deleted)");
    // The suffix is cut so that MountPoint is a plain path again: "/mnt/a (deleted)" becomes
    // "/mnt/a". Vanished keeps the fact, and Probe() then reports the volume as unreadable.
    if (e.MountPoint.endsWith(deleted)) {
        e.MountPoint.chop(deleted.size());
        e.Vanished = true;
        if (e.MountPoint.isEmpty())
            e.MountPoint = QStringLiteral("/");
    }
    entry = e;
    return true;
}

quint32 Fnv1a32(const QByteArray& bytes) {
    quint32 h = 2166136261u;
    for (const char c : bytes) {
        // The cast matters where char is signed: a byte above 127 would otherwise be sign-extended
        // and change the upper bits of the hash as well.
        h ^= quint8(c);
        h *= 16777619u;
    }
    return h;
}

// The length and dashes of the text choose how it is read, and text of no known shape, or with a
// non-hex digit, is hashed. The result is never 0.
quint32 SerialFromUuid(const QString& uuid) {
    const QByteArray text = uuid.trimmed().toLatin1();
    // Does no length check of its own; the caller must have made sure that from + count lies
    // within digits.
    auto hexWord = [](const QByteArray& digits, qsizetype from, qsizetype count, quint32& value) {
        value = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const int v = hexValue(digits.at(i));
            if (v < 0)
                return false;
            value = value * 16 + quint32(v);
        }
        return true;
    };
    quint32 serial = 0;
    bool known = false;
    if (text.size() == 9 && text.at(4) == '-') {
        // FAT and exFAT: the volume serial itself, high word first.
        quint32 hi = 0, lo = 0;
        known = hexWord(text, 0, 4, hi) && hexWord(text, 5, 4, lo);
        // "1234-ABCD" gives hi 0x1234 and lo 0xABCD, together 0x1234ABCD.
        serial = (hi << 16) | lo;
    } else if (text.size() == 16) {
        // NTFS: the 64-bit serial; the other platform reports its low half.
        quint32 high = 0;
        // The high half is parsed only to check its digits: "01D2345689ABCDEF" gives 0x89ABCDEF.
        known = hexWord(text, 0, 8, high) && hexWord(text, 8, 8, serial);
    } else if (text.size() == 36 && text.at(8) == '-' && text.at(13) == '-' && text.at(18) == '-' &&
               text.at(23) == '-') {
        // Any other UUID: its four 32-bit words folded together.
        QByteArray hex = text;
        hex.replace('-', QByteArray());
        known = true;
        for (int w = 0; w < 4 && known; ++w) {
            quint32 word = 0;
            known = hexWord(hex, w * 8, 8, word);
            // "00000001-0000-0000-0000-000000000002" has the words 1, 0, 0 and 2, which fold to 3.
            serial ^= word;
        }
    }
    // Also replaces whatever a failed parse above left in serial.
    if (!known)
        serial = Fnv1a32(uuid.trimmed().toUtf8());
    return serial == 0 ? 1 : serial;
}

QString ShareNameOf(const QString& source) {
    QString s = source;
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // "//nas/music/" is cut to "//nas/music", so that the last slash stands before the share's
    // name.
    while (s.size() > 1 && s.endsWith(QLatin1Char('/')))
        s.chop(1);
    const qsizetype slash = s.lastIndexOf(QLatin1Char('/'));
    // Without a slash the name is what follows the colon, so "nas:music" gives "music". "nas:/"
    // has been cut to "nas:" by now and gives an empty tail.
    QString tail = slash >= 0 ? s.mid(slash + 1) : s.mid(s.lastIndexOf(QLatin1Char(':')) + 1);
    if (!tail.isEmpty() && !tail.endsWith(QLatin1Char(':')))
        return tail;
    // The share is the server's root ("nas:/"): the server's name is all there is.
    QString host = s.left(s.indexOf(QLatin1Char(':')));
    // Drops a user name: "me@nas" becomes "nas".
    host = host.mid(host.lastIndexOf(QLatin1Char('@')) + 1);
    while (host.startsWith(QLatin1Char('/')))
        host.remove(0, 1);
    return host;
}

// Trailing slashes go because machine paths bring their own leading one. "/" thus becomes empty,
// which means the running machine itself.
TVolumeTable::TVolumeTable(const QString& systemRoot) : root_(systemRoot) {
    while (root_.endsWith(QLatin1Char('/')))
        root_.chop(1);
}

QHash<quint64, QString> MountTypesByDevice(const QString& systemRoot) {
    QHash<quint64, QString> types;
    QFile f(systemRoot + QStringLiteral("/proc/self/mountinfo"));
    if (!f.open(QIODevice::ReadOnly))
        return types;
    for (const QByteArray& line : f.readAll().split('\n')) {
        TMountEntry m;
        // When a device is mounted more than once, the last line wins, since insert() replaces the
        // earlier type.
        if (!line.trimmed().isEmpty() && ParseMountInfoLine(line, m))
            types.insert(makedev(m.DevMajor, m.DevMinor), m.FsType);
    }
    return types;
}

QString TVolumeTable::HostPath(const QString& machinePath) const {
    return root_ + machinePath;
}

bool TVolumeTable::Load() {
    // Load() may be called again; this ends the life of pointers that VolumeOf() gave out before.
    // If the mount table cannot be opened, both lists stay empty.
    all_.clear();
    volumes_.clear();
    uuids_ = readLinks(QStringLiteral("/dev/disk/by-uuid"));
    labels_ = readLinks(QStringLiteral("/dev/disk/by-label"));

    QFile f(HostPath(QStringLiteral("/proc/self/mountinfo")));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // A proc file reports no size; read it to the end in one go, it is small.
    const QByteArray text = f.readAll();
    for (const QByteArray& line : text.split('\n')) {
        TVolume v;
        if (line.trimmed().isEmpty() || !ParseMountInfoLine(line, v.Mount))
            continue;
        v.Root = v.Mount.MountPoint;
        // Root always ends in a slash, and the test keeps "/" from becoming "//".
        if (!v.Root.endsWith(QLatin1Char('/')))
            v.Root += QLatin1Char('/');
        classify(v);
        all_.append(v);
    }
    // Looked up only once all_ is complete, because the pointer goes into that list and an append
    // could move its elements.
    const TMountEntry* root = nullptr;
    for (const TVolume& v : all_)
        if (v.Mount.MountPoint == QLatin1String("/"))
            root = &v.Mount;
    for (TVolume& v : all_)
        v.HoldsSystem = IsSystemMount(v.Mount, root);

    // The last mount on a mount point is the one in sight.
    QHash<QString, qsizetype> byMountPoint;
    for (qsizetype i = 0; i < all_.size(); ++i)
        byMountPoint.insert(all_.at(i).Mount.MountPoint, i);
    for (qsizetype i = 0; i < all_.size(); ++i) {
        const TVolume& v = all_.at(i);
        if (byMountPoint.value(v.Mount.MountPoint) != i || v.Kind == vkUnknown ||
            isSystemMountPoint(v.Mount.MountPoint))
            continue;
        // Files bound over files (container set-ups) are not roots.
        const QFileInfo mp(HostPath(v.Mount.MountPoint));
        // A mount point that does not exist is let through; only one that exists and is no folder
        // is dropped.
        if (mp.exists() && !mp.isDir())
            continue;
        volumes_.append(v);
    }
    std::sort(volumes_.begin(), volumes_.end(),
              [](const TVolume& a, const TVolume& b) { return a.Root < b.Root; });
    // Comes after the sort, so audio discs stand at the end of volumes_.
    loadAudioDiscs();
    return true;
}

// An audio disc has no file system to mount, so the device itself serves as mount point and
// source. Being in all_ as well, it lets VolumeOf() resolve paths below the device. Devices
// without track files are passed over.
void TVolumeTable::loadAudioDiscs() {
    for (const QString& device : CdDevices()) {
        const TCdDisc disc = CdDiscOf(device);
        if (CdTrackFiles(disc).isEmpty())
            continue;
        TVolume v;
        v.Mount.MountPoint = device;
        v.Mount.Source = device;
        v.Mount.FsType = QStringLiteral("cdda");
        v.Root = device + QLatin1Char('/');
        v.Kind = vkAudioCD;
        v.Removable = true;
        v.Device = device;
        all_.append(v);
        volumes_.append(v);
    }
}

QList<TVolumeTable::TDevLink> TVolumeTable::readLinks(const QString& folder) const {
    QList<TDevLink> links;
    // QDir::System is needed for links to device nodes and for links whose target does not exist;
    // without it they would not be listed.
    QDirIterator it(HostPath(folder),
                    QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo fi = it.fileInfo();
        if (!fi.isSymLink())
            continue;
        TDevLink link;
        const QString target = followLinks(fi.filePath());
        link.Name = QFileInfo(target).fileName();
        link.Value = UnescapeUdevName(fi.fileName());
        struct stat st {};
        // RDev is set only for a real block device. Where there is no such node, findLink() still
        // has Name to match by.
        if (::stat(QFile::encodeName(target).constData(), &st) == 0 && S_ISBLK(st.st_mode))
            link.RDev = st.st_rdev;
        links.append(link);
    }
    return links;
}

// Finds the device's sysfs folder first, then settles the kinds that follow from the file system
// type, and only then asks whether the drive is optical or removable. Device and SysfsPath are
// therefore set before any early return.
void TVolumeTable::classify(TVolume& v) const {
    const TMountEntry& m = v.Mount;
    QString sysfs;
    // Major number 0 belongs to no real block device, so sysfs is not asked for it.
    if (m.DevMajor != 0) {
        const QString link =
            HostPath(QStringLiteral("/sys/dev/block/%1:%2").arg(m.DevMajor).arg(m.DevMinor));
        if (QFileInfo::exists(link))
            sysfs = QFileInfo(link).canonicalFilePath();
    }
    if (sysfs.isEmpty() && m.Source.startsWith(QLatin1String("/dev/"))) {
        // Btrfs and some others report an anonymous device number; the source names the device.
        const QString name = QFileInfo(followLinks(HostPath(m.Source))).fileName();
        const QString link = HostPath(QStringLiteral("/sys/class/block/") + name);
        if (QFileInfo::exists(link))
            sysfs = QFileInfo(link).canonicalFilePath();
        else
            v.Device = name;
    }
    if (!sysfs.isEmpty()) {
        v.Device = QFileInfo(sysfs).fileName();
        v.SysfsPath = sysfs.mid(root_.size());
    }

    if (IsPseudoFileSystem(m.FsType)) {
        v.Kind = vkUnknown;
        return;
    }
    // Decided before the mount point is looked at, so a network share under /media stays vkNetwork
    // and does not become vkRemovable.
    if (IsNetworkFileSystem(m.FsType)) {
        v.Kind = vkNetwork;
        return;
    }
    if (m.FsType == QLatin1String("tmpfs") || m.FsType == QLatin1String("ramfs")) {
        v.Kind = vkRamDisk;
        return;
    }

    bool removable = false, optical = false;
    if (!sysfs.isEmpty()) {
        // Partitions carry the flags on their whole disk.
        QString disk = sysfs;
        // For a partition such as sda1 the folder above it is that of the disk, sda.
        if (QFileInfo::exists(sysfs + QStringLiteral("/partition")))
            disk = QFileInfo(sysfs).path();
        // Many USB hard disks report 0 in "removable", so a USB bus in the device's path counts as
        // well.
        removable = readSmallFile(disk + QStringLiteral("/removable")) == QLatin1String("1") ||
                    sysfs.contains(QLatin1String("/usb"));
        optical = QFileInfo(disk).fileName().startsWith(QLatin1String("sr")) ||
                  readSmallFile(disk + QStringLiteral("/device/type")) == QLatin1String("5");
    }
    // Number and name are tested outside the block above so that they also count when no sysfs
    // folder was found.
    optical = optical || m.DevMajor == 11 || v.Device.startsWith(QLatin1String("sr"));
    const QString& mp = m.MountPoint;
    removable = removable || mp.startsWith(QLatin1String("/media/")) ||
                mp.startsWith(QLatin1String("/run/media/"));

    // Needs both an optical drive and a disc file system. An ISO image mounted from a fixed disk
    // fails the first, and a drive holding some other file system fails the second; both go on to
    // the removable test.
    if (optical && (m.FsType == QLatin1String("iso9660") || m.FsType == QLatin1String("udf")))
        v.Kind = vkOptical;
    else if (removable)
        v.Kind = vkRemovable;
    else
        v.Kind = vkFixed;
}

// The longest mount point that contains the path wins: with "/" and "/mnt/a" mounted, "/mnt/a/b"
// belongs to "/mnt/a". A relative path gives null. The result points into all_ and lasts until the
// next Load().
const TVolume* TVolumeTable::VolumeOf(const QString& path) const {
    if (!path.startsWith(QLatin1Char('/')))
        return nullptr;
    // Resolves "." and ".." in the text alone, without following symbolic links.
    const QString clean = QDir::cleanPath(path);
    const TVolume* best = nullptr;
    for (const TVolume& v : all_) {
        // On a tie the later mount hides the earlier one.
        if (isUnder(clean, v.Mount.MountPoint) &&
            (!best || v.Mount.MountPoint.size() >= best->Mount.MountPoint.size()))
            best = &v;
    }
    return best;
}

QString TVolumeTable::findLink(const QList<TDevLink>& links, const TVolume& v) const {
    const quint64 rdev = makedev(v.Mount.DevMajor, v.Mount.DevMinor);
    for (const TDevLink& l : links) {
        // Either the device number or the kernel name is enough. The number is ignored when its
        // major part is 0, which leaves the name for file systems such as Btrfs.
        if ((v.Mount.DevMajor != 0 && l.RDev == rdev) ||
            (!v.Device.isEmpty() && l.Name == v.Device))
            return l.Value;
    }
    return QString();
}

// Returns v itself when nothing in all_ matches, so the reference may be to the caller's own
// object.
const TVolume& TVolumeTable::primaryMountOf(const TVolume& v) const {
    // The first mount of a file system is where it was mounted; later ones are bind mounts.
    for (const TVolume& o : all_) {
        if (o.Mount.DevMajor == v.Mount.DevMajor && o.Mount.DevMinor == v.Mount.DevMinor &&
            o.Mount.Source == v.Mount.Source && o.Mount.FsType == v.Mount.FsType)
            return o;
    }
    return v;
}

TVolumeInfo TVolumeTable::Probe(const TVolume& v) const {
    TVolumeInfo info;
    info.Kind = v.Kind;
    // Has to return early, since an audio disc has no mounted folder and would fail the check
    // below.
    if (v.Kind == vkAudioCD) {
        const TCdDisc disc = CdDiscOf(v.Device);
        info.Readable = !CdTrackFiles(disc).isEmpty();
        info.Label = QStringLiteral("Audio CD");
        info.Serial = CdDiscId(disc);
        return info;
    }
    info.Readable = !v.Mount.Vanished && QFileInfo(HostPath(v.Mount.MountPoint)).isDir();
    // An unreadable volume keeps only its kind; label and serial are left as TVolumeInfo starts
    // them.
    if (!info.Readable)
        return info;
    if (v.Kind == vkNetwork)
        info.Label = ShareNameOf(v.Mount.Source);
    else
        info.Label = findLink(labels_, v);
    const QString uuid = v.Kind == vkNetwork ? QString() : findLink(uuids_, v);
    if (!uuid.isEmpty()) {
        info.Serial = SerialFromUuid(uuid);
    } else {
        // No UUID: name the volume by what mounted it where; a bind mount takes its origin's name.
        const TMountEntry& p = primaryMountOf(v).Mount;
        // The hashed text looks like "ext4|/dev/sdb1|/mnt/a", with the bars keeping neighbouring
        // fields apart. The mount point is part of it, so the same volume mounted elsewhere gets
        // another serial.
        info.Serial = Fnv1a32(
            (p.FsType + QLatin1Char('|') + p.Source + QLatin1Char('|') + p.MountPoint).toUtf8());
        // Keeps to the rule of SerialFromUuid() that a serial is never 0.
        if (info.Serial == 0)
            info.Serial = 1;
    }
    return info;
}
