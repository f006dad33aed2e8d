/*
 * Two ways of changing a file on disk. TFileRewrite passes its calls on to a TSafeFile, which
 * builds a replacement, and keeps the message of a failed step in error_; the calls go Begin, then
 * Write and CopyFrom in file order, then Commit. TFileUpdate instead edits the existing file
 * through one descriptor, at explicit offsets, so its changes take effect at once and cannot be
 * discarded.
 */
#include "readers/rewrite.h"

#include "platform/filenames.h"

#include "readers/bytes.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

TFileRewrite::TFileRewrite(const QString& target) : file_(target) {}

TFileRewrite::~TFileRewrite() = default;

bool TFileRewrite::check(const TResult& r) {
    if (!r)
        error_ = r.Message();
    return r.Ok();
}

bool TFileRewrite::Begin() {
    error_.clear();
    return check(file_.Begin());
}

bool TFileRewrite::Write(QByteArrayView data) {
    return check(file_.Write(data));
}

bool TFileRewrite::CopyFrom(const TMediaFile& src, qint64 offset, qint64 len) {
    if (len < 0)
        len = std::max<qint64>(src.Size() - offset, 0);
    std::vector<char> block(size_t(std::min(len, kBlockSize)));
    while (len > 0) {
        const qint64 want = std::min<qint64>(len, kBlockSize);
        const qint64 got = src.ReadAt(offset, block.data(), want);
        // A short read fails the copy, since going on would shift the bytes that follow. It sets
        // no errno, hence EIO stands in for the message.
        if (got != want) {
            error_ = QStringLiteral("Cannot read the original file: ") +
                     QString::fromLocal8Bit(std::strerror(got < 0 ? errno : EIO));
            file_.Discard();
            return false;
        }
        if (!Write(QByteArrayView(block.data(), want)))
            return false;
        offset += want;
        len -= want;
        // Asked only while bytes remain, so a copy cannot be cancelled after its last block.
        // 150000 bytes go as 65536, 65536 and 18928, with two calls.
        if (len > 0 && onBlock && !onBlock()) {
            error_ = QStringLiteral("Cancelled");
            file_.Discard();
            return false;
        }
    }
    return true;
}

bool TFileRewrite::Commit() {
    return check(file_.Commit());
}

void TFileRewrite::Discard() {
    file_.Discard();
}

TFileUpdate::~TFileUpdate() {
    Close();
}

bool TFileUpdate::fail(const QString& what) {
    error_ = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

bool TFileUpdate::Open(const QString& path) {
    // Lets one object be opened again without leaking the earlier descriptor.
    Close();
    error_.clear();
    fd_ = ::open(NativePath(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0)
        return fail(QStringLiteral("Cannot open %1 for writing").arg(path));
    struct stat st {};
    // The check is made on the open descriptor, so it concerns the very file that will be written,
    // even if the path is renamed meanwhile.
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        Close();
        error_ = QStringLiteral("Not a regular file");
        return false;
    }
    return true;
}

void TFileUpdate::Close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

qint64 TFileUpdate::Size() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0)
        return -1;
    return st.st_size;
}

QByteArray TFileUpdate::ReadAt(qint64 offset, qint64 len) const {
    const qint64 size = Size();
    // Also covers a failed Size(): every offset from 0 up is past -1, so the result is empty.
    if (offset < 0 || len <= 0 || offset >= size)
        return {};
    QByteArray out(qsizetype(std::min(len, size - offset)), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < out.size()) {
        const ssize_t r = ::pread(fd_, out.data() + done, size_t(out.size() - done), offset + done);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        done += r;
    }
    // The buffer starts uninitialized, so the part no read has filled must be cut off.
    out.truncate(done);
    return out;
}

bool TFileUpdate::WriteAt(qint64 offset, QByteArrayView data) {
    if (fd_ < 0 || offset < 0) {
        error_ = QStringLiteral("No file to write");
        return false;
    }
    // The system may take only part of the data, so the loop goes on from what was written. After
    // a failure the bytes already written stay in the file.
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t w =
            ::pwrite(fd_, data.data() + done, size_t(data.size() - done), offset + done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            // A write of 0 bytes sets no errno, and fail() builds its message from errno.
            if (w == 0)
                errno = EIO;
            return fail(QStringLiteral("Cannot write"));
        }
        done += w;
    }
    return true;
}

bool TFileUpdate::Truncate(qint64 size) {
    if (fd_ < 0 || ::ftruncate(fd_, size) != 0)
        return fail(QStringLiteral("Cannot cut the file"));
    return true;
}

// Close() does not flush to the disk, so a save that must survive a power cut calls this first.
bool TFileUpdate::Sync() {
    if (fd_ < 0 || ::fsync(fd_) != 0)
        return fail(QStringLiteral("Cannot flush the file"));
    return true;
}
