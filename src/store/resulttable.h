#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// Fixed-size blocks, so growing never copies what is already stored.
template <typename T, unsigned Shift = 16> class TChunkedArray {
public:
    static constexpr std::size_t BlockSize = std::size_t(1) << Shift;

    void push_back(T value) {
        const std::size_t block = size_ >> Shift;
        if (block == blocks_.size())
            blocks_.push_back(std::make_unique_for_overwrite<T[]>(BlockSize));
        blocks_[block][size_ & (BlockSize - 1)] = value;
        ++size_;
    }
    T operator[](std::size_t i) const { return blocks_[i >> Shift][i & (BlockSize - 1)]; }
    std::size_t size() const { return size_; }
    // Keeps the first block: most statements return a few rows, and the next one reuses it.
    void clear() {
        if (blocks_.size() > 1)
            blocks_.resize(1);
        size_ = 0;
    }
    std::size_t bytes() const { return blocks_.size() * BlockSize * sizeof(T); }

private:
    std::vector<std::unique_ptr<T[]>> blocks_;
    std::size_t size_ = 0;
};

// The in-memory result of a statement: column names, then rows of UTF-8 cells. A row's cells
// sit back to back in one arena block; each row keeps where it starts and where each cell ends
// (16-bit offsets for the usual short row, 32-bit for rows over 64 KiB), so a field read is two
// array lookups and no parsing.
class TResultTable {
public:
    void Clear();
    // Drops the rows and keeps the columns and the first arena block, for the next batch.
    void ClearRows();
    void SetColumns(const QStringList& names);
    const QStringList& Columns() const { return columns_; }
    int ColumnCount() const { return static_cast<int>(columns_.size()); }
    std::size_t RowCount() const { return rows_.size(); }

    // Appends one row; values[i] may be null for an SQL NULL (stored as the empty string).
    void AppendRow(const char* const* values, const int* lengths);

    std::string_view Cell(std::size_t row, int col) const;

    // Case-insensitive column lookup, first match; -1 when absent.
    int ColumnIndex(QStringView name) const;

    // Memory held, for the benchmarks.
    std::size_t BytesHeld() const;

private:
    struct Row {
        const char* base;
        std::uint32_t endsAt; // index into ends16_ or ends32_
        bool wide;
    };

    char* allocate(std::size_t n);
    void buildIndex();

    QStringList columns_;
    std::vector<std::uint32_t> hashSlots_; // open addressing: column index + 1, 0 = empty
    TChunkedArray<Row, 12> rows_;
    TChunkedArray<std::uint16_t, 14> ends16_;
    TChunkedArray<std::uint32_t, 12> ends32_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t firstBlockBytes_ = 0;
    std::size_t blockBytes_ = 0;
    std::size_t blockUsed_ = 0;
    std::size_t arenaBytes_ = 0;
};
