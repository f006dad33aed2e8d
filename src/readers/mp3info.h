#pragma once

// Tmp3Info: the MPEG audio stream analysis (version, layer, bitrate, rate, mode, frames,
// length, likely encoder) of ".mp3" and similar files. Read-only; assigning the file name runs
// the analysis, which reads the tail probes, the ID3v2 headers in front of the audio, the first
// 16190 bytes of audio (and one frame beyond) and, for streams without a VBR header, 16190 bytes
// before the tail tags: never the whole file. TailSize counts ID3v1, Lyrics3 and an APE tag.

#include "readers/tagmodel.h"

#include <QString>
#include <cstdint>

struct VBRData {
    bool Found = false;
    QString ID; // "Xing", "Info" (the same header for a constant bitrate) or "VBRI"
    uint32_t Frames = 0;
    uint32_t Bytes = 0;
    uint8_t Scale = 0;
    QString VendorID;
};

class Tmp3Info : public TTagComponent {
public:
    static constexpr int kScanSize = 16190;
    static constexpr int kMaxFrameLength = 8095;
    // ID3v2 tags skipped in front of the audio at most.
    static constexpr int kMaxLeadingTags = 64;

    QString FileName() const { return fileName_; }
    void SetFileName(const QString& fileName);

    qint64 GetFileSize() const { return FileSize; }
    float GetVersion() const;
    qint64 GetNumberOfFrames() const;
    QString GetVer() const;
    QString GetChannelMode() const;
    bool GetCopyright() const { return CopyrightBit; }
    qint64 GetLengthInSeconds() const;
    QString GetLength() const { return DurationHmsText(GetLengthInSeconds()); }
    int GetEncoderID() const;
    QString GetEncoder() const;
    // 384, 1152 or 576 for the accepted header.
    int SamplesPerFrame() const { return FrameCoefficient * 8; }

    // State of the last analysis.
    qint64 FileSize = 0;
    qint64 AudioStart = 0;
    qint64 TailSize = 0;
    qint64 FirstFrame = 0;
    uint32_t HeaderWord = 0;
    int VersionID = 0;
    int LayerID = 0;
    int BitRateIndex = 0;
    int SampleRateIndex = 0;
    int ChannelModeID = 0;
    int EmphasisID = 0;
    bool Protected = false;
    bool CopyrightBit = false;
    bool OriginalBit = false;
    int Layer = 0;
    int BitRate = 0;
    int SampleRate = 0;
    int Padding = 0;
    int FrameCoefficient = 0;
    int FrameLength = 0;
    QString Emphasis;
    bool SideInfoZero = false;
    bool VBR = false;
    VBRData VBRHeader;
    QString EncoderString;

    static const char* const kEncoderNames[7];

private:
    void analyse();
    void reset();
    // Decodes and checks a 4-byte frame header; fills the header fields when it is acceptable.
    bool validateHeader(uint32_t word);

    QString fileName_;
};

namespace mpegaudio {
// The bitrate tables of ISO/IEC 11172-3 and 13818-3: kbit/s for a version id (3 MPEG 1, 2 MPEG 2,
// 0 MPEG 2.5), a layer (1..3) and a bitrate index; 0 for the free and the bad index.
int BitRate(int versionId, int layer, int index);
// Hz for a version id and a sampling-rate index; 0 for reserved values.
int SampleRate(int versionId, int index);
} // namespace mpegaudio
