/*
 * Reads and writes the tag area at the end of an MP3 file: a 128-byte ID3v1 tag, optionally
 * preceded by a Lyrics3 block. Reading takes the short fixed fields first and lets the Lyrics3
 * fields replace them with longer texts. The setters limit values in memory and announce the
 * change, but touch no file. For a save, TailFor finds where the old tag area begins and builds
 * the new one as a single byte block; SaveTag then writes it there and cuts the file to fit.
 */
#include "readers/id3v1.h"

#include "readers/bytes.h"
#include "readers/rewrite.h"

namespace {

const char kNoTag[] = "MP3 does not contain a MP3 tag or wrong file format!";
const char kTooSmall[] = "Error. File too small to be a MP3 file!";

} // namespace

TTagwellDescript::TTagwellDescript(const TCodePage& codePage) : codePage_(codePage) {
    clear();
}

void TTagwellDescript::clear() {
    tag_ = TTag();
    lyrics_.clear();
    hasLyrics3_ = false;
}

// An error found by read() is announced before the file name change.
void TTagwellDescript::SetFilename(const QString& fileName) {
    fileName_ = fileName;
    read();
    FireFileNameChange();
}

// Applies the same limits as the single setters, but announces one change. Title, artist and album
// are not cut here, because a Lyrics3 block can carry them beyond 30 bytes.
void TTagwellDescript::SetTagwell(const TTag& tag) {
    tag_ = tag;
    if (tag_.GenreID != genres::kNone && tag_.GenreID >= genres::kCount)
        tag_.GenreID = genres::kOther;
    tag_.Year = tag_.Year.left(4);
    tag_.Comment = tag_.Comment.left(tag_.track != 0 ? 28 : 30);
    FireChange();
}

// Track 0 means no track number. Going back to 0 does not bring back comment text that was cut.
void TTagwellDescript::SetTrack(uint8_t track) {
    tag_.track = track;
    if (track != 0)
        tag_.Comment = tag_.Comment.left(28); // the last two comment bytes carry the track
    FireChange();
}

void TTagwellDescript::SetTitle(const QString& v) {
    tag_.Title = v;
    FireChange();
}
void TTagwellDescript::SetArtist(const QString& v) {
    tag_.Artist = v;
    FireChange();
}
void TTagwellDescript::SetAlbum(const QString& v) {
    tag_.Album = v;
    FireChange();
}
void TTagwellDescript::SetYear(const QString& v) {
    tag_.Year = v.left(4);
    FireChange();
}
void TTagwellDescript::SetLyrics(const QString& v) {
    lyrics_ = v;
    FireChange();
}

void TTagwellDescript::SetComment(const QString& v) {
    // This limit counts characters; encodeCut applies the limit in bytes when the tag is built.
    tag_.Comment = v.left(tag_.track != 0 ? 28 : 30);
    FireChange();
}

void TTagwellDescript::SetGenreID(int id) {
    // kNone is tested on its own so that "no genre" is kept, while other values outside the table,
    // such as -1, become kOther.
    tag_.GenreID =
        uint8_t(id == genres::kNone || (id >= 0 && id < genres::kCount) ? id : genres::kOther);
    FireChange();
}

QString TTagwellDescript::decodeField(QByteArrayView field) const {
    // Some writers leave old bytes behind the terminating zero; they are not part of the text.
    const qsizetype zero = field.indexOf('\0');
    if (zero >= 0)
        field = field.first(zero);
    return codePage_.Decode(text::TrimFixedField(field));
}

// Shortens the text by characters until its encoding fits, since cutting the bytes could split a
// multi-byte character. Twenty two-byte characters at width 30 end up as fifteen.
QByteArray TTagwellDescript::encodeCut(const QString& text, qsizetype width) const {
    QByteArray b = codePage_.Encode(text);
    if (b.size() <= width)
        return b;
    QString t = text.left(width);
    while (!t.isEmpty() && (b = codePage_.Encode(t)).size() > width)
        t.chop(1);
    return t.isEmpty() ? QByteArray() : b;
}

void TTagwellDescript::read() {
    clear();
    valid_ = false;
    error_.clear();
    if (!TMediaFile::Exists(fileName_)) {
        error_ = QStringLiteral("Error. File does not exist!");
        FireError();
        return;
    }
    TMediaFile file;
    if (!file.Open(fileName_) || file.Size() < 128) {
        error_ = QString::fromLatin1(kTooSmall);
        FireError();
        return;
    }
    const qint64 size = file.Size();
    const QByteArray t = file.ReadAt(size - 128, 128);
    if (t.size() != 128) {
        error_ = QString::fromLatin1(kTooSmall);
        FireError();
        return;
    }
    if (!t.startsWith("TAG")) {
        error_ = QString::fromLatin1(kNoTag);
        clear();
        tag_.Header = QStringLiteral("TAG");
        FireError();
        return;
    }
    const QByteArrayView v(t);
    tag_.Header = QStringLiteral("TAG");
    tag_.Title = decodeField(v.sliced(3, 30));
    tag_.Artist = decodeField(v.sliced(33, 30));
    tag_.Album = decodeField(v.sliced(63, 30));
    tag_.Year = decodeField(v.sliced(93, 4));
    // A zero at byte 125 followed by a non-zero byte marks the variant with a track number, which
    // leaves 28 bytes for the comment. Otherwise all 30 bytes are comment.
    if (t[125] == 0 && t[126] != 0) {
        tag_.track = uint8_t(t[126]);
        tag_.Comment = decodeField(v.sliced(97, 28));
        tag_.VersionLow = 1;
    } else {
        tag_.Comment = decodeField(v.sliced(97, 30));
    }
    const uint8_t genre = uint8_t(t[127]);
    tag_.GenreID = genre == genres::kNone || genre < genres::kCount ? genre : genres::kOther;
    // From here the tag counts as valid; trouble in the Lyrics3 block sets error_ but does not
    // take that back.
    valid_ = true;

    if (size < 146)
        return;
    // Directly before the 128-byte tag stand six size digits and the nine-byte end marker, 15
    // bytes in all.
    const QByteArray end = file.ReadAt(size - 143, 15);
    if (end.size() != 15 || end.mid(6, 9) != "LYRICS200")
        return;
    const qint64 n = bytes::ParseDecimal(QByteArrayView(end).first(6));
    // The size counts from the start marker up to the digits, so it is at least the marker's 11
    // bytes. Unreadable digits give -1 and fail the same test. In a file of 5000 bytes, size 100
    // puts the start marker at 4757.
    if (n < 11 || n > size - 143 || !file.HasAt(size - n - 143, "LYRICSBEGIN"))
        return;
    // The presence of a block is recorded even when its contents are not wanted.
    hasLyrics3_ = true;
    if (!useLyrics3_)
        return;
    const QByteArray block = file.ReadAt(size - n - 143 + 11, n - 11);
    if (block.size() != n - 11) {
        error_ = QStringLiteral("MP3 Lyrics3 Error");
        return;
    }
    bytes::TByteCursor c(block);
    // r is what is left of the block. A field takes 8 bytes for name and length plus its data, so
    // "LYR00005Hello" uses 13.
    qint64 r = n - 11;
    while (r >= 8) {
        const QByteArrayView id = c.Take(3);
        const qint64 len = bytes::ParseDecimal(c.Take(5));
        if (!c.Ok() || len < 0) {
            error_ = QStringLiteral("MP3 Lyrics3 Error");
            return;
        }
        // A length beyond the block ends the loop; the fields read so far are kept.
        if (len > r - 8)
            break;
        const QString value = codePage_.Decode(c.Take(qsizetype(len)));
        r -= len + 8;
        // Unknown names are skipped, as the cursor has already moved past their data.
        if (id == "LYR")
            lyrics_ = value;
        else if (id == "EAL")
            tag_.Album = value;
        else if (id == "EAR")
            tag_.Artist = value;
        else if (id == "ETT")
            tag_.Title = value;
    }
}

// Works through readAt, so it depends on no particular file class. The results are set on success
// only; on failure error_ holds the reason.
bool TTagwellDescript::TailFor(const std::function<QByteArray(qint64, qint64)>& readAt, qint64 size,
                               qint64* tailStart, QByteArray* newTail) {
    // Without an old tag the new one is appended at the end of the file.
    qint64 start = size;
    if (size > 128 && readAt(size - 128, 3) == "TAG") {
        start = size - 128;
        if (size >= 154) {
            const QByteArray end = readAt(size - 143, 15);
            if (end.size() == 15 && end.mid(6, 9) == "LYRICS200") {
                const qint64 n = bytes::ParseDecimal(QByteArrayView(end).first(6));
                // The start moves back over an old Lyrics3 block even when useLyrics3_ is off, so
                // a save then drops that block.
                if (n >= 11 && n <= size - 143 && readAt(size - n - 143, 11) == "LYRICSBEGIN")
                    start = size - n - 143;
            }
        }
    }

    QByteArray tail;
    if (useLyrics3_) {
        // The LYR field is written in any case and must not be empty; the space stays in lyrics_
        // afterwards.
        if (lyrics_.isEmpty())
            lyrics_ = QStringLiteral(" ");
        QByteArray fields = "IND0000210";
        auto field = [&fields](const char* id, const QByteArray& data) {
            if (data.size() > kMaxLyrics3Field)
                return false;
            fields += id + QByteArray::number(data.size()).rightJustified(5, '0') + data;
            return true;
        };
        bool fits = field("LYR", codePage_.Encode(lyrics_));
        const QByteArray title = codePage_.Encode(tag_.Title),
                         artist = codePage_.Encode(tag_.Artist),
                         album = codePage_.Encode(tag_.Album);
        // Up to 30 bytes fit into the fixed tag, so the longer form is added only beyond that.
        if (title.size() > 30)
            fits = fits && field("ETT", title);
        if (artist.size() > 30)
            fits = fits && field("EAR", artist);
        if (album.size() > 30)
            fits = fits && field("EAL", album);
        // Counts the start marker and the fields but not the digits or end marker, as read()
        // expects. With "Hello" as the sole lyrics that is 11 + 10 + 13 = 34, stored as "000034".
        const qsizetype blockSize = 11 + fields.size();
        if (!fits || blockSize > kMaxLyrics3Block) {
            error_ = QStringLiteral("Lyrics3 block too large");
            return false;
        }
        tail = "LYRICSBEGIN" + fields + QByteArray::number(blockSize).rightJustified(6, '0') +
               "LYRICS200";
    }

    QByteArray v1(128, '\0');
    // Replaces as many bytes as it inserts, so the tag stays at 128 bytes as long as the text fits
    // its field.
    auto put = [&v1](int offset, const QByteArray& b) { v1.replace(offset, b.size(), b); };
    put(0, "TAG");
    put(3, encodeCut(tag_.Title, 30));
    put(33, encodeCut(tag_.Artist, 30));
    put(63, encodeCut(tag_.Album, 30));
    put(93, encodeCut(tag_.Year, 4));
    put(97, encodeCut(tag_.Comment, 30));
    // Has to follow the comment, whose last two bytes it overwrites.
    if (tag_.track != 0) {
        v1[125] = 0;
        v1[126] = char(tag_.track);
    }
    v1[127] = char(tag_.GenreID);
    tail += v1;

    *tailStart = start;
    *newTail = tail;
    return true;
}

bool TTagwellDescript::SaveTag() {
    error_.clear();
    auto failed = [this](const QString& e) {
        error_ = e;
        FireError();
        return false;
    };
    if (!TMediaFile::Exists(fileName_))
        return failed(QStringLiteral("File does not exist!"));

    TFileUpdate file;
    if (!file.Open(fileName_))
        return failed(QStringLiteral("File error!"));
    const qint64 size = file.Size();
    if (size < 0)
        return failed(QStringLiteral("File error!"));
    qint64 start = size;
    QByteArray tail;
    if (!TailFor([&file](qint64 off, qint64 len) { return file.ReadAt(off, len); }, size, &start,
                 &tail))
        return failed(error_);

    // What the save overwrites, so that a failed write can be undone.
    const QByteArray old = file.ReadAt(start, size - start);
    if (old.size() != size - start)
        return failed(QStringLiteral("File error!"));
    if (!file.WriteAt(start, tail)) {
        // A longer new tail may already have extended the file, so undoing needs the old length as
        // well as the old bytes.
        const bool restored = file.WriteAt(start, old) && file.Truncate(size);
        return failed(restored ? QStringLiteral("File error!")
                               : QStringLiteral("File error! The tag area may be damaged"));
    }
    // A shorter tail would otherwise leave old bytes behind the tag, which must be the last 128
    // bytes to be found again. An old area starting at 4757 replaced by a bare tag ends the file
    // at 4885.
    if (!file.Truncate(start + tail.size())) {
        file.WriteAt(start, old);
        return failed(QStringLiteral("Cannot remove tag"));
    }
    if (!file.Sync())
        return failed(QStringLiteral("File error!"));
    return true;
}

// Track 0 is handed out as an empty text, not as "0".
TTagFields TTagwellDescript::TagFields() {
    return {.Title = tag_.Title,
            .Artist = tag_.Artist,
            .Album = tag_.Album,
            .Year = tag_.Year,
            .Comment = tag_.Comment,
            .Genre = genres::Name(tag_.GenreID),
            .Track = tag_.track != 0 ? QString::number(tag_.track) : QString(),
            .Lyrics = lyrics_,
            .GenreID = tag_.GenreID};
}
