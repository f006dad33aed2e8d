/*
 * Plays audio files through Qt Multimedia and queries CD drives through libcdio, behind plain
 * functions that take number handles. BASS_Init has to succeed before a stream can be created; its
 * handle then goes to the channel calls until BASS_StreamFree or BASS_Free ends the stream. The
 * streams share one process-wide table without a lock, and a player belongs to the thread that
 * created it, so keep the stream calls on one thread. The CD functions do not use that table: they
 * list the drives anew on each call and take the drive number as an index.
 */
#include "editing/audio.h"

#include "platform/cddisc.h"
#include "platform/filenames.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>
#include <cdio/cdio.h>
#include <map>
#include <memory>
#include <sys/stat.h>

namespace {

// Members are destroyed in reverse order, so the player is gone before the output it was given;
// keep the declarations in this order.
struct TStream {
    std::unique_ptr<QAudioOutput> output;
    std::unique_ptr<QMediaPlayer> player;
};

// next starts at 1 because 0 is the failure result, and BASS_Free does not reset it, so a handle
// from before does not name a new stream.
struct TAudio {
    bool initialized = false;
    QAudioDevice device;
    std::map<HSTREAM, TStream> streams;
    HSTREAM next = 1;
};

TAudio& audio() {
    static TAudio a;
    return a;
}

// Gives null for 0, for an unknown handle and for a freed one; the callers turn that into their
// own failure value. The pointer is borrowed and lasts until the stream is erased.
QMediaPlayer* player(std::uint32_t handle) {
    auto it = audio().streams.find(handle);
    return it == audio().streams.end() ? nullptr : it->second.player.get();
}

// Blocks for up to five seconds until the player has loaded the file. The local event loop holds
// back user input, but timers and other events still run, so the caller's state can change during
// the call. A failure destroys the local stream and uses up no handle.
HSTREAM createStream(bool mem, const QString& file, std::uint32_t offset, std::uint32_t length) {
    TAudio& a = audio();
    if (!a.initialized || mem || offset != 0 || length != 0 || !StatPath(file).IsRegular)
        return 0;
    TStream s;
    s.output = std::make_unique<QAudioOutput>(a.device);
    s.player = std::make_unique<QMediaPlayer>();
    s.player->setAudioOutput(s.output.get());

    // The callers want the stream ready when the call returns, with its length known.
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(s.player.get(), &QMediaPlayer::mediaStatusChanged, &loop,
                     [&loop](QMediaPlayer::MediaStatus status) {
                         if (status == QMediaPlayer::LoadedMedia ||
                             status == QMediaPlayer::InvalidMedia)
                             loop.quit();
                     });
    QObject::connect(s.player.get(), &QMediaPlayer::errorOccurred, &loop, &QEventLoop::quit);
    s.player->setSource(FileUrl(file));
    // A quit that comes before exec has no effect on it, so a file already loaded here must skip
    // the loop, or it would wait for the whole timeout.
    if (s.player->mediaStatus() != QMediaPlayer::LoadedMedia) {
        timeout.start(5000);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (s.player->mediaStatus() != QMediaPlayer::LoadedMedia ||
        s.player->error() != QMediaPlayer::NoError)
        return 0;
    const HSTREAM handle = a.next++;
    a.streams.emplace(handle, std::move(s));
    return handle;
}

// One millisecond is 176.4 bytes; multiplying first keeps the fraction in integer arithmetic: 1500
// ms gives 1500 * 1764 / 10 = 264600. Zero or a negative time gives 0.
QWORD msToBytes(qint64 ms) {
    return ms <= 0 ? 0 : static_cast<QWORD>(ms) * 1764 / 10;
}

} // namespace

std::uint32_t BASS_GetVersion() {
    return 0x02030000u;
}

// Devices count from 1, so device 2 is outputs.at(1); 0 and numbers past the list fail. A repeated
// call changes the output for streams created afterwards, while existing ones keep theirs.
bool BASS_Init(int device, std::uint32_t, std::uint32_t, void*, void*) {
    TAudio& a = audio();
    const QList<QAudioDevice> outputs = QMediaDevices::audioOutputs();
    if (outputs.isEmpty())
        return false;
    if (device == 1 || device == -1)
        a.device = QMediaDevices::defaultAudioOutput();
    else if (device > 1 && device <= outputs.size())
        a.device = outputs.at(device - 1);
    else
        return false;
    if (a.device.isNull())
        return false;
    a.initialized = true;
    return true;
}

// Ends every stream, so handles still held become invalid; the result says whether an
// initialization was in force before the call.
bool BASS_Free() {
    TAudio& a = audio();
    a.streams.clear();
    const bool was = a.initialized;
    a.initialized = false;
    return was;
}

HSTREAM BASS_StreamCreateFile(bool mem, const QString& file, std::uint32_t offset,
                              std::uint32_t length, std::uint32_t) {
    return createStream(mem, file, offset, length);
}

// GStreamer picks the decoder by content; the format-specific entry points share one path.
HSTREAM BASS_WMA_StreamCreateFile(bool mem, const QString& file, std::uint32_t offset,
                                  std::uint32_t length, std::uint32_t) {
    return createStream(mem, file, offset, length);
}
HSTREAM BASS_FLAC_StreamCreateFile(bool mem, const QString& file, std::uint32_t offset,
                                   std::uint32_t length, std::uint32_t) {
    return createStream(mem, file, offset, length);
}
HSTREAM BASS_APE_StreamCreateFile(bool mem, const QString& file, std::uint32_t offset,
                                  std::uint32_t length, std::uint32_t) {
    return createStream(mem, file, offset, length);
}
HSTREAM BASS_MPC_StreamCreateFile(bool mem, const QString& file, std::uint32_t offset,
                                  std::uint32_t length, std::uint32_t) {
    return createStream(mem, file, offset, length);
}

bool BASS_ChannelPlay(std::uint32_t handle, bool restart) {
    QMediaPlayer* p = player(handle);
    if (!p)
        return false;
    if (restart)
        p->setPosition(0);
    p->play();
    return p->error() == QMediaPlayer::NoError;
}

std::uint32_t BASS_ChannelIsActive(std::uint32_t handle) {
    QMediaPlayer* p = player(handle);
    if (!p)
        return BASS_ACTIVE_STOPPED;
    switch (p->playbackState()) {
    case QMediaPlayer::PlayingState:
        return p->mediaStatus() == QMediaPlayer::StalledMedia ? BASS_ACTIVE_STALLED
                                                              : BASS_ACTIVE_PLAYING;
    case QMediaPlayer::PausedState:
        return BASS_ACTIVE_PAUSED;
    case QMediaPlayer::StoppedState:
        break;
    }
    return BASS_ACTIVE_STOPPED;
}

// An unknown handle gives the largest QWORD, since 0 is a normal answer while the duration is not
// known.
QWORD BASS_ChannelGetLength(std::uint32_t handle) {
    QMediaPlayer* p = player(handle);
    return p ? msToBytes(p->duration()) : static_cast<QWORD>(-1);
}

QWORD BASS_ChannelGetPosition(std::uint32_t handle) {
    QMediaPlayer* p = player(handle);
    return p ? msToBytes(p->position()) : static_cast<QWORD>(-1);
}

double BASS_ChannelBytes2Seconds(std::uint32_t, QWORD pos) {
    return static_cast<double>(pos) / BytesPerSecond;
}

// Reverses msToBytes: 264600 bytes are 1500 ms. A target past the end is refused, but only when
// the duration is known, as 0 means unknown.
bool BASS_ChannelSetPosition(std::uint32_t handle, QWORD pos) {
    QMediaPlayer* p = player(handle);
    if (!p)
        return false;
    const qint64 ms = static_cast<qint64>(static_cast<double>(pos) * 1000.0 / BytesPerSecond);
    if (p->duration() > 0 && ms > p->duration())
        return false;
    p->setPosition(ms);
    return true;
}

bool BASS_ChannelStop(std::uint32_t handle) {
    QMediaPlayer* p = player(handle);
    if (!p)
        return false;
    p->stop();
    return true;
}

bool BASS_ChannelPause(std::uint32_t handle) {
    QMediaPlayer* p = player(handle);
    if (!p || p->playbackState() != QMediaPlayer::PlayingState)
        return false;
    p->pause();
    return true;
}

bool BASS_StreamFree(HSTREAM handle) {
    return audio().streams.erase(handle) > 0;
}

QString BASS_CD_GetDriveDescription(std::uint32_t drive) {
    const QStringList devices = CdDevices();
    if (drive >= static_cast<std::uint32_t>(devices.size()))
        return QString();
    const QByteArray path = NativePath(devices.at(static_cast<int>(drive)));
    QString description;
    // Only a drive has a description; an image or a pipe listed as a device is never opened.
    struct stat st {};
    const bool isDrive = ::stat(path.constData(), &st) == 0 && S_ISBLK(st.st_mode);
    if (CdIo_t* cd = isDrive ? cdio_open(path.constData(), DRIVER_DEVICE) : nullptr) {
        cdio_hwinfo_t hw{};
        if (cdio_get_hwinfo(cd, &hw))
            description = QStringLiteral("%1 %2 %3")
                              .arg(QString::fromLatin1(hw.psz_vendor).trimmed(),
                                   QString::fromLatin1(hw.psz_model).trimmed(),
                                   QString::fromLatin1(hw.psz_revision).trimmed())
                              .simplified();
        cdio_destroy(cd);
    }
    // The device path steps in for a missing description, because an empty result stands for a
    // number past the last drive.
    return description.isEmpty() ? devices.at(static_cast<int>(drive)) : description;
}

int BASS_CD_GetDriveLetter(std::uint32_t drive) {
    return drive < static_cast<std::uint32_t>(CdDevices().size()) ? static_cast<int>(drive) : -1;
}

QString BASS_CD_GetDrivePath(std::uint32_t drive) {
    const QStringList devices = CdDevices();
    return drive < static_cast<std::uint32_t>(devices.size()) ? devices.at(static_cast<int>(drive))
                                                              : QString();
}

int BASS_CD_GetTracks(std::uint32_t drive) {
    const QString path = BASS_CD_GetDrivePath(drive);
    if (path.isEmpty())
        return -1;
    const TCdDisc disc = ReadCdDisc(path);
    return disc.Ok ? int(disc.StartFrames.size()) : -1;
}

// The index in Titles is the track number, 0 being the disc. Performers may be shorter; value(n)
// then gives an empty text instead of failing.
QByteArray BASS_CD_GetID(std::uint32_t drive, std::uint32_t id) {
    if (id != BASS_CDID_TEXT)
        return QByteArray();
    const QString path = BASS_CD_GetDrivePath(drive);
    if (path.isEmpty())
        return QByteArray();
    const TCdDisc disc = ReadCdDisc(path);
    QList<TCdTextEntry> entries;
    for (qsizetype n = 0; n < disc.Titles.size(); ++n)
        if (!disc.Titles[n].isEmpty() || !disc.Performers.value(n).isEmpty())
            entries << TCdTextEntry{int(n), disc.Titles[n], disc.Performers.value(n)};
    return CdTextList(entries);
}

bool BASS_CD_Release(std::uint32_t drive) {
    // Every call opens and closes the device; nothing is held between calls.
    return drive < static_cast<std::uint32_t>(CdDevices().size());
}

// Track 1 with title "Intro" and performer "Band" gives TITLE1=Intro, a zero byte, PERFORMER1=Band
// and two zero bytes. Empty fields add nothing, and without any text the closing zero is left out
// too, so isEmpty tells that there is no CD-Text.
QByteArray CdTextList(const QList<TCdTextEntry>& entries) {
    QByteArray list;
    for (const TCdTextEntry& e : entries) {
        if (!e.Title.isEmpty())
            list += "TITLE" + QByteArray::number(e.Track) + '=' + e.Title.toUtf8() + '\0';
        if (!e.Performer.isEmpty())
            list += "PERFORMER" + QByteArray::number(e.Track) + '=' + e.Performer.toUtf8() + '\0';
    }
    if (list.isEmpty())
        return list;
    list += '\0';
    return list;
}
