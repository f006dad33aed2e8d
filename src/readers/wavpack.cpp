/*
 * Reads the stream header of WavPack files, in version 4 blocks or behind a version 3 RIFF header,
 * and works out format, length, bit rate and a description of the encoder. readStream picks the
 * reader by the first four bytes, and both readers fill stream_ and frequency_. The version 4
 * reader also walks the first block's sub-blocks and, when the sample count is missing, searches
 * back from the end of the audio for the last block. Failure clears stream_ as a whole, so values
 * a reader stored before giving up do not survive.
 */
#include "readers/wavpack.h"

#include "readers/bytes.h"

#include <algorithm>
#include <cstring>

namespace {

const int kSampleRates[] = {6000,  8000,  9600,  11025, 12000, 16000, 22050, 24000,
                            32000, 44100, 48000, 64000, 88200, 96000, 192000};
constexpr qint64 kModeSearch = 4096;
constexpr uint32_t kUnknownSamples = 0xFFFFFFFF;
constexpr uint32_t kDsdFlag = 0x80000000;
// A block holds at most about a megabyte, so the last one starts within this of the end.
constexpr qint64 kLastBlockSearch = 4 << 20;
constexpr qint64 kSearchWindow = 64 * 1024;

// The end of the audio: before an ID3v1 tag and an APE tag.
qint64 AudioEnd(const TMediaFile& file) {
    qint64 end = file.Size();
    // An ID3v1 tag is the last 128 bytes, so it has to come off first for the APE footer to be
    // found in the 32 bytes before end.
    if (end >= 128 && file.HasAt(end - 128, "TAG"))
        end -= 128;
    const QByteArray footer = end >= 32 ? file.ReadAt(end - 32, 32) : QByteArray();
    if (footer.size() == 32 && footer.startsWith("APETAGEX")) {
        const uint8_t* f = bytes::U8(footer);
        qint64 size = bytes::LE32(f + 12);
        // The footer's size counts the items and the footer itself; this bit says there is also a
        // 32-byte header, which is not counted.
        if (bytes::LE32(f + 20) & 0x80000000u)
            size += 32;
        if (size >= 32 && size <= end)
            end -= size;
    }
    return end;
}

// A version 4 block header that fits before end.
bool BlockHeaderAt(const uint8_t* p, qint64 pos, qint64 end) {
    if (std::memcmp(p, "wvpk", 4) != 0)
        return false;
    const uint32_t size = bytes::LE32(p + 4);
    const int version = bytes::LE16(p + 8);
    // The size field leaves out the block's first 8 bytes, so a bare 32-byte header has size 24.
    // Blocks without samples are refused because they cannot tell where the audio ends.
    return size >= 24 && pos + 8 + size <= end && version >= 0x402 && version <= 0x410 &&
           bytes::LE32(p + 20) > 0;
}

// 40-bit block index: the low 32 bits and the extra byte at offset 10.
uint64_t BlockIndex(const uint8_t* p) {
    return uint64_t(p[10]) << 32 | bytes::LE32(p + 16);
}

// Index of the sample after the last block, or 0 when no block is found near the end.
uint64_t EndFromLastBlock(const TMediaFile& file, qint64 start) {
    const qint64 end = AudioEnd(file);
    const qint64 floor = std::max(start, end - kLastBlockSearch);
    // Goes back window by window, so a block near the end is met before earlier ones and only the
    // tail of a long file is read.
    for (qint64 windowEnd = end; windowEnd > floor;) {
        const qint64 from = std::max(floor, windowEnd - kSearchWindow);
        // 31 bytes more so that a header across the window's end is seen whole.
        const QByteArray w = file.ReadAt(from, windowEnd - from + 31);
        const uint8_t* d = bytes::U8(w);
        for (qsizetype i = std::min<qsizetype>(windowEnd - from, w.size() - 32) - 1; i >= 0; --i) {
            // The four letters alone can turn up in compressed data, so the other header fields
            // must fit too. A block at index 441000 with 22050 samples puts the end at 463050.
            if (d[i] == 'w' && BlockHeaderAt(d + i, from + i, end))
                return BlockIndex(d + i) + bytes::LE32(d + i + 20);
        }
        windowEnd = from;
    }
    return 0;
}

// The sub-blocks of a block's metadata: id (low 6 bits) and data.
template <typename F> void ForEachSubBlock(const QByteArray& block, F&& f) {
    const uint8_t* d = bytes::U8(block);
    qsizetype pos = 32;
    while (pos + 2 <= block.size()) {
        const int id = d[pos];
        qsizetype length = qsizetype(d[pos + 1]) * 2;
        qsizetype header = 2;
        if (id & 0x80) { // a large sub-block: 24-bit size
            if (pos + 4 > block.size())
                return;
            length =
                (qsizetype(d[pos + 1]) | qsizetype(d[pos + 2]) << 8 | qsizetype(d[pos + 3]) << 16) *
                2;
            header = 4;
        }
        const qsizetype data = pos + header;
        if (data + length > block.size())
            return;
        // Sizes count 16-bit words, and bit 0x40 says the last byte is padding: id byte 0x67 with
        // size 2 has 4 bytes of data and reaches f as id 0x27 with length 3. The length may be too
        // small for what f wants, so f has to check it before reading.
        f(id & 0x3F, d + data, length - (id & 0x40 ? 1 : 0));
        pos = data + length;
    }
}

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
    // frequency_ is not part of stream_, and a rate of zero would make the division below
    // meaningless.
    if (frequency_ == 0)
        frequency_ = 44100;
    if (stream_.samples > 0)
        duration_ = double(stream_.samples) /
                    (stream_.samplesPerSecond > 0 ? stream_.samplesPerSecond : frequency_);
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
            // Bytes a second to kbit/s: 176400 / 125 is 1411.2. It is used only when the length
            // comes out as zero.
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
            // The WavPack header overrides the channel count the format chunk gave.
            stream_.channels = flags & 1 ? 1 : 2;
            QString mode;
            // A non-zero field selects the hybrid and lossy texts. Outside hybrid mode the bits
            // shown are three more than the field, so 1 reads "4-bit lossy".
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
        // Chunks start at even offsets, so an odd length is followed by a pad byte: length 17
        // moves on by 8 + 17 + 1 = 26.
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
    // Five bits index the table, 9 being 44100. An index past the table gives 44100 unless a
    // sub-block supplies the rate.
    const uint32_t rateIndex = (flags >> 23) & 0x1F;
    frequency_ = rateIndex < std::size(kSampleRates) ? kSampleRates[rateIndex] : 44100;

    // The first block's sub-blocks: a rate the table lacks, and the DSD rate shift.
    const qint64 blockSize = std::min<qint64>(bytes::LE32(p + 4) + 8, 1 << 20);
    int dsdShift = -1;
    ForEachSubBlock(file.ReadAt(start, blockSize), [&](int id, const uint8_t* d, qsizetype n) {
        if (id == 0x27 && n >= 3 && rateIndex >= std::size(kSampleRates))
            frequency_ = int(d[0] | d[1] << 8 | d[2] << 16);
        else if (id == 0x0E && n >= 1 && d[0] < 8)
            dsdShift = d[0];
    });
    // Runs after the sub-blocks because it needs their shift and rate. A rate of 88200 with shift
    // 2 gives 352800 bytes a second, and frequency_ becomes eight times that, 2822400.
    if (flags & kDsdFlag) {
        // Samples count bytes of eight 1-bit samples; without the shift, DSD64's factor 4.
        stream_.samplesPerSecond = frequency_ << (dsdShift >= 0 ? dsdShift : 2);
        frequency_ = int(std::min<qint64>(qint64(stream_.samplesPerSecond) * 8, INT32_MAX));
        stream_.bits = 1;
    }

    // Streaming encoders cannot go back to write the count: the last block tells it.
    if (stream_.samples == kUnknownSamples) {
        // The stream may begin at an index other than zero, so the first block's index is taken
        // off. When no last block is found the count is 0, and the cap keeps a real count from
        // looking like the unknown mark.
        const uint64_t endIndex = EndFromLastBlock(file, start);
        const uint64_t first = BlockIndex(p);
        stream_.samples = uint32_t(
            std::min<uint64_t>(endIndex > first ? endIndex - first : 0, kUnknownSamples - 1));
    }

    QString mode = flags & 8 ? QStringLiteral("hybrid lossy") : QStringLiteral("lossless");
    const QByteArray after = file.ReadAt(start + 32, kModeSearch);
    // Searches for a byte pair; one followed by a value not listed is passed over and the search
    // goes on. With no match the mode carries no quality word.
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
    if (flags & kDsdFlag)
        mode = QStringLiteral("DSD ") + mode;
    stream_.encoder = QStringLiteral("WavPack %1 %2").arg(stream_.version).arg(mode);
    // For DSD the count is in bytes, so it must be divided by the byte rate, not by the frequency
    // shown.
    const int perSecond = stream_.samplesPerSecond > 0 ? stream_.samplesPerSecond : frequency_;
    const double seconds = double(stream_.samples) / perSecond;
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
    // DSD samples are already bytes.
    const int bits = stream_.bits == 1 ? 8 : stream_.bits;
    // The 44 added keeps the divisor above zero without samples. One second of 16-bit stereo at
    // 44100 Hz gives 176400 + 44 = 176444 bytes.
    const double pcm = double(stream_.samples) * stream_.channels * bits / 8 + 44;
    return pcm > 0 ? double(FileLength()) / pcm * 100 : 0;
}
