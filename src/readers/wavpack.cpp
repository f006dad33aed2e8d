#include "readers/wavpack.h"

#include "readers/bytes.h"

namespace {

const int kSampleRates[] = {6000,  8000,  9600,  11025, 12000, 16000, 22050, 24000,
                            32000, 44100, 48000, 64000, 88200, 96000, 192000};
constexpr qint64 kModeSearch = 4096;

} // namespace

void TWavPack::clearStream() {
    stream_ = {};
}

void TWavPack::readStream(const TMediaFile& file, qint64 start) {
    const QByteArray magic = file.ReadAt(start, 4);
    if (magic == "RIFF")
        valid_ = readVersion3(file, start);
    else if (magic == "wvpk")
        valid_ = readVersion4(file, start);
    if (!valid_)
        clearStream();
    if (frequency_ == 0)
        frequency_ = 44100;
    if (stream_.samples > 0)
        duration_ = double(stream_.samples) / frequency_;
}

bool TWavPack::readVersion3(const TMediaFile& file, qint64 start) {
    if (!file.HasAt(start + 8, "WAVE"))
        return false;
    // Chunks after "WAVE": the format, then the data whose first bytes are the WavPack header.
    qint64 pos = start + 12;
    double averageKbps = 0;
    for (int chunks = 0; chunks < 64; ++chunks) {
        const QByteArray h = file.ReadAt(pos, 8);
        if (h.size() != 8)
            return false;
        const qint64 length = bytes::LE32(bytes::U8(h) + 4);
        if (h.startsWith("fmt ") && length >= 16) {
            const QByteArray fmt = file.ReadAt(pos + 8, 16);
            if (fmt.size() != 16)
                return false;
            const uint8_t* f = bytes::U8(fmt);
            stream_.formatTag = bytes::LE16(f);
            stream_.channels = bytes::LE16(f + 2);
            frequency_ = int(std::min<uint32_t>(bytes::LE32(f + 4), INT32_MAX));
            averageKbps = bytes::LE32(f + 8) / 125.0;
            stream_.bits = bytes::LE16(f + 14);
        } else if (h.startsWith("data")) {
            const QByteArray w = file.ReadAt(pos + 8, 36);
            if (w.size() != 36 || !w.startsWith("wvpk"))
                return false;
            const uint8_t* p = bytes::U8(w);
            stream_.version = bytes::LE16(p + 8);
            const int lossy = bytes::LE16(p + 10);
            const int flags = bytes::LE16(p + 12);
            stream_.samples = bytes::LE32(p + 16);
            stream_.channels = flags & 1 ? 1 : 2;
            QString mode;
            if (lossy != 0) {
                if (flags & 0x400)
                    mode = QStringLiteral("hybrid") +
                           (flags & 0x80 ? QStringLiteral(" lossless") : QStringLiteral(" lossy")) +
                           (flags & 0x8000 ? QStringLiteral(" (high)") : QString());
                else if (flags & 0x12)
                    mode = QStringLiteral("%1-bit lossy").arg(lossy + 3) +
                           (flags & 0x10 ? QStringLiteral(" high") : QStringLiteral(" fast"));
                else
                    mode = QStringLiteral("%1-bit lossy").arg(lossy + 3);
            } else if (!(flags & 0x10)) {
                mode = QStringLiteral("lossless (fast mode)");
            } else if (flags & 0x8000) {
                mode = QStringLiteral("lossless (high mode)");
            } else {
                mode = QStringLiteral("lossless");
            }
            stream_.encoder = QStringLiteral("WavPack %1 %2").arg(stream_.version).arg(mode);
            const int freq = frequency_ > 0 ? frequency_ : 44100;
            const double seconds = double(stream_.samples) / freq;
            if (seconds > 0)
                stream_.bitrate = double(file.Size() - bytes::LE32(p + 4)) * 8 / seconds / 1000;
            else
                stream_.bitrate = averageKbps;
            return true;
        }
        pos += 8 + length + (length & 1);
        if (pos >= file.Size())
            return false;
    }
    return false;
}

bool TWavPack::readVersion4(const TMediaFile& file, qint64 start) {
    const QByteArray h = file.ReadAt(start, 32);
    if (h.size() != 32)
        return false;
    const uint8_t* p = bytes::U8(h);
    stream_.version = bytes::LE16(p + 8) >> 8;
    stream_.samples = bytes::LE32(p + 12);
    stream_.blockSamples = bytes::LE32(p + 20);
    const uint32_t flags = bytes::LE32(p + 24);
    stream_.channels = flags & 4 ? 1 : 2;
    stream_.bits = int((flags & 3) + 1) * 8;
    const uint32_t rateIndex = (flags >> 23) & 0x1F;
    frequency_ = rateIndex < std::size(kSampleRates) ? kSampleRates[rateIndex] : 44100;

    QString mode = flags & 8 ? QStringLiteral("hybrid lossy") : QStringLiteral("lossless");
    const QByteArray after = file.ReadAt(start + 32, kModeSearch);
    for (qsizetype i = 0; i + 2 < after.size(); ++i) {
        if (uint8_t(after[i]) != 0x65 || uint8_t(after[i + 1]) != 0x02)
            continue;
        const int x = uint8_t(after[i + 2]);
        const char* quality = x == 8   ? " (high)"
                              : x == 0 ? " (normal)"
                              : x == 2 ? " (fast)"
                              : x == 6 ? " (very fast)"
                                       : nullptr;
        if (quality) {
            mode += QLatin1String(quality);
            break;
        }
    }
    stream_.encoder = QStringLiteral("WavPack %1 %2").arg(stream_.version).arg(mode);
    const double seconds = double(stream_.samples) / frequency_;
    if (seconds > 0)
        stream_.bitrate = double(file.Size()) * 8 / seconds / 1000;
    return true;
}

QString TWavPack::ChannelMode() const {
    if (!valid_ || stream_.channels <= 0)
        return QStringLiteral("Unknown");
    if (stream_.channels == 1)
        return modes::Mono();
    return stream_.channels == 2 ? modes::Stereo() : QStringLiteral("Surround");
}

double TWavPack::Ratio() const {
    const double pcm = double(stream_.samples) * stream_.channels * stream_.bits / 8 + 44;
    return pcm > 0 ? double(FileLength()) / pcm * 100 : 0;
}
