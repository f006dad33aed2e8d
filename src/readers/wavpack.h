#pragma once

// TWavPack: WavPack (".wv") stream header, version 4 blocks ("wvpk") and version 3 files (a
// RIFF/WAVE header whose data chunk starts with a "wvpk" block), with the APE-family tag layer.

#include "readers/apetag.h"

#include <cmath>

class TWavPack : public TAPETagFamily {
public:
    using TAPETagFamily::TAPETagFamily;

    // "Mono", "Stereo", "Surround"; "Unknown" without a stream.
    QString ChannelMode() const override;
    // WavPack version (3 or 4); 0 when not a WavPack stream.
    int WavPackVersion() const { return version_; }
    int Channels() const { return channels_; }
    int Bits() const { return bits_; }
    int FormatTag() const { return formatTag_; }
    uint32_t Samples() const { return samples_; }
    uint32_t BSamples() const { return blockSamples_; }
    // kbit/s.
    int Bitrate() const { return int(std::lround(bitrate_)); }
    // Compressed size against the PCM size, in percent.
    double Ratio() const;
    // "WavPack 4 lossless (high)" and the like.
    QString Encoder() const { return encoder_; }

protected:
    void readStream(const TMediaFile& file, qint64 start) override;
    void clearStream() override;

private:
    bool readVersion3(const TMediaFile& file, qint64 start);
    bool readVersion4(const TMediaFile& file, qint64 start);

    int version_ = 0;
    int channels_ = 0;
    int bits_ = 0;
    int formatTag_ = 0;
    uint32_t samples_ = 0;
    uint32_t blockSamples_ = 0;
    double bitrate_ = 0;
    QString encoder_;
};
