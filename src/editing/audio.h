#pragma once

// The audio library calls the program makes for playback and CD-Text, over Qt Multimedia
// (GStreamer) and libcdio. Streams are counted in bytes of 44 100 Hz 16-bit stereo sound, the
// unit the callers convert with 176 400 bytes per second.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

using HSTREAM = std::uint32_t;
using QWORD = std::uint64_t;

inline constexpr std::uint32_t BASS_ACTIVE_STOPPED = 0;
inline constexpr std::uint32_t BASS_ACTIVE_PLAYING = 1;
inline constexpr std::uint32_t BASS_ACTIVE_STALLED = 2;
inline constexpr std::uint32_t BASS_ACTIVE_PAUSED = 3;
inline constexpr std::uint32_t BASS_CDID_TEXT = 4;
inline constexpr double BytesPerSecond = 176400.0;

// 0x02030000: version 2.3 in the high word.
std::uint32_t BASS_GetVersion();
// device 1 (or -1): the default output; n > 1: the n-th output device. False when the machine
// has no such output; the program then runs without sound.
bool BASS_Init(int device, std::uint32_t freq, std::uint32_t flags, void* window, void* clsid);
bool BASS_Free();

// A stream for a file, 0 on failure (no output, unreadable or undecodable file). Streams from
// memory, offsets and lengths other than 0 are not offered.
HSTREAM BASS_StreamCreateFile(bool mem, const QString& file, std::uint32_t offset,
                              std::uint32_t length, std::uint32_t flags);
HSTREAM BASS_WMA_StreamCreateFile(bool mem, const QString& file, std::uint32_t offset,
                                  std::uint32_t length, std::uint32_t flags);
HSTREAM BASS_FLAC_StreamCreateFile(bool mem, const QString& file, std::uint32_t offset,
                                   std::uint32_t length, std::uint32_t flags);
HSTREAM BASS_APE_StreamCreateFile(bool mem, const QString& file, std::uint32_t offset,
                                  std::uint32_t length, std::uint32_t flags);
HSTREAM BASS_MPC_StreamCreateFile(bool mem, const QString& file, std::uint32_t offset,
                                  std::uint32_t length, std::uint32_t flags);

bool BASS_ChannelPlay(std::uint32_t handle, bool restart);
std::uint32_t BASS_ChannelIsActive(std::uint32_t handle);
QWORD BASS_ChannelGetLength(std::uint32_t handle);
QWORD BASS_ChannelGetPosition(std::uint32_t handle);
double BASS_ChannelBytes2Seconds(std::uint32_t handle, QWORD pos);
bool BASS_ChannelSetPosition(std::uint32_t handle, QWORD pos);
bool BASS_ChannelStop(std::uint32_t handle);
// Pauses a playing stream; BASS_ChannelPlay resumes it.
bool BASS_ChannelPause(std::uint32_t handle);
bool BASS_StreamFree(HSTREAM handle);

// CD drives, numbered from 0 in the order the system lists them. The description is empty past
// the last drive. There are no drive letters here: the "letter" is the drive's number, and
// BASS_CD_GetDrivePath gives its device ("/dev/sr0").
QString BASS_CD_GetDriveDescription(std::uint32_t drive);
int BASS_CD_GetDriveLetter(std::uint32_t drive);
QString BASS_CD_GetDrivePath(std::uint32_t drive);
// Track count of the disc in the drive; -1 without a readable disc.
int BASS_CD_GetTracks(std::uint32_t drive);
// With BASS_CDID_TEXT: the disc's CD-Text as zero-terminated "TITLE<n>=..." and
// "PERFORMER<n>=..." texts (0 the disc, 1.. the tracks) ending with an empty one; empty when the
// disc has none.
QByteArray BASS_CD_GetID(std::uint32_t drive, std::uint32_t id);
bool BASS_CD_Release(std::uint32_t drive);

// One entry of a disc's CD-Text: n = 0 for the disc, 1.. for tracks.
struct TCdTextEntry {
    int Track = 0;
    QString Title;
    QString Performer;
};
// The CD-Text list as BASS_CD_GetID returns it.
QByteArray CdTextList(const QList<TCdTextEntry>& entries);
