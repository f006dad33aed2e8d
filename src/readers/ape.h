#pragma once

// TAPE: Monkey's Audio (".ape") stream header, with the APE-family tag layer.

#include "readers/apetag.h"

class TAPE : public TAPETagFamily {
public:
    using TAPETagFamily::TAPETagFamily;

    // "Unknown", "Mono", "Stereo".
    QString ChannelMode() const override;
    // "Unknown", "Fast", "Normal", "High", "Extra High" by compression level / 1000.
    QString Compression() const;
    // Format version / 1000 with two decimals ("3.99").
    QString APEVersion() const;
    int FileVersion() const { return fileVersion_; }
    int CompressionLevel() const { return compressionLevel_; }
    int Bits() const { return bits_; }
    int Channels() const { return channels_; }
    uint32_t BlocksPerFrame() const { return blocksPerFrame_; }
    uint64_t Samples() const { return samples_; }

protected:
    void readStream(const TMediaFile& file, qint64 start) override;
    void clearStream() override;

private:
    int fileVersion_ = 0;
    int compressionLevel_ = 0;
    int formatFlags_ = 0;
    int channels_ = 0;
    int bits_ = 0;
    uint32_t blocksPerFrame_ = 0;
    uint32_t totalFrames_ = 0;
    uint32_t finalFrameBlocks_ = 0;
    uint64_t samples_ = 0;
};
