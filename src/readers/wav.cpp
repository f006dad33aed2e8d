#include "readers/wav.h"

#include "readers/bytes.h"

#include <algorithm>

namespace {

// Chunks looked at before giving up on a file of endless tiny chunks.
constexpr int kMaxChunks = 4096;

// Position of the first chunk with this id, walking from offset 12 with the pad byte of odd
// sizes; -1 when there is none.
qint64 FindChunk(const TMediaFile& file, const char* id, uint32_t* size) {
    qint64 pos = 12;
    for (int n = 0; n < kMaxChunks && pos + 8 <= file.Size(); ++n) {
        const QByteArray h = file.ReadAt(pos, 8);
        const uint32_t s = bytes::LE32(bytes::U8(h) + 4);
        if (h.first(4) == QByteArrayView(id, 4)) {
            *size = s;
            return pos;
        }
        pos += 8 + qint64(s) + (s & 1);
    }
    return -1;
}

} // namespace

bool TWAVfile::Open(const QString& fileName) {
    *this = TWAVfile();
    FileName = fileName;
    TMediaFile file;
    if (!file.Open(fileName) || !file.HasAt(0, "RIFF") || !file.HasAt(8, "WAVE"))
        return false;
    const QByteArray riff = file.ReadAt(4, 4);
    FileSize = qint64(bytes::LE32(bytes::U8(riff))) + 8;

    uint32_t fmtSize = 0;
    const qint64 fmt = FindChunk(file, "fmt ", &fmtSize);
    if (fmt < 0)
        return false;
    const QByteArray f = file.ReadAt(fmt + 8, 16);
    if (f.size() < 16)
        return false;
    const uint8_t* p = bytes::U8(f);
    FormatSize = fmtSize;
    FormatTag = bytes::LE16(p);
    Channels = bytes::LE16(p + 2);
    SampleRate = bytes::LE32(p + 4);
    BytesPerSecond = bytes::LE32(p + 8);
    BlockAlign = bytes::LE16(p + 12);
    BitsPerSample = bytes::LE16(p + 14);
    Bitrate = BytesPerSecond * 8.0 / 1000;

    // The data chunk wherever it is (other chunks often stand between), its size cut to what
    // the file holds.
    uint32_t dataSize = 0;
    const qint64 data = FindChunk(file, "data", &dataSize);
    if (data >= 0) {
        HeaderSize = data + 8;
        const qint64 present = std::max<qint64>(file.Size() - HeaderSize, 0);
        Samples = BlockAlign ? std::min<qint64>(dataSize, present) / BlockAlign : 0;
    } else {
        HeaderSize = std::min<qint64>(qint64(FormatSize) + 28, FileSize);
    }
    valid_ = Channels != 0;
    return valid_;
}

double TWAVfile::Duration() const {
    if (!valid_)
        return 0;
    if (Samples != 0 && SampleRate != 0)
        return double(Samples) / SampleRate;
    if (BytesPerSecond != 0)
        return double(std::max<qint64>(FileSize - HeaderSize, 0)) / BytesPerSecond;
    return 0;
}
