/*
 * Reads the metadata in the header of ASF files (WMA and WMV) and, for WMA, writes it back. Both
 * readers walk the chain of header objects, match the GUID at the start of an object and hand its
 * bytes to a parser for that kind. TWMATag also records the position, size and kind of the objects
 * it passes, plus attributes and ID3 frames it has no field for. SaveTag builds the new header
 * from that record and copies the rest of the file behind it, so a successful Open must come
 * first. After a save the record describes the new file, and another save can follow. TWMVInfo
 * reads without saving and combines several objects into its bitrates and duration.
 */
#include "readers/asf.h"

#include "platform/filenames.h"

#include "readers/bytes.h"
#include "readers/rewrite.h"

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace asf {

// The first three fields are numbers and the last eight entries are bytes in file order, so this
// GUID starts in a file with the bytes 30 26 B2 75.
const TGuid kHeader{0x75B22630, 0x668E, 0x11CF, {0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C}};
const TGuid kFileProperties{
    0x8CABDCA1, 0xA947, 0x11CF, {0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
const TGuid kStreamProperties{
    0xB7DC0791, 0xA9B7, 0x11CF, {0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
const TGuid kContentDescription{
    0x75B22633, 0x668E, 0x11CF, {0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C}};
const TGuid kExtendedContentDescription{
    0xD2D0A440, 0xE307, 0x11D2, {0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50}};
const TGuid kCodecList{
    0x86D15240, 0x311D, 0x11D0, {0xA3, 0xA4, 0x00, 0xA0, 0xC9, 0x03, 0x48, 0xF6}};
const TGuid kStreamBitrateProperties{
    0x7BF875CE, 0x468D, 0x11D1, {0x8D, 0x82, 0x00, 0x60, 0x97, 0xC9, 0xA2, 0xB2}};
// The two media GUIDs are not objects of their own: they stand at offset 24 of a Stream Properties
// object and tell what kind of stream it describes.
const TGuid kAudioMedia{
    0xF8699E40, 0x5B4D, 0x11CF, {0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B}};
const TGuid kVideoMedia{
    0xBC19EFC0, 0x5B4D, 0x11CF, {0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B}};

// Reads 16 bytes at p without a length check, so the caller must have that many. The three numeric
// fields are little-endian in the file, the last eight bytes are compared as they stand.
bool TGuid::Matches(const uint8_t* p) const {
    return bytes::LE32(p) == d1 && bytes::LE16(p + 4) == d2 && bytes::LE16(p + 6) == d3 &&
           std::equal(d4, d4 + 8, p + 8);
}

// The reverse of Matches: the 16 bytes as they stand in a file.
QByteArray TGuid::Bytes() const {
    QByteArray out(16, '\0');
    auto* p = reinterpret_cast<uint8_t*>(out.data());
    bytes::PutLE32(p, d1);
    bytes::PutLE16(p + 4, d2);
    bytes::PutLE16(p + 6, d3);
    std::copy(d4, d4 + 8, p + 8);
    return out;
}

// The play duration counts units of 100 ns and includes the preroll, which is given in
// milliseconds. A duration of 50000000 with a preroll of 3000 ms gives 50000000 - 30000000 =
// 20000000 units, or 2 seconds. A result of 0 tells the callers that there is no usable play time.
double PlaySeconds(uint64_t playDuration, uint64_t prerollMs) {
    // A larger preroll would wrap around in the multiplication below and pass as a small one.
    if (prerollMs > UINT64_MAX / 10000)
        return 0;
    const uint64_t preroll = prerollMs * 10000;
    return playDuration > preroll ? double(playDuration - preroll) / 1e7 : 0;
}

} // namespace asf

namespace {

using namespace asf;

// Objects parsed in memory (descriptions, codec lists) are small in real files; a larger
// declared size is damage, not data.
constexpr qint64 kMaxParsedObject = 64 * 1024 * 1024;
// The 16-byte GUID and the 64-bit size. The size field counts these 24 bytes too, which is why the
// walks stop at an object that declares less.
constexpr int kObjectHeader = 24;
// Real headers hold a few dozen objects; the walk stops here so a file of empty objects costs
// no more than a normal one. A header cut short this way is read but never saved.
constexpr uint32_t kMaxHeaderObjects = 4096;

// UTF-16LE text up to its first zero character.
QString Utf16Text(QByteArrayView bytes) {
    // An odd last byte is half a character and is masked off: 7 bytes are decoded as 6.
    QString s = text::DecodeUtf16(bytes.first(bytes.size() & ~qsizetype(1)), true);
    const qsizetype zero = s.indexOf(QChar(0));
    if (zero >= 0)
        s.truncate(zero);
    // Without a zero character the whole text is returned, so a missing terminator does no harm.
    return s;
}

// The five lengths and texts of a Content Description object: title, author, copyright,
// description, rating.
void ReadDescriptionTexts(QByteArrayView object, std::array<QString*, 5> fields) {
    bytes::TByteCursor c(object);
    c.Seek(kObjectHeader);
    // The five lengths stand together in front of the texts, so they must all be read before the
    // first text.
    uint16_t lengths[5];
    for (uint16_t& n : lengths)
        n = c.LE16();
    // Once the cursor has failed, the remaining fields are not assigned and keep what they held.
    for (size_t i = 0; i < 5 && c.Ok(); ++i)
        *fields[i] = Utf16Text(c.Take(lengths[i]));
}

// UTF-16LE with a terminating zero character.
QByteArray Utf16Z(const QString& s) {
    // An empty text still gives the two bytes of the terminator, so its stored length is 2, not 0.
    QByteArray out;
    out.reserve((s.size() + 1) * 2);
    for (const QChar c : s) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    out.append("\0\0", 2);
    return out;
}

void AppendLE16(QByteArray* out, uint16_t v) {
    out->append(char(v & 0xFF));
    out->append(char(v >> 8));
}

void AppendLE64(QByteArray* out, uint64_t v) {
    // Lowest byte first; the shift binds tighter than the mask, so one byte is cut out per turn.
    for (int i = 0; i < 8; ++i)
        out->append(char(v >> (8 * i) & 0xFF));
}

// GUID, 64-bit size and body.
QByteArray MakeObject(const TGuid& guid, const QByteArray& body) {
    QByteArray out = guid.Bytes();
    // The size includes the object header: a body of 100 bytes is recorded as 124.
    AppendLE64(&out, uint64_t(body.size() + kObjectHeader));
    return out + body;
}

// Appends one attribute record: name length, name, type, value length, value. Both lengths are
// 16-bit byte counts. The test comes before the first append, so a false leaves the output as it
// was; counting the records is up to the caller.
bool AppendAttribute(QByteArray* out, const QString& name, uint16_t type, const QByteArray& value) {
    const QByteArray n = Utf16Z(name);
    if (value.size() > 0xFFFF || n.size() > 0xFFFF)
        return false;
    AppendLE16(out, uint16_t(n.size()));
    out->append(n);
    AppendLE16(out, type);
    AppendLE16(out, uint16_t(value.size()));
    out->append(value);
    return true;
}

// A WM/Picture value: picture type, data length, MIME type and description (zero-terminated
// UTF-16LE), data.
bool ParseWmPicture(QByteArrayView value, AList* item) {
    bytes::TByteCursor c(value);
    item->PictureType = c.U8();
    // The data length stands before the two texts but the data after them, so it can be checked
    // only once both terminators are found.
    const uint32_t size = c.LE32();
    if (!c.Ok())
        return false;
    QString texts[2];
    for (QString& t : texts) {
        const qsizetype start = c.Pos();
        qsizetype end = -1;
        // Steps by whole characters. In the bytes 41 00 00 01 ('A' and U+0100) the two zeros in
        // the middle belong to different characters and must not be taken for the terminator.
        for (qsizetype i = start; i + 1 < value.size(); i += 2) {
            if (value[i] == '\0' && value[i + 1] == '\0') {
                end = i;
                break;
            }
        }
        if (end < 0)
            return false;
        t = Utf16Text(value.sliced(start, end - start));
        // Moves past the terminator, to the next text or, after the second one, to the picture
        // data.
        c.Seek(end + 2);
    }
    // A declared length beyond the end of the value makes it unreadable as a picture;
    // readAttributes then keeps the raw attribute instead. Bytes after the data are ignored.
    if (!c.Has(size))
        return false;
    item->MIME = texts[0];
    item->Description = texts[1];
    item->Data = c.Take(size).toByteArray();
    return true;
}

// The reverse of ParseWmPicture. The size is not limited here; AppendAttribute refuses a value
// over 65535 bytes, and the texts count towards that as well as the data.
QByteArray WmPictureValue(const AList& item) {
    QByteArray v(1, char(item.PictureType));
    QByteArray size(4, '\0');
    bytes::PutLE32(reinterpret_cast<uint8_t*>(size.data()), uint32_t(item.Data.size()));
    return v + size + Utf16Z(item.MIME) + Utf16Z(item.Description) + item.Data;
}

// Capital letters and digits, as in ID3v2 frame names. An empty view would pass, so the caller
// hands in the four bytes of a frame name.
bool IsFrameId(QByteArrayView id) {
    return std::all_of(id.begin(), id.end(),
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

const QString kId3 = QStringLiteral("ID3");
// In capitals because it is compared with names after toUpper; a save writes the spelling
// WM/Picture.
const QString kWmPicture = QStringLiteral("WM/PICTURE");

} // namespace

// ---------------------------------------------------------------------------------------------

TWMATag::TWMATag(const TCodePage& codePage) : codePage_(codePage) {
    // Gives the fields their empty-file values, among them DurationText and GenreID, before a file
    // is opened.
    clear();
}

// Resets what read fills in, including the record a save works from. The file name and the code
// page stay, since read calls this first and still needs both.
void TWMATag::clear() {
    Title.clear();
    Artist.clear();
    Copyright.clear();
    Comment.clear();
    Album.clear();
    AlbumArtist.clear();
    Genre.clear();
    Track.clear();
    BPM.clear();
    Composer.clear();
    Year.clear();
    OrigArtist.clear();
    URL.clear();
    EncodedBy.clear();
    Lyrics.clear();
    GenreID = genres::kOther;
    FileSize = 0;
    Channels = 0;
    ChannelMode.clear();
    SampleRate = 0;
    Duration = 0;
    DurationText = DurationHmsText(0);
    Bitrate = 0;
    images_.clear();
    headerSize_ = 0;
    maxBitrate_ = 0;
    formatChannels_ = 0;
    sampleRate_ = 0;
    avgBytesPerSec_ = 0;
    headerReserved_ = QByteArray(2, '\0');
    objects_.clear();
    kept_.clear();
    id3Frames_.clear();
    // Holds until a frame from a tag of another version than 2.3 is stored.
    id3FramesConvertible_ = true;
    rating_.clear();
    headerComplete_ = false;
    valid_ = false;
    error_.clear();
}

namespace {

// The text of a WM/Track or WM/TrackNumber value: text, or a number of any width.
QString AttributeNumber(uint16_t type, QByteArrayView value) {
    if (type == 0)
        return Utf16Text(value);
    // Zero-filled, so a value shorter than four bytes is widened: 05 00 reads as 5. Of a longer
    // value the low four bytes count.
    uint8_t v[4] = {0, 0, 0, 0};
    std::copy_n(value.begin(), std::min<qsizetype>(4, value.size()), v);
    return QString::number(bytes::LE32(v));
}

// WM/TrackNumber counts from 1 and wins; WM/Track counts from 0 and is the fallback.
QString TrackOf(const QString& track0, const QString& trackNumber) {
    if (!trackNumber.isEmpty())
        return trackNumber;
    bool ok = false;
    // A WM/Track of "4" becomes "5". Text that is not a plain number, such as "4/12", is passed on
    // unchanged, and so is an empty one.
    const int n = track0.toInt(&ok);
    return ok && n >= 0 ? QString::number(n + 1) : track0;
}

// The 0-based WM/Track a 1-based track text is saved as; empty when it has no number.
QString ZeroBasedTrack(const QString& track) {
    bool ok = false;
    // The part before a slash counts: "5/12" gives "4". "0" and "A1" give an empty text, and the
    // save then writes no WM/Track.
    const int n = track.section(QLatin1Char('/'), 0, 0).trimmed().toInt(&ok);
    return ok && n >= 1 ? QString::number(n - 1) : QString();
}

} // namespace

bool TWMATag::Open(const QString& fileName) {
    fileName_ = fileName;
    // The fields are filled before the notification below fires, and it fires whether or not the
    // file could be read.
    read();
    FireFileNameChange();
    return valid_;
}

void TWMATag::read() {
    // Comes first, so that a failure further down leaves empty fields and not those of the file
    // read before.
    clear();
    // A file that does not exist leaves the object empty without an error text or event; one that
    // cannot be opened reports both.
    if (!TMediaFile::Exists(fileName_))
        return;
    TMediaFile file;
    if (!file.Open(fileName_)) {
        error_ = file.ErrorString();
        FireError();
        return;
    }
    FileSize = file.Size();
    uint64_t playDuration = 0, preroll = 0;
    bool broadcast = false;
    // A file without an ASF header ends here as not valid, with FileSize set and no error text.
    if (!readHeader(file, &playDuration, &preroll, &broadcast))
        return;
    const uint32_t sampleRate = sampleRate_;
    // Wide enough for lossless and multichannel streams, narrow enough to refuse garbage.
    valid_ = maxBitrate_ >= 1 && maxBitrate_ <= kMaxBitrate && formatChannels_ >= 1 &&
             formatChannels_ <= 8 && sampleRate >= 8000 && sampleRate <= 192000 &&
             avgBytesPerSec_ >= 1 && avgBytesPerSec_ <= kMaxBitrate / 8;
    // The texts read from the header stay filled in even then; what is left out are the audio
    // properties below, and SaveTag refuses the file.
    if (!valid_)
        return;
    // The range test above limits this to 1 to 8, so the narrower type loses nothing.
    Channels = uint8_t(formatChannels_);
    ChannelMode = Channels == 1   ? modes::Mono()
                  : Channels == 2 ? modes::Stereo()
                                  : QStringLiteral("Unknown %1").arg(Channels);
    SampleRate = sampleRate;
    // The header's play time is exact; the size estimate is for files that lack one.
    const double play = broadcast ? 0 : PlaySeconds(playDuration, preroll);
    // The estimate takes what follows the header as stream data at the maximum bitrate. With
    // 1005000 bytes, a header of 5000 and 64000 bit/s it gives 8000000 / 64000 = 125 seconds. The
    // divisor is at least 1 by the range test.
    Duration =
        play > 0 ? play : double(std::max<qint64>(FileSize - headerSize_, 0)) * 8 / maxBitrate_;
    DurationText = DurationHmsText(qint64(Duration));
    // Bytes per second to kbit/s, with the fraction dropped: 16000 gives 128 and 8005 gives 64.
    Bitrate = uint32_t(uint64_t(avgBytesPerSec_) * 8 / 1000);
}

bool TWMATag::readHeader(const TMediaFile& file, uint64_t* playDuration, uint64_t* preroll,
                         bool* broadcast) {
    // The fixed part of the header: GUID, size at 16, object count at 24 and two reserved bytes at
    // 28. The first object follows at 30.
    const QByteArray h = file.ReadAt(0, 30);
    if (h.size() < 30 || !kHeader.Matches(bytes::U8(h)))
        return false;
    const uint64_t declared = bytes::LE64(bytes::U8(h) + 16);
    const uint32_t count = bytes::LE32(bytes::U8(h) + 24);
    // Held so that a save writes the same two bytes back.
    headerReserved_ = h.mid(28, 2);
    // Capped at the file size so the walk stays inside the file. The declared size itself is
    // compared at the end, so a header that was capped here does not count as complete.
    headerSize_ = qint64(std::min<uint64_t>(declared, uint64_t(file.Size())));
    qint64 pos = 30;
    uint32_t i = 0;
    for (; i < count && i < kMaxHeaderObjects && pos + kObjectHeader <= headerSize_; ++i) {
        const QByteArray oh = file.ReadAt(pos, kObjectHeader);
        const uint8_t* g = bytes::U8(oh);
        const uint64_t size = bytes::LE64(g + 16);
        // A size below 24 could stop the walk from moving on, and one past the end of the header
        // would leave it. Objects found before this point stay listed.
        if (size < uint64_t(kObjectHeader) || size > uint64_t(headerSize_ - pos))
            break;
        // Objects of a kind not handled below, and those too short to read, stay Other and are
        // copied byte for byte on a save.
        TObject object{pos, qint64(size), TObject::Other};
        if (kFileProperties.Matches(g)) {
            const QByteArray b = file.ReadAt(pos, 104);
            if (b.size() == 104) {
                // Set once the fields are known to be there, because a save patches the file size
                // inside an object of this kind. The offsets below count from the start of the
                // object, its 24-byte header included.
                object.Type = TObject::FileProperties;
                const uint8_t* p = bytes::U8(b);
                *playDuration = bytes::LE64(p + 64);
                *preroll = bytes::LE64(p + 80);
                *broadcast = (bytes::LE32(p + 88) & 1) != 0;
                maxBitrate_ = bytes::LE32(p + 100);
            }
        } else if (kStreamProperties.Matches(g)) {
            // The first audio stream gives the format; other streams (whatever their number or
            // kind) are kept as they are.
            const QByteArray b = file.ReadAt(pos, 90);
            // A channel count of 0 doubles as the mark that no audio format was found yet. The
            // stream's media type is at 24 and its audio format starts at 78, with the channels at
            // 80.
            if (b.size() == 90 && formatChannels_ == 0 && kAudioMedia.Matches(bytes::U8(b) + 24)) {
                const uint8_t* p = bytes::U8(b);
                formatChannels_ = bytes::LE16(p + 80);
                sampleRate_ = bytes::LE32(p + 82);
                avgBytesPerSec_ = bytes::LE32(p + 86);
            }
        } else if (kContentDescription.Matches(g) || kExtendedContentDescription.Matches(g)) {
            // Tested before the object is read into memory. The false makes the whole file
            // invalid, so a save cannot drop a description that was not parsed.
            if (qint64(size) > kMaxParsedObject)
                return false;
            const QByteArray body = file.ReadAt(pos, qint64(size));
            if (kContentDescription.Matches(g)) {
                object.Type = TObject::ContentDescription;
                readContentDescription(body);
            } else {
                object.Type = TObject::ExtendedContentDescription;
                readExtendedContentDescription(body);
            }
        }
        // The order of this list is the order in which a save writes the objects.
        objects_.push_back(object);
        pos += qint64(size);
    }
    // A save copies the header object by object; it can only do so when the walk reached the
    // declared end of the header with every declared object.
    headerComplete_ = i == count && pos == qint64(declared);
    return true;
}

void TWMATag::readContentDescription(QByteArrayView body) {
    // The rating is read so that a save can put it back. A repeated object overwrites the texts of
    // the earlier one.
    ReadDescriptionTexts(body, {&Title, &Artist, &Copyright, &Comment, &rating_});
}

void TWMATag::readExtendedContentDescription(QByteArrayView body) {
    // The two track attributes may come in either order, so both are collected first and the
    // choice is made after the walk.
    QString track0, trackNumber;
    readAttributes(body, track0, trackNumber);
    const QString track = TrackOf(track0, trackNumber);
    if (!track.isEmpty())
        Track = track;
}

// Sorts the attributes into fields and pictures on one side and kept_ on the other, where those
// without a field are stored raw for the next save. The track values go back to the caller because
// one depends on the other.
void TWMATag::readAttributes(QByteArrayView body, QString& track0, QString& trackNumber) {
    bytes::TByteCursor c(body);
    c.Seek(kObjectHeader);
    const uint16_t count = c.LE16();
    for (uint16_t i = 0; i < count && c.Ok(); ++i) {
        const qsizetype start = c.Pos();
        const QString name = Utf16Text(c.Take(c.LE16()));
        const uint16_t type = c.LE16();
        const QByteArrayView value = c.Take(c.LE16());
        // An attribute cut off by the end of the object is neither read nor kept, and the walk
        // ends.
        if (!c.Ok())
            break;
        const QString upper = name.toUpper();
        // Assumed until a branch finds no field for the attribute or cannot parse it.
        bool modelled = true;
        // Tested before the type, since track numbers come as text or as numbers. They are not
        // kept raw either way, because a save writes both from Track.
        if (upper == QLatin1String("WM/TRACK") || upper == QLatin1String("WM/TRACKNUMBER")) {
            (upper == QLatin1String("WM/TRACK") ? track0 : trackNumber) =
                AttributeNumber(type, value);
        } else if (type == 0) {
            const QString t = Utf16Text(value);
            // Several names may feed one field, as with the three URL names; the one that comes
            // last in the file wins, and a save writes it under all three.
            if (upper == QLatin1String("WM/ALBUMTITLE"))
                Album = t;
            else if (upper == QLatin1String("WM/ALBUMARTIST"))
                AlbumArtist = t;
            else if (upper == QLatin1String("WM/GENRE"))
                Genre = t;
            else if (upper == QLatin1String("WM/BPM"))
                BPM = t;
            else if (upper == QLatin1String("WM/COMPOSER"))
                Composer = t;
            else if (upper == QLatin1String("WM/YEAR"))
                Year = t;
            else if (upper == QLatin1String("WM/ORIGINALARTIST"))
                OrigArtist = t;
            else if (upper == QLatin1String("WM/URL") || upper == QLatin1String("WM/USERWEBURL") ||
                     upper == QLatin1String("WM/PROMOTIONURL"))
                URL = t;
            else if (upper == QLatin1String("WM/ENCODEDBY") || upper == QLatin1String("WM/CODEDBY"))
                EncodedBy = t;
            else if (upper == QLatin1String("WM/LYRICS"))
                Lyrics = t;
            else
                modelled = false;
        } else if (type == 1 && upper == kWmPicture) {
            TImage image;
            image.WmPicture = true;
            // A picture that cannot be parsed is not shown as an image, but its attribute survives
            // a save unchanged.
            modelled = ParseWmPicture(value, &image.Item);
            if (modelled)
                images_.push_back(std::move(image));
        } else if (type == 1 && upper == kId3) {
            modelled = readEmbeddedId3(value);
        } else {
            modelled = false;
        }
        // Start to c.Pos() spans the complete record with its lengths and type, so a save can
        // append it without rebuilding it.
        if (!modelled)
            kept_.push_back({upper, body.sliced(start, c.Pos() - start).toByteArray()});
    }
}

// Splits an ID3v2 tag held in an attribute into pictures and other frames. False means that the
// value does not start with a valid tag header, and the attribute is then kept raw.
bool TWMATag::readEmbeddedId3(QByteArrayView value) {
    if (value.size() < 10 || value.first(3) != QByteArrayView("ID3"))
        return false;
    const uint8_t* h = bytes::U8(value);
    if (h[3] == 255 || h[4] == 255 || !bytes::IsSyncsafe(h + 6))
        return false;
    const uint8_t version = h[3];
    // The declared size is capped at what the value holds, so a tag cut short is read as far as it
    // goes.
    const QByteArrayView tag =
        value.sliced(10, std::min<qsizetype>(bytes::Syncsafe32(h + 6), value.size() - 10));
    qsizetype p = 0;
    while (p + 10 <= tag.size()) {
        const QByteArrayView id = tag.sliced(p, 4);
        // Taken as a plain 32-bit number, the way ID3v2.3 stores frame sizes; the loop condition
        // guarantees the ten header bytes.
        const uint32_t size = bytes::BE32(bytes::U8(tag) + p + 4);
        if (size > uint64_t(tag.size() - p - 10)) {
            ++p; // no frame here: step on a byte at a time
            continue;
        }
        const QByteArrayView frame = tag.sliced(p, 10 + qsizetype(size));
        AList picture;
        if (id == QByteArrayView("APIC") &&
            pictures::ParseApicBody(frame.sliced(10), codePage_, &picture)) {
            // The false marks the picture as one from the ID3 tag, so a save puts it back there
            // and not into a WM/Picture attribute.
            images_.push_back({std::move(picture), false});
        } else if (IsFrameId(id)) {
            // An APIC frame that could not be parsed also arrives here and is kept like any other
            // frame.
            id3Frames_.push_back(frame.toByteArray());
            // A save writes a version 2.3 tag and copies these frames unchanged, which is right
            // only when they came from one.
            if (version != 3)
                id3FramesConvertible_ = false;
        }
        // Zero padding passes through here as well: its size reads as 0 and its name is no frame
        // name, so it is skipped ten bytes at a time.
        p += 10 + qsizetype(size);
    }
    return true;
}

QString TWMATag::GetImageMime(int index) const {
    if (index < 0 || index >= ImagesCount())
        return {};
    return images_[size_t(index)].Item.MIME;
}

int TWMATag::SaveImage(int index, const QString& fileName) {
    // A bad index gives -1 before any file is touched.
    if (index < 0 || index >= ImagesCount())
        return -1;
    QString message;
    return pictures::SaveToFile(images_[size_t(index)].Item, fileName, &message);
}

bool TWMATag::AddImage(int index, const QString& fileName, const QString& description) {
    error_.clear();
    // An index equal to the number of images is allowed and appends the new one.
    if (index < 0 || index > ImagesCount()) {
        error_ = QStringLiteral("Error Addind image");
        return false;
    }
    TImage image;
    bool tooBig = false;
    if (!pictures::LoadFile(fileName, description, kMaxImageFile, &image.Item, &error_, &tooBig)) {
        if (tooBig)
            error_ = QStringLiteral("Filesize of image file is too big. WMA format understands "
                                    "less than ~64KB of data");
        return false;
    }
    images_.insert(images_.begin() + index, std::move(image));
    // Writes the whole tag, so field changes that were not saved yet reach the file together with
    // the picture.
    return SaveTag();
}

int TWMATag::DeleteImage(int index) {
    error_.clear();
    // The index must name an existing image here, so the count itself is refused, unlike in
    // AddImage.
    if (index < 0 || index >= ImagesCount()) {
        error_ = QStringLiteral("Delete image");
        return -1;
    }
    images_.erase(images_.begin() + index);
    return SaveTag() ? 0 : -1;
}

// Stores the text before the event fires, so a handler can read it, and returns false so that
// SaveTag can leave with it directly.
bool TWMATag::saveFailed(const QString& error) {
    error_ = error;
    FireError();
    return false;
}

bool TWMATag::buildContentDescription(QByteArray* object) const {
    // The order must match the one in readContentDescription, since the object holds no names,
    // just five lengths and five texts.
    const QString texts[5] = {Title, Artist, Copyright, Comment, rating_};
    QByteArray lengths, data;
    for (const QString& t : texts) {
        const QByteArray z = Utf16Z(t);
        // The length includes the terminator, so a text may have up to 32766 UTF-16 units: 32767
        // times 2 is 65534.
        if (z.size() > 0xFFFF)
            return false;
        AppendLE16(&lengths, uint16_t(z.size()));
        data += z;
    }
    *object = MakeObject(kContentDescription, lengths + data);
    return true;
}

// Returns an empty string on success and otherwise the error text, with the object left unset. The
// names written as text go into the list in capitals; SaveTag uses it afterwards to drop kept
// attributes that were replaced.
QString TWMATag::buildExtendedContentDescription(QByteArray* object, QStringList* written) const {
    const QString tooBig =
        QStringLiteral("Pictures are too big. WMA format understands less than ~64KB of data");
    QByteArray attrs;
    int count = 0;

    // The embedded ID3v2.3 tag: APIC frames of the pictures that do not come from WM/Picture,
    // then the other frames it held.
    QByteArray frames;
    for (const TImage& image : images_) {
        if (!image.WmPicture)
            frames += pictures::ApicFrameV23(image.Item);
    }
    // Checked before anything is written, because copying frames of another version under a 2.3
    // header would make them unreadable.
    if (!id3FramesConvertible_ && !id3Frames_.empty())
        return QStringLiteral("The embedded ID3 tag is not version 2.3 and cannot be rewritten");
    for (const QByteArray& f : id3Frames_)
        frames += f;
    // The tag must fit into one attribute value with its ten header bytes, so its pictures and
    // frames together may take 65525 bytes.
    if (frames.size() + 10 > 0xFFFF)
        return tooBig;
    // The length is given because the literal contains zero bytes, which would otherwise end it
    // after the version number.
    QByteArray id3("ID3\x03\x00\x00\0\0\0\0", 10);
    // Seven bits per byte, without the ten header bytes: 300 bytes of frames are stored as 00 00
    // 02 2C, since 2 * 128 + 44 = 300.
    bytes::PutSyncsafe32(reinterpret_cast<uint8_t*>(id3.data()) + 6, uint32_t(frames.size()));
    // The size was tested above, so this append cannot fail.
    AppendAttribute(&attrs, kId3, 1, id3 + frames);
    ++count;

    // A named variable because the table below holds references and needs the text to outlive the
    // loop.
    const QString track0 = ZeroBasedTrack(Track);
    const struct {
        const char* name;
        const QString& value;
    } texts[] = {
        {"WM/AlbumTitle", Album},
        {"WM/AlbumArtist", AlbumArtist},
        {"WM/Genre", Genre},
        {"WM/Track", track0},
        {"WM/TrackNumber", Track},
        {"WM/BPM", BPM},
        {"WM/Composer", Composer},
        {"WM/Year", Year},
        {"WM/OriginalArtist", OrigArtist},
        {"WM/URL", URL},
        {"WM/UserWebURL", URL},
        {"WM/PromotionURL", URL},
        {"WM/EncodedBy", EncodedBy},
        {"WM/CODEDBY", EncodedBy},
        {"WM/Lyrics", Lyrics},
    };
    written->clear();
    // An empty field writes nothing, which removes the text attribute of that name. A kept value
    // of another type under the same name then stays, because the name is not in the list.
    for (const auto& t : texts) {
        if (t.value.isEmpty())
            continue;
        const QString name = QString::fromLatin1(t.name);
        if (!AppendAttribute(&attrs, name, 0, Utf16Z(t.value)))
            return QStringLiteral("Text of %1 is too long for WMA format").arg(name);
        *written << name.toUpper();
        ++count;
    }
    for (const TImage& image : images_) {
        if (!image.WmPicture)
            continue;
        if (!AppendAttribute(&attrs, QStringLiteral("WM/Picture"), 1, WmPictureValue(image.Item)))
            return tooBig;
        ++count;
    }
    for (const TKeptAttribute& k : kept_) {
        // A value of another type under a name now written as text is replaced by that text.
        if (written->contains(k.UpperName))
            continue;
        attrs += k.Raw;
        ++count;
    }
    // The attribute count is stored in 16 bits; a larger one would be cut and hide attributes from
    // readers.
    if (count > 0xFFFF)
        return QStringLiteral("Too many attributes for WMA format");
    QByteArray body;
    AppendLE16(&body, uint16_t(count));
    *object = MakeObject(kExtendedContentDescription, body + attrs);
    return {};
}

bool TWMATag::SaveTag() {
    error_.clear();
    {
        // The probe sits in its own block, so it is closed before the file is opened again and
        // rewritten.
        QFile probe;
        QString why;
        if (!OpenRegularQFile(probe, fileName_, true, &why))
            return saveFailed(why);
    }
    // An incomplete walk means that some header objects are not in the list, and a rewrite from it
    // would lose them.
    if (!valid_ || !headerComplete_)
        return saveFailed(QStringLiteral("File is not a valid WMA file"));
    TMediaFile old;
    if (!old.Open(fileName_))
        return saveFailed(old.ErrorString());
    // The recorded positions belong to the file as it was read; with another size they may point
    // into the wrong data.
    if (old.Size() != FileSize)
        return saveFailed(QStringLiteral("File has changed since it was read"));

    // Both objects are built before any writing, so a text or picture that is too large leaves the
    // file as it is.
    QByteArray cd, ecd;
    if (!buildContentDescription(&cd))
        return saveFailed(QStringLiteral("Tag text is too long for WMA format"));
    QStringList written;
    const QString ecdError = buildExtendedContentDescription(&ecd, &written);
    if (!ecdError.isEmpty())
        return saveFailed(ecdError);

    // The new header: the objects in their order, the descriptions replaced (added at the end
    // when the file had none), a repeated description object dropped.
    struct TPiece {
        QByteArray Bytes;         // written as it stands, or
        qint64 Pos = 0, Size = 0; // copied from the old file
    };
    std::vector<TPiece> pieces;
    std::vector<TObject> layout;
    bool haveCd = false, haveEcd = false;
    // The fixed header part takes the first 30 bytes, as in readHeader.
    qint64 pos = 30;
    qint64 fpPiece = -1;
    // Queues a piece and notes where it will stand in the new file. An empty Bytes means that the
    // piece is copied from the old file.
    auto add = [&](TPiece piece, TObject::Kind kind) {
        const qint64 size = piece.Bytes.isEmpty() ? piece.Size : piece.Bytes.size();
        layout.push_back({pos, size, kind});
        pos += size;
        pieces.push_back(std::move(piece));
    };
    for (const TObject& o : objects_) {
        if (o.Type == TObject::ContentDescription) {
            // exchange returns the old flag, so the first such object is replaced where it stands
            // and later ones are skipped.
            if (!std::exchange(haveCd, true))
                add({cd}, o.Type);
        } else if (o.Type == TObject::ExtendedContentDescription) {
            if (!std::exchange(haveEcd, true))
                add({ecd}, o.Type);
        } else if (o.Type == TObject::FileProperties) {
            // An index and not a pointer, since the vector may move its elements as more pieces
            // are added.
            fpPiece = qint64(pieces.size());
            // Read into memory because its file size field is changed below, once the new size is
            // known.
            add({old.ReadAt(o.Pos, o.Size)}, o.Type);
        } else {
            add({{}, o.Pos, o.Size}, o.Type);
        }
    }
    if (!haveCd)
        add({cd}, TObject::ContentDescription);
    if (!haveEcd)
        add({ecd}, TObject::ExtendedContentDescription);
    const qint64 newHeaderSize = pos;
    // Only the header changes length: if it grows from 5000 to 5600 bytes, a file of 1000000 bytes
    // becomes 1000600.
    const qint64 newFileSize = newHeaderSize + (FileSize - headerSize_);
    if (fpPiece >= 0) {
        // The File Properties object records the file size.
        QByteArray& fp = pieces[size_t(fpPiece)].Bytes;
        // The field takes bytes 40 to 47, after the 24-byte object header and a 16-byte file ID.
        if (fp.size() >= 48)
            for (int i = 0; i < 8; ++i)
                fp[40 + i] = char(uint64_t(newFileSize) >> (8 * i) & 0xFF);
    }

    QByteArray head = kHeader.Bytes();
    AppendLE64(&head, uint64_t(newHeaderSize));
    QByteArray countBytes(4, '\0');
    // The count comes from the new layout, which may have gained description objects or lost
    // repeated ones.
    bytes::PutLE32(reinterpret_cast<uint8_t*>(countBytes.data()), uint32_t(layout.size()));
    head += countBytes + headerReserved_;

    TFileRewrite rw(fileName_);
    // From here on a failure skips the remaining steps, so Commit is reached only when every write
    // before it succeeded.
    bool ok = rw.Begin() && rw.Write(head);
    for (const TPiece& piece : pieces) {
        if (!ok)
            break;
        ok =
            piece.Bytes.isEmpty() ? rw.CopyFrom(old, piece.Pos, piece.Size) : rw.Write(piece.Bytes);
    }
    // The stream data starts behind the old header, so this needs the old headerSize_, which is
    // replaced only further down.
    ok = ok && rw.CopyFrom(old, headerSize_) && rw.Commit();
    if (!ok)
        return saveFailed(rw.ErrorString());

    // The positions of the new file, for the next save; values the texts replaced are gone.
    kept_.erase(
        std::remove_if(kept_.begin(), kept_.end(),
                       [&](const TKeptAttribute& k) { return written.contains(k.UpperName); }),
        kept_.end());
    // Done after the commit, so a failed save leaves the record matching the old file. Without the
    // update, the size test would refuse the next save after a change of length.
    objects_ = std::move(layout);
    headerSize_ = newHeaderSize;
    FileSize = newFileSize;
    return true;
}

// ---------------------------------------------------------------------------------------------

bool TWMVInfo::Open(const QString& fileName) {
    fileName_ = fileName;
    read();
    // Validity here means that read reported no error; no ranges are tested as in TWMATag.
    valid_ = error_.isEmpty();
    FireFileNameChange();
    return valid_;
}

void TWMVInfo::read() {
    VideoInfo = TVideoInfo();
    AudioInfo = TAudioInfo();
    // Set in advance; the failure branches below replace it and set an error text along with it.
    Status = StatusRead;
    FileSize = 0;
    Duration = 0;
    Title.clear();
    Author.clear();
    CopyrightText.clear();
    Description.clear();
    Rating.clear();
    Album.clear();
    Genre.clear();
    Year.clear();
    Track.clear();
    error_.clear();
    valid_ = false;

    TMediaFile file;
    if (!file.Open(fileName_)) {
        error_ = file.ErrorString();
        Status = StatusCannotOpen;
        return;
    }
    FileSize = double(file.Size());
    const QByteArray h = file.ReadAt(0, 30);
    // Stricter than TWMATag: the two reserved bytes must be 1 and 2 as well.
    if (h.size() < 30 || !kHeader.Matches(bytes::U8(h)) || h[28] != 1 || h[29] != 2) {
        error_ = QStringLiteral("Invalid File Header (this is not WMV?)");
        Status = StatusNotAsf;
        return;
    }
    const uint32_t count = bytes::LE32(bytes::U8(h) + 24);
    qint64 pos = 30;
    // Bounded by the object count and the file size, not by the declared header size.
    for (uint32_t i = 0; i < count && i < kMaxHeaderObjects && pos + kObjectHeader <= file.Size();
         ++i) {
        const QByteArray oh = file.ReadAt(pos, kObjectHeader);
        const uint8_t* g = bytes::U8(oh);
        const uint64_t size = bytes::LE64(g + 16);
        if (size < uint64_t(kObjectHeader))
            break;
        // An oversized object is read in part and not refused as in TWMATag, because nothing is
        // written back from it.
        const qint64 bodySize = qint64(std::min<uint64_t>(size, uint64_t(kMaxParsedObject)));
        if (kContentDescription.Matches(g)) {
            ReadDescriptionTexts(file.ReadAt(pos, bodySize),
                                 {&Title, &Author, &CopyrightText, &Description, &Rating});
        } else if (kExtendedContentDescription.Matches(g)) {
            readExtendedTexts(file.ReadAt(pos, bodySize));
        } else if (kCodecList.Matches(g)) {
            readCodecList(file.ReadAt(pos, bodySize));
        } else if (kStreamBitrateProperties.Matches(g)) {
            // Skipped when an earlier object has already supplied a bitrate.
            if (AudioInfo.Bitrate == 0 && VideoInfo.Bitrate == 0) {
                const QByteArray body = file.ReadAt(pos, bodySize);
                bytes::TByteCursor c(body);
                c.Seek(kObjectHeader);
                const uint16_t records = c.LE16();
                for (uint16_t r = 0; r < records; ++r) {
                    c.LE16(); // flags with the stream number
                    const uint32_t average = c.LE32();
                    if (!c.Ok())
                        break;
                    // The first record is taken as audio and later ones as video, where the last
                    // one wins. The values are in units of 1024 bit/s.
                    if (r == 0)
                        AudioInfo.Bitrate = average / 1024.0;
                    else
                        VideoInfo.Bitrate = average / 1024.0;
                }
            }
        } else if (kFileProperties.Matches(g)) {
            const QByteArray b = file.ReadAt(pos, 104);
            if (b.size() == 104) {
                const uint8_t* p = bytes::U8(b);
                // The file's maximum bitrate less the audio known so far. If the codec list comes
                // later, readCodecList takes its audio rate off this value.
                VideoInfo.Bitrate = bytes::LE32(p + 100) / 1024.0 - AudioInfo.Bitrate;
                // For a broadcast the play time is not used, and the duration stays 0 for the
                // estimate after the walk.
                if ((bytes::LE32(p + 88) & 1) == 0)
                    Duration = std::floor(PlaySeconds(bytes::LE64(p + 64), bytes::LE64(p + 80)));
            }
        } else if (kStreamProperties.Matches(g)) {
            if (!readStreamProperties(file.ReadAt(pos, bodySize))) {
                error_ = QStringLiteral("Invalid File Header");
                Status = StatusBadStream;
                return;
            }
        }
        // Tested after the object was handled, so one cut off by the end of the file still yields
        // what is there. It also keeps a huge size out of the signed position.
        if (size > uint64_t(file.Size() - pos))
            break;
        pos += qint64(size);
    }
    const double both = AudioInfo.Bitrate + VideoInfo.Bitrate;
    // Estimates the duration from the size: a total of 1024 means 131072 bytes per second, so
    // 13107200 bytes give 100 seconds.
    if (Duration == 0 && both > 0)
        Duration = FileSize / (both * 1024 / 8);
    // The other way round: with a known duration, the average rate of the file less the audio is
    // taken as the video rate.
    if (VideoInfo.Bitrate == 0 && Duration > 0)
        VideoInfo.Bitrate = FileSize / Duration * 8 / 1024 - AudioInfo.Bitrate;
}

void TWMVInfo::readExtendedTexts(QByteArrayView body) {
    bytes::TByteCursor c(body);
    c.Seek(kObjectHeader);
    const uint16_t count = c.LE16();
    QString track0, trackNumber;
    for (uint16_t i = 0; i < count && c.Ok(); ++i) {
        const QString name = Utf16Text(c.Take(c.LE16())).toUpper();
        const uint16_t type = c.LE16();
        const QByteArrayView value = c.Take(c.LE16());
        if (!c.Ok())
            break;
        // The track names are tested ahead of the type because they may hold numbers; for the
        // other names only text values count.
        if (name == QLatin1String("WM/TRACK"))
            track0 = AttributeNumber(type, value);
        else if (name == QLatin1String("WM/TRACKNUMBER"))
            trackNumber = AttributeNumber(type, value);
        else if (type != 0)
            continue;
        else if (name == QLatin1String("WM/ALBUMTITLE"))
            Album = Utf16Text(value);
        else if (name == QLatin1String("WM/GENRE"))
            Genre = Utf16Text(value);
        else if (name == QLatin1String("WM/YEAR"))
            Year = Utf16Text(value);
    }
    Track = TrackOf(track0, trackNumber);
}

void TWMVInfo::readCodecList(QByteArrayView body) {
    bytes::TByteCursor c(body);
    // A 16-byte GUID stands between the object header and the entry count.
    c.Seek(kObjectHeader + 16);
    const uint32_t count = c.LE32();
    for (uint32_t i = 0; i < count && c.Ok(); ++i) {
        const uint16_t type = c.LE16();
        // The lengths of name and description count characters, hence the doubling; the length of
        // the codec information counts bytes.
        const QString name = Utf16Text(c.Take(qsizetype(c.LE16()) * 2));
        const QString description = Utf16Text(c.Take(qsizetype(c.LE16()) * 2));
        c.Take(c.LE16()); // codec information
        if (!c.Ok())
            break;
        if (type == 1) {
            VideoInfo.CodecName = name;
            VideoInfo.CodecDescription = description;
        } else if (type == 2) {
            AudioInfo.CodecName = name;
            AudioInfo.CodecDescription = description;
            // Takes the number in front of " kbps": in " 64 kbps, 44 kHz" the match is at 3 and
            // the blank before it at 0, so two characters from 1 give "64". Without a blank the
            // search gives -1 and the number starts at 0.
            const qsizetype kbps = description.indexOf(QLatin1String(" kbps"));
            if (kbps > 0) {
                const qsizetype blank = description.lastIndexOf(QLatin1Char(' '), kbps - 1);
                bool ok = false;
                const double rate = description.mid(blank + 1, kbps - blank - 1).toDouble(&ok);
                // The audio share is taken off the video rate, which works in either order: a
                // total of 1024 read before gives 960 here, while a total read afterwards has the
                // 64 subtracted in read.
                if (ok && AudioInfo.Bitrate == 0) {
                    AudioInfo.Bitrate = rate;
                    VideoInfo.Bitrate -= rate;
                }
            }
        }
    }
}

bool TWMVInfo::readStreamProperties(QByteArrayView body) {
    // Too short for any format data; the stream is passed over without being treated as an error.
    if (body.size() < 78)
        return true;
    const uint8_t* p = bytes::U8(body);
    // A stream number of 0 is out of the format's range, but the stream is still described.
    if (kAudioMedia.Matches(p + 24) && body.size() >= 90) {
        // The audio format starts at 78, after the object header and 54 bytes of stream fields. A
        // further audio stream overwrites the numbers, while the first recognised format name
        // stays.
        const uint16_t tag = bytes::LE16(p + 78);
        AudioInfo.Channels = bytes::LE16(p + 80);
        AudioInfo.SampleRate = bytes::LE32(p + 82);
        AudioInfo.AvgBytesPerSec = bytes::LE32(p + 86);
        if (AudioInfo.FormatName.isEmpty()) {
            switch (tag) {
            case 353:
                AudioInfo.FormatName =
                    QStringLiteral("Windows Media Audio (Versions 7, 8, and 9 Series)");
                break;
            case 354:
                AudioInfo.FormatName = QStringLiteral("Windows Media Audio 9 Professional");
                break;
            case 355:
                AudioInfo.FormatName = QStringLiteral("Windows Media Audio 9 Lossless");
                break;
            case 31265:
                AudioInfo.FormatName = QStringLiteral("GSM-AMR (Fixed bit rate, no SID)");
                break;
            case 31266:
                AudioInfo.FormatName = QStringLiteral("GSM-AMR (Variable bit rate, including SID)");
                break;
            default:
                break;
            }
        }
    } else if (kVideoMedia.Matches(p + 24) && body.size() >= 109) {
        // The video data at 78 begins with 11 bytes of its own, and the bitmap header follows at
        // 89. That puts the width at 93, the height at 97, the bit depth at 103 and the
        // four-character code at 105.
        VideoInfo.Width = bytes::LE32(p + 93);
        VideoInfo.Height = bytes::LE32(p + 97);
        VideoInfo.BitCount = bytes::LE16(p + 103);
        // The code stands in for a name as long as the codec list has given none; a list that
        // comes later replaces it.
        if (VideoInfo.CodecName.isEmpty())
            VideoInfo.CodecName = QString::fromLatin1(reinterpret_cast<const char*>(p + 105), 4);
    }
    return true;
}

TTagFields TWMATag::TagFields() {
    return {.Title = Title,
            .Artist = Artist,
            .Album = Album,
            .AlbumArtist = AlbumArtist,
            .Year = Year,
            .Comment = Comment,
            .Genre = Genre,
            .Track = Track,
            .Lyrics = Lyrics,
            .Composer = Composer,
            .OrigArtist = OrigArtist,
            .Copyright = Copyright,
            .URL = URL,
            .EncodedBy = EncodedBy,
            .BPM = BPM,
            .GenreID = GenreID};
}

TTagFields TWMVInfo::TagFields() {
    // Author and Description go into the general Artist and Comment fields. Members not named here
    // keep their defaults.
    return {.Title = Title,
            .Artist = Author,
            .Album = Album,
            .Year = Year,
            .Comment = Description,
            .Genre = Genre,
            .Track = Track,
            .Copyright = CopyrightText};
}
