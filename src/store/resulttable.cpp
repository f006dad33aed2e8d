/*
 * Holds a query result in few allocations: the cells of a row lie back to back in large blocks,
 * and separate arrays record where each cell ends. SetColumns must come before AppendRow, which
 * takes the number of cells from it, and also builds the hash index that finds columns regardless
 * of case. Cell hands out views into the blocks, valid until the rows are cleared. Clearing keeps
 * the first block, so small batches reuse the same memory.
 */
#include "store/resulttable.h"

#include <algorithm>
#include <cstring>

namespace {
// Blocks grow from small to large, so a one-row result costs little and a million rows few blocks.
constexpr std::size_t FirstArenaBlock = 16 << 10;
constexpr std::size_t LargestArenaBlock = 4 << 20;

inline char16_t foldAscii(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

// Folds case before hashing, because names that ColumnIndex treats as equal must start at the same
// slot or the lookup would miss them.
std::uint32_t foldedHash(QStringView s) {
    std::uint32_t h = 2166136261u;
    for (QChar ch : s) {
        char16_t c = ch.unicode();
        c = c < 128 ? foldAscii(c) : char16_t(QChar(c).toCaseFolded().unicode());
        h = (h ^ c) * 16777619u;
    }
    return h;
}
} // namespace

void TResultTable::Clear() {
    columns_.clear();
    hashSlots_.clear();
    rows_.clear();
    ends16_.clear();
    ends32_.clear();
    if (blocks_.size() > 1)
        blocks_.resize(1);
    blockBytes_ = firstBlockBytes_;
    blockUsed_ = 0;
    arenaBytes_ = firstBlockBytes_;
}

void TResultTable::ClearRows() {
    // Clear empties columns_, so the names are held here and indexed again afterwards.
    const QStringList columns = columns_;
    Clear();
    columns_ = columns;
    buildIndex();
}

void TResultTable::SetColumns(const QStringList& names) {
    columns_ = names;
    buildIndex();
}

// The slot count is a power of two, so a mask can replace the modulo, and at least twice the
// column count, so a search always meets a free slot. Five columns get 16 slots.
void TResultTable::buildIndex() {
    std::size_t slots = 8;
    while (slots < std::size_t(columns_.size()) * 2)
        slots *= 2;
    // A slot holds the column number plus one; 0 marks it free.
    hashSlots_.assign(slots, 0);
    for (int i = 0; i < columns_.size(); ++i) {
        std::size_t s = foldedHash(columns_[i]) & (slots - 1);
        bool duplicate = false;
        while (hashSlots_[s] != 0) {
            if (columns_[int(hashSlots_[s] - 1)].compare(columns_[i], Qt::CaseInsensitive) == 0) {
                duplicate = true; // the first column of a name wins
                break;
            }
            s = (s + 1) & (slots - 1);
        }
        if (!duplicate)
            hashSlots_[s] = std::uint32_t(i + 1);
    }
}

int TResultTable::ColumnIndex(QStringView name) const {
    if (hashSlots_.empty())
        return -1;
    const std::size_t mask = hashSlots_.size() - 1;
    std::size_t s = foldedHash(name) & mask;
    while (hashSlots_[s] != 0) {
        const int i = int(hashSlots_[s] - 1);
        const QString& col = columns_[i];
        // Callers nearly always spell the name as the result does: try the cheap compare first.
        if (col.size() == name.size() &&
            (std::memcmp(col.constData(), name.data(), std::size_t(name.size()) * 2) == 0 ||
             QStringView(col).compare(name, Qt::CaseInsensitive) == 0))
            return i;
        s = (s + 1) & mask;
    }
    return -1;
}

// Blocks double from 16 KB up to 4 MB, and a larger request gets a block of its own size. What is
// left of the previous block stays unused. Earlier blocks never move, so row pointers into them
// hold.
char* TResultTable::allocate(std::size_t n) {
    if (blocks_.empty() || blockUsed_ + n > blockBytes_) {
        std::size_t size =
            blocks_.empty() ? FirstArenaBlock : std::min(blockBytes_ * 2, LargestArenaBlock);
        if (size < n)
            size = n;
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
        if (blocks_.size() == 1)
            firstBlockBytes_ = size;
        blockBytes_ = size;
        blockUsed_ = 0;
        arenaBytes_ += size;
    }
    char* p = blocks_.back().get() + blockUsed_;
    blockUsed_ += n;
    return p;
}

void TResultTable::AppendRow(const char* const* values, const int* lengths) {
    const int n = ColumnCount();
    std::size_t total = 0;
    for (int c = 0; c < n; ++c)
        total += values[c] ? std::size_t(lengths[c]) : 0;

    // A row of only NULL or empty cells still takes one byte, so that its base points into a
    // block.
    char* base = allocate(total ? total : 1);
    // Offsets count from the start of the row, so 16 bits are enough for rows of up to 65535
    // bytes.
    const bool wide = total > 0xFFFF;
    // The index of the row's first end offset must be taken before the loop appends any.
    Row row{base, std::uint32_t(wide ? ends32_.size() : ends16_.size()), wide};

    std::size_t at = 0;
    for (int c = 0; c < n; ++c) {
        // NULL and empty cells add no bytes but still record an end, keeping one per column. The
        // cells "ab", NULL, "c" give the ends 2, 2, 3.
        if (values[c] && lengths[c] > 0) {
            std::memcpy(base + at, values[c], std::size_t(lengths[c]));
            at += std::size_t(lengths[c]);
        }
        if (wide)
            ends32_.push_back(std::uint32_t(at));
        else
            ends16_.push_back(std::uint16_t(at));
    }
    rows_.push_back(row);
}

// Row and column are not checked. A cell starts where the one before it ends: with ends 2, 2, 3,
// column 1 is empty and column 2 is the byte at offset 2.
std::string_view TResultTable::Cell(std::size_t rowIndex, int col) const {
    const Row row = rows_[rowIndex];
    std::size_t begin, end;
    if (row.wide) {
        begin = col == 0 ? 0 : ends32_[row.endsAt + col - 1];
        end = ends32_[row.endsAt + col];
    } else {
        begin = col == 0 ? 0 : ends16_[row.endsAt + col - 1];
        end = ends16_[row.endsAt + col];
    }
    return std::string_view(row.base + begin, end - begin);
}

// Blocks count in full, with their unused space; column names and the hash index are left out.
std::size_t TResultTable::BytesHeld() const {
    return arenaBytes_ + rows_.bytes() + ends16_.bytes() + ends32_.bytes();
}
