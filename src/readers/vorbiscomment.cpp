/*
 * Turns a Vorbis comment into raw byte entries and back, and carries the setters and field record
 * that the Ogg and FLAC components share. Parse cuts the block into entries without interpreting
 * them; Split and Entry convert one entry between bytes and text, so untouched entries can pass
 * from Parse to Build byte for byte. The component's setters store into the one record tag_ and
 * fire the change notice afterwards.
 */
#include "readers/vorbiscomment.h"

#include "readers/bytes.h"
#include "readers/textcodec.h"

namespace vorbis {

bool Parse(QByteArrayView data, TComments* out) {
    *out = TComments();
    bytes::TByteCursor c(data);
    const uint32_t vendorLength = c.LE32();
    if (!c.Has(vendorLength))
        return false;
    out->Vendor = c.Take(vendorLength).toByteArray();
    uint32_t count = c.LE32();
    if (!c.Ok())
        return false;
    // Set before the loop, so End is right even when there are no entries or the first one is cut
    // off.
    out->End = c.Pos();
    // Each entry takes at least its 4-byte length, so the loop is bounded by the data.
    for (; count > 0; --count) {
        const uint32_t length = c.LE32();
        // A cut-off entry ends the list but not the parse: the entries before it stay, and
        // Complete stays false to tell the caller.
        if (!c.Ok() || !c.Has(length))
            return true;
        out->Items.append(c.Take(length).toByteArray());
        out->End = c.Pos();
    }
    out->Complete = true;
    return true;
}

QByteArray Build(QByteArrayView vendor, const QList<QByteArray>& items) {
    QByteArray out;
    uint8_t n[4];
    bytes::PutLE32(n, uint32_t(vendor.size()));
    out.append(reinterpret_cast<const char*>(n), 4).append(vendor);
    bytes::PutLE32(n, uint32_t(items.size()));
    out.append(reinterpret_cast<const char*>(n), 4);
    for (const QByteArray& item : items) {
        bytes::PutLE32(n, uint32_t(item.size()));
        out.append(reinterpret_cast<const char*>(n), 4).append(item);
    }
    return out;
}

bool Split(QByteArrayView item, QByteArray* name, QString* value) {
    // Only the first '=' separates, so a value may hold more of them: "URL=a?b=c" gives URL and
    // "a?b=c".
    const qsizetype eq = item.indexOf('=');
    if (eq < 0)
        return false;
    *name = item.first(eq).toByteArray().toUpper();
    *value = text::DecodeUtf8(item.sliced(eq + 1));
    return true;
}

QByteArray Entry(QByteArrayView name, const QString& value) {
    return name.toByteArray() + '=' + text::EncodeUtf8(value);
}

} // namespace vorbis

void TVorbisTagComponent::Setogg(const TVorbisTag& tag) {
    tag_ = tag;
    // An id past the genre table is replaced before the change is announced.
    if (tag_.GenreID >= genres::kCount)
        tag_.GenreID = genres::kOther;
    FireChange();
}

QString TVorbisTagComponent::ChannelModeText(int channels) {
    switch (channels) {
    case 1:
        return modes::Mono();
    case 2:
        return modes::Stereo();
    default:
        return QStringLiteral("unknown");
    }
}

void TVorbisTagComponent::SetGenreID(int id) {
    tag_.GenreID = uint8_t(id >= 0 && id < genres::kCount ? id : genres::kOther);
    FireChange();
}

TTagFields TVorbisTagComponent::TagFields() {
    return {.Title = tag_.title,
            .Artist = tag_.artist,
            .Album = tag_.album,
            .AlbumArtist = tag_.AlbumArtist,
            .Year = tag_.year,
            .Comment = tag_.comment,
            .Genre = tag_.Genre,
            .Track = tag_.track,
            .Lyrics = tag_.lyrics,
            .Composer = tag_.composer,
            .OrigArtist = tag_.OrigArtist,
            .Copyright = tag_.copyright,
            .URL = tag_.URL,
            .EncodedBy = tag_.EncodedBy,
            .BPM = tag_.BPM,
            .GenreID = tag_.GenreID};
}
