/*
 * Decodes the stream header at a given offset and fills stream_, frequency_ and duration_.
 * readStream() takes the fixed 12-byte header of the older versions itself and hands "MPCK"
 * streams to readVersion8(), which walks packets until it meets "SH". Both set valid_ last, so an
 * early return never marks the stream as valid.
 */
#include "readers/mpc.h"

#include "readers/bytes.h"

#include <cmath>

namespace {

constexpr uint32_t kVersion7 = 0x072B504D;  // "MP+" and 7
constexpr uint32_t kVersion71 = 0x172B504D; // "MP+" and 0x17
constexpr int kFrameSamples = 1152;
const int kRates[] = {44100, 48000, 37800, 32000};

// Version 8 packet sizes and sample counts: 7 bits a byte, high bit set while more follow.
bool ReadVarint(bytes::TByteCursor& c, uint64_t* value, int* length = nullptr) {
    // Nine bytes of 7 bits give at most 63 bits, so the shift cannot overflow. The bytes 0x81 0x00
    // give 1 * 128 + 0 = 128.
    uint64_t v = 0;
    for (int i = 0; i < 9; ++i) {
        const uint8_t b = c.U8();
        if (!c.Ok())
            return false;
        v = v << 7 | (b & 0x7F);
        if (!(b & 0x80)) {
            *value = v;
            if (length)
                *length = i + 1;
            return true;
        }
    }
    return false;
}

} // namespace

void TMPCTag::clearStream() {
    stream_ = {};
}

void TMPCTag::readStream(const TMediaFile& file, qint64 start) {
    const QByteArray h = file.ReadAt(start, 12);
    if (h.size() != 12)
        return;
    if (h.startsWith("MPCK")) {
        readVersion8(file, start);
        return;
    }
    const uint8_t* p = bytes::U8(h);
    const uint32_t w0 = bytes::LE32(p), w1 = bytes::LE32(p + 4), w2 = bytes::LE32(p + 8);
    int rate = 44100;
    if (w0 == kVersion7 || w0 == kVersion71) {
        stream_.streamVersion = w0 == kVersion7 ? 7.0 : 7.1;
        stream_.jointStereo = (p[11] & 0x40) != 0;
        stream_.frames = w1;
        rate = kRates[(w2 >> 16) & 3];
    } else {
        // Versions 4 to 6: a 10-bit version field inside the first word.
        const uint32_t version = (w0 >> 11) & 0x3FF;
        if (version < 4 || version > 6)
            return;
        stream_.streamVersion = version;
        // The version field covers bits 11 to 20 and is at most 6 here, so bits 16 to 20 are zero
        // and this mask in effect tests bits 21 and 22.
        stream_.jointStereo = (p[2] & 0x7F) != 0;
        stream_.frames = version == 4 ? w1 >> 16 : w1;
    }
    stream_.channels = 2;
    frequency_ = rate;
    // Versions 4 and 5 store the bitrate in the top nine bits; the others get an average: 1000000
    // bytes, 2000 frames at 44100 Hz give 153 kbit/s.
    if (stream_.streamVersion == 4 || stream_.streamVersion == 5)
        stream_.bitrate = int(w0 >> 23);
    else if (stream_.frames > 0)
        stream_.bitrate = int(std::lround(double(file.Size() - start) * 8 * (rate / 1000.0) /
                                          stream_.frames / kFrameSamples));
    // Widening before the multiplication matters: 5 million frames make 5.76 billion samples,
    // beyond 32 bits.
    stream_.samples = uint64_t(stream_.frames) * kFrameSamples;
    duration_ = double(stream_.samples) / rate;
    valid_ = true;
}

void TMPCTag::readVersion8(const TMediaFile& file, qint64 start) {
    // Packets: a two-letter key and a size (counting key and size) until the stream header.
    qint64 pos = start + 4;
    for (int packets = 0; packets < 64 && pos < file.Size(); ++packets) {
        // Two key bytes plus the longest size field, nine bytes.
        const QByteArray head = file.ReadAt(pos, 11);
        bytes::TByteCursor c(head);
        const QByteArrayView key = c.Take(2);
        uint64_t size = 0;
        int sizeLength = 0;
        // A size smaller than its own header is refused, so pos moves forward on every round; one
        // reaching past the file end is refused too.
        if (!c.Ok() || !ReadVarint(c, &size, &sizeLength) || size < uint64_t(2 + sizeLength) ||
            size > uint64_t(file.Size() - pos))
            return;
        if (key == "SH") {
            const QByteArray body =
                file.ReadAt(pos + 2 + sizeLength, qint64(size) - 2 - sizeLength);
            bytes::TByteCursor s(body);
            s.Skip(4); // CRC
            const uint8_t version = s.U8();
            uint64_t samples = 0, silence = 0;
            if (!ReadVarint(s, &samples) || !ReadVarint(s, &silence))
                return;
            const uint8_t a = s.U8(), b = s.U8();
            // Three bits can hold 0 to 7 but kRates has four entries. Nothing is stored before
            // this check passes.
            if (!s.Ok() || version != 8 || (a >> 5) > 3)
                return;
            stream_.streamVersion = 8;
            frequency_ = kRates[a >> 5];
            stream_.channels = (b >> 4) + 1;
            stream_.jointStereo = (b & 0x08) != 0;
            // Guards the unsigned subtraction against wrapping when the silence exceeds the
            // samples.
            stream_.samples = samples > silence ? samples - silence : 0;
            // Rounds up to whole frames, so 2000 samples count as 2, and caps the result at 32
            // bits.
            stream_.frames = uint32_t(std::min<uint64_t>(
                (stream_.samples + kFrameSamples - 1) / kFrameSamples, UINT32_MAX));
            duration_ = double(stream_.samples) / frequency_;
            // An empty stream stays valid with bitrate 0, avoiding a division by zero.
            if (duration_ > 0)
                stream_.bitrate =
                    int(std::lround(double(file.Size() - start) * 8 / duration_ / 1000));
            valid_ = true;
            return;
        }
        pos += qint64(size);
    }
}

QString TMPCTag::ChannelMode() const {
    // Without this test a cleared stream, with 0 channels, would read as "Stereo".
    if (!valid_)
        return QStringLiteral("Unknown");
    if (stream_.channels == 1)
        return modes::Mono();
    return stream_.jointStereo ? QStringLiteral("Joint Stereo") : QStringLiteral("Stereo");
}
