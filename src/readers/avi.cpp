/*
 * Decodes stream facts from an AVI file by walking its headers at computed offsets. Open resets
 * the result and hands over to read, which takes the main header at a fixed place, finds the first
 * stream list behind it and the second stream list behind that. Each position depends on a size
 * field read before it, so the steps can't be reordered. Two tables turn the video handler and the
 * audio format tag into display names.
 */
#include "readers/avi.h"

#include "readers/bytes.h"

#include <algorithm>

namespace {

// Keys are compared as exactly four bytes and with case, so short codes carry a trailing space
// ("RLE ") and "div3" and "DIV3" are separate entries with different names.
constexpr struct {
    const char* code;
    const char* name;
} kHandlers[] = {
    {"MSVC", "DIVX"},
    {"div3", "DIVXMPG4 V3"},
    {"DIV3", "DIVX3"},
    {"div4", "DIVXMPG4 V3"},
    {"DIV4", "DIVX4MPG4 V3"},
    {"xvid", "XVID"},
    {"RLE ", "MS-RLE"},
    {"MRLE", "MS-RLE"},
    {"cvid", "Cinepak Codec by Radius"},
    {"in50", "Indeo video 5.10"},
    {"i420", "Intel 4:2:0 Video V2.50"},
    {"iv32", "Intel Indeo(R) Video R3.2"},
    {"iv50", "Indeo(R) Video 5"},
    {"IV50", "Indeo(R) Video 5"},
    {"DIB ", "Uncompressed"},
    {"None", "Uncompressed"},
    {"m261", "Microsoft H.261 Video Codec"},
    {"m263", "Microsoft H.263 Video Codec"},
    {"mrle", "Microsoft RLE"},
    {"msvc", "Microsoft Video 1"},
    {"XVID", "XVID"},
    {"MPG4", "mpeg 4"},
    {"mp42", "MS-MPEG4 V2"},
    {"divx", "DivX"},
    {"DIVX", "DivX"},
    {"mpg4", "MS-MPEG4 V1"},
};

constexpr struct {
    uint16_t tag;
    const char* name;
} kAudioFormats[] = {
    {0, "PCM"},
    {1, "PCM"},
    {2, "Microsoft ADPCM"},
    {6, "CCITT A-Law"},
    {7, "CCITT u-Law"},
    {17, "IMA ADPCM"},
    {34, "DSP Group TrueSpeech(TM)"},
    {49, "GSM 6.10"},
    {66, "Microsoft G.723.1"},
    {85, "MP3"},
    {112, "Lernout&Hauspie CELP 4.8kbit/s"},
    {113, "Lernout&Hauspie SBC 8kbit/s"},
    {114, "Lernout&Hauspie SBC 12kbit/s"},
    {118, "Lernout&Hauspie SBC 16kbit/s"},
    {353, "DivX;-) Audio"},
    {8192, "AC3"},
};

} // namespace

// PutLE32 turns the number back into the four characters as they stand in the file, so the result
// doesn't depend on the machine's byte order.
QString TAVIInfo::CodecNameOf(uint32_t handler) {
    uint8_t code[4];
    bytes::PutLE32(code, handler);
    for (const auto& h : kHandlers) {
        if (std::equal(code, code + 4, reinterpret_cast<const uint8_t*>(h.code)))
            return QString::fromLatin1(h.name);
    }
    return QStringLiteral("Unknown") + QString::number(handler);
}

QString TAVIInfo::AudioFormatName(uint16_t formatTag) {
    for (const auto& a : kAudioFormats) {
        if (a.tag == formatTag)
            return QString::fromLatin1(a.name);
    }
    return QStringLiteral("Unknown") + QString::number(formatTag);
}

// Fields filled before a failure stay in AVIFileInfo, so callers must look at the result or
// Valid(). The event fires for failed reads too, after valid_ is settled.
int TAVIInfo::Open(const QString& fileName) {
    AVIFileInfo = TAVIFileInfo();
    AVIFileInfo.FileName = fileName;
    const int result = read(fileName);
    valid_ = result == Read;
    FireFileNameChange();
    return result;
}

int TAVIInfo::read(const QString& fileName) {
    if (!TMediaFile::Exists(fileName))
        return FileMissing;
    TMediaFile file;
    if (!file.Open(fileName))
        return ReadFailure;
    if (!file.HasAt(0, "RIFF"))
        return NotRiff;
    TAVIFileInfo& info = AVIFileInfo;
    // RIFF, size, form, LIST, size, hdrl, avih, size, then the main header.
    const QByteArray head = file.ReadAt(0, 32 + 40);
    // ReadAt returns fewer bytes at the end of the file; this check covers the fixed offsets
    // below, the last being 68 + 4 = 72.
    if (head.size() < 72)
        return ReadFailure;
    const uint8_t* h = bytes::U8(head);
    const uint32_t avihSize = bytes::LE32(h + 28);
    const uint32_t totalFrames = bytes::LE32(h + 48);
    const uint32_t streams = bytes::LE32(h + 56);
    info.Width = bytes::LE32(h + 64);
    info.Height = bytes::LE32(h + 68);

    // First stream list: LIST, size, strl, strh, size, then type, handler, flags, priority and
    // language, initial frames, scale, rate.
    const qint64 first = 32 + qint64(avihSize);
    const QByteArray s1 = file.ReadAt(first, 48);
    if (s1.size() < 48)
        return ReadFailure;
    const uint8_t* p = bytes::U8(s1);
    const uint32_t listSize = bytes::LE32(p + 4);
    info.CodecName = CodecNameOf(bytes::LE32(p + 24));
    const uint32_t scale = bytes::LE32(p + 40);
    const uint32_t rate = bytes::LE32(p + 44);
    // A zero scale leaves FrameRate at 0, which in turn leaves Duration at 0 instead of dividing
    // by zero. A rate of 30000 with scale 1001 gives about 29.97.
    if (scale != 0)
        info.FrameRate = double(rate) / scale;
    if (info.FrameRate > 0)
        info.Duration = totalFrames / info.FrameRate;
    info.DurationMinutes = info.Duration / 60;

    if (streams <= 1) {
        info.AudioFormat = QStringLiteral("No audio");
        return Read;
    }
    // The second stream list, whose strf chunk follows its stream header.
    const qint64 second = first + 8 + qint64(listSize);
    const QByteArray s2 = file.ReadAt(second, 20);
    if (s2.size() < 20)
        return ReadFailure;
    // 20 bytes reach the end of the stream header's size field; adding that size lands on the strf
    // chunk, whose own 8-byte chunk header is skipped next.
    const qint64 strf = second + 20 + qint64(bytes::LE32(bytes::U8(s2) + 16));
    const QByteArray wave = file.ReadAt(strf + 8, 14);
    if (wave.size() < 14)
        return ReadFailure;
    const uint8_t* w = bytes::U8(wave);
    info.AudioFormat = AudioFormatName(bytes::LE16(w));
    info.Channels = uint8_t(bytes::LE16(w + 2));
    info.SampleRate = bytes::LE32(w + 4);
    // Bytes per second become kbit/s with the fraction dropped: 16000 gives 128, 176400 gives
    // 1411.
    info.AudioBitrate = uint32_t(bytes::LE32(w + 8) / 1000.0 * 8);
    return Read;
}
