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
    THeaderType HeaderType() const { return headerType_; }
    // 1 Main, 2 LC, 3 SSR, 4 LTP; 0 unknown.
    int Profile() const { return profile_; }
    // 2 or 4; 0 unknown.
    int MPEGVersion() const { return mpegVersion_; }
    int Channels() const { return channels_; }
    // kbit/s.
    int Bitrate() const { return int(std::lround(bitrate_ / 1000.0)); }
    bool VariableBitrate() const { return variable_; }
    int Frames() const { return frames_; }

    bool SaveTag() override;

protected:
    void readStream(const TMediaFile& file, qint64 start) override;
    void clearStream() override;
    // ValidTag: an ID3v1 or an APE tag was found.
    void tagsRead() override { validTag_ = id3v1() > 0 || !Info().Footer.isEmpty(); }

private:
    void readADIF(const QByteArray& header);
    void readADTS(const TMediaFile& file, qint64 start);

    THeaderType headerType_ = THeaderType::Unknown;
    int profile_ = 0;
    int mpegVersion_ = 0;
    int channels_ = 0;
    double bitrate_ = 0; // bit/s
    bool variable_ = false;
    int frames_ = 0;
};
