#pragma once

// The Vorbis comment (a vendor text and NAME=value entries, UTF-8) that Ogg Vorbis and FLAC
// files carry, and the field record and properties the two components publish alike.

#include "readers/tagmodel.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <cstdint>

// The published tag record of the Ogg and FLAC components.
struct TVorbisTag {
    QString track, title, artist, album, AlbumArtist, year, Genre, comment, lyrics, composer;
    QString OrigArtist, copyright, URL, EncodedBy, BPM;
    uint8_t GenreID = genres::kOther;
    uint8_t VersionLow = 0;
    uint8_t VersionHigh = 0;
    // Bytes of the comment data last read.
    uint32_t CommentLength = 0;
};

namespace vorbis {

struct TComments {
    QByteArray Vendor;
    // Entries as stored, in file order.
    QList<QByteArray> Items;
    // Offset just after the last entry read.
    qsizetype End = 0;
    // Every entry the count announced was present.
    bool Complete = false;
};

// Vendor, count and entries from the start of data (no packet type, no framing bit). A count
// that promises more than the data hold stops at the end of the data. False when not even the
// vendor text fits.
bool Parse(QByteArrayView data, TComments* out);
// The same layout built from a vendor and raw entries.
QByteArray Build(QByteArrayView vendor, const QList<QByteArray>& items);

// Name (ASCII upper-cased) and value (decoded from UTF-8) of an entry; false without '='.
bool Split(QByteArrayView item, QByteArray* name, QString* value);
// NAME=value with the value in UTF-8.
QByteArray Entry(QByteArrayView name, const QString& value);

} // namespace vorbis

// Fields and setters the Ogg and FLAC components share. Texts are Unicode inside and UTF-8 in
// the file, so no code page is involved.
class TVorbisTagComponent : public TTagComponent {
public:
    const TVorbisTag& ogg() const { return tag_; }
    void Setogg(const TVorbisTag& tag);

    QString track() const { return tag_.track; }
    QString title() const { return tag_.title; }
    QString artist() const { return tag_.artist; }
    QString album() const { return tag_.album; }
    QString AlbumArtist() const { return tag_.AlbumArtist; }
    QString year() const { return tag_.year; }
    QString Genre() const { return tag_.Genre; }
    QString comment() const { return tag_.comment; }
    QString lyrics() const { return tag_.lyrics; }
    QString composer() const { return tag_.composer; }
    QString OrigArtist() const { return tag_.OrigArtist; }
    QString copyright() const { return tag_.copyright; }
    QString URL() const { return tag_.URL; }
    QString EncodedBy() const { return tag_.EncodedBy; }
    QString BPM() const { return tag_.BPM; }
    uint8_t GenreID() const { return tag_.GenreID; }
    TTagFields TagFields() override;

    void SetTrack(const QString& v) { set(&TVorbisTag::track, v); }
    void SetTitle(const QString& v) { set(&TVorbisTag::title, v); }
    void SetArtist(const QString& v) { set(&TVorbisTag::artist, v); }
    void SetAlbum(const QString& v) { set(&TVorbisTag::album, v); }
    void SetAlbumArtist(const QString& v) { set(&TVorbisTag::AlbumArtist, v); }
    void SetYear(const QString& v) { set(&TVorbisTag::year, v); }
    void SetGenre(const QString& v) { set(&TVorbisTag::Genre, v); }
    void SetComment(const QString& v) { set(&TVorbisTag::comment, v); }
    void SetLyrics(const QString& v) { set(&TVorbisTag::lyrics, v); }
    void SetComposer(const QString& v) { set(&TVorbisTag::composer, v); }
    void SetOrigArtist(const QString& v) { set(&TVorbisTag::OrigArtist, v); }
    void SetCopyright(const QString& v) { set(&TVorbisTag::copyright, v); }
    void SetURL(const QString& v) { set(&TVorbisTag::URL, v); }
    void SetEncodedBy(const QString& v) { set(&TVorbisTag::EncodedBy, v); }
    void SetBPM(const QString& v) { set(&TVorbisTag::BPM, v); }
    // Values above 147 become 12 ("Other").
    void SetGenreID(int id);

protected:
    // "Mono", "Stereo", otherwise "unknown".
    static QString ChannelModeText(int channels);

    void set(QString TVorbisTag::*field, const QString& v) {
        tag_.*field = v;
        FireChange();
    }

    TVorbisTag tag_;
};
