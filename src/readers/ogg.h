#pragma once

// TOgg: stream properties and Vorbis comment of an Ogg file, and the comment written back. The
// first audio stream among the streams that begin the file is read: Vorbis, Opus, FLAC or Speex
// (a Theora video stream beside it is passed over); saving handles Vorbis and Opus streams that
// begin the file. Reading assembles the identification and comment packets from the first pages of
// the stream (a comment may span several pages: cover art, long lyrics) and takes the duration from
// the granule position of the last page, found in small windows at the end of the file. Saving
// rebuilds the header pages that carry the comment, renumbering later pages when their count
// changes, and replaces the file through TFileRewrite. Comments the component does not model
// (ReplayGain, cover art, identifiers ...) are written back unchanged.

#include "readers/bytes.h"
#include "readers/vorbiscomment.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

using TOggVorbis = TVorbisTag;

class TOgg : public TVorbisTagComponent {
public:
    enum class TCodec { None, Vorbis, Opus, Flac, Speex };

    // Vendor text that a save puts into the comment header.
    static constexpr char kSaveVendor[] = "Xiph.Org libVorbis I 20040628 Tagwell";

    QString FileName() const { return fileName_; }
    void SetFileName(const QString& fileName);

    qint64 FileLength() const { return fileLength_; }
    // "Mono", "Stereo", otherwise "unknown".
    QString ChannelMode() const { return ChannelModeText(channels_); }
    // Sample rate, 0 outside 8000..48000 (for FLAC 8000..655350).
    int frequency() const;
    // Nominal bitrate in kbit/s, 0 outside 16..350.
    int BitrateNominal() const;
    // The nominal bitrate, else (FLAC, Opus, a stream that announces none) the average of the
    // audio pages over the duration; kbit/s, 0 when neither is known.
    int Bitrate() const;
    qint64 DurationInSeconds() const;
    QString Duration() const { return DurationHmsText(DurationInSeconds()); }
    // Vendor text of the comment header (the encoder).
    QString Vendor() const { return QString::fromUtf8(vendor_); }

    // Offset of the first page (after a leading ID3v2 tag).
    qint64 AudioStart() const { return audioStart_; }
    // Granule position of the stream's last page: samples per channel (for Opus less the
    // samples its decoder skips at the start).
    uint64_t Samples() const { return samples_; }
    TCodec Codec() const { return codec_; }
    // "Vorbis", "Opus", "FLAC", "Speex"; empty when nothing was read.
    QString CodecName() const;

    // Writes the fields into FileName(); false and Error() when it could not.
    bool SaveTag();

private:
    void read();
    void clear();
    qint64 dataStart(const TMediaFile& file, qint64 streamStart, TCodec codec,
                     QByteArrayView ident);
    void readLastGranule(const TMediaFile& file, uint32_t serial, bool multiplexed);

    QString fileName_;
    qint64 fileLength_ = 0;
    qint64 audioStart_ = 0;
    int channels_ = 0;
    uint32_t sampleRate_ = 0;
    int32_t nominalBitrate_ = 0;
    uint64_t samples_ = 0;
    // Bytes of the stream after its header packets; 0 beside another stream.
    qint64 audioBytes_ = 0;
    TCodec codec_ = TCodec::None;
    // Opus: what follows the comments in its packet (kept on saving when it is meant to be).
    QByteArray commentTail_;
    QByteArray vendor_;
    // Comments the fields do not carry: known names shadowed by a later one of the same
    // field (written before the fields, so the fields still win), and unknown ones.
    QList<QByteArray> shadowed_;
    // Comments of one name met more than once, and the field text joined from them.
    struct TRepeat {
        QString TVorbisTag::*Field;
        QString Joined;
        QList<QByteArray> Items;
    };
    QList<TRepeat> repeats_;
    QList<QByteArray> extras_;
};
