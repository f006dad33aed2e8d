/*
 * Reads, edits and saves the tags, cover pictures and stream properties of MP4 audio files, with
 * TagLib doing the tag work and a small box walker here covering limits and codecs. A read drops
 * the old state, checks the size of the box tree, looks up the sound track's sample entry, then
 * lets TagLib parse the file and copies the results into one state object. Getters answer from
 * that object, and setters change it and mark what changed, so nothing reaches the disk before a
 * save. A save applies the marked changes to a copy, puts it in place of the file and reads it
 * again. A read must succeed before setters, picture calls or a save do anything. The binding at
 * the end wraps one instance in callables that share this state.
 */
#include "readers/m4atag.h"

#include "platform/filenames.h"

#include "readers/bytes.h"
#include "readers/pictures.h"
#include "readers/rewrite.h"

#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/tiostream.h>

#include <QFile>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

const char* const kKeys[TM4aTagLibrary::FieldCount] = {
    "trkn",
    "\251nam",
    "\251ART",
    "\251alb",
    "\251day",
    "\251cmt",
    "\251lyr",
    "\251wrt",
    "----:com.apple.iTunes:ORIGINALARTIST",
    "cprt",
    "----:com.apple.iTunes:URL",
    "\251too",
    "\251gen",
};

// Decoding as Latin-1 turns byte 0xA9 into the single character U+00A9, which is how TagLib spells
// these keys. Read as UTF-8, the lone byte would be invalid and no key would match.
TagLib::String Key(const char* latin1) {
    return TagLib::String(latin1, TagLib::String::Latin1);
}

// The pointer belongs to the TagLib string, so the bytes are copied at once. The copy ends at the
// first zero byte.
QByteArray Utf8(const TagLib::String& s) {
    return QByteArray(s.toCString(true));
}

// The text and its length, copied into the caller's buffer as far as it reaches.
int CopyOut(const QByteArray& text, char* buffer, int size) {
    // A null buffer or a size of 0 only asks for the length. With a 10-byte text and size 8, seven
    // bytes and the terminator are written and 10 is returned, which tells the caller that the
    // text was cut.
    if (buffer && size > 0) {
        const int n = std::min<int>(int(text.size()), size - 1);
        std::memcpy(buffer, text.constData(), size_t(n));
        buffer[n] = '\0';
    }
    return int(std::min<qsizetype>(text.size(), INT_MAX));
}

// Several values become one text: "A" and "B" give "A; B". The separator depends on what has been
// collected so far, so empty values at the front add none.
QByteArray JoinedText(const TagLib::MP4::Item& item) {
    QByteArray out;
    const TagLib::StringList list = item.toStringList();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (!out.isEmpty())
            out += "; ";
        out += Utf8(*it);
    }
    return out;
}

// "3" or "3/12"; false for anything else.
bool ParseTrack(const QByteArray& text, int* number, int* total) {
    // Splitting yields at least one part even for empty text, so parts[0] exists; an empty part
    // then fails the number conversion. That also refuses "3/", whose second part is empty.
    const QList<QByteArray> parts = text.trimmed().split('/');
    if (parts.size() > 2)
        return false;
    bool ok = false;
    *number = parts[0].trimmed().toInt(&ok);
    // The trkn item stores number and total as 16-bit values, hence the upper limit. Zero is
    // accepted.
    if (!ok || *number < 0 || *number > 0xFFFF)
        return false;
    *total = 0;
    if (parts.size() == 2) {
        *total = parts[1].trimmed().toInt(&ok);
        if (!ok || *total < 0 || *total > 0xFFFF)
            return false;
    }
    return true;
}

// The leading bytes decide before the file name is considered, so a PNG named .jpg is still stored
// as PNG. The MIME lookup is asked only when no signature matches.
TagLib::MP4::CoverArt::Format CoverFormat(const QByteArray& data, const QString& fileName) {
    using F = TagLib::MP4::CoverArt;
    if (data.startsWith("\xFF\xD8"))
        return F::JPEG;
    if (data.startsWith("\x89PNG"))
        return F::PNG;
    if (data.startsWith("GIF8"))
        return F::GIF;
    if (data.startsWith("BM"))
        return F::BMP;
    const QString mime = pictures::MimeForFile(fileName, data);
    if (mime == QLatin1String("image/jpg"))
        return F::JPEG;
    if (mime == QLatin1String("image/png"))
        return F::PNG;
    if (mime == QLatin1String("image/gif"))
        return F::GIF;
    if (mime == QLatin1String("image/bmp"))
        return F::BMP;
    // The picture is still kept with this format; CoverMime then reports it as
    // application/octet-stream.
    return F::Unknown;
}

const char* CoverMime(int format) {
    switch (format) {
    case TagLib::MP4::CoverArt::JPEG:
        return "image/jpeg";
    case TagLib::MP4::CoverArt::PNG:
        return "image/png";
    case TagLib::MP4::CoverArt::GIF:
        return "image/gif";
    case TagLib::MP4::CoverArt::BMP:
        return "image/bmp";
    default:
        return "application/octet-stream";
    }
}

// The first sound track's sample entry, read by hand: TagLib takes the AAC rate from the sample
// entry (half the rate of HE-AAC) and knows no other codec than AAC and ALAC.
struct TBox {
    // Absolute file offsets: Body is the first byte after the header, End is one past the last
    // byte and so the start of the next sibling.
    qint64 Body = 0, End = 0;
    QByteArray Type;
};

// Reads one box header at pos and accepts it only if the whole box fits before end. A box of size
// 24 at offset 100 gets Body 108 and End 124. On failure the caller's box is left untouched.
bool ReadBox(const TMediaFile& f, qint64 pos, qint64 end, TBox* box) {
    // Sixteen bytes cover the long header form in one read; a small box at the end of the file may
    // deliver fewer, and eight are enough for the short form.
    const QByteArray h = f.ReadAt(pos, 16);
    if (h.size() < 8 || pos + 8 > end)
        return false;
    uint64_t size = bytes::BE32(bytes::U8(h));
    qint64 header = 8;
    // Size 1 announces a 64-bit size after the type, which makes the header 16 bytes long. Size 0
    // means that the box runs to the end of the enclosing range.
    if (size == 1) {
        if (h.size() < 16)
            return false;
        size = bytes::BE64(bytes::U8(h) + 8);
        header = 16;
    } else if (size == 0) {
        size = uint64_t(end - pos);
    }
    // The size includes the header, so a smaller one is invalid. Refusing it guarantees that End
    // lies at least eight bytes past pos and that sibling walks move forward. The comparison is
    // unsigned and comes before the cast, so a huge 64-bit size cannot turn negative.
    if (size < uint64_t(header) || size > uint64_t(end - pos))
        return false;
    box->Body = pos + header;
    box->End = pos + qint64(size);
    box->Type = h.mid(4, 4);
    return true;
}

// Searches only the siblings between pos and end, without descending. An unreadable box ends the
// search as not found, and so does the cap of 10000 boxes; found is written only on success.
bool FindBox(const TMediaFile& f, qint64 pos, qint64 end, const char* type, TBox* found) {
    TBox box;
    for (int n = 0; n < 10000 && ReadBox(f, pos, end, &box); ++n, pos = box.End) {
        if (box.Type == type) {
            *found = box;
            return true;
        }
    }
    return false;
}

// Length of an MPEG-4 descriptor: up to four bytes of seven bits.
qsizetype DescriptorLength(bytes::TByteCursor& c) {
    qsizetype n = 0;
    for (int i = 0; i < 4; ++i) {
        const uint8_t b = c.U8();
        // The high bit of a byte says that another follows. The bytes 0x81 0x05 give 1 * 128 + 5 =
        // 133, and 0x80 0x80 0x80 0x22 is a padded 34.
        n = n << 7 | (b & 0x7F);
        if (!(b & 0x80))
            break;
    }
    return n;
}

// The library builds an object for every box of the containers it descends into, so a file of
// millions of empty boxes costs memory and time without end. Such a file is refused first.
constexpr int kMaxBoxes = 100000;
// Limits the recursion separately, because a few boxes nested very deeply would pass the count
// limit and still use up the stack.
constexpr int kMaxDepth = 32;

// Counts boxes across all levels through the shared counter, which the caller sets to 0. False
// means too many or too deep. A malformed box merely ends its level and does not fail the check,
// so whether the file is valid is left to TagLib.
bool BoxTreeBounded(const TMediaFile& f, qint64 pos, qint64 end, int depth, int* count) {
    // Only these types are descended into; a box of another type counts as one, whatever it holds.
    // The list has to cover the containers TagLib opens, or boxes inside them would escape the
    // limit.
    static const char* const kContainers[] = {"moov", "udta", "mdia", "meta", "ilst", "stbl",
                                              "minf", "moof", "traf", "trak", "stsd"};
    if (depth > kMaxDepth)
        return false;
    TBox box;
    for (; ReadBox(f, pos, end, &box); pos = box.End) {
        if (++*count > kMaxBoxes)
            return false;
        for (const char* c : kContainers) {
            if (box.Type != c)
                continue;
            // meta has a version and flags, stsd also an entry count, before its boxes.
            const qint64 skip = box.Type == "meta" ? 4 : box.Type == "stsd" ? 8 : 0;
            // In a box too short for the skipped bytes the start lands beyond End, and ReadBox
            // refuses it at once.
            if (!BoxTreeBounded(f, box.Body + skip, box.End, depth + 1, count))
                return false;
        }
        if (box.End <= pos)
            break;
    }
    return true;
}

// The position is the sampling rate index of the AudioSpecificConfig, so the order is fixed: index
// 4 is 44100.
const int kAacRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                           22050, 16000, 12000, 11025, 8000,  7350};

// Zeros and an empty Type mean not found; ReadMetaData takes the AAC values only when they are in
// range.
struct TSoundEntry {
    QByteArray Type; // sample entry code: "mp4a", "alac", "ac-3", "ec-3", "fLaC", "Opus" ...
    int Rate = 0;    // the sample entry's
    int Channels = 0;
    int AacRate = 0; // from the AAC decoder configuration, the SBR rate for HE-AAC
    int AacChannelConfig = 0;
};

// AudioSpecificConfig: object type, rate and channel configuration, and for HE-AAC signalled
// explicitly (object type 5 or 29) the rate of the SBR extension.
void ReadAudioSpecificConfig(QByteArrayView config, TSoundEntry* e) {
    // The lambdas below share this bit position and the ok flag, so the order of the calls is the
    // order of the fields in the data.
    qsizetype bit = 0;
    bool ok = true;
    // Takes n bits, highest first. Running past the end clears ok and gives 0 for the whole field,
    // even if some of its bits were there.
    auto take = [&](int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++bit) {
            if (bit / 8 >= config.size()) {
                ok = false;
                return 0u;
            }
            v = v << 1 | ((uint8_t(config[bit / 8]) >> (7 - bit % 8)) & 1);
        }
        return v;
    };
    // Type 31 is an escape: six more bits follow, counted from 32.
    auto objectType = [&] {
        const uint32_t t = take(5);
        return t == 31 ? 32 + take(6) : t;
    };
    // Index 15 is an escape for a rate written out in 24 bits, capped here at 1000000. The indexes
    // 13 and 14 have no rate and give 0, which later leaves TagLib's rate in place.
    auto rate = [&] {
        const uint32_t index = take(4);
        return index == 15  ? int(std::min<uint32_t>(take(24), 1000000))
               : index < 13 ? kAacRates[index]
                            : 0;
    };
    uint32_t type = objectType();
    int r = rate();
    const int channels = int(take(4));
    // The bytes 2B 92 08 read as type 5, index 7 (22050), 2 channels, then index 4 (44100) and
    // core type 2, so 44100 is kept. Plain AAC with 12 10 reads as type 2, index 4 and 2 channels.
    if (type == 5 || type == 29) { // explicit: the SBR rate, then the core's object type
        r = rate();
        type = objectType();
    } else if ((type == 2 || type == 4) && channels > 0) {
        // Backward-compatible signalling after the core's GASpecificConfig: the sync word 0x2B7,
        // the SBR object type and its presence flag, then the SBR rate.
        take(1);
        // The flag says that a 14-bit core coder delay follows; without skipping it the sync word
        // would be looked for at the wrong bit.
        if (take(1))
            take(14);
        take(1);
        if (ok && take(11) == 0x2B7 && ok && objectType() == 5 && take(1) == 1) {
            const int sbr = rate();
            if (ok && sbr > 0)
                r = sbr;
        }
        // Looking for an extension often runs off the end and clears ok. Resetting it is sound
        // because channels above 0 shows that the core fields were read in full: take gives 0 past
        // the end.
        ok = true; // the core's values stand without an extension
    }
    // A truncated configuration stores nothing, so both values stay 0.
    if (ok) {
        e->AacRate = r;
        e->AacChannelConfig = channels;
    }
}

// The esds box's decoder specific information (the AudioSpecificConfig).
QByteArray DecoderConfig(const TMediaFile& f, const TBox& esds) {
    // The first four bytes of the box are version and flags. The descriptors are nested, tag 3
    // around tag 4 around tag 5, and the code steps into them in that order; an unexpected tag
    // gives an empty result.
    const QByteArray body =
        f.ReadAt(esds.Body + 4, std::min<qint64>(esds.End - esds.Body - 4, 4096));
    bytes::TByteCursor c(body);
    if (c.U8() != 0x03)
        return {};
    DescriptorLength(c);
    // Skips the two-byte stream id. The flags after it announce optional fields, which must be
    // skipped in this order: a two-byte dependency id, a URL with a length byte, and a two-byte
    // clock reference id.
    c.Skip(2);
    const uint8_t flags = c.U8();
    if (flags & 0x80)
        c.Skip(2);
    if (flags & 0x40)
        c.Skip(c.U8());
    if (flags & 0x20)
        c.Skip(2);
    if (c.U8() != 0x04)
        return {};
    DescriptorLength(c);
    // The fixed part of the decoder configuration: object type 1, stream type 1, buffer size 3,
    // maximum and average bitrate 4 bytes each, 13 in all.
    c.Skip(13);
    if (c.U8() != 0x05)
        return {};
    const qsizetype n = DescriptorLength(c);
    const QByteArrayView config = c.Take(std::min<qsizetype>(n, 64));
    // The view does not own its bytes, so they are copied before body goes out of scope. A cursor
    // that ran past the data gives an empty configuration.
    return c.Ok() ? config.toByteArray() : QByteArray();
}

// Follows moov, trak, mdia, minf, stbl and stsd down to the first entry of the first sound track.
// If a box is missing on the way, the result is returned as filled so far, with an empty Type.
TSoundEntry SoundEntry(const TMediaFile& f) {
    TSoundEntry e;
    TBox moov, trak, mdia, hdlr, minf, stbl, stsd, entry, esds;
    if (!FindBox(f, 0, f.Size(), "moov", &moov))
        return e;
    for (qint64 pos = moov.Body; FindBox(f, pos, moov.End, "trak", &trak); pos = trak.End) {
        // The handler type follows four bytes of version and flags and four reserved ones, hence
        // the offset of 8. Tracks with another handler, such as video, are passed over.
        if (!FindBox(f, trak.Body, trak.End, "mdia", &mdia) ||
            !FindBox(f, mdia.Body, mdia.End, "hdlr", &hdlr) || f.ReadAt(hdlr.Body + 8, 4) != "soun")
            continue;
        if (!FindBox(f, mdia.Body, mdia.End, "minf", &minf) ||
            !FindBox(f, minf.Body, minf.End, "stbl", &stbl) ||
            !FindBox(f, stbl.Body, stbl.End, "stsd", &stsd) ||
            !ReadBox(f, stsd.Body + 8, stsd.End, &entry))
            return e;
        // Set before the length check, so a cut entry still tells its codec while rate and
        // channels stay 0.
        e.Type = entry.Type;
        // Sound sample entry: 28 bytes, 16 more in version 1, 36 more in version 2.
        const QByteArray head = f.ReadAt(entry.Body, 28);
        if (head.size() < 28)
            return e;
        // Offsets within the entry body: version at 8, channel count at 16, rate at 24. The rate
        // is 16.16 fixed point, so 0xAC440000 shifted right by 16 gives 44100.
        const uint8_t* h = bytes::U8(head);
        e.Channels = bytes::BE16(h + 16);
        e.Rate = int(bytes::BE32(h + 24) >> 16);
        const int version = bytes::BE16(h + 8);
        // The child boxes start after the fixed part, whose length depends on the version; with a
        // wrong length the search for esds would start in the middle of a field.
        const qint64 extra = version == 1 ? 16 : version == 2 ? 36 : 0;
        if (e.Type == "mp4a" && FindBox(f, entry.Body + 28 + extra, entry.End, "esds", &esds))
            ReadAudioSpecificConfig(DecoderConfig(f, esds), &e);
        return e;
    }
    return e;
}

} // namespace

namespace {
// TagLib reads through a TMediaFile: read only (TagLib's own stream opens the file for writing
// when it may) and, during an import, through the descriptor the other components share.
class TMediaFileStream : public TagLib::IOStream {
public:
    explicit TMediaFileStream(const QByteArray& name) : name_(name) {
        // The constructor cannot return a failure; it shows through isOpen.
        open_ = file_.Open(QString::fromUtf8(name));
    }
    TagLib::FileName name() const override { return name_.constData(); }
    TagLib::ByteVector readBlock(unsigned long length) override {
        const QByteArray block = file_.ReadAt(pos_, qint64(length));
        // Advances by the bytes delivered, not by those asked for, so tell stays right after a
        // short read at the end.
        pos_ += block.size();
        return TagLib::ByteVector(block.constData(), unsigned(block.size()));
    }
    // The interface demands the writing methods; here they do nothing, in line with readOnly.
    void writeBlock(const TagLib::ByteVector&) override {}
    void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
    void removeBlock(unsigned long, unsigned long) override {}
    bool readOnly() const override { return true; }
    bool isOpen() const override { return open_; }
    void seek(long offset, Position p) override {
        // The offset is signed for the other two origins: -8 from the end of a 1000-byte file
        // gives position 992.
        pos_ = p == Beginning ? offset : p == Current ? pos_ + offset : file_.Size() + offset;
    }
    long tell() const override { return long(pos_); }
    long length() override { return long(file_.Size()); }
    void truncate(long) override {}

private:
    QByteArray name_;
    TMediaFile file_;
    bool open_ = false;
    qint64 pos_ = 0;
};
} // namespace

// All that is known of the current file. The numbers count only while open is true. The dirty
// flags mark what a save must write, and a fresh state has none set.
struct TM4aTagLibrary::TState {
    QByteArray fileName;
    bool open = false;
    QByteArray texts[FieldCount];
    bool dirty[FieldCount] = {};
    int bpm = 0;
    bool bpmDirty = false;
    struct TCover {
        // A TagLib CoverArt format kept as an int; SaveMetaData casts it back.
        int Format = 0;
        QByteArray Data;
    };
    std::vector<TCover> covers;
    bool coversDirty = false;
    qint64 fileLength = 0;
    int frequency = 0, bitrate = 0, channels = 0;
    double duration = 0;
    QByteArray codec, encoder;
};

TM4aTagLibrary::TM4aTagLibrary() : state_(std::make_unique<TState>()) {}
// Defined here because unique_ptr needs the complete TState to delete it, and the header only
// declares that type.
TM4aTagLibrary::~TM4aTagLibrary() = default;

// Starts from an empty state, so unsaved edits are dropped even when the read fails. After a
// failure the file name stays readable, but the number getters return -1 and the setters refuse.
bool TM4aTagLibrary::ReadMetaData(const char* fileName) {
    *state_ = TState();
    state_->fileName = fileName ? QByteArray(fileName) : QByteArray();
    TMediaFile probe;
    if (state_->fileName.isEmpty() || !probe.Open(QString::fromUtf8(state_->fileName)))
        return false;
    state_->fileLength = probe.Size();
    int boxes = 0;
    // Must come before TagLib opens the file, since the limit is meant to spare its parser.
    if (!BoxTreeBounded(probe, 0, probe.Size(), 0, &boxes))
        return false;
    const TSoundEntry entry = SoundEntry(probe);
    const int channelConfig = entry.AacChannelConfig;
    probe.Close();

    // TagLib does not take ownership of the stream. It is declared before the file object so that
    // it is destroyed after it.
    TMediaFileStream stream(state_->fileName);
    TagLib::MP4::File file(&stream, true, TagLib::AudioProperties::Average);
    if (!file.isValid())
        return false;
    TState& s = *state_;
    if (const TagLib::MP4::Properties* p = file.audioProperties()) {
        s.frequency = p->sampleRate();
        s.bitrate = p->bitrate();
        s.channels = p->channels();
        // The configurations 1 to 6 equal their channel count, while 7 stands for eight channels.
        // Any other value leaves TagLib's count.
        if (p->codec() == TagLib::MP4::Properties::AAC && channelConfig >= 1 && channelConfig <= 7)
            s.channels = channelConfig == 7 ? 8 : channelConfig;
        if (p->codec() == TagLib::MP4::Properties::AAC && entry.AacRate > 0)
            s.frequency = entry.AacRate;
        s.duration = p->lengthInMilliseconds() / 1000.0;
        s.codec = p->codec() == TagLib::MP4::Properties::AAC    ? "AAC"
                  : p->codec() == TagLib::MP4::Properties::ALAC ? "ALAC"
                                                                : "Unknown";
        // Codecs the library does not know: their sample entry gives rate and channels.
        const std::pair<const char*, const char*> others[] = {
            {"ac-3", "AC-3"}, {"ec-3", "E-AC-3"}, {"fLaC", "FLAC"}, {"Opus", "Opus"}};
        for (const auto& [type, name] : others) {
            if (p->codec() == TagLib::MP4::Properties::Unknown && entry.Type == type) {
                s.codec = name;
                s.frequency = entry.Rate;
                s.channels = entry.Channels;
                // Estimated from the whole file, tags and pictures included: 4800000 bytes over
                // 300 seconds give 128 kbit/s. The test on the duration avoids a division by zero.
                if (s.bitrate <= 0 && s.duration > 0)
                    s.bitrate = int(std::lround(s.fileLength * 8 / s.duration / 1000));
            }
        }
    } else {
        s.codec = "Unknown";
    }
    if (const TagLib::MP4::Tag* tag = file.tag()) {
        for (int f = 0; f < FieldCount; ++f) {
            const TagLib::String key = Key(kKeys[f]);
            if (!tag->contains(key))
                continue;
            const TagLib::MP4::Item item = tag->item(key);
            if (f == Track) {
                const TagLib::MP4::Item::IntPair pair = item.toIntPair();
                // A total without a number still shows, as "0/12". When both are 0 the text stays
                // empty, as if there were no track.
                if (pair.first > 0 || pair.second > 0)
                    s.texts[f] = pair.second > 0 ? QByteArray::number(pair.first) + '/' +
                                                       QByteArray::number(pair.second)
                                                 : QByteArray::number(pair.first);
            } else {
                s.texts[f] = JoinedText(item);
            }
        }
        // A copy as read from the file: SetEncodedBy changes the field but not this until a save
        // has read the file again.
        s.encoder = s.texts[EncodedBy];
        if (tag->contains("tmpo"))
            s.bpm = tag->item("tmpo").toInt();
        if (tag->contains("covr")) {
            const TagLib::MP4::CoverArtList covers = tag->item("covr").toCoverArtList();
            for (auto it = covers.begin(); it != covers.end(); ++it)
                s.covers.push_back({int(it->format()),
                                    QByteArray(it->data().data(), qsizetype(it->data().size()))});
        }
    }
    // Set last, so that no earlier return leaves a half-filled state looking usable.
    s.open = true;
    return true;
}

int TM4aTagLibrary::GetFileName(char* buffer, int size) const {
    return CopyOut(state_->fileName, buffer, size);
}

// Needs no test for an open file: after a failed read the texts are empty, so the result is an
// empty string and length 0.
int TM4aTagLibrary::getText(Field field, char* buffer, int size) const {
    return CopyOut(state_->texts[field], buffer, size);
}

// Changes the state only. Null counts as empty, and a blank text makes the save remove the item.
bool TM4aTagLibrary::setText(Field field, const char* value) {
    if (!state_->open)
        return false;
    const QByteArray text = value ? QByteArray(value) : QByteArray();
    // Checked here so that the save can rely on a track that parses; a refused value leaves the
    // old one and its flag unchanged.
    if (field == Track && !text.trimmed().isEmpty()) {
        int number = 0, total = 0;
        if (!ParseTrack(text, &number, &total))
            return false;
    }
    state_->texts[field] = text;
    state_->dirty[field] = true;
    return true;
}

int TM4aTagLibrary::GetTrack(char* b, int n) const {
    return getText(Track, b, n);
}
int TM4aTagLibrary::GetTitle(char* b, int n) const {
    return getText(Title, b, n);
}
int TM4aTagLibrary::GetArtist(char* b, int n) const {
    return getText(Artist, b, n);
}
int TM4aTagLibrary::GetAlbum(char* b, int n) const {
    return getText(Album, b, n);
}
int TM4aTagLibrary::GetYear(char* b, int n) const {
    return getText(Year, b, n);
}
int TM4aTagLibrary::GetComment(char* b, int n) const {
    return getText(Comment, b, n);
}
int TM4aTagLibrary::GetLyrics(char* b, int n) const {
    return getText(Lyrics, b, n);
}
int TM4aTagLibrary::GetComposer(char* b, int n) const {
    return getText(Composer, b, n);
}
int TM4aTagLibrary::GetOrigArtist(char* b, int n) const {
    return getText(OrigArtist, b, n);
}
int TM4aTagLibrary::GetCopyright(char* b, int n) const {
    return getText(Copyright, b, n);
}
int TM4aTagLibrary::GetURL(char* b, int n) const {
    return getText(URL, b, n);
}
int TM4aTagLibrary::GetEncodedBy(char* b, int n) const {
    return getText(EncodedBy, b, n);
}
int TM4aTagLibrary::GetGenre(char* b, int n) const {
    return getText(Genre, b, n);
}
int TM4aTagLibrary::GetCodec(char* b, int n) const {
    return CopyOut(state_->codec, b, n);
}
int TM4aTagLibrary::GetEncoder(char* b, int n) const {
    return CopyOut(state_->encoder, b, n);
}

// With a file open, a channel count of 0 reads "Unknown"; without one the text is empty.
int TM4aTagLibrary::GetChannelMode(char* b, int n) const {
    const int c = state_->channels;
    const char* mode = c == 1 ? "Mono" : c == 2 ? "Stereo" : c > 2 ? "Surround" : "Unknown";
    return CopyOut(state_->open ? QByteArray(mode) : QByteArray(), b, n);
}

bool TM4aTagLibrary::SetTrack(const char* v) {
    return setText(Track, v);
}
bool TM4aTagLibrary::SetTitle(const char* v) {
    return setText(Title, v);
}
bool TM4aTagLibrary::SetArtist(const char* v) {
    return setText(Artist, v);
}
bool TM4aTagLibrary::SetAlbum(const char* v) {
    return setText(Album, v);
}
bool TM4aTagLibrary::SetYear(const char* v) {
    return setText(Year, v);
}
bool TM4aTagLibrary::SetComment(const char* v) {
    return setText(Comment, v);
}
bool TM4aTagLibrary::SetLyrics(const char* v) {
    return setText(Lyrics, v);
}
bool TM4aTagLibrary::SetComposer(const char* v) {
    return setText(Composer, v);
}
bool TM4aTagLibrary::SetOrigArtist(const char* v) {
    return setText(OrigArtist, v);
}
bool TM4aTagLibrary::SetCopyright(const char* v) {
    return setText(Copyright, v);
}
bool TM4aTagLibrary::SetURL(const char* v) {
    return setText(URL, v);
}
bool TM4aTagLibrary::SetEncodedBy(const char* v) {
    return setText(EncodedBy, v);
}
bool TM4aTagLibrary::SetGenre(const char* v) {
    return setText(Genre, v);
}

// Lengths beyond the range of int are reported as INT_MAX; -1 means that no file was read.
int TM4aTagLibrary::GetFileLength() const {
    return state_->open ? int(std::min<qint64>(state_->fileLength, INT_MAX)) : -1;
}
int TM4aTagLibrary::GetFrequency() const {
    return state_->open ? state_->frequency : -1;
}
int TM4aTagLibrary::GetBitrate() const {
    return state_->open ? state_->bitrate : -1;
}
int TM4aTagLibrary::GetBMP() const {
    return state_->open ? state_->bpm : -1;
}
int TM4aTagLibrary::GetImagesCount() const {
    return state_->open ? int(state_->covers.size()) : -1;
}
double TM4aTagLibrary::GetDuration() const {
    return state_->open ? state_->duration : -1.0;
}

// Negative values become 0, which removes the tempo item on saving. Values above 0xFFFF are
// refused because the item holds 16 bits.
bool TM4aTagLibrary::SetBMP(int value) {
    if (!state_->open || value > 0xFFFF)
        return false;
    state_->bpm = std::max(value, 0);
    state_->bpmDirty = true;
    return true;
}

bool TM4aTagLibrary::SaveMetaData() {
    TState& s = *state_;
    if (!s.open)
        return false;
    const QString path = QString::fromUtf8(s.fileName);
    TMediaFile source;
    if (!source.Open(path))
        return false;
    // TagLib changes files in place; it works on a complete copy that then replaces the file.
    TFileRewrite rewrite(path);
    // All edits go to the copy, so returning before Commit leaves the user's file as it was.
    if (!rewrite.Begin() || !rewrite.CopyFrom(source, 0))
        return false;
    source.Close();
    {
        // The braces matter: they destroy the TagLib file, and with it its hold on the copy,
        // before Commit moves that copy into place. Audio properties are not needed here, hence
        // false.
        TagLib::MP4::File file(NativePath(rewrite.TempPath()).constData(), false);
        TagLib::MP4::Tag* tag = file.isValid() ? file.tag() : nullptr;
        if (!tag)
            return false;
        for (int f = 0; f < FieldCount; ++f) {
            // Untouched fields keep their items as they are. An item with several values is
            // therefore not flattened to the joined text merely by saving something else.
            if (!s.dirty[f])
                continue;
            const TagLib::String key = Key(kKeys[f]);
            const QByteArray text = s.texts[f].trimmed();
            if (text.isEmpty()) {
                tag->removeItem(key);
            } else if (f == Track) {
                int number = 0, total = 0;
                ParseTrack(text, &number, &total);
                tag->setItem(key, TagLib::MP4::Item(number, total));
            } else {
                // Written as a single value, even if the text holds "; " from joined values.
                // Trimming only decides whether the text is empty; the stored text keeps its outer
                // spaces.
                tag->setItem(key, TagLib::StringList(TagLib::String(s.texts[f].constData(),
                                                                    TagLib::String::UTF8)));
            }
            // Runs for a new genre as well as a removed one, since a leftover gnre would supply a
            // genre again at the next read.
            if (f == Genre)
                tag->removeItem("gnre");
        }
        if (s.bpmDirty) {
            if (s.bpm > 0)
                tag->setItem("tmpo", TagLib::MP4::Item(s.bpm));
            else
                tag->removeItem("tmpo");
        }
        // The picture item is replaced as a whole, in the order of the list; an empty list removes
        // it.
        if (s.coversDirty) {
            TagLib::MP4::CoverArtList list;
            for (const TState::TCover& c : s.covers)
                list.append(TagLib::MP4::CoverArt(
                    TagLib::MP4::CoverArt::Format(c.Format),
                    TagLib::ByteVector(c.Data.constData(), uint(c.Data.size()))));
            if (list.isEmpty())
                tag->removeItem("covr");
            else
                tag->setItem("covr", TagLib::MP4::Item(list));
        }
        if (!file.save())
            return false;
    }
    if (!rewrite.Commit())
        return false;
    // ReadMetaData resets the state that owns these bytes before it uses its argument, so the name
    // needs a copy of its own.
    const QByteArray name = s.fileName;
    // Reading again clears the dirty flags and brings file length, encoder and joined texts up to
    // date with what was written. The result is that of this read.
    return ReadMetaData(name.constData());
}

// Writes the picture from memory, so one that was added but not yet saved can be exported too.
bool TM4aTagLibrary::SaveImageToFile(int index, const char* fileName) const {
    if (!state_->open || index < 0 || index >= int(state_->covers.size()) || !fileName)
        return false;
    AList item;
    item.Data = state_->covers[size_t(index)].Data;
    QString error;
    return pictures::SaveToFile(item, QString::fromUtf8(fileName), &error) == 0;
}

bool TM4aTagLibrary::DeleteImage(int index) {
    if (!state_->open || index < 0 || index >= int(state_->covers.size()))
        return false;
    // Later pictures move down by one, so indexes a caller holds must be renewed.
    state_->covers.erase(state_->covers.begin() + index);
    state_->coversDirty = true;
    return true;
}

bool TM4aTagLibrary::AddImage(int index, const char* fileName) {
    // An index equal to the count is allowed and appends; the other picture methods refuse it.
    if (!state_->open || index < 0 || index > int(state_->covers.size()) || !fileName)
        return false;
    const QString name = QString::fromUtf8(fileName);
    AList item;
    QString error;
    if (!pictures::LoadFile(name, QString(), kMaxImageFile, &item, &error) || item.Data.isEmpty())
        return false;
    state_->covers.insert(state_->covers.begin() + index,
                          {int(CoverFormat(item.Data, name)), item.Data});
    state_->coversDirty = true;
    return true;
}

int TM4aTagLibrary::GetMIME(int index, char* buffer, int size) const {
    // A bad index gives an empty string and length 0, not an error value.
    if (!state_->open || index < 0 || index >= int(state_->covers.size()))
        return CopyOut(QByteArray(), buffer, size);
    return CopyOut(CoverMime(state_->covers[size_t(index)].Format), buffer, size);
}

QByteArray TM4aTagLibrary::ImageData(int index) const {
    if (!state_->open || index < 0 || index >= int(state_->covers.size()))
        return QByteArray();
    return state_->covers[size_t(index)].Data;
}

// Each callable holds its own shared pointer, so the library lives as long as one of them does.
// They share one state: a read through one binding entry changes what the others return. The
// pointer must not be null.
TM4aTagBinding BindM4aTag(std::shared_ptr<TM4aTagLibrary> lib) {
    using L = TM4aTagLibrary;
    TM4aTagBinding b;
    // These helpers capture by reference but are used only within this function; the lambdas they
    // return copy the pointer and the method, so they stay valid afterwards.
    auto text = [&](int (L::*get)(char*, int) const) {
        return [lib, get](char* buffer, int size) { return ((*lib).*get)(buffer, size); };
    };
    auto setter = [&](bool (L::*set)(const char*)) {
        return [lib, set](const char* value) { return ((*lib).*set)(value); };
    };
    auto number = [&](int (L::*get)() const) { return [lib, get] { return ((*lib).*get)(); }; };
    b.ReadMetaData = [lib](const char* name) { return lib->ReadMetaData(name); };
    b.GetFileName = text(&L::GetFileName);
    b.GetTrack = text(&L::GetTrack);
    b.GetTitle = text(&L::GetTitle);
    b.GetArtist = text(&L::GetArtist);
    b.GetAlbum = text(&L::GetAlbum);
    b.GetYear = text(&L::GetYear);
    b.GetComment = text(&L::GetComment);
    b.GetLyrics = text(&L::GetLyrics);
    b.GetComposer = text(&L::GetComposer);
    b.GetOrigArtist = text(&L::GetOrigArtist);
    b.GetCopyright = text(&L::GetCopyright);
    b.GetURL = text(&L::GetURL);
    b.GetEncodedBy = text(&L::GetEncodedBy);
    b.GetGenre = text(&L::GetGenre);
    b.GetCodec = text(&L::GetCodec);
    b.GetEncoder = text(&L::GetEncoder);
    b.GetChannelMode = text(&L::GetChannelMode);
    b.SetTrack = setter(&L::SetTrack);
    b.SetTitle = setter(&L::SetTitle);
    b.SetArtist = setter(&L::SetArtist);
    b.SetAlbum = setter(&L::SetAlbum);
    b.SetYear = setter(&L::SetYear);
    b.SetComment = setter(&L::SetComment);
    b.SetLyrics = setter(&L::SetLyrics);
    b.SetComposer = setter(&L::SetComposer);
    b.SetOrigArtist = setter(&L::SetOrigArtist);
    b.SetCopyright = setter(&L::SetCopyright);
    b.SetURL = setter(&L::SetURL);
    b.SetEncodedBy = setter(&L::SetEncodedBy);
    b.SetGenre = setter(&L::SetGenre);
    b.GetFileLength = number(&L::GetFileLength);
    b.GetFrequency = number(&L::GetFrequency);
    b.GetBitrate = number(&L::GetBitrate);
    b.GetBMP = number(&L::GetBMP);
    b.GetImagesCount = number(&L::GetImagesCount);
    // Written out because the signatures from here on do not fit the three helpers.
    b.GetDuration = [lib] { return lib->GetDuration(); };
    b.SetBMP = [lib](int v) { return lib->SetBMP(v); };
    b.SaveMetaData = [lib] { return lib->SaveMetaData(); };
    b.SaveImageToFile = [lib](int i, const char* name) { return lib->SaveImageToFile(i, name); };
    b.DeleteImage = [lib](int i) { return lib->DeleteImage(i); };
    b.AddImage = [lib](int i, const char* name) { return lib->AddImage(i, name); };
    b.GetMIME = [lib](int i, char* buffer, int size) { return lib->GetMIME(i, buffer, size); };
    return b;
}
