/*
 * Provides bounds-checked decoding of byte buffers and positioned reads of media files.
 * TByteCursor walks a view and records any overrun in failed_, so a parser can read several fields
 * and check once. TMediaFile reads with pread and keeps no file position. While a TSharedMediaFile
 * lives, a TMediaFile opened on the same thread with the same path borrows its descriptor and its
 * cached head and tail windows. The borrower must therefore be closed before the shared object is
 * destroyed.
 */
#include "readers/bytes.h"

#include "platform/filenames.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bytes {

// Drops the zero byte that follows each 0xFF: FF 00 E0 becomes FF E0. The dropped byte is not
// examined again, so FF 00 00 becomes FF 00.
QByteArray RemoveUnsync(QByteArrayView data) {
    QByteArray out;
    out.reserve(data.size());
    const char* p = data.data();
    const qsizetype n = data.size();
    for (qsizetype i = 0; i < n; ++i) {
        out.append(p[i]);
        if (uint8_t(p[i]) == 0xFF && i + 1 < n && p[i + 1] == 0)
            ++i;
    }
    return out;
}

// Total length of the tag, header included, or 0 when the bytes are no acceptable header. Size
// bytes carry seven bits each: 00 00 02 01 means 2 * 128 + 1 = 257, so the result is 267, or 277
// with a footer. The footer bit counts only from major version 4 on.
qint64 ID3v2TagSize(QByteArrayView header) {
    if (header.size() < 10 || !header.startsWith("ID3"))
        return 0;
    const uint8_t* p = U8(header);
    if (p[3] == 0xFF || p[4] == 0xFF || !IsSyncsafe(p + 6))
        return 0;
    const bool footer = p[3] >= 4 && (p[5] & 0x10) != 0;
    return qint64(Syncsafe32(p + 6)) + 10 + (footer ? 10 : 0);
}

// Eighteen digits always fit a qint64, so the loop needs no overflow check. Signs and spaces are
// refused with -1, which no accepted input can produce; leading zeros are fine.
qint64 ParseDecimal(QByteArrayView digits) {
    if (digits.isEmpty() || digits.size() > 18)
        return -1;
    qint64 v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

// The end itself is a valid position. A failed move parks the cursor at the end, which keeps pos_
// within the data for the slices in Take and Rest. A later successful Seek doesn't clear failed_.
bool TByteCursor::Seek(qsizetype pos) {
    if (pos < 0 || pos > data_.size()) {
        failed_ = true;
        pos_ = data_.size();
        return false;
    }
    pos_ = pos;
    return true;
}

bool TByteCursor::Skip(qsizetype n) {
    if (!Has(n)) {
        failed_ = true;
        pos_ = data_.size();
        return false;
    }
    pos_ += n;
    return true;
}

// The 0 returned on failure looks like a real zero byte; only failed_ tells them apart. The
// fixed-width readers below work the same way and never consume part of a value.
uint8_t TByteCursor::U8() {
    if (!Has(1)) {
        failed_ = true;
        pos_ = data_.size();
        return 0;
    }
    return uint8_t(data_.data()[pos_++]);
}

uint16_t TByteCursor::BE16() {
    if (!Has(2)) {
        failed_ = true;
        pos_ = data_.size();
        return 0;
    }
    const uint16_t v = bytes::BE16(at());
    pos_ += 2;
    return v;
}

uint32_t TByteCursor::BE24() {
    if (!Has(3)) {
        failed_ = true;
        pos_ = data_.size();
        return 0;
    }
    const uint32_t v = bytes::BE24(at());
    pos_ += 3;
    return v;
}

uint32_t TByteCursor::BE32() {
    if (!Has(4)) {
        failed_ = true;
        pos_ = data_.size();
        return 0;
    }
    const uint32_t v = bytes::BE32(at());
    pos_ += 4;
    return v;
}

uint16_t TByteCursor::LE16() {
    if (!Has(2)) {
        failed_ = true;
        pos_ = data_.size();
        return 0;
    }
    const uint16_t v = bytes::LE16(at());
    pos_ += 2;
    return v;
}

uint32_t TByteCursor::LE32() {
    if (!Has(4)) {
        failed_ = true;
        pos_ = data_.size();
        return 0;
    }
    const uint32_t v = bytes::LE32(at());
    pos_ += 4;
    return v;
}

uint64_t TByteCursor::LE64() {
    if (!Has(8)) {
        failed_ = true;
        pos_ = data_.size();
        return 0;
    }
    const uint64_t v = bytes::LE64(at());
    pos_ += 8;
    return v;
}

// When fewer than n bytes remain, hands out what is left and marks the failure, so truncated data
// can still be used. The view points into the cursor's data and owns nothing.
QByteArrayView TByteCursor::Take(qsizetype n) {
    if (!Has(n)) {
        failed_ = true;
        return Rest();
    }
    const QByteArrayView v = data_.sliced(pos_, n);
    pos_ += n;
    return v;
}

QByteArrayView TByteCursor::Rest() {
    const QByteArrayView v = data_.sliced(pos_);
    pos_ = data_.size();
    return v;
}

} // namespace bytes

TMediaFile::~TMediaFile() {
    Close();
}

namespace {
// The innermost living TSharedMediaFile of this thread; other threads don't see it.
thread_local TSharedMediaFile* sharedFile = nullptr;

QString openErrorText(int error) {
    return error == EINVAL ? QStringLiteral("Not a regular file")
                           : QString::fromLocal8Bit(std::strerror(error));
}
} // namespace

// Registrations nest through outer_, so these objects must be destroyed in reverse order of
// creation, on the thread that made them.
TSharedMediaFile::TSharedMediaFile(const QString& path) : path_(path), outer_(sharedFile) {
    sharedFile = this;
}

TSharedMediaFile::~TSharedMediaFile() {
    sharedFile = outer_;
    if (fd_ >= 0)
        ::close(fd_);
}

// The first call decides: success or failure is remembered, and later calls neither retry nor
// notice changes on disk.
bool TSharedMediaFile::open() {
    if (!tried_) {
        tried_ = true;
        // Never waits on a pipe or device that carries a media file's name. The flag stays
        // set: regular files ignore it and the readers only read at positions.
        fd_ = ::open(NativePath(path_).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat st {};
        if (fd_ < 0) {
            error_ = errno;
            return false;
        }
        const bool statted = ::fstat(fd_, &st) == 0;
        if (!statted || !S_ISREG(st.st_mode)) {
            // The error is stored before the close, which may overwrite errno. EINVAL marks
            // something that opened but is not a regular file.
            error_ = statted ? EINVAL : errno;
            ::close(fd_);
            fd_ = -1;
            return false;
        }
        size_ = st.st_size;
        stat_.Exists = stat_.IsRegular = true;
        stat_.Size = st.st_size;
        stat_.ModifiedSecs = st.st_mtim.tv_sec;
        stat_.Device = st.st_dev;
        stat_.Inode = st.st_ino;
    }
    return fd_ >= 0;
}

namespace {
QByteArray readWindow(int fd, qint64 offset, qint64 len) {
    QByteArray window(qsizetype(len), Qt::Uninitialized);
    qint64 done = 0;
    while (done < len) {
        const ssize_t r = ::pread(fd, window.data() + done, size_t(len - done), offset + done);
        // An interrupted read is repeated; any other error ends the loop like the end of the file,
        // keeping the bytes read so far.
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        done += r;
    }
    // A file that shrank since it was opened: the window holds what is there.
    window.truncate(qsizetype(done));
    return window;
}
} // namespace

// Serves a range from the first or last kWindow bytes, each loaded on first use; a file of up to
// two windows is held whole in head_. Expects a range within size_. False means the caller must
// read directly, as for a range that crosses out of the head window or lies in the middle.
bool TSharedMediaFile::readCached(qint64 offset, void* buf, qint64 len) {
    const char* from = nullptr;
    if (size_ <= 2 * kWindow || offset + len <= kWindow) {
        if (!headRead_) {
            headRead_ = true;
            head_ = readWindow(fd_, 0, std::min(size_, size_ <= 2 * kWindow ? size_ : kWindow));
        }
        if (offset + len <= head_.size())
            from = head_.constData() + offset;
    } else if (offset >= size_ - kWindow) {
        if (!tailRead_) {
            tailRead_ = true;
            tail_ = readWindow(fd_, size_ - kWindow, kWindow);
        }
        // The tail may have come back short, so the range is checked against the bytes held, not
        // against size_.
        if (offset + len <= size_ - kWindow + tail_.size())
            from = tail_.constData() + (offset - (size_ - kWindow));
    }
    if (!from)
        return false;
    std::memcpy(buf, from, size_t(len));
    return true;
}

int TSharedMediaFile::OpenError() {
    return open() ? 0 : error_;
}

bool TMediaFile::Open(const QString& path) {
    Close();
    error_.clear();
    // Paths are compared as text, so another spelling of the same file gets its own descriptor.
    if (sharedFile && sharedFile->path_ == path) {
        if (!sharedFile->open()) {
            error_ = openErrorText(sharedFile->error_);
            return false;
        }
        fd_ = sharedFile->fd_;
        size_ = sharedFile->size_;
        shared_ = sharedFile;
        return true;
    }
    // Never waits on a pipe or device that carries a media file's name.
    fd_ = OpenRegularFile(path);
    if (fd_ < 0) {
        error_ = errno == EINVAL ? QStringLiteral("Not a regular file")
                                 : QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        // The text is made first because Close may change errno.
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        Close();
        return false;
    }
    size_ = st.st_size;
    return true;
}

// The pointer lasts until the next Map, Unmap, Open or Close, or the object's end. Empty files
// give nullptr, since mmap refuses a zero length.
const uint8_t* TMediaFile::Map() {
    Unmap();
    if (fd_ < 0 || size_ <= 0)
        return nullptr;
    void* m = ::mmap(nullptr, size_t(size_), PROT_READ, MAP_PRIVATE, fd_, 0);
    if (m == MAP_FAILED)
        return nullptr;
    map_ = m;
    mapSize_ = size_;
    return static_cast<const uint8_t*>(m);
}

void TMediaFile::Unmap() {
    if (map_)
        ::munmap(map_, size_t(mapSize_));
    map_ = nullptr;
    mapSize_ = 0;
}

void TMediaFile::Close() {
    Unmap();
    // A borrowed descriptor belongs to the TSharedMediaFile and stays open for its other users.
    if (fd_ >= 0 && !shared_)
        ::close(fd_);
    fd_ = -1;
    shared_ = nullptr;
    size_ = 0;
}

// Returns the bytes read: fewer than len at the end of the file, 0 for a range outside it, -1 on a
// read error even if some bytes had arrived.
qint64 TMediaFile::ReadAt(qint64 offset, void* buf, qint64 len) const {
    if (fd_ < 0 || offset < 0 || len <= 0 || offset >= size_)
        return 0;
    // Subtracting instead of adding offset and len avoids overflow when len comes from a damaged
    // header.
    len = std::min(len, size_ - offset);
    if (shared_ && shared_->readCached(offset, buf, len))
        return len;
    qint64 done = 0;
    while (done < len) {
        const ssize_t r =
            ::pread(fd_, static_cast<char*>(buf) + done, size_t(len - done), offset + done);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (r == 0)
            break;
        done += r;
    }
    return done;
}

QByteArray TMediaFile::ReadAt(qint64 offset, qint64 len) const {
    if (fd_ < 0 || offset < 0 || len <= 0 || offset >= size_)
        return {};
    // The buffer is limited to what the file still holds, so a huge size field can't cause a huge
    // allocation. A read error gives an empty array, the same as reading past the end.
    QByteArray out(qsizetype(std::min(len, size_ - offset)), Qt::Uninitialized);
    const qint64 got = ReadAt(offset, out.data(), out.size());
    out.truncate(qsizetype(std::max<qint64>(got, 0)));
    return out;
}

bool TMediaFile::HasAt(qint64 offset, QByteArrayView text) const {
    char buf[64];
    if (text.size() > qsizetype(sizeof buf))
        return ReadAt(offset, text.size()) == text;
    // A text cut off by the end of the file fails the count comparison, so stale bytes in buf are
    // never compared.
    return ReadAt(offset, buf, text.size()) == text.size() &&
           std::memcmp(buf, text.data(), size_t(text.size())) == 0;
}

// For the shared file, failures other than a missing path, such as denied access or a non-regular
// file, still count as existing. The reader's own Open then reports them.
bool TMediaFile::Exists(const QString& path) {
    // The shared file is opened now rather than looked up: the reader opens it next anyway.
    if (sharedFile && sharedFile->path_ == path)
        return sharedFile->open() ||
               (sharedFile->error_ != ENOENT && sharedFile->error_ != ENOTDIR);
    struct stat st {};
    return ::stat(NativePath(path).constData(), &st) == 0;
}
