#pragma once

// Advanced Systems Format files (".wma", ".wmv", ".asf").
//
// TWMATag reads and writes the tag of WMA audio: the Content Description texts, the Extended
// Content Description attributes and the attached pictures (WM/Picture attributes and the APIC
// frames of an embedded "ID3" attribute), and takes the audio properties from the File and
// Stream Properties objects. Saving rebuilds the file: the header objects in their order, the
// two description objects new, everything else (other objects of any size, attributes of other
// names or types, the data and index objects) byte for byte.
//
// TWMVInfo only reads: the video and audio streams of a WMV file and its description texts.

#include "readers/pictures.h"
#include "readers/tagmodel.h"
#include "readers/textcodec.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class TMediaFile;

namespace asf {

// A GUID in its usual text form {D1-D2-D3-D4}; in files stored as D1, D2, D3 little-endian and
// the eight bytes of D4 as they stand.
struct TGuid {
    uint32_t d1;
    uint16_t d2, d3;
    uint8_t d4[8];

    bool Matches(const uint8_t* p) const;
    QByteArray Bytes() const;
};

extern const TGuid kHeader, kFileProperties, kStreamProperties, kContentDescription,
    kExtendedContentDescription, kCodecList, kStreamBitrateProperties, kAudioMedia, kVideoMedia;

// Preroll-free play time in seconds from the File Properties fields (play duration in 100 ns
// units, preroll in milliseconds); 0 when the play duration does not exceed the preroll.
double PlaySeconds(uint64_t playDuration, uint64_t prerollMs);

} // namespace asf

class TWMATag : public TTagComponent {
public:
    // Largest picture file AddImage accepts: a picture must fit a 16-bit attribute length.
    static constexpr qint64 kMaxImageFile = 65000;
    // Highest believable bitrate of a file, bit/s.
    static constexpr uint32_t kMaxBitrate = 20000000;

    explicit TWMATag(const TCodePage& codePage = TCodePage());

    void SetCodePage(const TCodePage& codePage) { codePage_ = codePage; }

    // Clears everything, reads the file and fires onFileNameChange; returns Valid().
    bool Open(const QString& fileName);
    QString FileName() const { return fileName_; }

    // Writes the fields and pictures into FileName(); false with Error() (and onError).
    bool SaveTag();

    int ImagesCount() const { return int(images_.size()); }
    // The picture at index (0..ImagesCount()-1).
    const AList& Image(int index) const { return images_[size_t(index)].Item; }
    QString GetImageMime(int index) const;
    // 0, or the failure's code (no Error text).
    int SaveImage(int index, const QString& fileName);
    // Inserts a picture file at index (0..ImagesCount()) and saves the tag at once.
    bool AddImage(int index, const QString& fileName, const QString& description);
    // 0, or -1 with Error "Delete image"; removes the picture and saves the tag at once.
    int DeleteImage(int index);

    QString Title, Artist, Copyright, Comment;
    QString Album, AlbumArtist, Genre, Track, BPM, Composer, Year, OrigArtist, URL, EncodedBy,
        Lyrics;
    uint8_t GenreID = genres::kOther;
    TTagFields TagFields() override;

    qint64 FileSize = 0;
    uint8_t Channels = 0;
    QString ChannelMode;
    uint32_t SampleRate = 0;
    double Duration = 0;
    QString DurationText;
    uint32_t Bitrate = 0;

private:
    struct TImage {
        AList Item;
        bool WmPicture = false; // came from a WM/Picture attribute and goes back there
    };
    // A header object as found in the file.
    struct TObject {
        qint64 Pos = 0;
        qint64 Size = 0;
        enum Kind {
            Other,
            FileProperties,
            ContentDescription,
            ExtendedContentDescription
        } Type = Other;
    };
    // An attribute the component does not model, written back as it was read.
    struct TKeptAttribute {
        QString UpperName;
        QByteArray Raw;
    };

    void clear();
    void read();
    bool readHeader(const TMediaFile& file, uint64_t* playDuration, uint64_t* preroll,
                    bool* broadcast);
    void readContentDescription(QByteArrayView body);
    void readExtendedContentDescription(QByteArrayView body);
    // The attributes into the fields; the two track attributes are handed back raw.
    void readAttributes(QByteArrayView body, QString& track0, QString& trackNumber);
    // The APIC frames of an "ID3" attribute; false when it holds no acceptable ID3v2 tag.
    bool readEmbeddedId3(QByteArrayView value);
    bool buildContentDescription(QByteArray* object) const;
    // Empty, or why the attributes cannot be written whole; *written gets the upper-cased
    // names of the text attributes written.
    QString buildExtendedContentDescription(QByteArray* object, QStringList* written) const;
    bool saveFailed(const QString& error);

    TCodePage codePage_;
    QString fileName_;
    std::vector<TImage> images_;

    // What a save needs of the last read.
    qint64 headerSize_ = 0;
    uint32_t maxBitrate_ = 0;
    uint16_t formatChannels_ = 0;
    uint32_t sampleRate_ = 0;
    uint32_t avgBytesPerSec_ = 0;
    QByteArray headerReserved_;
    std::vector<TObject> objects_;
    std::vector<TKeptAttribute> kept_;
    std::vector<QByteArray> id3Frames_; // frames of the embedded ID3 tag other than APIC
    bool id3FramesConvertible_ = true;
    QString rating_; // the fifth description text, not published but kept
    bool headerComplete_ = false;
};

class TWMVInfo : public TTagComponent {
public:
    enum : uint8_t {
        StatusRead = 0,
        StatusCannotOpen = 100,
        StatusNotAsf = 200,
        StatusBadStream = 201
    };

    struct TVideoInfo {
        QString CodecName, CodecDescription;
        double Bitrate = 0; // kbit/s
        uint32_t Width = 0, Height = 0;
        uint16_t BitCount = 0;
    };
    struct TAudioInfo {
        uint16_t Channels = 0;
        uint32_t SampleRate = 0;
        uint32_t AvgBytesPerSec = 0;
        double Bitrate = 0; // kbit/s
        QString FormatName, CodecName, CodecDescription;
    };

    // Reads the file; returns and stores Valid() (= Error() is empty).
    bool Open(const QString& fileName);
    QString FileName() const { return fileName_; }

    uint8_t Status = StatusRead;
    double FileSize = 0;
    double Duration = 0; // seconds
    TVideoInfo VideoInfo;
    TAudioInfo AudioInfo;
    QString Title, Author, CopyrightText, Description, Rating;
    // From the extended content description.
    QString Album, Genre, Year, Track;
    // Title, author, copyright, description, album, genre, year and track.
    TTagFields TagFields() override;

private:
    void read();
    void readCodecList(QByteArrayView body);
    void readExtendedTexts(QByteArrayView body);
    bool readStreamProperties(QByteArrayView body);

    QString fileName_;
};
