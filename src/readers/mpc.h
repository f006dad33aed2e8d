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
    double StreamVersion() const { return streamVersion_; }
    // Frames of 1152 samples.
    uint32_t Frames() const { return frames_; }
    // kbit/s.
    int Bitrate() const { return bitrate_; }
    int Channels() const { return channels_; }
    uint64_t Samples() const { return samples_; }

protected:
    void readStream(const TMediaFile& file, qint64 start) override;
    void clearStream() override;
    // A Musepack save has no writability test of its own.
    bool testsWritable() const override { return false; }

private:
    void readVersion8(const TMediaFile& file, qint64 start);

    double streamVersion_ = 0;
    uint32_t frames_ = 0;
    int bitrate_ = 0;
    int channels_ = 0;
    bool jointStereo_ = false;
    uint64_t samples_ = 0;
};
