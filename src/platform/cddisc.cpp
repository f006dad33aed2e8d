/*
 * Reads a disc's table of contents and CD-Text through libcdio and presents its audio tracks as
 * small .cda files under the device's path. For a track path, CdTrackRecordOf finds the device,
 * takes the disc from the cache or reads it, matches the name against the track list and builds
 * the record. The cache and the added devices are shared by the whole process under one mutex,
 * which is not held while a disc is read. Frames in TCdDisc include the 150-frame lead-in, while
 * the starts in TCdTrackFile do not.
 */
#include "platform/cddisc.h"

#include "platform/filenames.h"
#include "platform/settings.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <cdio/cdio.h>
#include <cdio/cdtext.h>
#include <sys/stat.h>

namespace {

QString text(const char* s) {
    return s ? QString::fromUtf8(s) : QString();
}

// Decimal digits: 202 gives 4. Zero and negative numbers give 0.
int digitSum(int n) {
    int sum = 0;
    for (; n > 0; n /= 10)
        sum += n % 10;
    return sum;
}

// Lowest byte first: 36 becomes 24 00 00 00 in hex. The array must already reach to at + 4.
void putLE32(QByteArray& out, qsizetype at, quint32 v) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = char((v >> (8 * i)) & 0xFF);
}

// Red Book form: frame, second and minute in the low three bytes.
quint32 redBook(quint32 frames) {
    // 1000 frames are 13 seconds and 25 frames, so the result is 0x000D19.
    return (frames % 75) | ((frames / 75 % 60) << 8) | ((frames / 4500) << 16);
}

// Callers hold cacheLock() while they use the list, as they do for cache().
QStringList& addedDevices() {
    static QStringList list;
    return list;
}

struct TCachedDisc {
    TCdDisc Disc;
    qint64 ReadAt = 0;     // milliseconds since the epoch
    qint64 ImageSize = -1; // of an image file; -1 for a drive
    qint64 ImageMtimeNs = 0;
};

QMutex& cacheLock() {
    static QMutex lock;
    return lock;
}

QHash<QString, TCachedDisc>& cache() {
    static QHash<QString, TCachedDisc> discs;
    return discs;
}

// Why a device or image must not be handed to libcdio, which opens it blocking: only block
// devices and regular files are opened, and of a CUE or TOC sheet each file it names too, so a
// pipe never stops the program. Empty when it may be read.
QString discSourceProblem(const QString& device) {
    struct stat st {};
    if (::stat(NativePath(device).constData(), &st) != 0)
        return QString(); // libcdio says what is missing
    if (S_ISBLK(st.st_mode))
        return QString();
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("%1 is neither a drive nor an image file").arg(device);
    const QString ending = device.section(QLatin1Char('.'), -1).toLower();
    if (ending != QLatin1String("cue") && ending != QLatin1String("toc"))
        return QString();
    // A sheet is a few kilobytes; a larger one is no sheet.
    constexpr qint64 maxSheet = 1 << 20;
    if (st.st_size > maxSheet)
        return QStringLiteral("%1 is too large for a CUE or TOC sheet").arg(device);
    QFile sheet;
    QString error;
    if (!OpenRegularQFile(sheet, device, false, &error))
        return device + QStringLiteral(": ") + error;
    // "/music/a.cue" gives "/music/". Without a slash the folder is empty, and names in the sheet
    // are then relative to the working directory.
    const QString folder = device.left(device.lastIndexOf(QLatin1Char('/')) + 1);
    for (const QByteArray& raw : sheet.read(maxSheet).split('\n')) {
        const QByteArray line = raw.trimmed();
        const qsizetype blank = line.indexOf(' ');
        const QByteArray keyword = line.left(blank).toUpper();
        if (blank < 0 || !keyword.endsWith("FILE"))
            continue; // FILE (CUE), FILE, AUDIOFILE and DATAFILE (TOC)
        QByteArray name = line.mid(blank + 1).trimmed();
        // Quotes let a name hold blanks: FILE "My CD.bin" BINARY gives My CD.bin. Without quotes
        // the name ends at the next blank.
        if (name.startsWith('"'))
            name = name.mid(1, name.indexOf('"', 1) - 1);
        else
            name = name.left(name.indexOf(' '));
        if (name.isEmpty())
            continue;
        const QString path =
            name.startsWith('/') ? PathFromNative(name) : folder + PathFromNative(name);
        // A named file that cannot be examined is no problem at this point; the sheet is refused
        // for one that exists and is not regular.
        struct stat data {};
        if (::stat(NativePath(path).constData(), &data) == 0 && !S_ISREG(data.st_mode))
            return QStringLiteral("%1 names %2, which is not a regular file").arg(device, path);
    }
    return QString();
}

} // namespace

// On failure Ok stays false and Error says why. The source is checked before cdio_open, because
// the open itself could block.
TCdDisc ReadCdDisc(const QString& device) {
    TCdDisc disc;
    if (const QString problem = discSourceProblem(device); !problem.isEmpty()) {
        disc.Error = problem;
        return disc;
    }
    // DRIVER_UNKNOWN: libcdio takes a device, or an image by its ending (.cue, .toc, .nrg).
    CdIo_t* cd = cdio_open(NativePath(device).constData(), DRIVER_UNKNOWN);
    if (!cd) {
        disc.Error = QStringLiteral("No disc can be read from %1").arg(device);
        return disc;
    }
    const track_t first = cdio_get_first_track_num(cd);
    const track_t count = cdio_get_num_tracks(cd);
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) {
        disc.Error = QStringLiteral("The disc in %1 has no table of contents").arg(device);
        cdio_destroy(cd);
        return disc;
    }
    for (track_t t = first; t < first + count; ++t) {
        // Logical block addresses count the lead-in, as the CDDB offsets do.
        disc.StartFrames << int(cdio_get_track_lba(cd, t));
        disc.Audio << (cdio_get_track_format(cd, t) == TRACK_FORMAT_AUDIO);
    }
    // The lead-out is where the last track ends, so its length depends on this value.
    disc.LeadOutFrames = int(cdio_get_track_lba(cd, CDIO_CDROM_LEADOUT_TRACK));
    if (cdtext_t* cdText = cdio_get_cdtext(cd)) {
        // n is the index in both lists: 0 asks for the disc's own texts, and 3 on a disc starting
        // at track 1 asks for track 3. A missing text is added as an empty string, which keeps the
        // indexes in step with the tracks.
        for (int n = 0; n <= count; ++n) {
            const track_t track = n == 0 ? 0 : track_t(first + n - 1);
            disc.Titles << text(cdtext_get_const(cdText, CDTEXT_FIELD_TITLE, track));
            disc.Performers << text(cdtext_get_const(cdText, CDTEXT_FIELD_PERFORMER, track));
        }
    }
    // Comes after the CD-Text loop, since the texts libcdio returned belong to cd; the lists hold
    // copies.
    cdio_destroy(cd);
    disc.Ok = true;
    return disc;
}

QStringList CdDevices() {
    QStringList list;
    if (char** devices = cdio_get_devices(DRIVER_DEVICE)) {
        for (char** d = devices; *d; ++d)
            list << PathFromNative(QByteArray(*d));
        cdio_free_device_list(devices);
    }
    QStringList extras =
        TSettingsKey().ReadString(QStringLiteral("CDDevices"), QString()).split(QLatin1Char(':'));
    extras += QString::fromLocal8Bit(qgetenv("CORVALIS_CD_DEVICES")).split(QLatin1Char(':'));
    {
        QMutexLocker locked(&cacheLock());
        extras += addedDevices();
    }
    // Splitting an empty setting still gives one empty string, which is dropped here. A device
    // named twice keeps its first place.
    for (const QString& extra : std::as_const(extras))
        if (!extra.isEmpty() && !list.contains(extra))
            list << extra;
    return list;
}

void AddCdDevice(const QString& device) {
    QMutexLocker locked(&cacheLock());
    if (!addedDevices().contains(device))
        addedDevices() << device;
}

// Tracks at 150 and 15150 with the lead-out at 30150 start at seconds 2 and 202. The digit sums 2
// + 4 give 6, the playing time is 402 - 2 = 400 (0x190), and with 2 tracks the id is 0x06019002.
quint32 CddbIdOfFrames(const QList<int>& startFrames, int leadOutFrames) {
    if (startFrames.isEmpty())
        return 0;
    int n = 0;
    for (int frames : startFrames)
        n += digitSum(frames / 75);
    // Both times are cut to whole seconds before the subtraction. A first track at 224 and a
    // lead-out at 300 give 4 - 2 = 2, while (300 - 224) / 75 would give 1 and so another id.
    const int t = leadOutFrames / 75 - startFrames.first() / 75;
    return (quint32(n % 255) << 24) | (quint32(t) << 8) | quint32(startFrames.size());
}

QByteArray TrackDataRecord(int track, quint32 discId, quint32 startFrames, quint32 lengthFrames) {
    QByteArray r(44, '\0');
    r.replace(0, 4, "RIFF");
    // A RIFF size counts the bytes after its own field: 44 - 8 = 36 here, and 44 - 20 = 24 for the
    // fmt chunk below.
    putLE32(r, 4, 36);
    r.replace(8, 8, "CDDAfmt ");
    putLE32(r, 16, 24);
    r[20] = 1; // format version
    r[22] = char(track & 0xFF);
    r[23] = char((track >> 8) & 0xFF);
    putLE32(r, 24, discId);
    putLE32(r, 28, startFrames);
    putLE32(r, 32, lengthFrames);
    // The address in minutes, seconds and frames counts the lead-in, so its 150 frames are added
    // back: start 0 becomes second 2, or 0x000200. The length below is a duration and takes no
    // offset.
    putLE32(r, 36, redBook(startFrames + 150));
    putLE32(r, 40, redBook(lengthFrames));
    return r;
}

QList<TCdTrackFile> CdTrackFiles(const TCdDisc& disc) {
    QList<TCdTrackFile> files;
    if (!disc.Ok)
        return files;
    const qsizetype count = disc.StartFrames.size();
    for (qsizetype i = 0; i < count; ++i) {
        // A data track gets no file but keeps its number: audio, data, audio gives Track01.cda and
        // Track03.cda. A track without a flag counts as audio.
        if (!disc.Audio.value(i, true))
            continue;
        TCdTrackFile f;
        f.Track = int(i + 1);
        f.Name = QStringLiteral("Track%1.cda").arg(f.Track, 2, 10, QLatin1Char('0'));
        f.Start = qMax(disc.StartFrames[i] - 150, 0);
        // The next track ends this one even if it holds data. With starts 150 and 15150, the first
        // track gets Start 0 and Length 15000, or 200 seconds; the lead-in cancels out in the
        // difference.
        const int end = i + 1 < count ? disc.StartFrames[i + 1] : disc.LeadOutFrames;
        f.Length = qMax(end - disc.StartFrames[i], 0);
        files << f;
    }
    return files;
}

// "/dev/sr0/" and "/dev/sr0/Track01.cda" both give "/dev/sr0". The bare "/dev/sr0" gives nothing,
// since its folder "/dev" is a directory.
QString CdDeviceOfPath(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return QString();
    const QString device = path.left(slash);
    struct stat st {};
    if (::stat(NativePath(device).constData(), &st) != 0)
        return QString();
    return S_ISBLK(st.st_mode) || S_ISREG(st.st_mode) ? device : QString();
}

TCdDisc CdDiscOf(const QString& device, bool reread) {
    struct stat st {};
    const bool haveStat = ::stat(NativePath(device).constData(), &st) == 0;
    const bool image = haveStat && S_ISREG(st.st_mode);
    const qint64 size = image ? qint64(st.st_size) : -1;
    const qint64 mtimeNs = image ? qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec : 0;
    // Taken before the read, so the time a slow drive needs counts towards the two seconds.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    {
        QMutexLocker locked(&cacheLock());
        const auto it = cache().constFind(device);
        if (!reread && it != cache().cend()) {
            // An image is fresh while size and modification time both match. For a drive, an entry
            // stored for an image under the same path does not count.
            const bool fresh = image ? it->ImageSize == size && it->ImageMtimeNs == mtimeNs
                                     : it->ImageSize < 0 && now - it->ReadAt < 2000;
            if (fresh)
                return it->Disc;
        }
    }
    // Read without the lock, so a slow drive does not hold up other users of the cache. Two
    // threads may therefore read the same disc, and the later insert stays. A failed read is kept
    // like a good one, and its error is returned until the entry goes stale.
    TCachedDisc entry;
    entry.Disc = ReadCdDisc(device);
    entry.ReadAt = now;
    entry.ImageSize = size;
    entry.ImageMtimeNs = mtimeNs;
    QMutexLocker locked(&cacheLock());
    cache().insert(device, entry);
    return entry.Disc;
}

QByteArray CdTrackRecordOf(const QString& path) {
    const QString device = CdDeviceOfPath(path);
    if (device.isEmpty())
        return QByteArray();
    // Skips the slash after the device. For a disc root the name is empty and matches no track, so
    // the record is empty too.
    const QString name = path.mid(device.size() + 1);
    const TCdDisc disc = CdDiscOf(device);
    for (const TCdTrackFile& f : CdTrackFiles(disc))
        if (f.Name.compare(name, Qt::CaseInsensitive) == 0)
            return TrackDataRecord(f.Track, CdDiscId(disc), quint32(f.Start), quint32(f.Length));
    return QByteArray();
}
