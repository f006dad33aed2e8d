#pragma once

// TFlacTag over TFLACfile: stream properties and Vorbis comment of a FLAC file, and the comment
// written back. TFLACfile walks the metadata blocks ("fLaC", STREAMINFO, then the blocks up to
// the one marked last), keeps every block it does not rewrite (seek table, application data,
// pictures, cue sheets ...) and every comment no field carries, so that a save changes only the
// comment. A save that fits the comment into the old comment and padding space writes in place;
// otherwise the file is rebuilt through TFileRewrite with 4096 bytes of fresh padding.

#include "readers/vorbiscomment.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>
#include <cstdint>

class TMediaFile;

class TFLACfile {
public:
    // The comment names that have a field of their own, in the order a save writes them
    // (ENCODEDBY goes out under ENCODER as well).
    static constexpr int kFieldCount = 31;
    static const std::array<const char*, kFieldCount> kFieldNames;
    static constexpr char kDefaultVendor[] = "reference libFLAC 1.1.0 20030126";
    static constexpr int kNewPadding = 4096;

    struct TBlock {
        uint8_t Type = 0;
        qint64 Offset = 0; // of the block data
        qint64 Length = 0;
        // Read only for a save: a read for the catalogue needs no pictures.
        QByteArray Data;
    };

    // Reads stream information, blocks and comment; false when the file is not a valid FLAC file.
    bool ReadFromFile(const QString& fileName);
    // Writes the fields and extra comments into the file; false when it could not.
    bool SaveToFile(const QString& fileName);

    bool IsValid() const { return valid_; }
    QString LastError() const { return lastError_; }

    // Field by comment name (one of kFieldNames); an unknown name gives an empty scratch text.
    QString Field(const char* name) const;
    void SetField(const char* name, const QString& value);

    uint8_t Channels = 0;
    uint32_t SampleRate = 0;
    uint8_t BitsPerSample = 0;
    uint64_t Samples = 0;
    qint64 FileSize = 0;
    // Offset of "fLaC" (after a leading ID3v2 tag) and of the first audio frame.
    qint64 FlacStart = 0;
    qint64 AudioStart = 0;
    // kbit/s over the audio data.
    int Bitrate = 0;
    double Duration() const { return valid_ && SampleRate ? double(Samples) / SampleRate : 0.0; }

    QByteArray Vendor;
    // Comments no field carries (other names, repeats), as stored, in file order.
    QList<QByteArray> ExtraComments;
    // Blocks a save keeps (all but STREAMINFO, the comment and the padding), in file order;
    // their data are read when saving.
    QList<TBlock> KeptBlocks;

private:
    struct TLayout;
    void resetStream();
    void resetTags();
    bool readLayout(const TMediaFile& file, TLayout* layout, bool withData);
    void parseComment(QByteArrayView data);

    std::array<QString, kFieldCount> fields_;
    bool valid_ = false;
    QString lastError_;
    // Comments of one field name met more than once, and the field text joined from them.
    struct TRepeat {
        QList<QByteArray> Items;
        QString Joined;
    };
    std::array<TRepeat, kFieldCount> repeats_;
};

class TFlacTag : public TVorbisTagComponent {
public:
    QString FileName() const { return fileName_; }
    void SetFileName(const QString& fileName);

    qint64 FileLength() const { return flac_.FileSize; }
    // "Mono", "Stereo", otherwise "unknown".
    QString ChannelMode() const { return ChannelModeText(flac_.Channels); }
    int frequency() const { return int(flac_.SampleRate); }
    qint64 DurationInSeconds() const { return qint64(flac_.Duration()); }
    QString Duration() const { return DurationHmsText(DurationInSeconds()); }
    int BitsPerSample() const { return flac_.BitsPerSample; }
    int Bitrate() const { return flac_.Bitrate; }

    const TFLACfile& FLACfile() const { return flac_; }

    // Writes the fields into FileName(); false and Error() "Saving tags" when it could not.
    bool SaveTag();

private:
    QString fileName_;
    TFLACfile flac_;
};
