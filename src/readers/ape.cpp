/*
 * Reads the stream header of a Monkey's Audio file in either of its two layouts, chosen by the
 * format version. Both branches fill the same stream_ fields, from which the sample count and the
 * duration are worked out once at the end. The text getters only translate those stored numbers.
 */
#include "readers/ape.h"

#include "readers/bytes.h"

namespace {

constexpr int kNewFormat = 3980; // descriptor and header instead of the old single header
constexpr qint64 kDescriptorSize = 52;
constexpr qint64 kHeaderSize = 24;

constexpr int kFlag8Bit = 1;
constexpr int kFlag24Bit = 8;

} // namespace

void TAPE::clearStream() {
    stream_ = {};
}

void TAPE::readStream(const TMediaFile& file, qint64 start) {
    const QByteArray h = file.ReadAt(start, 40);
    // The old header is read up to byte 31, hence the minimum of 32. A return here leaves valid_
    // false and stream_ cleared.
    if (h.size() < 32 || !h.startsWith("MAC "))
        return;
    const uint8_t* p = bytes::U8(h);
    stream_.fileVersion = bytes::LE16(p + 4);
    uint32_t sampleRate = 0;
    if (stream_.fileVersion < kNewFormat) {
        stream_.compressionLevel = bytes::LE16(p + 6);
        stream_.formatFlags = bytes::LE16(p + 8);
        stream_.channels = bytes::LE16(p + 10);
        sampleRate = bytes::LE32(p + 12);
        stream_.totalFrames = bytes::LE32(p + 24);
        stream_.finalFrameBlocks = bytes::LE32(p + 28);
        // The old layout has no field for the sample size; the flags give it, with 8 bits winning
        // if both are set.
        stream_.bits = stream_.formatFlags & kFlag8Bit    ? 8
                       : stream_.formatFlags & kFlag24Bit ? 24
                                                          : 16;
        // The old layout does not store the frame length either, so it follows from the version,
        // and between 3800 and 3899 also from the compression level.
        if (stream_.fileVersion >= 3950)
            stream_.blocksPerFrame = 73728 * 4;
        else if (stream_.fileVersion >= 3900 ||
                 (stream_.fileVersion >= 3800 && stream_.compressionLevel == 4000))
            stream_.blocksPerFrame = 73728;
        else
            stream_.blocksPerFrame = 9216;
        valid_ = sampleRate > 0 && stream_.channels > 0;
    } else {
        // The header follows the descriptor, whose own length is stored in it.
        const QByteArray d = file.ReadAt(start, kDescriptorSize);
        if (d.size() != kDescriptorSize)
            return;
        // A stored length that is too short or exceeds the file is replaced by the usual 52 bytes.
        qint64 descriptor = bytes::LE32(bytes::U8(d) + 8);
        if (descriptor < kDescriptorSize || descriptor > file.Size())
            descriptor = kDescriptorSize;
        const QByteArray hd = file.ReadAt(start + descriptor, kHeaderSize);
        if (hd.size() != kHeaderSize)
            return;
        const uint8_t* q = bytes::U8(hd);
        stream_.compressionLevel = bytes::LE16(q);
        stream_.formatFlags = bytes::LE16(q + 2);
        stream_.blocksPerFrame = bytes::LE32(q + 4);
        stream_.finalFrameBlocks = bytes::LE32(q + 8);
        stream_.totalFrames = bytes::LE32(q + 12);
        stream_.bits = bytes::LE16(q + 16);
        stream_.channels = bytes::LE16(q + 18);
        sampleRate = bytes::LE32(q + 20);
        valid_ = true;
    }
    frequency_ = int(std::min<uint32_t>(sampleRate, INT32_MAX));
    // Every frame but the last is full: 3 frames of 294912 blocks with 1000 in the last give
    // 590824 samples, about 13.4 s at 44100 Hz. The test keeps 0 - 1 from wrapping, and the cast
    // makes the product 64-bit.
    if (stream_.totalFrames > 0)
        stream_.samples =
            uint64_t(stream_.totalFrames - 1) * stream_.blocksPerFrame + stream_.finalFrameBlocks;
    duration_ = frequency_ > 0 ? double(stream_.samples) / frequency_ : 0;
}

QString TAPE::ChannelMode() const {
    switch (stream_.channels) {
    case 1:
        return modes::Mono();
    case 2:
        return modes::Stereo();
    default:
        return QStringLiteral("Unknown");
    }
}

QString TAPE::Compression() const {
    static const char* const kNames[] = {"Unknown", "Fast", "Normal", "High", "Extra High"};
    // Integer division: 2000 gives 2, "Normal"; 5000 and above give "Unknown".
    const int i = stream_.compressionLevel / 1000;
    return QLatin1String(i >= 0 && i <= 4 ? kNames[i] : kNames[0]);
}

QString TAPE::APEVersion() const {
    return QString::number(stream_.fileVersion / 1000.0, 'f', 2);
}
