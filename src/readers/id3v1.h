#pragma once

// TTagwellDescript: the tag at the end of an MP3 file, the 128-byte ID3v1/ID3v1.1 tag and, in
// front of it, a Lyrics3 v2 block carrying the lyrics and the long forms of title, artist and
// album. 8-bit texts are decoded and encoded with the code page given to the component.
// Saving changes the file in place: the old tail is overwritten and the file cut after the new
// one; a failed save puts the old tail back.

#include "readers/tagmodel.h"
#include "readers/textcodec.h"

#include <QString>
#include <cstdint>
#include <functional>

struct TTag {
    uint8_t track = 0;
    QString Header;
    QString Title;
    QString Artist;
    QString Album;
    QString Year;
    QString Comment;
    uint8_t GenreID = genres::kOther;
    uint8_t VersionLow = 0;
};

class TTagwellDescript : public TTagComponent {
public:
    // Largest Lyrics3 field and block the fixed-width decimal sizes can describe.
    static constexpr int kMaxLyrics3Field = 99999;
    static constexpr int kMaxLyrics3Block = 999999;

    explicit TTagwellDescript(const TCodePage& codePage = TCodePage());

    void SetCodePage(const TCodePage& codePage) { codePage_ = codePage; }
    TCodePage CodePage() const { return codePage_; }

    QString Filename() const { return fileName_; }
    void SetFilename(const QString& fileName);

    const TTag& Tagwell() const { return tag_; }
    void SetTagwell(const TTag& tag);

    uint8_t track() const { return tag_.track; }
    QString Title() const { return tag_.Title; }
    QString Artist() const { return tag_.Artist; }
    QString Album() const { return tag_.Album; }
    QString Year() const { return tag_.Year; }
    QString Comment() const { return tag_.Comment; }
    uint8_t GenreID() const { return tag_.GenreID; }
    uint8_t VersionLow() const { return tag_.VersionLow; }
    QString Lyrics() const { return lyrics_; }
    // Track 0 reads as no track; the genre text is the list's name of GenreID.
    TTagFields TagFields() override;
    bool UseLyrics3() const { return useLyrics3_; }
    // Whether the last read found a Lyrics3 v2 block.
    bool HasLyrics3() const { return hasLyrics3_; }

    void SetTrack(uint8_t track);
    void SetTitle(const QString& v);
    void SetArtist(const QString& v);
    void SetAlbum(const QString& v);
    void SetYear(const QString& v);
    void SetComment(const QString& v);
    void SetGenreID(int id);
    void SetLyrics(const QString& v);
    void SetUseLyrics3(bool use) { useLyrics3_ = use; }

    // Writes the tag into Filename(); false (and Error()) when it could not.
    bool SaveTag();
    // The tag (and Lyrics3 block) a save puts at the end of a file of size bytes read through
    // readAt, and where it goes: over the old one, or at the end. False (Error()) when the tag
    // cannot be made. Nothing is written.
    bool TailFor(const std::function<QByteArray(qint64, qint64)>& readAt, qint64 size,
                 qint64* tailStart, QByteArray* newTail);

private:
    void read();
    void clear();
    QString decodeField(QByteArrayView field) const;
    // The text encoded and cut to at most width bytes, never inside a character.
    QByteArray encodeCut(const QString& text, qsizetype width) const;

    TCodePage codePage_;
    QString fileName_;
    TTag tag_;
    QString lyrics_;
    bool useLyrics3_ = true;
    bool hasLyrics3_ = false;
};
