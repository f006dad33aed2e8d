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
    int WavPackVersion() const { return stream_.version; }
    int Channels() const { return stream_.channels; }
    int Bits() const { return stream_.bits; }
    int FormatTag() const { return stream_.formatTag; }
    // Samples of the stream; for DSD, bytes of eight 1-bit samples a channel.
    uint32_t Samples() const { return stream_.samples; }
    uint32_t BSamples() const { return stream_.blockSamples; }
    // kbit/s.
    int Bitrate() const { return int(std::lround(stream_.bitrate)); }
    // Compressed size against the PCM size, in percent.
    double Ratio() const;
    // "WavPack 4 lossless (high)" and the like.
    QString Encoder() const { return stream_.encoder; }

protected:
    void readStream(const TMediaFile& file, qint64 start) override;
    void clearStream() override;

private:
    bool readVersion3(const TMediaFile& file, qint64 start);
    bool readVersion4(const TMediaFile& file, qint64 start);

    // The stream header of the last read; cleared as a whole.
    struct TStream {
        int version = 0;
        int channels = 0;
        int bits = 0;
        int formatTag = 0;
        uint32_t samples = 0;
        uint32_t blockSamples = 0;
        // Sample frames a second when they differ from the rate shown (DSD: bytes of 8 bits).
        int samplesPerSecond = 0;
        double bitrate = 0;
        QString encoder;
    } stream_;
};
