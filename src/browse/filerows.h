#pragma once

#include "readers/shellobject.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// The rows of a grid, packed: per row a small record (code, size, date, flags) and its other
// numbers and texts in shared blocks, the numbers as variable-length integers. Texts that repeat
// from row to row (folders, artists, albums, genres, formats...) are stored once and referred
// to, and a file's path is its folder's text and its name. Rows are unpacked into a
// TShellObjectData when needed.
class TFileRows {
public:
    TFileRows();
    ~TFileRows();
    TFileRows(TFileRows&&) noexcept;
    TFileRows& operator=(TFileRows&&) noexcept;

    // A row's fields as UTF-8 views, as the row reader decodes them (filerows_raw.h).
    struct TRaw;

    void Clear();
    std::size_t Count() const { return rows_.size(); }
    void Append(const TShellObjectData& row, bool volumeMounted);
    void AppendRaw(const TRaw& row, bool volumeMounted);
    TShellObjectData Row(std::size_t i) const;
    // Puts a changed record in place of row i; its state icon and volume stay.
    void Replace(std::size_t i, const TShellObjectData& row);
    // Fields read without unpacking the whole row.
    qint32 Code(std::size_t i) const { return rows_[i].Code; }
    QString FilePath(std::size_t i) const;
    int StateIcon(std::size_t i) const { return rows_[i].StateIcon; }
    void SetStateIcon(std::size_t i, int icon) { rows_[i].StateIcon = std::int8_t(icon); }
    bool VolumeMounted(std::size_t i) const { return rows_[i].Mounted; }
    // Judges the state icon of row i if it is still unknown, and returns it.
    int EnsureStateIcon(std::size_t i);

    // Removes the rows whose indexes are listed (in any order).
    void Remove(QList<std::size_t> indexes);
    // Reorders the rows by a column's key; descending reverses the order. Returns, for each new
    // position, the position the row had before.
    std::vector<std::size_t> Sort(int column, bool descending);
    bool ContainsCode(qint32 code) const;

    std::size_t BytesHeld() const;

    enum TIntField {
        iCode,
        iGroupCode,
        iPosition,
        iLevel,
        iTrackNum,
        iGenreID,
        iImagesCount,
        iFileType,
        iBitrate,
        iFreq,
        iDuration,
        iPlayCounter,
        iRating,
        iTempoCode,
        iMoodCode,
        iCategoryCode,
        iWidth,
        iHeight,
        iVideoBitrate,
        iDriveCode,
        IntFieldCount
    };

private:
    friend class TFileRowReader;
    // The int members in the order of TIntField.
    static qint32 TShellObjectData::*const IntMembers[IntFieldCount];
    struct TPacked {
        const char* Data; // the numbers but the code, then the texts
        qint64 FileSize;
        qint64 FileDateMs; // ms since the epoch, INT64_MIN when invalid
        qint32 Code;
        float Fps;
        std::int8_t StateIcon;
        bool Vbr, Valid, Mounted;
    };
    struct TText {
        std::string_view Head, Tail; // the text is Head then Tail (a folder and a name)
    };
    TText text(const TPacked& p, int field) const;
    void texts(const TPacked& p, TText* out) const;
    TPacked pack(const TRaw& row, bool volumeMounted);
    TPacked packRow(const TShellObjectData& row, bool volumeMounted);
    std::uint32_t share(std::string_view text);
    std::uint32_t shareAs(int field, std::string_view text);
    char* allocate(std::size_t n);

    std::vector<TPacked> rows_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t blockUsed_ = 0, blockSize_ = 0, textBytes_ = 0;
    // Texts stored once: each a varint length and the bytes, in the blocks; found through an
    // open-addressing table of slots (the hash's high half, then the text's number + 1).
    std::vector<const char*> shared_;
    std::vector<std::uint64_t> sharedSlots_;
    // The text each field shared last: the next row often has the same.
    std::uint32_t lastShared_[32] = {};
};
