#pragma once

// Byte toolkit shared by every reader: endian reads, syncsafe integers, a bounds-checked cursor
// and a read-only file with bounded positional reads. Parsers never trust a size read from a
// file: every length goes through TByteCursor::Has/Skip or TMediaFile::ReadAt, which clamp to
// what exists.

#include "platform/filenames.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>

namespace bytes {

inline uint16_t BE16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}
inline uint32_t BE24(const uint8_t* p) {
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}
inline uint32_t BE32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline uint64_t BE64(const uint8_t* p) {
    return uint64_t(BE32(p)) << 32 | BE32(p + 4);
}
inline uint16_t LE16(const uint8_t* p) {
    return uint16_t(p[1] << 8 | p[0]);
}
inline uint32_t LE32(const uint8_t* p) {
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}
inline uint64_t LE64(const uint8_t* p) {
    return uint64_t(LE32(p + 4)) << 32 | LE32(p);
}

inline void PutBE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
inline void PutLE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
inline void PutLE16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Syncsafe integers (ID3v2): four bytes of 7 bits each, the top bit of every byte clear.
inline bool IsSyncsafe(const uint8_t* p) {
    return ((p[0] | p[1] | p[2] | p[3]) & 0x80) == 0;
}
inline uint32_t Syncsafe32(const uint8_t* p) {
    return uint32_t(p[0] & 0x7F) << 21 | uint32_t(p[1] & 0x7F) << 14 | uint32_t(p[2] & 0x7F) << 7 |
           (p[3] & 0x7F);
}
// Values above 2^28 - 1 cannot be represented; callers check against kSyncsafeMax.
constexpr uint32_t kSyncsafeMax = 0x0FFFFFFF;
inline void PutSyncsafe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 21 & 0x7F);
    p[1] = uint8_t(v >> 14 & 0x7F);
    p[2] = uint8_t(v >> 7 & 0x7F);
    p[3] = uint8_t(v & 0x7F);
}

inline const uint8_t* U8(const QByteArray& a) {
    return reinterpret_cast<const uint8_t*>(a.constData());
}
inline const uint8_t* U8(QByteArrayView a) {
    return reinterpret_cast<const uint8_t*>(a.data());
}

// Size of an ID3v2 tag from its first 10 bytes ("ID3", version and revision below 255, syncsafe
// size), header and a v2.4 footer included; 0 when the bytes are not such a header. Readers of
// other formats use it to find where their own data begin.
qint64 ID3v2TagSize(QByteArrayView header);

// ID3v2 unsynchronisation: every FF 00 pair stands for a single FF.
QByteArray RemoveUnsync(QByteArrayView data);

// Decimal digits only (Lyrics3 sizes and lengths); -1 for anything else or an empty text.
qint64 ParseDecimal(QByteArrayView digits);

// A cursor over a byte block that never reads outside it. Reads past the end return zeros and
// set the failed flag, so a parser can read a whole record and test Ok() once.
class TByteCursor {
public:
    explicit TByteCursor(QByteArrayView data) : data_(data) {}

    qsizetype Pos() const { return pos_; }
    qsizetype Size() const { return data_.size(); }
    qsizetype Remaining() const { return data_.size() - pos_; }
    bool Has(qsizetype n) const { return n >= 0 && n <= Remaining(); }
    bool Ok() const { return !failed_; }
    bool AtEnd() const { return pos_ >= data_.size(); }

    bool Seek(qsizetype pos);
    bool Skip(qsizetype n);
    uint8_t U8();
    uint16_t BE16();
    uint32_t BE24();
    uint32_t BE32();
    uint16_t LE16();
    uint32_t LE32();
    uint64_t LE64();
    // n bytes, or what remains (and failed) when fewer are left.
    QByteArrayView Take(qsizetype n);
    QByteArrayView Rest();

private:
    const uint8_t* at() const { return reinterpret_cast<const uint8_t*>(data_.data()) + pos_; }
    QByteArrayView data_;
    qsizetype pos_ = 0;
    bool failed_ = false;
};

} // namespace bytes

// A media file opened read-only for the length of one read. Reads are positional and clamped
// to the file, so a size field pointing past the end yields a short block, never an allocation
// larger than the file.
class TMediaFile {
public:
    TMediaFile() = default;
    ~TMediaFile();
    TMediaFile(const TMediaFile&) = delete;
    TMediaFile& operator=(const TMediaFile&) = delete;

    // False when the file cannot be opened (ErrorString() says why) or is not a regular file.
    bool Open(const QString& path);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    qint64 Size() const { return size_; }
    QString ErrorString() const { return error_; }

    // Up to len bytes at offset; fewer at the end of the file, none outside it.
    QByteArray ReadAt(qint64 offset, qint64 len) const;
    // Into buf; returns the count read (0 outside the file, -1 on an I/O error).
    qint64 ReadAt(qint64 offset, void* buf, qint64 len) const;
    // True when exactly len bytes at offset equal the text.
    bool HasAt(qint64 offset, QByteArrayView text) const;

    static bool Exists(const QString& path);

    // The whole file mapped read-only (pages are read as they are touched); null when empty or
    // the mapping fails. Unmapped by Unmap or Close.
    const uint8_t* Map();
    void Unmap();

private:
    int fd_ = -1;
    class TSharedMediaFile* shared_ = nullptr; // the descriptor's owner, when not this
    qint64 size_ = 0;
    QString error_;
    void* map_ = nullptr;
    qint64 mapSize_ = 0;
};

// One import reads a file through several components, each opening it for itself. While this
// lives (on the thread that made it), every TMediaFile::Open of path shares one descriptor,
// opened at the first Open, and TMediaFile::Exists(path) asks the system no more once it is
// open. The first and last kWindow bytes, where the components read their headers and tags
// again and again, are read once each (a file of up to two windows in one read). Scopes nest:
// an inner one for another path hides the outer one until it ends.
class TSharedMediaFile {
public:
    explicit TSharedMediaFile(const QString& path);
    ~TSharedMediaFile();
    TSharedMediaFile(const TSharedMediaFile&) = delete;
    TSharedMediaFile& operator=(const TSharedMediaFile&) = delete;

    // 0 when the file opens as a regular file, else its errno (EINVAL: not a regular file);
    // opens it now unless a reader already tried.
    int OpenError();
    // The open file's own stat (what StatPath would say of it); empty unless it opened.
    const TPathStat& Stat() const { return stat_; }

    static constexpr qint64 kWindow = 16384;

private:
    friend class TMediaFile;
    bool open();
    // Copies [offset, offset + len) from a window, reading the window first; false when the
    // range lies outside both windows (or a window could not be read).
    bool readCached(qint64 offset, void* buf, qint64 len);

    QString path_;
    bool tried_ = false;
    int fd_ = -1;
    int error_ = 0;
    qint64 size_ = 0;
    TPathStat stat_;
    QByteArray head_, tail_;
    bool headRead_ = false, tailRead_ = false;
    TSharedMediaFile* outer_;
};
