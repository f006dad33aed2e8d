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
    int FileVersion() const { return stream_.fileVersion; }
    int CompressionLevel() const { return stream_.compressionLevel; }
    int Bits() const { return stream_.bits; }
    int Channels() const { return stream_.channels; }
    uint32_t BlocksPerFrame() const { return stream_.blocksPerFrame; }
    uint64_t Samples() const { return stream_.samples; }

protected:
    void readStream(const TMediaFile& file, qint64 start) override;
    void clearStream() override;

private:
    // The stream header of the last read; cleared as a whole.
    struct TStream {
        int fileVersion = 0;
        int compressionLevel = 0;
        int formatFlags = 0;
        int channels = 0;
        int bits = 0;
        uint32_t blocksPerFrame = 0;
        uint32_t totalFrames = 0;
        uint32_t finalFrameBlocks = 0;
        uint64_t samples = 0;
    } stream_;
};
