#pragma once

// TAAC: raw AAC (".aac") stream header, ADIF or ADTS, with the APE-family tag layer. Its save
// writes an ID3v1 tag at the end; an APE tag already in the file is written too, so that what
// the next read shows is what was saved.

#include "readers/apetag.h"

#include <cmath>

class TAAC : public TAPETagFamily {
public:
    using TAPETagFamily::TAPETagFamily;

    enum class THeaderType { Unknown, ADIF, ADTS };

    // "Unknown", "Mono", "Stereo".
    QString ChannelMode() const override;
    // "MPEG-2 AAC LC" and the like.
    QString AACVersion() const;
    THeaderType HeaderType() const { return stream_.headerType; }
    // 1 Main, 2 LC, 3 SSR, 4 LTP; 0 unknown.
    int Profile() const { return stream_.profile; }
    // 2 or 4; 0 unknown.
    int MPEGVersion() const { return stream_.mpegVersion; }
    int Channels() const { return stream_.channels; }
    // kbit/s.
    int Bitrate() const { return int(std::lround(stream_.bitrate / 1000.0)); }
    bool VariableBitrate() const { return stream_.variable; }
    int Frames() const { return stream_.frames; }

    bool SaveTag() override;

protected:
    void readStream(const TMediaFile& file, qint64 start) override;
    void clearStream() override;
    // ValidTag: an ID3v1 or an APE tag was found.
    void tagsRead() override { validTag_ = id3v1() > 0 || !Info().Footer.isEmpty(); }

private:
    void readADIF(const QByteArray& header);
    void readADTS(const TMediaFile& file, qint64 start);

    // The stream header of the last read; cleared as a whole.
    struct TStream {
        THeaderType headerType = THeaderType::Unknown;
        int profile = 0;
        int mpegVersion = 0;
        int channels = 0;
        double bitrate = 0; // bit/s
        bool variable = false;
        int frames = 0;
    } stream_;
};
