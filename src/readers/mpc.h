#pragma once

// TMPCTag: Musepack (".mpc", ".mpp", ".mp+") stream header of stream versions 4 to 7 and of
// version 8 ("MPCK" packets), with the APE-family tag layer.

#include "readers/apetag.h"

class TMPCTag : public TAPETagFamily {
public:
    using TAPETagFamily::TAPETagFamily;

    // "Unknown", "Mono" (version 8 only), "Stereo", "Joint Stereo".
    QString ChannelMode() const override;
    // 4, 5, 6, 7, 7.1 or 8; 0 when not a Musepack stream.
    double StreamVersion() const { return stream_.streamVersion; }
    // Frames of 1152 samples.
    uint32_t Frames() const { return stream_.frames; }
    // kbit/s.
    int Bitrate() const { return stream_.bitrate; }
    int Channels() const { return stream_.channels; }
    uint64_t Samples() const { return stream_.samples; }

protected:
    void readStream(const TMediaFile& file, qint64 start) override;
    void clearStream() override;
    // A Musepack save has no writability test of its own.
    bool testsWritable() const override { return false; }

private:
    void readVersion8(const TMediaFile& file, qint64 start);

    // The stream header of the last read; cleared as a whole.
    struct TStream {
        double streamVersion = 0;
        uint32_t frames = 0;
        int bitrate = 0;
        int channels = 0;
        bool jointStereo = false;
        uint64_t samples = 0;
    } stream_;
};
