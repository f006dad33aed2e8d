#include "readers/mpeg.h"

#include "platform/filenames.h"

#include "readers/bytes.h"
#include "readers/mp3info.h"

#include <algorithm>

namespace {

const double kFrameRates[9] = {0, 23.976, 24, 25, 29.97, 30, 50, 59.94, 60};
// The pictures of the last group are counted in at most this much of the file behind it.
constexpr qint64 kPictureCountLimit = 16 << 20;

// Whether a group-of-pictures header lies before offset (looked for in at most 1 MiB; a file
// with more in front surely has one).
bool GroupBefore(const uint8_t* data, qint64 offset) {
    if (offset > (1 << 20))
        return true;
    for (qint64 i = 0; i + 4 <= offset; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] == 0xB8)
            return true;
    }
    return false;
}

// Position of the next 00 00 01 prefix at or after from, looking at most limit bytes; -1 when
// the limit passed, -2 at the end of the data.
qint64 NextStartCode(const uint8_t* data, qint64 size, qint64 from, qint64 limit) {
    const qint64 stop = std::min(size - 3, from + limit);
    for (qint64 i = from; i < stop; ++i) {
        if (data[i + 2] > 1) {
            i += 2; // no prefix can end within these three bytes
            continue;
        }
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1)
            return i;
    }
    return stop >= size - 3 ? -2 : -1;
}

// The same backwards: the last prefix starting before from.
qint64 PreviousStartCode(const uint8_t* data, qint64 size, qint64 from, qint64 limit) {
    const qint64 stop = std::max<qint64>(0, from - limit);
    for (qint64 i = std::min(from - 1, size - 4); i >= stop; --i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1)
            return i;
    }
    return stop == 0 ? -2 : -1;
}

// Where the data of the packet starting at `at` begins, behind its header: MPEG-2 packets give
// the header length, MPEG-1 packets are walked (stuffing, buffer size, time stamps). -1 when
// the header cannot be read.
qint64 PacketPayload(const uint8_t* data, qint64 size, qint64 at) {
    qint64 i = at + 6;
    if (i + 3 > size)
        return -1;
    if ((data[i] & 0xC0) == 0x80)
        return i + 3 + data[i + 2];
    for (int stuffing = 0; data[i] == 0xFF; ++i) {
        if (++stuffing > 16 || i + 1 >= size)
            return -1;
    }
    if ((data[i] & 0xC0) == 0x40)
        i += 2;
    if (i >= size)
        return -1;
    if ((data[i] & 0xF0) == 0x20)
        return i + 5;
    if ((data[i] & 0xF0) == 0x30)
        return i + 10;
    return data[i] == 0x0F ? i + 1 : -1;
}

// Bytes from one audio frame header to the next.
qint64 AudioFrameLength(const uint8_t* h, const TMPEGInfo::TAudioInfo& audio) {
    const qint64 padding = h[2] >> 1 & 1;
    const qint64 bits = qint64(audio.Bitrate) * 1000;
    if (audio.Layer == 3) // Layer 1: slots of four bytes
        return (12 * bits / audio.SampleRate + padding) * 4;
    const qint64 perSlot = audio.Layer == 1 && audio.Version != 3 ? 72 : 144;
    return perSlot * bits / audio.SampleRate + padding;
}

} // namespace

bool TMPEGInfo::Open(const QString& fileName) {
    fileName_ = fileName;
    read();
    FireFileNameChange();
    return valid_;
}

void TMPEGInfo::fail(uint16_t status, const char* error) {
    Status = status;
    error_ = QString::fromLatin1(error);
}

void TMPEGInfo::read() {
    Status = StatusRead;
    FileSize = 0;
    VideoInfo = TVideoInfo();
    AudioInfo = TAudioInfo();
    error_.clear();
    valid_ = false;

    // Through the import's shared descriptor when there is one.
    TMediaFile file;
    if (!file.Open(fileName_))
        return fail(StatusCannotOpen, "Can't Open File");
    FileSize = double(file.Size());
    const qint64 size = file.Size();
    const uint8_t* map = file.Map();
    if (!map)
        return fail(StatusCannotMap, "Can't Create File Mapping");
    scan(map, size);
}

uint16_t TMPEGInfo::checkAudioHeader(const uint8_t* h, TAudioInfo* audio) const {
    const int versionId = h[1] >> 3 & 3;
    const int layerId = h[1] >> 1 & 3;
    if (versionId == 1)
        return StatusBadAudioVersion;
    if (layerId == 0)
        return StatusBadAudioLayer;
    const int layer = 4 - layerId;
    const int bitrateIndex = h[2] >> 4;
    const int rateIndex = h[2] >> 2 & 3;
    audio->Version = uint8_t(versionId);
    audio->Layer = uint8_t(layerId);
    audio->FormatName = QStringLiteral("MPEG %1, Layer %2")
                            .arg(versionId == 3   ? QStringLiteral("1")
                                 : versionId == 2 ? QStringLiteral("2")
                                                  : QStringLiteral("2.5"))
                            .arg(layer);
    if (bitrateIndex == 0 || bitrateIndex == 15)
        return StatusBadAudioBitrate;
    audio->Bitrate = uint32_t(mpegaudio::BitRate(versionId, layer, bitrateIndex));
    if (rateIndex == 3)
        return StatusBadAudioRate;
    audio->SampleRate = uint32_t(mpegaudio::SampleRate(versionId, rateIndex));
    audio->Channels = h[3] >= 0xC0 ? 1 : 2;
    return StatusRead;
}

void TMPEGInfo::scan(const uint8_t* data, qint64 size) {
    TVideoInfo& video = VideoInfo;
    bool sequence = false, audio = false, videoPacket = false, audioPacket = false;
    qint64 sequenceAt = 0;
    qint64 pos = 0;
    while (!(sequence && audio)) {
        const qint64 at = NextStartCode(data, size, pos, kSearchLimit);
        if (at == -2) {
            // A stream without audio ends here once its sequence header is known.
            if (!sequence)
                return fail(StatusUnexpectedEnd, "Unexcepted End of File");
            break;
        }
        if (at == -1 || (!sequence && at >= kSearchLimit)) {
            if (!sequence)
                return fail(StatusNotMpeg, "This is not MPEG File");
            break;
        }
        if (sequence && at - sequenceAt > kAudioSearchLimit)
            break;
        const uint8_t code = data[at + 3];
        const qint64 left = size - at;
        if (code == 0xB3) {
            if (left < 12)
                return fail(StatusUnexpectedEnd, "Unexcepted End of File");
            const uint8_t* p = data + at;
            video.Width = uint32_t(p[4]) << 4 | p[5] >> 4;
            video.Height = uint32_t(p[5] & 0x0F) << 8 | p[6];
            if (video.Width == 0)
                return fail(StatusBadWidth, "Invalid File");
            if (video.Height == 0)
                return fail(StatusBadHeight, "Invalid File");
            const int rateCode = p[7] & 0x0F;
            if (rateCode < 1 || rateCode > 8)
                return fail(StatusBadFrameRate, "Invalid File");
            video.FrameRate = kFrameRates[rateCode];
            video.Bitrate = (uint32_t(p[8]) << 10 | uint32_t(p[9]) << 2 | p[10] >> 6) * 0.4;
            if (video.Bitrate == 0)
                Status = StatusNoBitrate;
            if (!sequence) {
                sequence = true;
                sequenceAt = at;
                // An elementary stream tells its version by the sequence extension that an
                // MPEG-2 stream puts right behind the sequence header.
                if (video.MPEGVersion == 0) {
                    const qint64 ext = NextStartCode(data, size, at + 12, 256);
                    video.MPEGVersion = ext >= 0 && data[ext + 3] == 0xB5 && ext + 4 < size &&
                                                (data[ext + 4] >> 4) == 1
                                            ? 2
                                            : 1;
                    video.FormatName = QStringLiteral("MPEG %1").arg(video.MPEGVersion);
                }
            }
            pos = at + 12;
        } else if (code == 0xBA && video.MPEGVersion == 0) {
            if (left < 5)
                return fail(StatusUnexpectedEnd, "Unexcepted End of File");
            const uint8_t b = data[at + 4];
            const int version = b > 63 ? 2 : (b >> 4) == 2 ? 1 : 0;
            if (version != 0) {
                video.MPEGVersion = version;
                video.FormatName = QStringLiteral("MPEG %1").arg(version);
            }
            pos = at + 4;
        } else if (code == 0xE0 && !videoPacket) {
            videoPacket = true;
            // The pack header's marker bits are reliable; the packet byte only decides when
            // the stream had none.
            if (video.MPEGVersion == 0 && left > 7) {
                video.MPEGVersion = data[at + 7] < 0xC0 ? 2 : 1;
                video.FormatName = QStringLiteral("MPEG %1").arg(video.MPEGVersion);
            }
            pos = at + 4;
        } else if (code == 0xC0 && !audioPacket) {
            audioPacket = true;
            bool found = false;
            // The audio frames start right behind the packet header, whose length varies
            // (11 bytes with one time stamp and nothing else); a sync pattern found before
            // them would be a stuffing or time-stamp byte. A packet may also begin inside a
            // frame, whose data can hold the same patterns: a header is taken when the frame
            // after it starts with a header of the same version, layer and rate, or ends
            // beyond the packet where that cannot be seen; failing that, the first one.
            const qint64 payload = PacketPayload(data, size, at);
            const qint64 packetEnd =
                left < 6 ? size
                         : std::min(size, at + 6 + (qint64(data[at + 4]) << 8 | data[at + 5]));
            TAudioInfo unconfirmed;
            bool haveUnconfirmed = false;
            for (qint64 i = payload >= 0 ? payload : at + 12; i <= at + 1024 && i + 4 <= size;
                 ++i) {
                if (data[i] != 0xFF || (data[i + 1] & 0xF0) != 0xF0)
                    continue;
                TAudioInfo candidate;
                if (checkAudioHeader(data + i, &candidate) != StatusRead)
                    continue;
                const qint64 next = i + AudioFrameLength(data + i, candidate);
                if (next + 4 > packetEnd ||
                    (data[next] == 0xFF && (data[next + 1] & 0xFE) == (data[i + 1] & 0xFE) &&
                     (data[next + 2] & 0x0C) == (data[i + 2] & 0x0C))) {
                    AudioInfo = candidate;
                    found = true;
                    break;
                }
                if (!haveUnconfirmed) {
                    unconfirmed = candidate;
                    haveUnconfirmed = true;
                }
            }
            if (!found && haveUnconfirmed) {
                AudioInfo = unconfirmed;
                found = true;
            }
            if (!found)
                return fail(StatusNoAudioHeader, "Invalid File");
            audio = true;
            const double both = AudioInfo.Bitrate + video.Bitrate;
            if (sequence && both > 0)
                video.Duration = FileSize / (both * 1024 / 8);
            pos = at + 11;
        } else {
            pos = at + 1;
        }
    }

    // The time code of the last group of pictures.
    qint64 from = size;
    while (true) {
        const qint64 at = PreviousStartCode(data, size, from, kSearchLimit);
        if (at == -2)
            break;
        if (at == -1)
            return fail(StatusNotMpeg, "Invalid File");
        if (data[at + 3] == 0xB8 && at + 7 <= size) {
            const uint8_t* p = data + at + 4;
            const int hours = p[0] >> 2 & 0x1F;
            const int minutes = (p[0] & 3) << 4 | p[1] >> 4;
            const int seconds = (p[1] & 7) << 3 | p[2] >> 5;
            const int frames = at + 8 <= size ? (p[2] & 0x1F) << 1 | p[3] >> 7 : 0;
            const double fps = video.FrameRate;
            const double start =
                hours * 3600 + minutes * 60 + seconds + (fps > 0 ? frames / fps : 0);
            // Encoders that leave every time code at zero leave the size estimate standing;
            // a zero time code is believed when no other group comes before it.
            if (start > 0 || !GroupBefore(data, at)) {
                // The time code is where the group starts; its pictures last to the end.
                qint64 pictures = 0;
                const qint64 end = std::min(size, at + kPictureCountLimit);
                for (qint64 i = at + 4; i + 4 <= end; ++i) {
                    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] == 0) {
                        ++pictures;
                        i += 3;
                    }
                }
                video.Duration = start + (fps > 0 ? pictures / fps : 0);
            }
            break;
        }
        from = at;
    }

    if (video.Bitrate == 0 && video.Duration > 0)
        video.Bitrate = FileSize / video.Duration / 1024 * 8 - AudioInfo.Bitrate;
    if (video.Duration > 86400)
        return fail(StatusTooLong, "Too Long Duration");
    valid_ = error_.isEmpty() && sequence;
}
