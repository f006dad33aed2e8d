#pragma once

// TTagwell2: ID3v2 tags (versions 2.2, 2.3 and 2.4) at the start of MP3 files and in an
// "id3 " chunk of WAV files. Reads the fields the catalogue stores and the attached pictures,
// and keeps every other frame, which a save writes back. Saves always write ID3v2.3: in place
// when the old tag has room (at most 500 bytes to spare), otherwise by rebuilding the file
// beside itself (TFileRewrite), so the original is never lost.

#include "readers/pictures.h"
#include "readers/tagmodel.h"
#include "readers/textcodec.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>

struct TTag2 {
    QString track, title, artist, album, AlbumArtist, year, Genre, comment, text, composer,
        OrigArtist, copyright, URL, EncodedBy, bpm;
    uint8_t GenreID = genres::kOther;
    uint8_t VersionLow = 0;
    uint8_t VersionHigh = 0;
    uint8_t flags = 0;
    qint32 TagSize = 0;
    qint32 ImagesCount = 0;
};

// A frame the component does not model, held in ID3v2.3 form for writing back.
struct TID3Frame {
    QByteArray ID;      // four characters
    uint8_t Status = 0; // ID3v2.3 status flags (file alter preservation, read only)
    uint8_t Format = 0; // ID3v2.3 format flags of an encrypted frame, else 0
    QByteArray Body;    // decoded body (encrypted frames: as stored, with their extra bytes)
};

// Frames of one text kind that a tag held more than once, and the field text read from them.
struct TRepeatedFrames {
    QList<TID3Frame> Frames;
    QString Joined;
};

class TTagwell2 : public TTagComponent {
public:
    static constexpr int kPadding = 500;

    explicit TTagwell2(const TCodePage& codePage = TCodePage());

    void SetCodePage(const TCodePage& codePage) { codePage_ = codePage; }
    TCodePage CodePage() const { return codePage_; }

    QString FileName() const { return fileName_; }
    void SetFileName(const QString& fileName);

    QString LyricsLanguage() const { return lyricsLanguage_; }
    void SetLyricsLanguage(const QString& language) { lyricsLanguage_ = language; }

    const TTag2& Tagwell() const { return tag_; }

    QString track() const { return tag_.track; }
    QString title() const { return tag_.title; }
    QString artist() const { return tag_.artist; }
    QString album() const { return tag_.album; }
    QString AlbumArtist() const { return tag_.AlbumArtist; }
    QString year() const { return tag_.year; }
    QString Genre() const { return tag_.Genre; }
    QString comment() const { return tag_.comment; }
    QString text() const { return tag_.text; }
    QString composer() const { return tag_.composer; }
    QString OrigArtist() const { return tag_.OrigArtist; }
    QString copyright() const { return tag_.copyright; }
    QString URL() const { return tag_.URL; }
    QString EncodedBy() const { return tag_.EncodedBy; }
    QString bpm() const { return tag_.bpm; }
    uint8_t GenreID() const { return tag_.GenreID; }
    uint8_t VersionHigh() const { return tag_.VersionHigh; }
    uint8_t VersionLow() const { return tag_.VersionLow; }
    qint32 TagSize() const { return tag_.TagSize; }
    qint32 ImagesCount() const { return tag_.ImagesCount; }
    // The lyrics are the text field.
    TTagFields TagFields() override;

    void Settrack(const QString& v) { set(tag_.track, v); }
    void Settitle(const QString& v) { set(tag_.title, v); }
    void Setartist(const QString& v) { set(tag_.artist, v); }
    void Setalbum(const QString& v) { set(tag_.album, v); }
    void SetAlbumArtist(const QString& v) { set(tag_.AlbumArtist, v); }
    void Setyear(const QString& v) { set(tag_.year, v); }
    void SetGenre(const QString& v) { set(tag_.Genre, v); }
    void Setcomment(const QString& v) { set(tag_.comment, v); }
    void Settext(const QString& v) { set(tag_.text, v); }
    void Setcomposer(const QString& v) { set(tag_.composer, v); }
    void SetOrigArtist(const QString& v) { set(tag_.OrigArtist, v); }
    void Setcopyright(const QString& v) { set(tag_.copyright, v); }
    void SetURL(const QString& v) { set(tag_.URL, v); }
    void SetEncodedBy(const QString& v) { set(tag_.EncodedBy, v); }
    void Setbpm(const QString& v) { set(tag_.bpm, v); }
    void SetGenreID(int id);

    // Writes the tag into FileName(); false (and Error()) when it could not, the file unchanged.
    bool SaveTag();

    const QList<AList>& Images() const { return images_; }
    QString GetImageMime(int index);
    int SaveImage(int index, const QString& fileName);
    bool AddImage(int index, const QString& fileName, const QString& description);
    int DeleteImage(int index);

    // Frames read but not modelled, in file order; a save writes them back.
    const QList<TID3Frame>& KeptFrames() const { return kept_; }

    // Called between the 64 KiB blocks of a save that rebuilds the file; false cancels it.
    std::function<bool()> onSaveBlock;
    // When set (an MP3 file's ID3v1 tag), the end of the file from *tailStart on becomes
    // *newTail in the same save, so that the file is always wholly old or wholly new; false (with
    // Error() set by the caller's means) refuses the save before anything is written.
    std::function<bool(const std::function<QByteArray(qint64, qint64)>& readAt, qint64 size,
                       qint64* tailStart, QByteArray* newTail)>
        TailOfFile;

private:
    void set(QString& field, const QString& v) {
        field = v;
        FireChange();
    }
    void clear();
    void read();
    bool locateWavTag(class TMediaFile& file);
    void parseFrames(const QByteArray& data, int version);
    void applyGenreRules();
    // The field a text frame (ID3v2.3 name) fills; null for others.
    const QString* textField(QByteArrayView id) const;
    QByteArray buildFrames() const;
    bool save();

    TCodePage codePage_;
    QString fileName_;
    QString lyricsLanguage_ = QStringLiteral("eng");
    TTag2 tag_;
    QList<AList> images_;
    QList<TID3Frame> kept_;
    // A save whose field still equals Joined writes these frames again instead of one.
    QHash<QByteArray, TRepeatedFrames> repeated_;
    bool genreList_ = false; // the genre text joins several genres
    QString urlDescription_;
    bool isWav_ = false;
    qint64 tagPos_ = 0;       // where the tag starts (the data of a WAV "id3 " chunk)
    qint64 wavChunkEnd_ = -1; // end of the "id3 " chunk (with its pad byte); -1 without one
    bool hasTag_ = false;     // a header was accepted, so the old tag's bytes are known
    bool footer_ = false;
};
