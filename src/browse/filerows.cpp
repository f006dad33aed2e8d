/*
 * Keeps grid rows in memory in a compact form and turns them back into records on demand.
 * Appending either encodes a record to UTF-8 first or takes ready UTF-8 views; both ways end in
 * the same packing step, which writes one contiguous run of varints and text bytes into a block
 * and leaves a small fixed record pointing at it. Blocks never move while rows exist, so those
 * pointers and the views handed out by the decoder hold until the rows are cleared. Encoder and
 * decoder walk the same fields in the same order with no markers between them, so a change to one
 * needs the same change to the other. Sorting and removing rearrange only the fixed records.
 */
#include "browse/filerows.h"

#include "browse/filecolumns.h"
#include "browse/filerow.h"
#include "browse/filerows_raw.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// The packed text field of a text member, -1 for members that are not packed.
int textField(QString TShellObjectData::*member) {
    // Sort takes -1 to mean that the key is not a packed text and goes on to the numeric keys.
    for (int f = 0; f < TextFieldCount; ++f)
        if (TextMembers[f] == member)
            return f;
    return -1;
}

// Takes an unsigned byte so that the bytes of non-ASCII UTF-8 characters rank after ASCII; they
// are not folded.
inline int foldAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

} // namespace

// Also the order in which the numbers are stored in a block. The code must stay first: it is kept
// in TPacked, and every loop over the varints starts at iCode + 1.
qint32 TShellObjectData::*const TFileRows::IntMembers[IntFieldCount] = {
    &TShellObjectData::Code,         &TShellObjectData::GroupCode, &TShellObjectData::Position,
    &TShellObjectData::Level,        &TShellObjectData::TrackNum,  &TShellObjectData::GenreID,
    &TShellObjectData::ImagesCount,  &TShellObjectData::FileType,  &TShellObjectData::Bitrate,
    &TShellObjectData::Freq,         &TShellObjectData::Duration,  &TShellObjectData::PlayCounter,
    &TShellObjectData::Rating,       &TShellObjectData::TempoCode, &TShellObjectData::MoodCode,
    &TShellObjectData::CategoryCode, &TShellObjectData::Width,     &TShellObjectData::Height,
    &TShellObjectData::VideoBitrate, &TShellObjectData::DriveCode};

namespace {
// How a text of a packed row is stored, in the low two bits of its varint.
enum TTextKind : std::uint32_t { tkInline = 0, tkShared = 1, tkFolderAndName = 2 };

// Texts likely to repeat from row to row are stored once; a file's own texts inline.
bool sharedField(int field) {
    // A path is listed as unshared because this answer matters only when it could not be split;
    // pack handles a split path before asking and shares its folder.
    switch (field) {
    case tFileName:
    case tTitle:
    case tLyrics:
    case tNewFileName:
    case tFilePath:
        return false;
    default:
        return true;
    }
}
// Long texts rarely repeat: not worth looking up.
constexpr std::size_t LongestShared = 255;

// Writes seven bits a byte, lowest first, with the top bit set on all but the last: 300 becomes
// 0xAC 0x02. Zero still takes one byte, and a 64-bit value at most ten. p is left after the last
// byte written.
void putVarint(char*& p, std::uint64_t v) {
    do {
        *p++ = char((v & 0x7F) | (v > 0x7F ? 0x80 : 0));
        v >>= 7;
    } while (v);
}

// Returns the position after the number. There is no end check, so p must stand at the start of a
// varint written by putVarint.
const char* getVarint(const char* p, std::uint64_t& value) {
    value = 0;
    int shift = 0;
    for (;;) {
        const auto byte = static_cast<unsigned char>(*p++);
        value |= std::uint64_t(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return p;
        shift += 7;
    }
}

// Folds the sign into the lowest bit so that small negative numbers stay short too: 0, -1, 1, -2
// become 0, 1, 2, 3. Without it -1 would take ten bytes.
std::uint64_t zigzag(qint64 v) {
    return (std::uint64_t(v) << 1) ^ std::uint64_t(v >> 63);
}
qint64 unzigzag(std::uint64_t u) {
    return qint64(u >> 1) ^ -qint64(u & 1);
}

// The view points into the block itself, so it lasts only as long as the block.
std::string_view sharedView(const char* p) {
    std::uint64_t len = 0;
    p = getVarint(p, len);
    return {p, std::size_t(len)};
}

// Case-insensitive (ASCII) comparison of a+b with c+d.
int compareFoldedParts(std::string_view a, std::string_view b, std::string_view c,
                       std::string_view d) {
    // i and j run over the joined lengths, so the two sides may be split at different places: "ab"
    // + "c" equals "a" + "BC". Nothing is joined in memory for it.
    std::size_t i = 0, j = 0;
    const std::size_t n = a.size() + b.size(), m = c.size() + d.size();
    while (i < n && j < m) {
        const int x = foldAscii(static_cast<unsigned char>(i < a.size() ? a[i] : b[i - a.size()]));
        const int y = foldAscii(static_cast<unsigned char>(j < c.size() ? c[j] : d[j - c.size()]));
        if (x != y)
            return x < y ? -1 : 1;
        ++i, ++j;
    }
    // One side is a prefix of the other here; the shorter sorts first.
    return n == m ? 0 : (n < m ? -1 : 1);
}
} // namespace

static_assert(TextFieldCount <= 32, "lastShared_ holds one text a field");

TFileRows::TFileRows() = default;
TFileRows::~TFileRows() = default;
TFileRows::TFileRows(TFileRows&&) noexcept = default;
TFileRows& TFileRows::operator=(TFileRows&&) noexcept = default;

// The packed records and shared_ point into the blocks, so all go together. lastShared_ may keep
// old numbers, since shareAs checks each against the size and the text before using it.
void TFileRows::Clear() {
    rows_.clear();
    rows_.shrink_to_fit();
    blocks_.clear();
    shared_.clear();
    shared_.shrink_to_fit();
    sharedSlots_.clear();
    sharedSlots_.shrink_to_fit();
    blockUsed_ = blockSize_ = textBytes_ = 0;
}

// Returns n contiguous bytes. A request that does not fit starts a new block, of 256 KiB or of n
// bytes if that is more, and the rest of the previous block stays unused. Callers may ask for too
// much and lower blockUsed_ afterwards, but only if nothing else was allocated in between.
char* TFileRows::allocate(std::size_t n) {
    // The test for no blocks also covers a moved-from object, whose counters are copied by the
    // move and not reset.
    if (blocks_.empty() || blockUsed_ + n > blockSize_) {
        blockSize_ = std::max<std::size_t>(n, std::size_t(256) << 10);
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(blockSize_));
        blockUsed_ = 0;
    }
    char* p = blocks_.back().get() + blockUsed_;
    blockUsed_ += n;
    textBytes_ += n;
    return p;
}

// Returns the number of the text in shared_, storing it at first sight. Numbers are never reused
// or changed before Clear, as packed rows hold them.
std::uint32_t TFileRows::share(std::string_view text) {
    const std::size_t hash = std::hash<std::string_view>{}(text);
    const auto tag = std::uint64_t(hash >> 32) << 32;
    // Growing at half full keeps an empty slot in reach, which ends the probe loops. It comes
    // before the search so that the slot found below is still right for the insertion. Sizes start
    // at 1024 and double, so size - 1 works as a bit mask.
    if (shared_.size() * 2 >= sharedSlots_.size()) {
        // Grow and place every text again.
        std::vector<std::uint64_t> slots(std::max<std::size_t>(1024, sharedSlots_.size() * 2), 0);
        const std::size_t mask = slots.size() - 1;
        for (std::size_t id = 0; id < shared_.size(); ++id) {
            const std::size_t h = std::hash<std::string_view>{}(sharedView(shared_[id]));
            std::size_t s = h & mask;
            while (slots[s] != 0)
                s = (s + 1) & mask;
            // The number is stored plus one because a slot of 0 means empty; otherwise text 0 with
            // a zero tag would look like a free slot.
            slots[s] = (std::uint64_t(h >> 32) << 32) | (id + 1);
        }
        sharedSlots_.swap(slots);
    }
    const std::size_t mask = sharedSlots_.size() - 1;
    std::size_t s = hash & mask;
    for (; sharedSlots_[s] != 0; s = (s + 1) & mask) {
        const std::uint64_t slot = sharedSlots_[s];
        // Comparing the hash halves first avoids reading the block for most other texts met on the
        // way; equal halves still need the full comparison.
        if ((slot & 0xFFFFFFFF00000000u) == tag) {
            const auto id = std::uint32_t((slot & 0xFFFFFFFFu) - 1);
            if (sharedView(shared_[id]) == text)
                return id;
        }
    }
    // Five bytes hold any length below 2^35; those the varint does not need are given back below.
    char* start = allocate(text.size() + 5);
    char* p = start;
    putVarint(p, text.size());
    // An empty view may carry no pointer at all, which memcpy must not be given.
    if (!text.empty())
        std::memcpy(p, text.data(), text.size());
    const std::size_t unused = 5 - std::size_t(p - start);
    blockUsed_ -= unused;
    textBytes_ -= unused;
    const auto id = std::uint32_t(shared_.size());
    shared_.push_back(start);
    sharedSlots_[s] = tag | (id + 1);
    return id;
}

// Tries the field's previous text before hashing, which pays when rows come folder by folder or
// album by album.
std::uint32_t TFileRows::shareAs(int field, std::string_view text) {
    std::uint32_t& last = lastShared_[field];
    if (last < shared_.size() && sharedView(shared_[last]) == text)
        return last;
    last = share(text);
    return last;
}

// Copies everything the views in r refer to, so they need to last only for this call.
TFileRows::TPacked TFileRows::pack(const TRaw& r, bool volumeMounted) {
    // Shared texts first: storing one may start a block.
    std::uint64_t tags[TextFieldCount];
    // Becomes an upper bound of the record's size: the inline bytes plus ten for each varint.
    std::size_t total = 0;
    for (int f = 0; f < TextFieldCount; ++f) {
        const std::string_view t = r.Text[f];
        // The tag holds a length or a text number above the two kind bits: an inline text of 3
        // bytes gives 12, shared text 5 gives 21, and folder 5 gives 22. For a split path
        // r.Text[f] is not used.
        if (f == tFilePath && r.FolderSet) {
            tags[f] = (std::uint64_t(shareAs(f, r.Folder)) << 2) | tkFolderAndName;
        } else if (sharedField(f) && !t.empty() && t.size() <= LongestShared) {
            tags[f] = (std::uint64_t(shareAs(f, t)) << 2) | tkShared;
        } else {
            tags[f] = (std::uint64_t(t.size()) << 2) | tkInline;
            total += t.size();
        }
        total += 10;
    }
    total += std::size_t(IntFieldCount) * 10;
    // One allocation for the whole record, because the decoder reads straight on from Data and
    // cannot cross into another block.
    char* start = allocate(total);
    char* p = start;
    for (int f = iCode + 1; f < IntFieldCount; ++f)
        putVarint(p, zigzag(r.Ints[f]));
    for (int f = 0; f < TextFieldCount; ++f) {
        putVarint(p, tags[f]);
        if ((tags[f] & 3) == tkInline && !r.Text[f].empty()) {
            std::memcpy(p, r.Text[f].data(), r.Text[f].size());
            p += r.Text[f].size();
        }
    }
    // Give back what the varints did not use.
    const std::size_t unused = total - std::size_t(p - start);
    blockUsed_ -= unused;
    textBytes_ -= unused;

    TPacked k{};
    k.Data = start;
    k.Code = r.Ints[iCode];
    k.FileSize = r.FileSize;
    k.FileDateMs = r.FileDateMs;
    k.Fps = r.Fps;
    k.StateIcon = std::int8_t(r.StateIcon);
    k.Vbr = r.Vbr;
    k.Valid = r.Valid;
    k.Mounted = volumeMounted;
    return k;
}

TFileRows::TPacked TFileRows::packRow(const TShellObjectData& row, bool volumeMounted) {
    TRaw r;
    // Owns the bytes that the views in r point to, so it must live until pack has copied them.
    QByteArray utf8[TextFieldCount];
    for (int f = 0; f < TextFieldCount; ++f) {
        utf8[f] = (row.*TextMembers[f]).toUtf8();
        r.Text[f] = std::string_view(utf8[f].constData(), std::size_t(utf8[f].size()));
    }
    QByteArray folder;
    // "D:\Jazz\a.mp3" with the name "a.mp3" leaves the folder "D:\Jazz\", separator included, so
    // that folder and name join without adding anything. When the name is empty or does not end
    // the path, the path is stored whole.
    if (!row.FileName.isEmpty() && row.FilePath.endsWith(row.FileName)) {
        folder = row.FilePath.chopped(row.FileName.size()).toUtf8();
        r.Folder = std::string_view(folder.constData(), std::size_t(folder.size()));
        r.FolderSet = true;
    }
    for (int f = 0; f < IntFieldCount; ++f)
        r.Ints[f] = row.*IntMembers[f];
    r.FileSize = row.FileSize;
    r.FileDateMs = row.FileDate.isValid() ? row.FileDate.toMSecsSinceEpoch() : INT64_MIN;
    r.Fps = row.Fps;
    r.StateIcon = row.StateIcon;
    r.Vbr = row.Vbr;
    r.Valid = row.Valid;
    return pack(r, volumeMounted);
}

void TFileRows::Append(const TShellObjectData& r, bool volumeMounted) {
    rows_.push_back(packRow(r, volumeMounted));
}

void TFileRows::AppendRaw(const TRaw& r, bool volumeMounted) {
    rows_.push_back(pack(r, volumeMounted));
}

void TFileRows::Replace(std::size_t i, const TShellObjectData& r) {
    // The old texts stay in their block until the rows are cleared; replacing is rare.
    const TPacked old = rows_[i];
    rows_[i] = packRow(r, old.Mounted);
    // packRow took the icon from r. The row's own is put back, so an icon already judged is not
    // judged again.
    rows_[i].StateIcon = old.StateIcon;
}

// Fills out, which must have room for TextFieldCount entries, with views into the blocks; no text
// is copied.
void TFileRows::texts(const TPacked& k, TText* out) const {
    const char* p = k.Data;
    std::uint64_t v = 0;
    // Varints have no fixed width, so the numbers must be decoded just to find where the texts
    // begin.
    for (int f = iCode + 1; f < IntFieldCount; ++f)
        p = getVarint(p, v);
    bool pathIsFolder = false;
    for (int f = 0; f < TextFieldCount; ++f) {
        p = getVarint(p, v);
        if ((v & 3) == tkInline) {
            out[f] = {std::string_view(p, std::size_t(v >> 2)), {}};
            p += v >> 2;
        } else {
            out[f] = {sharedView(shared_[std::size_t(v >> 2)]), {}};
            pathIsFolder = pathIsFolder || (v & 3) == tkFolderAndName;
        }
    }
    // Done after the loop so that it does not matter whether the name or the path comes first
    // among the fields.
    if (pathIsFolder)
        out[tFilePath].Tail = out[tFileName].Head;
}

TFileRows::TText TFileRows::text(const TPacked& k, int field) const {
    TText all[TextFieldCount];
    texts(k, all);
    return all[field];
}

QString TFileRows::FilePath(std::size_t i) const {
    const TText t = text(rows_[i], tFilePath);
    return QString::fromUtf8(t.Head.data(), qsizetype(t.Head.size())) +
           QString::fromUtf8(t.Tail.data(), qsizetype(t.Tail.size()));
}

// Members that are not packed come back with their defaults. The date is rebuilt in local time,
// and an invalid one stays invalid.
TShellObjectData TFileRows::Row(std::size_t i) const {
    const TPacked& k = rows_[i];
    TShellObjectData r;
    TText all[TextFieldCount];
    texts(k, all);
    for (int f = 0; f < TextFieldCount; ++f) {
        r.*TextMembers[f] = QString::fromUtf8(all[f].Head.data(), qsizetype(all[f].Head.size()));
        if (!all[f].Tail.empty())
            r.*TextMembers[f] +=
                QString::fromUtf8(all[f].Tail.data(), qsizetype(all[f].Tail.size()));
    }
    // Starts again from the beginning of the record, as texts kept no values of the numbers it
    // passed.
    const char* p = k.Data;
    std::uint64_t v = 0;
    r.Code = k.Code;
    for (int f = iCode + 1; f < IntFieldCount; ++f) {
        p = getVarint(p, v);
        r.*IntMembers[f] = qint32(unzigzag(v));
    }
    r.FileSize = k.FileSize;
    if (k.FileDateMs != INT64_MIN)
        r.FileDate = QDateTime::fromMSecsSinceEpoch(k.FileDateMs);
    r.Fps = k.Fps;
    r.StateIcon = k.StateIcon;
    r.Vbr = k.Vbr;
    r.Valid = k.Valid;
    return r;
}

// Unpacks the row only the first time; the result is kept in the record for later calls.
int TFileRows::EnsureStateIcon(std::size_t i) {
    TPacked& k = rows_[i];
    if (k.StateIcon == StateUnknown) {
        const TShellObjectData r = Row(i);
        k.StateIcon = std::int8_t(FormatStateIcon(r.Ext, r.FileType, FileStateOf(r, k.Mounted)));
    }
    return k.StateIcon;
}

void TFileRows::Remove(QList<std::size_t> indexes) {
    // Sorted and without duplicates, the list can be followed in one pass: 3, 1, 3 becomes 1, 3,
    // and of five rows 0, 2 and 4 remain. Indexes past the end match nothing.
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    std::size_t out = 0, next = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (next < std::size_t(indexes.size()) && indexes[qsizetype(next)] == i) {
            ++next;
            continue;
        }
        // out never passes i, so rows can be moved down in place. The texts of removed rows stay
        // in their blocks until Clear.
        rows_[out++] = rows_[i];
    }
    rows_.resize(out);
}

std::vector<std::size_t> TFileRows::Sort(int column, bool descending) {
    const TFileColumnInfo* c = FileColumn(column);
    const TFileSortKey key = c ? c->Sort : TFileSortKey();
    const int field = key.Text ? textField(key.Text) : -1;
    int number = -1;
    for (int f = 0; key.Number && f < IntFieldCount; ++f)
        if (IntMembers[f] == key.Number)
            number = f;
    // Each row's key is taken out once, not at every comparison.
    std::vector<TText> textKeys;
    std::vector<qint64> numberKeys;
    if (field >= 0) {
        textKeys.reserve(rows_.size());
        for (const TPacked& k : rows_)
            textKeys.push_back(text(k, field));
    } else {
        numberKeys.reserve(rows_.size());
        for (const TPacked& k : rows_) {
            // Stays 0 for a column without a usable key; all rows then compare equal and keep
            // their order.
            qint64 n = 0;
            if (number == iCode) {
                n = k.Code;
            } else if (number >= 0) {
                const char* p = k.Data;
                std::uint64_t v = 0;
                // Stops with v holding the wanted number: for iLevel it decodes the group code,
                // the position and then the level.
                for (int f = iCode + 1; f <= number; ++f)
                    p = getVarint(p, v);
                n = qint32(unzigzag(v));
            } else if (key.Wide == &TShellObjectData::FileSize) {
                n = k.FileSize;
            }
            numberKeys.push_back(n);
        }
    }
    auto cmp = [&](std::size_t a, std::size_t b) {
        if (field >= 0)
            return compareFoldedParts(textKeys[a].Head, textKeys[a].Tail, textKeys[b].Head,
                                      textKeys[b].Tail);
        const qint64 x = numberKeys[a], y = numberKeys[b];
        return x == y ? 0 : (x < y ? -1 : 1);
    };
    std::vector<std::size_t> from(rows_.size());
    for (std::size_t i = 0; i < from.size(); ++i)
        from[i] = i;
    std::stable_sort(from.begin(), from.end(), [&](std::size_t a, std::size_t b) {
        // Descending swaps the operands instead of reversing the result, so rows with equal keys
        // keep their present order in both directions.
        return descending ? cmp(b, a) < 0 : cmp(a, b) < 0;
    });
    // textKeys and numberKeys are indexed by old position, so the rows are moved only once the
    // sort is over.
    std::vector<TPacked> sorted;
    sorted.reserve(rows_.size());
    for (std::size_t i : from)
        sorted.push_back(rows_[i]);
    rows_.swap(sorted);
    return from;
}

bool TFileRows::ContainsCode(qint32 code) const {
    return std::any_of(rows_.begin(), rows_.end(),
                       [code](const TPacked& k) { return k.Code == code; });
}

std::size_t TFileRows::BytesHeld() const {
    // Capacities count rather than sizes, so room reserved by the vectors but not yet filled is
    // included.
    return rows_.capacity() * sizeof(TPacked) + blocks_.size() * (std::size_t(256) << 10) +
           shared_.capacity() * sizeof(const char*) +
           sharedSlots_.capacity() * sizeof(std::uint64_t);
}
