/*
 * Keeps the tag fields of files that carry an APE tag at their end, with ID3v1 as the fallback.
 * SetFilename resets everything, lets the derived class read its stream header, then reads the
 * tags backwards from the end of the file. Known items go to items_ by their place in kItemKeys,
 * the others to otherItems_ as raw bytes, so that writeApeTag can write them again. Saving builds
 * a whole new tag from this state and puts it in place of the old one, so the file must have been
 * read first.
 */
#include "readers/apetag.h"

#include "readers/bytes.h"
#include "readers/id3v1.h"
#include "readers/rewrite.h"

namespace {

constexpr qint64 kFooterSize = 32;
constexpr uint32_t kHasHeader = 0x80000000u;
constexpr uint32_t kItemTypeMask = 0x6; // 0: UTF-8 text

bool IsBlankOrControl(QChar c) {
    return c.unicode() <= 0x20;
}

// Case-insensitive ASCII comparison of an item key with one of the fifteen.
int KeyIndex(QByteArrayView key) {
    // Blanks and control characters around a stored key are ignored, so a padded "Title " still
    // matches.
    while (!key.isEmpty() && uint8_t(key.front()) <= 0x20)
        key = key.sliced(1);
    while (!key.isEmpty() && uint8_t(key.back()) <= 0x20)
        key.chop(1);
    for (int i = 0; i < TAPETagFamily::kItemCount; ++i) {
        if (key.compare(QByteArrayView(TAPETagFamily::kItemKeys[size_t(i)]), Qt::CaseInsensitive) ==
            0)
            return i;
    }
    return -1;
}

// The number before a "/" (5 of "5/12"), 0 when it is not a number of a byte's range.
int TrackNumber(const QString& text) {
    bool ok = false;
    const int n = text.section(QLatin1Char('/'), 0, 0).trimmed().toInt(&ok);
    // The result must fit the uint8_t track_; "300" or "A3" gives 0, which stands for no track.
    return ok && n >= 0 && n <= 255 ? n : 0;
}

void AppendLE32(QByteArray* out, uint32_t v) {
    uint8_t b[4];
    bytes::PutLE32(b, v);
    out->append(reinterpret_cast<const char*>(b), 4);
}

// The size written first counts the value alone, without the key and its closing zero, as readTags
// expects.
void AppendItem(QByteArray* out, QByteArrayView key, uint32_t flags, QByteArrayView value) {
    AppendLE32(out, uint32_t(value.size()));
    AppendLE32(out, flags);
    out->append(key).append('\0').append(value);
}

} // namespace

// The order is fixed: items_ is indexed by it, and the code uses 3 for track, 4 for year, 5 for
// genre and 6 for comment as plain numbers.
const std::array<const char*, TAPETagFamily::kItemCount> TAPETagFamily::kItemKeys = {
    "Title",    "Artist",     "Album", "Track",     "Year",   "Genre", "Comment",  "Copyright",
    "Composer", "OrigArtist", "URL",   "EncodedBy", "Lyrics", "BPM",   "ENSEMBLE",
};

TAPETagFamily::TAPETagFamily(const TCodePage& codePage) : codePage_(codePage) {}

QString TAPETagFamily::TrimText(const QString& text) {
    qsizetype from = 0, to = text.size();
    while (from < to && IsBlankOrControl(text[from]))
        ++from;
    while (to > from && IsBlankOrControl(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

void TAPETagFamily::setItem(int index, const QString& v) {
    items_[size_t(index)] = TrimText(v);
    FireChange();
}

void TAPETagFamily::SetTrack(uint8_t track) {
    track_ = track;
    FireChange();
}

void TAPETagFamily::SetGenreID(int id) {
    genreID_ = uint8_t(id >= 0 && id < genres::kCount ? id : genres::kOther);
    FireChange();
}

QString TAPETagFamily::ChannelMode() const {
    return QStringLiteral("Unknown");
}

void TAPETagFamily::ClearTag() {
    validTag_ = false;
    version_ = 0;
    size_ = 0;
    items_.fill(QString());
    track_ = 0;
    genreID_ = genres::kOther;
    otherItems_.clear();
    info_ = TagInfo();
}

// The old state is cleared before the file is opened, so a failed open leaves empty fields and
// valid_ false. The change event is fired in both cases.
void TAPETagFamily::SetFilename(const QString& fileName) {
    fileName_ = fileName;
    ClearTag();
    clearStream();
    valid_ = false;
    error_.clear();
    id3v2_ = 0;
    frequency_ = 0;
    duration_ = 0;
    TMediaFile file;
    if (file.Open(fileName)) {
        id3v2_ = bytes::ID3v2TagSize(file.ReadAt(0, 10));
        // A size that would cover the whole file cannot be right; the stream is then looked for at
        // offset 0.
        if (id3v2_ >= file.Size())
            id3v2_ = 0;
        readStream(file, id3v2_);
        readTags(file);
        tagsRead();
    }
    FireFileNameChange();
}

bool TAPETagFamily::readID3v1() {
    TTagwellDescript v1(codePage_);
    v1.SetUseLyrics3(false);
    v1.SetFilename(fileName_);
    if (!v1.Valid())
        return false;
    // items_[3] is not filled here: the track lives in track_ only, and writeApeTag makes the text
    // from it.
    items_[0] = v1.Title();
    items_[1] = v1.Artist();
    items_[2] = v1.Album();
    items_[4] = v1.Year();
    items_[6] = v1.Comment();
    track_ = v1.track();
    genreID_ = v1.GenreID() < genres::kCount ? v1.GenreID() : uint8_t(genres::kOther);
    // Kept as text too, so that a save (which writes the genre text) does not lose it.
    if (v1.GenreID() < genres::kCount)
        items_[5] = genres::Name(v1.GenreID());
    return true;
}

void TAPETagFamily::readTags(const TMediaFile& file) {
    const qint64 size = file.Size();
    info_.FileSize = size;
    if (size >= 128 && file.HasAt(size - 128, "TAG") && readID3v1())
        info_.ID3v1Size = 128;
    if (info_.ID3v1Size && readsBeforeLyrics3() && size >= 143) {
        const QByteArray end = file.ReadAt(size - 143, 15);
        // The last 15 bytes of a Lyrics3 block are six digits and "LYRICS200". The digits count
        // what lies before them, including the 11 bytes of "LYRICSBEGIN": with n = 200 the block
        // takes 215 bytes.
        const qint64 n =
            end.endsWith("LYRICS200") ? bytes::ParseDecimal(QByteArrayView(end).first(6)) : -1;
        if (n >= 11 && n <= size - 143 && file.HasAt(size - 143 - n, "LYRICSBEGIN"))
            info_.Lyrics3Size = n + 15;
    }
    const qint64 tail = info_.ID3v1Size + info_.Lyrics3Size;
    const qint64 footerAt = size - tail - kFooterSize;
    const QByteArray footer = footerAt >= 0 ? file.ReadAt(footerAt, kFooterSize) : QByteArray();
    validTag_ = footer.size() == kFooterSize;
    if (!validTag_ || !footer.startsWith("APETAGEX"))
        return;
    const uint8_t* f = bytes::U8(footer);
    const qint64 tagSize = bytes::LE32(f + 12);
    // A size that does not fit the file is not a tag to read (or to cut on saving).
    if (tagSize < kFooterSize || tagSize > size - tail)
        return;
    info_.Footer = footer;
    version_ = int(bytes::LE32(f + 8));
    size_ = tagSize;
    const uint32_t count = bytes::LE32(f + 16);
    // The stored size covers items and footer but not a header. In a file of 10000 bytes with
    // ID3v1 and a tag size of 500, the items are the 468 bytes from 9372 and the footer is at
    // 9840.
    const QByteArray region = file.ReadAt(size - tail - tagSize, tagSize - kFooterSize);

    // An APE tag replaces the ID3v1 values as a whole; the two are not merged.
    items_.fill(QString());
    track_ = 0;
    QString date;
    bytes::TByteCursor c(region);
    // Each item takes at least 9 bytes, so a count larger than the items stops at the end.
    for (uint32_t i = 0; i < count && !c.AtEnd(); ++i) {
        const uint32_t length = c.LE32();
        const uint32_t flags = c.LE32();
        const qsizetype keyEnd = QByteArrayView(region).sliced(c.Pos()).indexOf('\0');
        if (!c.Ok() || keyEnd < 0)
            break;
        const QByteArrayView key = c.Take(keyEnd);
        c.Skip(1);
        // The length comes from the file, so it is checked before the value is taken. A broken
        // item ends the loop, and the items before it are kept.
        if (!c.Has(length))
            break;
        const QByteArrayView value = c.Take(length);
        const int k = KeyIndex(key);
        if (k >= 0) {
            // APEv2 separates the values of a list with zero bytes.
            QString text = version_ > 1000 ? text::DecodeUtf8(value) : codePage_.Decode(value);
            // Closing zeros go first, or they would turn into slashes: "A", zero, "B", zero
            // becomes "A/B".
            while (text.endsWith(QChar(0)))
                text.chop(1);
            text.replace(QChar(0), QLatin1Char('/'));
            items_[size_t(k)] = TrimText(text);
        } else {
            otherItems_.append({key.toByteArray(), flags, value.toByteArray()});
            if (key.compare(QByteArrayView("Date"), Qt::CaseInsensitive) == 0 &&
                (flags & kItemTypeMask) == 0)
                date = TrimText(text::DecodeUtf8(value)).left(4);
        }
    }
    // Taggers that follow the Vorbis names write the year as "Date".
    if (items_[4].isEmpty())
        items_[4] = date;
    // items_[3] keeps the full text, such as "5/12", while track_ holds the 5.
    track_ = uint8_t(TrackNumber(items_[3]));
    genreID_ = uint8_t(genres::IndexOf(items_[5]));
}

// error_ is set on every failure, but in two ways: with testsWritable() the plain error is also
// fired as an event, otherwise it gets a prefix and the caller decides about the event.
bool TAPETagFamily::openForSave(TFileUpdate& file) {
    if (file.Open(fileName_))
        return true;
    if (testsWritable()) {
        error_ = file.ErrorString();
        FireError();
    } else {
        error_ = QStringLiteral("Saving to file ") + file.ErrorString();
    }
    return false;
}

bool TAPETagFamily::writeApeTag(TFileUpdate& file) {
    auto failed = [this](const QString& why) {
        error_ = QStringLiteral("Saving to file ") + why;
        return false;
    };
    const qint64 size = file.Size();
    if (size < 0)
        return failed(file.ErrorString());
    const qint64 id3 = size >= 128 && file.ReadAt(size - 128, 3) == "TAG" ? 128 : 0;
    // cut is the number of bytes at the end that the new tag replaces. It takes in the ID3v1 tag,
    // so that one is gone after this call; TAAC::SaveTag writes it anew.
    qint64 cut = id3;
    const QByteArray footer = size - id3 >= kFooterSize
                                  ? file.ReadAt(size - id3 - kFooterSize, kFooterSize)
                                  : QByteArray();
    if (footer.size() == kFooterSize && footer.startsWith("APETAGEX")) {
        const qint64 tagSize = bytes::LE32(bytes::U8(footer) + 12);
        const uint32_t flags = bytes::LE32(bytes::U8(footer) + 20);
        // Cutting by a size that does not fit could remove audio data, so the save is refused
        // before anything is written.
        if (tagSize < kFooterSize || tagSize > size - id3)
            return failed(QStringLiteral("the APE tag's size does not fit the file"));
        cut += tagSize;
        // The header is outside the stored size. It is cut only when the flag announces it and its
        // signature is really there.
        const qint64 header = size - id3 - tagSize - kFooterSize;
        if ((flags & kHasHeader) && header >= 0 && file.ReadAt(header, 8) == "APETAGEX")
            cut += kFooterSize;
    }

    QByteArray body;
    uint32_t count = 0;
    for (int i = 0; i < kItemCount; ++i) {
        QString text = items_[size_t(i)];
        // The text read from the file survives while it agrees with track_: "5/12" stays for 5.
        // After SetTrack(7) it becomes "7", and after SetTrack(0) the item is left out.
        if (i == 3 && (text.isEmpty() || TrackNumber(text) != track_))
            text = track_ ? QString::number(track_) : QString();
        if (text.isEmpty())
            continue;
        AppendItem(&body, kItemKeys[size_t(i)], 0, text::EncodeUtf8(text));
        ++count;
    }
    for (const TItem& item : otherItems_) {
        // Text of an old tag was 8-bit with a terminating zero; the written version has UTF-8.
        QByteArrayView value = item.Value;
        const bool recode = version_ <= 1000 && (item.Flags & kItemTypeMask) == 0;
        if (recode && value.endsWith('\0'))
            value.chop(1);
        AppendItem(&body, item.Key, item.Flags,
                   recode ? text::EncodeUtf8(codePage_.Decode(value)) : value.toByteArray());
        ++count;
    }
    QByteArray tag = body + "APETAGEX";
    AppendLE32(&tag, kWrittenVersion);
    // Items plus footer, the same count that readTags takes from the footer. The zero flags below
    // say that no header is written.
    AppendLE32(&tag, uint32_t(body.size() + kFooterSize));
    AppendLE32(&tag, count);
    AppendLE32(&tag, 0);
    tag.append(8, '\0');

    const qint64 start = size - cut;
    // The old end of the file is held in memory until the new tag is on disk, as it is the only
    // means of undoing a failed write.
    const QByteArray old = file.ReadAt(start, cut);
    if (old.size() != cut)
        return failed(file.ErrorString());
    if (!file.WriteAt(start, tag) || !file.Truncate(start + tag.size()) || !file.Sync()) {
        // Fetched before the two restoring calls, which could change the error text.
        const QString why = file.ErrorString();
        file.WriteAt(start, old);
        file.Truncate(size);
        return failed(why);
    }
    return true;
}

bool TAPETagFamily::SaveTag() {
    error_.clear();
    TFileUpdate file;
    if (!openForSave(file))
        return false;
    return writeApeTag(file);
}

// Track 0 is passed on as an empty text, so an unset track does not show as "0".
TTagFields TAPETagFamily::TagFields() {
    return {.Title = Title(),
            .Artist = Artist(),
            .Album = Album(),
            .AlbumArtist = AlbumArtist(),
            .Year = Year(),
            .Comment = Comment(),
            .Genre = Genre(),
            .Track = track_ != 0 ? QString::number(track_) : QString(),
            .Lyrics = Lyrics(),
            .Composer = Composer(),
            .OrigArtist = OrigArtist(),
            .Copyright = Copyright(),
            .URL = URL(),
            .EncodedBy = EncodedBy(),
            .BPM = BPM(),
            .GenreID = genreID_};
}
