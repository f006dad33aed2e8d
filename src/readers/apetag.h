#pragma once

// The tag layer shared by the APE-tag family (Monkey's Audio, Musepack, AAC, WavPack): an
// ID3v1 tag and an APE tag (APEv1/APEv2 layout, footer "APETAGEX") at the end of the file, read
// into fifteen fields and written back in place. Each member parses its own stream header.
//
// A save writes an APE tag of version 2000 (UTF-8; older tags carry 8-bit text in the code
// page) over the old APE tag and ID3v1 tag and cuts the file after it. Items other than the
// fifteen (ReplayGain, cover art, anything a tagger added) are written back unchanged.

#include "readers/tagmodel.h"
#include "readers/textcodec.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>
#include <cstdint>

class TMediaFile;
class TFileUpdate;

class TAPETagFamily : public TTagComponent {
public:
    static constexpr int kItemCount = 15;
    // Item keys in field order; matched ignoring case, written with this spelling.
    static const std::array<const char*, kItemCount> kItemKeys;
    static constexpr uint32_t kWrittenVersion = 2000;

    // The tag state: the APE footer as read and what lies at the end of the file.
    struct TagInfo {
        QByteArray Footer; // 32 bytes when an APE tag was found
        qint64 FileSize = 0;
        int ID3v1Size = 0;
        // A Lyrics3 v2 block between the APE tag and the ID3v1 tag (read in MP3 files only).
        qint64 Lyrics3Size = 0;
    };

    // An item other than the fifteen, as stored.
    struct TItem {
        QByteArray Key;
        uint32_t Flags = 0;
        QByteArray Value;
    };

    explicit TAPETagFamily(const TCodePage& codePage = TCodePage());

    void SetCodePage(const TCodePage& codePage) { codePage_ = codePage; }
    TCodePage CodePage() const { return codePage_; }

    QString Filename() const { return fileName_; }
    void SetFilename(const QString& fileName);

    bool ValidTag() const { return validTag_; }
    // APE tag version (1000, 2000), 0 without an APE tag.
    int Version() const { return version_; }
    // APE tag size from the footer (items and footer, without a header).
    qint64 Size() const { return size_; }
    int id3v1() const { return info_.ID3v1Size; }
    qint64 id3v2() const { return id3v2_; }
    qint64 FileLength() const { return info_.FileSize; }
    int Frequency() const { return frequency_; }
    virtual QString ChannelMode() const;
    double DurationInSeconds() const { return duration_; }
    QString Duration() const { return DurationHmsText(qint64(duration_)); }
    const TagInfo& Info() const { return info_; }
    const QList<TItem>& OtherItems() const { return otherItems_; }

    QString Title() const { return items_[0]; }
    QString Artist() const { return items_[1]; }
    QString Album() const { return items_[2]; }
    uint8_t Track() const { return track_; }
    QString Year() const { return items_[4]; }
    QString Genre() const { return items_[5]; }
    uint8_t GenreID() const { return genreID_; }
    QString Comment() const { return items_[6]; }
    QString Copyright() const { return items_[7]; }
    QString Composer() const { return items_[8]; }
    QString OrigArtist() const { return items_[9]; }
    QString URL() const { return items_[10]; }
    QString EncodedBy() const { return items_[11]; }
    QString Lyrics() const { return items_[12]; }
    QString BPM() const { return items_[13]; }
    QString AlbumArtist() const { return items_[14]; }
    // Track 0 reads as no track.
    TTagFields TagFields() override;

    // Leading and trailing blanks and control characters are removed.
    void SetTitle(const QString& v) { setItem(0, v); }
    void SetArtist(const QString& v) { setItem(1, v); }
    void SetAlbum(const QString& v) { setItem(2, v); }
    void SetTrack(uint8_t track);
    void SetYear(const QString& v) { setItem(4, v); }
    void SetGenre(const QString& v) { setItem(5, v); }
    // Values above 147 become 12.
    void SetGenreID(int id);
    void SetComment(const QString& v) { setItem(6, v); }
    void SetCopyright(const QString& v) { setItem(7, v); }
    void SetComposer(const QString& v) { setItem(8, v); }
    void SetOrigArtist(const QString& v) { setItem(9, v); }
    void SetURL(const QString& v) { setItem(10, v); }
    void SetEncodedBy(const QString& v) { setItem(11, v); }
    void SetLyrics(const QString& v) { setItem(12, v); }
    void SetBPM(const QString& v) { setItem(13, v); }
    void SetAlbumArtist(const QString& v) { setItem(14, v); }

    // Clears ValidTag, Version, Size, the fields (GenreID 12, Track 0) and the tag state.
    void ClearTag();
    // Writes the fields into Filename(); false and Error() when it could not.
    virtual bool SaveTag();

    // Texts without leading and trailing blanks and control characters.
    static QString TrimText(const QString& text);

protected:
    // The member's stream header at the given offset (after a leading ID3v2 tag).
    virtual void readStream(const TMediaFile& file, qint64 start) = 0;
    virtual void clearStream() = 0;
    // Whether a save first tests that the file can be opened for writing (and fires onError
    // when it cannot).
    virtual bool testsWritable() const { return true; }
    // Called after the tags were read.
    virtual void tagsRead() {}
    // Whether an APE tag is also looked for in front of a Lyrics3 v2 block, as MP3 taggers
    // write it; saving only knows the tag right before the ID3v1 tag.
    virtual bool readsBeforeLyrics3() const { return false; }

    // Reads the ID3v1 tag and the APE tag at the end into the fields.
    void readTags(const TMediaFile& file);
    // Replaces the old APE and ID3v1 tags with a new APE tag.
    bool writeApeTag(TFileUpdate& file);
    // Opens the file for a save; on failure sets Error() as the member's save says.
    bool openForSave(TFileUpdate& file);
    // Reads an ID3v1 tag into the fields; false when there is none.
    bool readID3v1();

    void setItem(int index, const QString& v);

    TCodePage codePage_;
    QString fileName_;
    TagInfo info_;
    bool validTag_ = false;
    int version_ = 0;
    qint64 size_ = 0;
    qint64 id3v2_ = 0;
    int frequency_ = 0;
    double duration_ = 0;

    std::array<QString, kItemCount> items_;
    uint8_t track_ = 0;
    uint8_t genreID_ = genres::kOther;
    QList<TItem> otherItems_;
};

// The APE tag (and ID3v1 tag) at the end of a file whose stream another reader analyses, as
// MP3 files may carry one.
class TAPETagOnly : public TAPETagFamily {
public:
    using TAPETagFamily::TAPETagFamily;
    // An APE footer was found (the fields then come from it, not from the ID3v1 tag).
    bool HasApeTag() const { return !info_.Footer.isEmpty(); }

protected:
    void readStream(const TMediaFile&, qint64) override {}
    void clearStream() override {}
    bool readsBeforeLyrics3() const override { return true; }
};
