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
    fileVersion_ = 0;
    compressionLevel_ = 0;
    formatFlags_ = 0;
    channels_ = 0;
    bits_ = 0;
    blocksPerFrame_ = 0;
    totalFrames_ = 0;
    finalFrameBlocks_ = 0;
    samples_ = 0;
}

void TAPE::readStream(const TMediaFile& file, qint64 start) {
    const QByteArray h = file.ReadAt(start, 40);
    if (h.size() < 32 || !h.startsWith("MAC "))
        return;
    const uint8_t* p = bytes::U8(h);
    fileVersion_ = bytes::LE16(p + 4);
    uint32_t sampleRate = 0;
    if (fileVersion_ < kNewFormat) {
        compressionLevel_ = bytes::LE16(p + 6);
        formatFlags_ = bytes::LE16(p + 8);
        channels_ = bytes::LE16(p + 10);
        sampleRate = bytes::LE32(p + 12);
        totalFrames_ = bytes::LE32(p + 24);
        finalFrameBlocks_ = bytes::LE32(p + 28);
        bits_ = formatFlags_ & kFlag8Bit ? 8 : formatFlags_ & kFlag24Bit ? 24 : 16;
        if (fileVersion_ >= 3950)
            blocksPerFrame_ = 73728 * 4;
        else if (fileVersion_ >= 3900 || (fileVersion_ >= 3800 && compressionLevel_ == 4000))
            blocksPerFrame_ = 73728;
        else
            blocksPerFrame_ = 9216;
        valid_ = sampleRate > 0 && channels_ > 0;
    } else {
        // The header follows the descriptor, whose own length is stored in it.
        const QByteArray d = file.ReadAt(start, kDescriptorSize);
        if (d.size() != kDescriptorSize)
            return;
        qint64 descriptor = bytes::LE32(bytes::U8(d) + 8);
        if (descriptor < kDescriptorSize || descriptor > file.Size())
            descriptor = kDescriptorSize;
        const QByteArray hd = file.ReadAt(start + descriptor, kHeaderSize);
        if (hd.size() != kHeaderSize)
            return;
        const uint8_t* q = bytes::U8(hd);
        compressionLevel_ = bytes::LE16(q);
        formatFlags_ = bytes::LE16(q + 2);
        blocksPerFrame_ = bytes::LE32(q + 4);
        finalFrameBlocks_ = bytes::LE32(q + 8);
        totalFrames_ = bytes::LE32(q + 12);
        bits_ = bytes::LE16(q + 16);
        channels_ = bytes::LE16(q + 18);
        sampleRate = bytes::LE32(q + 20);
        valid_ = true;
    }
    frequency_ = int(std::min<uint32_t>(sampleRate, INT32_MAX));
    if (totalFrames_ > 0)
        samples_ = uint64_t(totalFrames_ - 1) * blocksPerFrame_ + finalFrameBlocks_;
    duration_ = frequency_ > 0 ? double(samples_) / frequency_ : 0;
}

QString TAPE::ChannelMode() const {
    switch (channels_) {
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
    const int i = compressionLevel_ / 1000;
    return QLatin1String(i >= 0 && i <= 4 ? kNames[i] : kNames[0]);
}

QString TAPE::APEVersion() const {
    return QString::number(fileVersion_ / 1000.0, 'f', 2);
}
