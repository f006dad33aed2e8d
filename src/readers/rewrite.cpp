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

TFileRewrite::TFileRewrite(const QString& target) : target_(target) {
    // Rename over the link's target, not over the link itself.
    struct stat st {};
    const QByteArray native = NativePath(target);
    if (::lstat(native.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* resolved = ::realpath(native.constData(), nullptr)) {
            target_ = PathFromNative(resolved);
            ::free(resolved);
        }
    }
}

TFileRewrite::~TFileRewrite() {
    if (!committed_)
        Discard();
}

bool TFileRewrite::fail(const QString& what) {
    error_ = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    Discard();
    return false;
}

bool TFileRewrite::Begin() {
    Discard();
    error_.clear();
    committed_ = false;
    written_ = 0;
    const QFileInfo info(target_);
    const QString tmpl = info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                         QStringLiteral(".corvalis-XXXXXX");
    QByteArray name = NativePath(tmpl);
    fd_ = ::mkstemp(name.data());
    if (fd_ < 0) {
        error_ = QStringLiteral("Cannot create a temporary file beside %1: %2")
                     .arg(target_, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
    temp_ = PathFromNative(name);
    return true;
}

bool TFileRewrite::Write(QByteArrayView data) {
    if (fd_ < 0) {
        error_ = QStringLiteral("No temporary file");
        return false;
    }
    const char* p = data.data();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t w = ::write(fd_, p, size_t(left));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return fail(QStringLiteral("Cannot write %1").arg(temp_));
        }
        p += w;
        left -= w;
        written_ += w;
    }
    return true;
}

bool TFileRewrite::CopyFrom(const TMediaFile& src, qint64 offset, qint64 len) {
    if (len < 0)
        len = std::max<qint64>(src.Size() - offset, 0);
    std::vector<char> block(size_t(std::min(len, kBlockSize)));
    while (len > 0) {
        const qint64 want = std::min<qint64>(len, kBlockSize);
        const qint64 got = src.ReadAt(offset, block.data(), want);
        if (got != want) {
            errno = got < 0 ? errno : EIO;
            return fail(QStringLiteral("Cannot read the original file"));
        }
        if (!Write(QByteArrayView(block.data(), want)))
            return false;
        offset += want;
        len -= want;
        if (len > 0 && onBlock && !onBlock()) {
            errno = ECANCELED;
            return fail(QStringLiteral("Cancelled"));
        }
    }
    return true;
}

bool TFileRewrite::Commit() {
    if (fd_ < 0) {
        error_ = QStringLiteral("No temporary file");
        return false;
    }
    struct stat st {};
    const QByteArray targetName = NativePath(target_);
    if (::stat(targetName.constData(), &st) == 0) {
        // Ownership can only be kept where we may set it; permissions always.
        if (::fchown(fd_, st.st_uid, st.st_gid) != 0) {
            // Not ours to give away: the file keeps our ownership, with the old mode.
        }
        if (::fchmod(fd_, st.st_mode & 07777) != 0)
            return fail(QStringLiteral("Cannot set permissions of %1").arg(temp_));
    }
    if (::fsync(fd_) != 0)
        return fail(QStringLiteral("Cannot flush %1").arg(temp_));
    if (::close(fd_) != 0) {
        fd_ = -1;
        return fail(QStringLiteral("Cannot close %1").arg(temp_));
    }
    fd_ = -1;
    if (::rename(NativePath(temp_).constData(), targetName.constData()) != 0)
        return fail(QStringLiteral("Cannot rename %1 to %2").arg(temp_, target_));
    committed_ = true;
    temp_.clear();
    // Make the rename itself durable.
    const int dir = ::open(NativePath(QFileInfo(target_).absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

void TFileRewrite::Discard() {
    const int saved = errno;
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.isEmpty() && !committed_)
        ::unlink(NativePath(temp_).constData());
    temp_.clear();
    errno = saved;
}

TFileUpdate::~TFileUpdate() {
    Close();
}

bool TFileUpdate::fail(const QString& what) {
    error_ = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

bool TFileUpdate::Open(const QString& path) {
    Close();
    error_.clear();
    fd_ = ::open(NativePath(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0)
        return fail(QStringLiteral("Cannot open %1 for writing").arg(path));
    struct stat st {};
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
    out.truncate(done);
    return out;
}

bool TFileUpdate::WriteAt(qint64 offset, QByteArrayView data) {
    if (fd_ < 0 || offset < 0) {
        error_ = QStringLiteral("No file to write");
        return false;
    }
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t w =
            ::pwrite(fd_, data.data() + done, size_t(data.size() - done), offset + done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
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

bool TFileUpdate::Sync() {
    if (fd_ < 0 || ::fsync(fd_) != 0)
        return fail(QStringLiteral("Cannot flush the file"));
    return true;
}
