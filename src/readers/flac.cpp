/*
 * Reads and rewrites the Vorbis comment of a FLAC file while carrying its other metadata along. A
 * read walks the block chain with readLayout, then parseComment spreads the comment over the
 * fields, the repeat lists and the extra comments. A save walks the file again, this time loading
 * the blocks to keep, and joins those three stores back into one comment. It then picks the
 * cheapest of three ways to store it: over the old comment and its padding, over the whole
 * metadata area, or in a rebuilt file. TFlacTag copies between these fields and the general tag
 * record around both operations.
 */
#include "readers/flac.h"

#include "readers/bytes.h"
#include "readers/rewrite.h"

#include <QSet>

#include <cmath>
#include <cstring>

namespace {

constexpr int kStreamInfo = 0;
constexpr int kPadding = 1;
constexpr int kVorbisComment = 4;
constexpr int kInvalidType = 127;
constexpr qint64 kHeaderBytes = 42; // "fLaC", STREAMINFO header and its 34 bytes
constexpr uint32_t kMaxBlock = 0xFFFFFF;
// Metadata blocks walked at most; encoders write a handful.
constexpr int kMaxBlocks = 4096;

// Packs the "last block" flag into the top bit, the type into the other seven, and the length into
// three big-endian bytes. Type 4, last, length 300 gives 84 00 01 2C. The length must not exceed
// kMaxBlock, or its upper bits are lost.
QByteArray BlockHeader(int type, bool last, uint32_t length) {
    QByteArray h(4, '\0');
    h[0] = char(type | (last ? 0x80 : 0));
    h[1] = char(length >> 16);
    h[2] = char(length >> 8);
    h[3] = char(length);
    return h;
}

// The comparison is exact, including case. The index returned also addresses fields_ and repeats_;
// -1 stands for a name without a field.
int FieldIndex(QByteArrayView name) {
    for (int i = 0; i < TFLACfile::kFieldCount; ++i) {
        if (name == TFLACfile::kFieldNames[size_t(i)])
            return i;
    }
    return -1;
}

struct FieldMap {
    QString TVorbisTag::*Field;
    const char* Name;
};

// Loading and saving both loop over this table, so one entry covers both directions. Each name
// must also be in kFieldNames, or its text would be dropped silently. Fields without an entry
// here, such as MOOD, stay in TFLACfile and survive a save untouched.
const FieldMap kTagFields[] = {
    {&TVorbisTag::track, "TRACKNUMBER"},
    {&TVorbisTag::title, "TITLE"},
    {&TVorbisTag::artist, "ARTIST"},
    {&TVorbisTag::album, "ALBUM"},
    {&TVorbisTag::AlbumArtist, "ENSEMBLE"},
    {&TVorbisTag::year, "DATE"},
    {&TVorbisTag::Genre, "GENRE"},
    {&TVorbisTag::comment, "COMMENT"},
    {&TVorbisTag::lyrics, "LYRICS"},
    {&TVorbisTag::composer, "COMPOSER"},
    {&TVorbisTag::OrigArtist, "ORIGINALARTIST"},
    {&TVorbisTag::copyright, "COPYRIGHT"},
    {&TVorbisTag::URL, "URL"},
    {&TVorbisTag::EncodedBy, "ENCODEDBY"},
    {&TVorbisTag::BPM, "BPM"},
};

} // namespace

// The order here fixes the indices of fields_ and repeats_. The list must grow together with
// kFieldCount, since missing entries would become null pointers.
const std::array<const char*, TFLACfile::kFieldCount> TFLACfile::kFieldNames = {
    "TRACKNUMBER", "ARTIST",   "ALBUM",    "ENSEMBLE",  "TITLE",     "DATE",
    "GENRE",       "COMMENT",  "COMPOSER", "LANGUAGE",  "COPYRIGHT", "URL",
    "ENCODEDBY",   "TONES",    "STYLES",   "MOOD",      "SITUATION", "RATING",
    "QUALITY",     "TEMPO",    "TYPE",     "PERFORMER", "LICENSE",   "ORGANIZATION",
    "DESCRIPTION", "LOCATION", "CONTACT",  "ISRC",      "LYRICS",    "ORIGINALARTIST",
    "BPM",
};

// The metadata as found in the file.
struct TFLACfile::TLayout {
    QByteArray Header;
    // 1-based block numbers (STREAMINFO is 1); 0 when absent.
    int CommentNumber = 0;
    qint64 CommentOffset = 0; // of the block header
    qint64 CommentLength = 0;
    QByteArray CommentData;
    int PaddingNumber = 0;
    qint64 PaddingLength = 0;
    bool PaddingLast = false;
    // Further PADDING blocks: their data plus 4 header bytes each.
    qint64 ExtraPadding = 0;
    int ExtraPaddingBlocks = 0;
    QList<TBlock> Kept;
    qint64 AudioStart = 0;
    bool Damaged = false;
};

QString TFLACfile::Field(const char* name) const {
    const int i = FieldIndex(name);
    return i >= 0 ? fields_[size_t(i)] : QString();
}

void TFLACfile::SetField(const char* name, const QString& value) {
    const int i = FieldIndex(name);
    if (i >= 0)
        fields_[size_t(i)] = value;
}

void TFLACfile::resetStream() {
    Channels = 0;
    SampleRate = 0;
    BitsPerSample = 0;
    Samples = 0;
    FileSize = 0;
    FlacStart = 0;
    AudioStart = 0;
    Bitrate = 0;
    KeptBlocks.clear();
    valid_ = false;
}

void TFLACfile::resetTags() {
    fields_.fill(QString());
    repeats_.fill(TRepeat());
    Vendor.clear();
    ExtraComments.clear();
}

// Also fills the public stream fields, so a save refreshes them as well. With withData set, the
// contents of the kept blocks are loaded and a damaged chain makes it fail.
bool TFLACfile::readLayout(const TMediaFile& file, TLayout* layout, bool withData) {
    FileSize = file.Size();
    FlacStart = bytes::ID3v2TagSize(file.ReadAt(0, 10));
    // A tag size that covers the whole file leaves no room for a stream, so the search falls back
    // to the file start.
    if (FlacStart >= FileSize)
        FlacStart = 0;
    layout->Header = file.ReadAt(FlacStart, kHeaderBytes);
    const QByteArray& h = layout->Header;
    if (h.size() != kHeaderBytes || !h.startsWith("fLaC") || (h[4] & 0x7F) != kStreamInfo ||
        bytes::BE24(bytes::U8(h) + 5) != 34)
        return false;
    const uint8_t* b = bytes::U8(h);
    // The fields are packed without byte alignment: 20 bits of rate, 3 of channels less one, 5 of
    // sample bits less one, 36 of sample count. Bytes 0A C4 42 F0 give 0xAC44 = 44100 Hz, 2
    // channels and 16 bits.
    SampleRate = uint32_t(b[18]) << 12 | uint32_t(b[19]) << 4 | b[20] >> 4;
    Channels = uint8_t(((b[20] >> 1) & 7) + 1);
    BitsPerSample = uint8_t(((b[20] & 1) << 4 | b[21] >> 4) + 1);
    Samples = uint64_t(b[21] & 0x0F) << 32 | bytes::BE32(b + 22);

    qint64 pos = FlacStart + kHeaderBytes;
    bool last = (b[4] & 0x80) != 0;
    // A damaged block (or more blocks than any encoder writes) ends the walk: reading keeps
    // what came before it, a save refuses the file.
    auto damaged = [&] {
        layout->Damaged = true;
        // The walk stopped at this block's header, so the bitrate of a damaged file counts from
        // here.
        layout->AudioStart = pos;
        return !withData;
    };
    // STREAMINFO is block 1 and has been read already. If it is marked last, the loop does not
    // run.
    for (int number = 2; !last; ++number) {
        if (number > kMaxBlocks)
            return damaged();
        const QByteArray bh = file.ReadAt(pos, 4);
        if (bh.size() != 4)
            return damaged();
        const int type = uint8_t(bh[0]) & 0x7F;
        last = (uint8_t(bh[0]) & 0x80) != 0;
        const qint64 length = bytes::BE24(bytes::U8(bh) + 1);
        // The length is tested against the file before the block's data are read. A block that
        // ends exactly at the end of the file passes.
        if (type == kInvalidType || pos + 4 + length > FileSize)
            return damaged();
        // The first comment block is the one parsed and replaced. A second one falls through to
        // the kept blocks.
        if (type == kVorbisComment && layout->CommentNumber == 0) {
            layout->CommentNumber = number;
            layout->CommentOffset = pos;
            layout->CommentLength = length;
            layout->CommentData = file.ReadAt(pos + 4, length);
            if (layout->CommentData.size() != length)
                return damaged();
        } else if (type == kPadding && layout->PaddingNumber == 0) {
            // The first padding block is measured on its own, because the save decides by its size
            // whether the new comment fits. Later ones are summed up with their headers, which
            // become free space when the blocks are merged.
            layout->PaddingNumber = number;
            layout->PaddingLength = length;
            layout->PaddingLast = last;
        } else if (type == kPadding) {
            layout->ExtraPadding += 4 + length;
            ++layout->ExtraPaddingBlocks;
        } else {
            TBlock block{uint8_t(type), pos + 4, length, {}};
            if (withData) {
                block.Data = file.ReadAt(pos + 4, length);
                if (block.Data.size() != length)
                    return damaged();
            }
            layout->Kept.append(block);
        }
        pos += 4 + length;
    }
    layout->AudioStart = pos;
    return true;
}

// Sends each comment to a field, to a repeat list or to the extra comments, so that a save can
// write it back. The fields must be empty beforehand, since the first value met claims its field.
void TFLACfile::parseComment(QByteArrayView data) {
    vorbis::TComments comments;
    if (!vorbis::Parse(data, &comments))
        return;
    Vendor = comments.Vendor;
    const int url = FieldIndex("URL"), contact = FieldIndex("CONTACT"),
              encodedBy = FieldIndex("ENCODEDBY");
    // The values each repeated field shows: a value met again is not joined a second time.
    std::array<QSet<QString>, kFieldCount> shown;
    for (const QByteArray& item : comments.Items) {
        QByteArray name;
        QString value;
        // An entry that cannot be split into name and value is kept as raw bytes.
        if (!vorbis::Split(item, &name, &value)) {
            ExtraComments.append(item);
            continue;
        }
        int target = -1;
        // These names share the URL field, and the first value takes it. A CONTACT that finds it
        // taken goes to its own field: URL=x followed by CONTACT=y fills both.
        if (name == "CONTACT" || name == "LINK" || name == "URL") {
            target = url;
            if (name == "CONTACT" && !fields_[size_t(url)].isEmpty())
                target = contact;
        } else if (name == "ENCODER" || name == "ENCODED" || name == "ENCODEDBY") {
            target = encodedBy;
            // A save writes the field under ENCODER and ENCODEDBY; the second copy read back is
            // the same text and must not pile up as an extra comment.
            if (!fields_[size_t(target)].isEmpty() && fields_[size_t(target)] == value)
                continue;
        } else {
            target = FieldIndex(name);
            // A repeated name adds its value; the save keeps the comments apart while the
            // joined text is unchanged.
            if (target >= 0) {
                // The field shows distinct values joined by slashes, while Items keeps the stored
                // comments including duplicates. ARTIST=A, ARTIST=B, ARTIST=A shows "A/B" and
                // keeps three items.
                TRepeat& r = repeats_[size_t(target)];
                if (fields_[size_t(target)].isEmpty() && r.Items.isEmpty()) {
                    fields_[size_t(target)] = value;
                    shown[size_t(target)].insert(value);
                    r.Items.append(item);
                    continue;
                }
                if (!r.Items.isEmpty()) {
                    QString& f = fields_[size_t(target)];
                    if (!value.isEmpty() && !shown[size_t(target)].contains(value)) {
                        f = f.isEmpty() ? value : f + QLatin1Char('/') + value;
                        shown[size_t(target)].insert(value);
                    }
                    r.Items.append(item);
                    continue;
                }
            }
        }
        if (target >= 0 && fields_[size_t(target)].isEmpty())
            fields_[size_t(target)] = value;
        else
            ExtraComments.append(item);
    }
    // A single comment needs no repeat list. For the others the joined text is remembered, so that
    // a save can tell whether the field was edited.
    for (size_t i = 0; i < repeats_.size(); ++i) {
        if (repeats_[i].Items.size() < 2)
            repeats_[i] = TRepeat();
        else
            repeats_[i].Joined = fields_[i];
    }
}

bool TFLACfile::ReadFromFile(const QString& fileName) {
    resetStream();
    resetTags();
    lastError_.clear();
    TMediaFile file;
    if (!file.Open(fileName)) {
        lastError_ = file.ErrorString();
        return false;
    }
    TLayout layout;
    const bool read = readLayout(file, &layout, false);
    // A total of 0 samples means "unknown" (streaming encoders): valid, of length 0.
    valid_ = read && Channels > 0 && SampleRate > 0 && BitsPerSample > 0;
    if (!valid_) {
        // readLayout may have filled some stream fields before the check failed; they must not
        // outlive an invalid read.
        resetStream();
        return false;
    }
    AudioStart = layout.AudioStart;
    KeptBlocks = layout.Kept;
    const double seconds = Duration();
    // Bytes to kilobits per second: 30,000,000 bytes of audio over 240 seconds give 1000. An
    // unknown duration leaves the bitrate at 0, which avoids dividing by zero.
    if (seconds > 0)
        Bitrate = int(std::lround((FileSize - AudioStart) / 1000.0 * 8 / seconds));
    parseComment(layout.CommentData);
    return true;
}

// Writes what the last read or SetField left in the fields. The block layout is taken afresh from
// the file, so offsets from an earlier read are not relied on.
bool TFLACfile::SaveToFile(const QString& fileName) {
    lastError_.clear();
    if (!TMediaFile::Exists(fileName)) {
        lastError_ = QStringLiteral("File does not exist");
        return false;
    }
    TFileUpdate update;
    if (!update.Open(fileName)) {
        lastError_ = update.ErrorString();
        return false;
    }
    TMediaFile file;
    TLayout layout;
    if (!file.Open(fileName) || !readLayout(file, &layout, true) || layout.Damaged) {
        lastError_ = QStringLiteral("Not a FLAC file");
        return false;
    }

    QList<QByteArray> items;
    for (int i = 0; i < kFieldCount; ++i) {
        const QString& value = fields_[size_t(i)];
        // Clearing a field removes its comment from the file.
        if (value.isEmpty())
            continue;
        const TRepeat& r = repeats_[size_t(i)];
        // An untouched "A/B" goes back as the separate comments it came from; edited to "A/C" it
        // becomes one comment.
        if (!r.Items.isEmpty() && r.Joined == value) {
            items.append(r.Items);
            continue;
        }
        if (i == FieldIndex("ENCODEDBY"))
            items.append(vorbis::Entry("ENCODER", value));
        items.append(vorbis::Entry(kFieldNames[size_t(i)], value));
    }
    items.append(ExtraComments);
    const QByteArray comment =
        vorbis::Build(Vendor.isEmpty() ? QByteArray(kDefaultVendor) : Vendor, items);
    if (comment.size() > qsizetype(kMaxBlock)) {
        lastError_ = QStringLiteral("Comment too large for a FLAC metadata block");
        return false;
    }

    // n is the new comment size, o the old one and p the first padding, so n - o is the growth the
    // padding must absorb. Going from 200 to 260 bytes with 1000 of padding leaves 940.
    const qint64 n = comment.size();
    // Without a comment block its 4 header bytes have to come out of the padding as well.
    const qint64 o = layout.CommentNumber ? layout.CommentLength : -4;
    const qint64 p = layout.PaddingLength;
    const bool havePadding = layout.PaddingNumber != 0;

    // The cheapest way needs the padding directly behind the comment. Both blocks are then
    // rewritten within the space they had, and nothing before or after them moves. The comparison
    // is strict, so at least one padding byte remains.
    if (havePadding && layout.CommentNumber && layout.PaddingNumber == layout.CommentNumber + 1 &&
        layout.ExtraPaddingBlocks == 0 && n - o < p) {
        const qint64 pad = p + o - n;
        QByteArray out = BlockHeader(kVorbisComment, false, uint32_t(n)) + comment +
                         BlockHeader(kPadding, layout.PaddingLast, uint32_t(pad));
        // With an unchanged size the old padding bytes can stay as they are, and the write ends
        // after the padding header.
        if (pad != p)
            out.append(QByteArray(pad, '\0'));
        if (!update.WriteAt(layout.CommentOffset, out) || !update.Sync()) {
            lastError_ = update.ErrorString();
            return false;
        }
        return true;
    }

    // From here the blocks are laid out anew: kept blocks, comment, then padding. None but the
    // padding may carry the last flag, so it is cleared on the others.
    QByteArray blocks;
    for (const TBlock& b : layout.Kept)
        blocks += BlockHeader(b.Type, false, uint32_t(b.Data.size())) + b.Data;
    blocks += BlockHeader(kVorbisComment, false, uint32_t(n)) + comment;

    // All padding is merged into one block, including the headers of the extra ones, so the total
    // length of the metadata stays the same.
    const qint64 pad = p + o + layout.ExtraPadding - n;
    if (havePadding && n - o < p && pad <= qint64(kMaxBlock)) {
        blocks += BlockHeader(kPadding, true, uint32_t(pad)) + QByteArray(pad, '\0');
        const qint64 at = layout.AudioStart - blocks.size();
        // Counted back from the audio, the new blocks must start right after STREAMINFO. Any other
        // result would overwrite the header or leave a gap, so the save stops before writing.
        if (at != FlacStart + kHeaderBytes) {
            lastError_ = QStringLiteral("Metadata do not add up");
            return false;
        }
        if (!update.WriteAt(at, blocks) || !update.Sync()) {
            lastError_ = update.ErrorString();
            return false;
        }
        return true;
    }
    update.Close();

    QByteArray header = layout.Header;
    // In a file with nothing but STREAMINFO the last flag is set there; it has to go, since more
    // blocks now follow.
    header[4] = char(header[4] & 0x7F);
    blocks += BlockHeader(kPadding, true, kNewPadding) + QByteArray(kNewPadding, '\0');
    TFileRewrite rw(fileName);
    // Copies whatever precedes "fLaC", such as an ID3v2 tag, then writes the new metadata and
    // copies from the first audio frame onwards. The source must stay open until this is done.
    if (!rw.Begin() || !rw.CopyFrom(file, 0, FlacStart) || !rw.Write(header) || !rw.Write(blocks) ||
        !rw.CopyFrom(file, layout.AudioStart)) {
        lastError_ = rw.ErrorString();
        return false;
    }
    file.Close();
    if (!rw.Commit()) {
        lastError_ = rw.ErrorString();
        return false;
    }
    return true;
}

// A failed read leaves the fields empty, so the copy below also clears the texts of the previous
// file. The notification fires in either case, after the new state is complete.
void TFlacTag::SetFileName(const QString& fileName) {
    fileName_ = fileName;
    tag_ = TVorbisTag();
    error_.clear();
    valid_ = flac_.ReadFromFile(fileName);
    for (const FieldMap& f : kTagFields)
        tag_.*(f.Field) = flac_.Field(f.Name);
    FireFileNameChange();
}

// Fields whose text did not change still match their joined repeats, so passing them through
// SetField does not merge repeated comments. The detailed reason for a failure stays in
// FLACfile().LastError().
bool TFlacTag::SaveTag() {
    error_.clear();
    for (const FieldMap& f : kTagFields)
        flac_.SetField(f.Name, tag_.*(f.Field));
    if (!flac_.SaveToFile(fileName_)) {
        error_ = QStringLiteral("Saving tags");
        return false;
    }
    return true;
}
