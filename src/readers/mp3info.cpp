#include "readers/mp3info.h"

#include "readers/bytes.h"

#include <cmath>
#include <cstring>

namespace {

// kbit/s by [MPEG-1 = 0, MPEG-2/2.5 = 1][layer 1..3][index].
const int kBitRates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
};

// Hz by [VersionID][SampleRateIndex].
const int kSampleRates[4][4] = {
    {11025, 12000, 8000, 0},
    {0, 0, 0, 0},
    {22050, 24000, 16000, 0},
    {44100, 48000, 32000, 0},
};

const float kVersions[4] = {2.5f, 0.0f, 2.0f, 1.0f};

const char* const kEmphasis[4] = {"None", "50/15 ms", "Unknown", "CCIT J.17"};

bool StartsWith(const QString& s, const char* prefix) {
    return s.startsWith(QLatin1String(prefix));
}

// The text of a fixed-width byte field up to its first zero byte.
QString FixedText(QByteArrayView bytes) {
    const qsizetype zero = bytes.indexOf('\0');
    return QString::fromLatin1(zero < 0 ? bytes : bytes.first(zero));
}

} // namespace

const char* const Tmp3Info::kEncoderNames[7] = {"Unknown", "Xing", "FhG",  "LAME",
                                                "Blade",   "GoGo", "Shine"};

void Tmp3Info::SetFileName(const QString& fileName) {
    fileName_ = fileName;
    analyse();
    FireFileNameChange();
}

void Tmp3Info::reset() {
    const QString name = fileName_;
    const TNotifyEvent fnc = onFileNameChange, ch = onChange;
    const TErrorEvent err = onError;
    *this = Tmp3Info();
    fileName_ = name;
    onFileNameChange = fnc;
    onChange = ch;
    onError = err;
}

namespace {

// The length of the frame a header word starts, 0 when the word is no acceptable header.
int FrameLengthOf(uint32_t word) {
    if ((word & 0xFFE00000u) != 0xFFE00000u)
        return 0;
    const int versionId = int(word >> 19 & 3);
    const int layerId = int(word >> 17 & 3);
    const int bitRateIndex = int(word >> 12 & 15);
    const int sampleRateIndex = int(word >> 10 & 3);
    if (versionId == 1 || layerId == 0 || bitRateIndex == 0 || bitRateIndex == 15 ||
        sampleRateIndex == 3 || (word & 3) == 2)
        return 0;
    const int layer = 4 - layerId;
    const int bitRate = kBitRates[versionId == 3 ? 0 : 1][layer - 1][bitRateIndex];
    const int sampleRate = kSampleRates[versionId][sampleRateIndex];
    if (bitRate <= 0 || sampleRate <= 0)
        return 0;
    const int padding = int(word >> 9 & 1) * (layer == 1 ? 4 : 1);
    // Samples per frame / 8: Layer I frames hold 384 samples in every MPEG version.
    const int coefficient = layer == 1 ? 48 : (layer == 2 || versionId == 3 ? 144 : 72);
    const int frameLength = int(qint64(coefficient) * bitRate * 1000 / sampleRate) + padding;
    return frameLength > 0 && frameLength <= 8095 ? frameLength : 0;
}

// Frames of one stream share version, layer and sampling rate.
bool SameStream(uint32_t a, uint32_t b) {
    return ((a ^ b) & 0x001E0C00u) == 0;
}

// Bytes an APE tag ends the audio with, its footer ending at `end`; 0 without one.
qint64 ApeTagSize(const TMediaFile& file, qint64 end) {
    if (end < 32)
        return 0;
    const QByteArray footer = file.ReadAt(end - 32, 32);
    if (footer.size() != 32 || !footer.startsWith("APETAGEX"))
        return 0;
    const uint8_t* f = bytes::U8(footer);
    const qint64 size =
        qint64(bytes::LE32(f + 12)) + ((bytes::LE32(f + 20) & 0x80000000u) ? 32 : 0);
    return size >= 32 && size <= end ? size : 0;
}

} // namespace

bool Tmp3Info::validateHeader(uint32_t word) {
    const int frameLength = FrameLengthOf(word);
    if (frameLength == 0 || FileSize == 0)
        return false;
    const int versionId = int(word >> 19 & 3);
    const int layerId = int(word >> 17 & 3);
    const int emphasisId = int(word & 3);
    const int layer = 4 - layerId;
    HeaderWord = word;
    VersionID = versionId;
    LayerID = layerId;
    BitRateIndex = int(word >> 12 & 15);
    SampleRateIndex = int(word >> 10 & 3);
    ChannelModeID = int(word >> 6 & 3);
    EmphasisID = emphasisId;
    Protected = (word >> 16 & 1) == 0;
    CopyrightBit = (word >> 3 & 1) != 0;
    OriginalBit = (word >> 2 & 1) != 0;
    Layer = layer;
    BitRate = kBitRates[versionId == 3 ? 0 : 1][layer - 1][BitRateIndex];
    SampleRate = kSampleRates[versionId][SampleRateIndex];
    Padding = int(word >> 9 & 1) * (layer == 1 ? 4 : 1);
    FrameCoefficient = layer == 1 ? 48 : (layer == 2 || versionId == 3 ? 144 : 72);
    FrameLength = frameLength;
    Emphasis = QString::fromLatin1(kEmphasis[emphasisId]);
    return true;
}

void Tmp3Info::analyse() {
    reset();
    if (!TMediaFile::Exists(fileName_)) {
        error_ = QStringLiteral("File does not exist!");
        FireError();
        return;
    }
    TMediaFile file;
    if (!file.Open(fileName_)) {
        error_ = QStringLiteral("Can't open the file");
        return;
    }
    FileSize = file.Size();
    if (FileSize == 0) {
        error_ = QStringLiteral("File size is 0");
        return;
    }

    // Tail tags: ID3v1, and a Lyrics3 v2 block in front of it.
    if (FileSize >= 128 && file.HasAt(FileSize - 128, "TAG")) {
        TailSize = 128;
        const QByteArray lyr = file.ReadAt(FileSize - 143, 15);
        if (FileSize >= 143 && lyr.size() == 15 && lyr.mid(6, 9) == "LYRICS200") {
            const qint64 n = bytes::ParseDecimal(QByteArrayView(lyr).first(6));
            if (n >= 0 && FileSize - n - 143 >= 0 && file.HasAt(FileSize - n - 143, "LYRICSBEGIN"))
                TailSize = n + 143;
        }
    }

    // An APE tag sits in front of the ID3v1 tag and Lyrics3 block; its cover may be large.
    TailSize += ApeTagSize(file, FileSize - TailSize);

    // Some writers stack several ID3v2 tags in front of the audio.
    for (int tags = 0; tags < kMaxLeadingTags && AudioStart + 10 <= FileSize; ++tags) {
        const QByteArray head = file.ReadAt(AudioStart, 10);
        if (head.size() != 10 || !head.startsWith("ID3") || uint8_t(head[3]) == 255 ||
            uint8_t(head[4]) == 255 || !bytes::IsSyncsafe(bytes::U8(head) + 6))
            break;
        const bool footer = uint8_t(head[3]) >= 4 && (uint8_t(head[5]) & 0x10);
        AudioStart += qint64(bytes::Syncsafe32(bytes::U8(head) + 6)) + 10 + (footer ? 10 : 0);
    }

    // The scan window plus room for the header that follows a frame starting near its end.
    const QByteArray buf = file.ReadAt(AudioStart, kScanSize + kMaxFrameLength + 4);
    const uint8_t* b = bytes::U8(buf);
    const qsizetype n = buf.size();
    const qint64 audioEnd = FileSize - TailSize;
    qsizetype found = -1;
    for (qsizetype p = 0; p + 4 <= n && p < kScanSize; ++p) {
        if (b[p] != 0xFF)
            continue;
        const uint32_t word = bytes::BE32(b + p);
        const int length = FrameLengthOf(word);
        if (length == 0)
            continue;
        // A lone header is believed only when the next frame follows it, or when the stream
        // (or the file, cut short) ends with this frame.
        const qint64 end = AudioStart + p + length;
        bool confirmed = end >= FileSize || end == audioEnd;
        if (!confirmed && p + length + 4 <= n) {
            const uint32_t next = bytes::BE32(b + p + length);
            confirmed = FrameLengthOf(next) > 0 && SameStream(word, next);
        }
        if (confirmed) {
            found = p;
            break;
        }
    }
    if (found < 0 || !validateHeader(bytes::BE32(b + found))) {
        // Nothing derived from a rejected header survives.
        const qint64 audioStart = AudioStart, tailSize = TailSize;
        reset();
        FileSize = file.Size();
        AudioStart = audioStart;
        TailSize = tailSize;
        FireError();
        return;
    }
    FirstFrame = AudioStart + found;
    valid_ = true;

    // Side information precedes a VBR header inside the first frame.
    int sideInfo;
    if (VersionID == 3)
        sideInfo = ChannelModeID == 3 ? 17 : 32;
    else
        sideInfo = ChannelModeID == 3 ? 9 : 17;
    const qsizetype side = found + 4;
    SideInfoZero = side + 6 <= n;
    for (qsizetype i = side; SideInfoZero && i < side + 6; ++i)
        SideInfoZero = b[i] == 0;

    const qsizetype xing = side + sideInfo;
    auto at = [&](qsizetype pos, const char* id) {
        return pos >= 0 && pos + 4 <= n && std::memcmp(b + pos, id, 4) == 0;
    };
    // "Info" is the same header written for a constant bitrate.
    const bool info = at(xing, "Info");
    if (info || at(xing, "Xing")) {
        VBRHeader.Found = true;
        VBRHeader.ID = QString::fromLatin1(info ? "Info" : "Xing");
        if (xing + 16 <= n) {
            VBRHeader.Frames = bytes::BE32(b + xing + 8);
            VBRHeader.Bytes = bytes::BE32(b + xing + 12);
        }
        if (xing + 120 <= n)
            VBRHeader.Scale = b[xing + 119];
        if (xing + 120 < n)
            VBRHeader.VendorID = FixedText(
                QByteArrayView(buf).sliced(xing + 120, std::min<qsizetype>(8, n - xing - 120)));
    } else {
        // The Fraunhofer header sits 32 bytes after the frame header whatever the mode.
        qsizetype vbri = at(xing, "VBRI") ? xing : (at(side + 32, "VBRI") ? side + 32 : -1);
        if (vbri >= 0) {
            VBRHeader.Found = true;
            VBRHeader.ID = QStringLiteral("VBRI");
            if (vbri + 18 <= n) {
                VBRHeader.Scale = b[vbri + 9];
                VBRHeader.Bytes = bytes::BE32(b + vbri + 10);
                VBRHeader.Frames = bytes::BE32(b + vbri + 14);
            }
        }
    }
    if (VBRHeader.Found && VBRHeader.Frames > 0) {
        // The header frame is counted in the bytes but not in the frames; its own bitrate is
        // whatever room the header needed, not the stream's.
        const double audioBytes =
            std::max(0.0, double(VBRHeader.Bytes) -
                              (VBRHeader.ID == QLatin1String("VBRI") ? 0.0 : double(FrameLength)));
        const long rate = std::lround(audioBytes * 8.0 * SampleRate /
                                      (double(VBRHeader.Frames) * SamplesPerFrame()) / 1000.0);
        if (rate > 0 && rate < 100000)
            BitRate = int(rate);
    }
    if (VBRHeader.Found && !info) {
        VBR = true;
        EncoderString = VBRHeader.VendorID;
        return;
    }

    // No VBR header: look for an encoder signature in the last frames before the tail tags.
    if (FileSize - TailSize >= kScanSize + 1) {
        const QByteArray end = file.ReadAt(FileSize - TailSize - kScanSize, kScanSize);
        const uint8_t* e = bytes::U8(end);
        const qsizetype last = end.size() - 8;
        const qsizetype first = std::max<qsizetype>(0, last - qsizetype(FrameLength) * 5);
        for (qsizetype q = last; q >= first; --q) {
            if (std::memcmp(e + q, "LAME", 4) == 0) {
                EncoderString = QString::fromLatin1(end.mid(q, 8));
                break;
            }
            if (std::memcmp(e + q, "GOGO", 4) == 0) {
                EncoderString = QStringLiteral("GOGO");
                break;
            }
        }
    }
}

float Tmp3Info::GetVersion() const {
    return kVersions[VersionID & 3];
}

qint64 Tmp3Info::GetNumberOfFrames() const {
    if (!valid_)
        return 0;
    if (VBR || (VBRHeader.Found && VBRHeader.Frames > 0))
        return VBRHeader.Frames;
    if (FrameLength <= 0)
        return 0;
    return std::max<qint64>(0, (FileSize - FirstFrame - TailSize) / FrameLength);
}

QString Tmp3Info::GetVer() const {
    return QStringLiteral("%1 Layer %2")
        .arg(double(GetVersion()))
        .arg(QString(Layer, QLatin1Char('I')));
}

QString Tmp3Info::GetChannelMode() const {
    switch (ChannelModeID) {
    case 0:
        return modes::Stereo();
    case 1:
        return modes::JointStereo();
    case 2:
        return modes::DualChannel();
    default:
        return modes::Mono();
    }
}

qint64 Tmp3Info::GetLengthInSeconds() const {
    if (!valid_ || SampleRate <= 0)
        return 0;
    // A frame count is exact; a size divided by an average bitrate is not.
    if (VBRHeader.Found && VBRHeader.Frames > 0)
        return qint64(double(VBRHeader.Frames) * SamplesPerFrame() / SampleRate);
    if (BitRate == 0)
        return 0;
    const qint64 audio = std::max<qint64>(0, FileSize - FirstFrame - TailSize);
    return qint64(double(audio) * 8.0 / 1000.0 / BitRate);
}

int Tmp3Info::GetEncoderID() const {
    int id;
    if (VBR) {
        const QString v = VBRHeader.VendorID;
        if (StartsWith(v, "GOGO") || StartsWith(v, "MPGE"))
            id = 5;
        else if (StartsWith(v, "LAME"))
            id = 3;
        else
            id = 0;
        if (VBRHeader.ID == QLatin1String("Xing") && !StartsWith(v, "LAME") &&
            !StartsWith(v, "GOGO") && !StartsWith(v, "MPGE"))
            id = 1;
        if (VBRHeader.ID == QLatin1String("VBRI"))
            id = 2;
        return id;
    }
    id = OriginalBit && Protected ? 3 : 2;
    if (BitRate <= 160 && ChannelModeID == 0)
        id = 4;
    if (CopyrightBit && OriginalBit && !Protected)
        id = 1;
    if (SideInfoZero && OriginalBit)
        id = 1;
    if (ChannelModeID == 2 && Protected)
        id = 6;
    if (StartsWith(EncoderString, "GOGO"))
        id = 5;
    if (StartsWith(EncoderString, "LAME"))
        id = 3;
    return id;
}

QString Tmp3Info::GetEncoder() const {
    const int id = GetEncoderID();
    QString name = QString::fromLatin1(kEncoderNames[id]);
    if (id == 3 && EncoderString.size() > 7) {
        const QString v = EncoderString.mid(4, 4);
        if (v[0].isDigit() && v[1] == QLatin1Char('.') && v[2].isDigit() && v[3].isDigit())
            name += QLatin1Char(' ') + v;
    }
    return name;
}

namespace mpegaudio {

int BitRate(int versionId, int layer, int index) {
    if (versionId < 0 || versionId > 3 || versionId == 1 || layer < 1 || layer > 3 || index < 0 ||
        index > 15)
        return 0;
    return kBitRates[versionId == 3 ? 0 : 1][layer - 1][index];
}

int SampleRate(int versionId, int index) {
    if (versionId < 0 || versionId > 3 || index < 0 || index > 3)
        return 0;
    return kSampleRates[versionId][index];
}

} // namespace mpegaudio
