/*
 * Replaces a file so that readers see either the old content or the complete new one: data goes to
 * a hidden temporary beside the target, is flushed, then renamed over it. TSafeFile expects Begin,
 * Write as often as needed, then Commit; an I/O error, or destruction without a Commit, removes
 * the temporary through Discard. Targets a rename must not replace, such as pipes and devices, are
 * marked direct_ and written in place, without that guarantee. TFileSaveLock is separate: a caller
 * that needs savers kept apart holds it around the save.
 */
#include "platform/safefile.h"

#include "platform/filenames.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Names under /dev and /proc (/dev/stdout, /proc/self/fd/1) stand for a descriptor already
// open elsewhere: renaming over what they lead to would take the file from under its owner.
bool standsForADescriptor(const QString& path) {
    return path.startsWith(QLatin1String("/dev/")) || path.startsWith(QLatin1String("/proc/"));
}
} // namespace

QString WriteErrorText(int error) {
    if (error == ENOSPC || error == EDQUOT || error == EFBIG)
        return QStringLiteral("the disk is full (%1)").arg(systemText(error));
    return systemText(error);
}

bool IsOurTemporaryName(const QString& name) {
    // Matches names such as ".list.txt.corvalis-Ab12Cd". The suffix has to agree with the template
    // in Begin, or leftovers would no longer be found.
    static const QRegularExpression ours(
        QStringLiteral(R"(^\..+\.corvalis-[A-Za-z0-9]{6}$|^\.export-[A-Za-z0-9]{6}\.xlsx$)"));
    return ours.match(name).hasMatch();
}

int RemoveStaleTemporaries(const QString& folder, qint64 minAgeSecs) {
    QList<TFolderEntry> entries;
    if (!ListFolder(folder, entries))
        return 0;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    int removed = 0;
    for (const TFolderEntry& e : entries) {
        if (e.Kind != TEntryKind::File || !IsOurTemporaryName(e.Name))
            continue;
        const QByteArray path = NativePath(folder + QLatin1Char('/') + e.Name);
        // ListFolder follows links, so a link with such a name arrives as a File; lstat sees the
        // link itself and it is left alone.
        struct stat st {};
        // A writer that is alive keeps its file's time fresh; only the old ones are left over.
        if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
            now - st.st_mtime < minAgeSecs)
            continue;
        removed += ::unlink(path.constData()) == 0;
    }
    return removed;
}

TSafeFile::TSafeFile(const QString& target) : target_(QFileInfo(target).absoluteFilePath()) {
    const QByteArray native = NativePath(target_);
    struct stat st {};
    if (standsForADescriptor(target_)) {
        direct_ = true;
        return;
    }
    // Links are resolved first because rename would replace the link itself and leave the file
    // behind it untouched.
    if (::lstat(native.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* resolved = ::realpath(native.constData(), nullptr)) {
            target_ = PathFromNative(resolved);
            ::free(resolved);
        } else {
            // A dangling link: its target is made where the link points.
            QByteArray link(PATH_MAX, '\0');
            const ssize_t n = ::readlink(native.constData(), link.data(), size_t(link.size()));
            if (n > 0) {
                // readlink adds no terminator; its return value is the length.
                link.truncate(n);
                const QString to = PathFromNative(link);
                // A relative link counts from its own folder: /a/x pointing to ../b/y gives
                // /a/../b/y.
                target_ = QFileInfo(to).isAbsolute()
                              ? to
                              : QFileInfo(target_).absolutePath() + QLatin1Char('/') + to;
            }
        }
    }
    // Tested again because a link elsewhere may lead into /dev or /proc.
    if (standsForADescriptor(target_) ||
        (::stat(NativePath(target_).constData(), &st) == 0 && !S_ISREG(st.st_mode)))
        direct_ = true;
}

TSafeFile::~TSafeFile() {
    if (!committed_)
        Discard();
}

TResult TSafeFile::fail(const QString& what, int error) {
    Discard();
    return TResult::Failure(what + QStringLiteral(": ") + WriteErrorText(error));
}

TResult TSafeFile::Begin() {
    // Drops an unfinished earlier attempt, so the object can be used again.
    Discard();
    committed_ = false;
    written_ = 0;
    if (direct_) {
        // There is no O_CREAT, so a missing name under /dev fails instead of becoming an ordinary
        // file.
        fd_ = ::open(NativePath(target_).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd_ < 0)
            return fail(QStringLiteral("%1 cannot be opened for writing").arg(target_), errno);
        return TResult::Success();
    }
    const QFileInfo info(target_);
    RemoveStaleTemporaries(info.absolutePath());
    // The temporary sits in the target's folder because rename works only within one file system.
    QByteArray name = NativePath(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                                 QStringLiteral(".corvalis-XXXXXX"));
    // mkostemp fills in the X's within name itself and creates the file for its owner alone;
    // Commit sets the final mode.
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0)
        return fail(
            QStringLiteral("%1 cannot be written: no temporary file beside it").arg(target_),
            errno);
    temp_ = PathFromNative(name);
    return TResult::Success();
}

TResult TSafeFile::Write(QByteArrayView data) {
    if (fd_ < 0)
        return TResult::Failure(QStringLiteral("%1 is not open for writing").arg(target_));
    const char* p = data.data();
    qsizetype left = data.size();
    // write may take only part of the data, so the loop continues from where it stopped. A result
    // of 0 sets no errno and is reported as EIO.
    while (left > 0) {
        const ssize_t w = ::write(fd_, p, size_t(left));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return fail(QStringLiteral("%1 cannot be written").arg(target_), w < 0 ? errno : EIO);
        p += w;
        left -= w;
        written_ += w;
    }
    return TResult::Success();
}

TResult TSafeFile::AdoptTemporary() {
    if (direct_ || temp_.isEmpty())
        return TResult::Failure(QStringLiteral("%1 has no temporary file").arg(target_));
    if (fd_ >= 0)
        ::close(fd_);
    // Reopened by name, so a file that another writer put in the temporary's place is picked up.
    // Without O_TRUNC its content stays, and its size becomes the written count.
    fd_ = ::open(NativePath(temp_).constData(), O_WRONLY | O_CLOEXEC);
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0)
        return fail(QStringLiteral("%1 cannot be written").arg(target_), errno);
    written_ = st.st_size;
    return TResult::Success();
}

TResult TSafeFile::Commit() {
    if (fd_ < 0)
        return TResult::Failure(QStringLiteral("%1 is not open for writing").arg(target_));
    const QString cannot = QStringLiteral("%1 cannot be written").arg(target_);
    if (direct_) {
        // A pipe or terminal cannot be flushed to a disk; what it took is all there is.
        const int r = ::fsync(fd_);
        // Copied at once, before another call can change it.
        const int error = errno;
        if (r != 0 && error != EINVAL && error != EROFS && error != ENOTSUP)
            return fail(cannot, error);
        if (::close(fd_) != 0) {
            fd_ = -1;
            return fail(cannot, errno);
        }
        fd_ = -1;
        committed_ = true;
        return TResult::Success();
    }
    const QByteArray targetName = NativePath(target_);
    struct stat st {};
    mode_t mode;
    // A mode set by the caller comes first, then that of the file being replaced, then the usual
    // default: a mask of 022 gives 0644.
    if (mode_) {
        mode = mode_t(*mode_);
    } else if (::stat(targetName.constData(), &st) == 0) {
        mode = st.st_mode & 07777;
        // Ownership is kept where we may set it; otherwise the file becomes ours.
        if (::fchown(fd_, st.st_uid, st.st_gid) != 0) {
        }
    } else {
        // The mask can only be read by setting it, so it is put back at once.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    // Follows fchown, because a change of owner may clear the set-user and set-group bits.
    if (::fchmod(fd_, mode) != 0)
        return fail(cannot, errno);
    // Flushed before the rename; otherwise a crash could leave the target's name on incomplete
    // content.
    if (::fsync(fd_) != 0)
        return fail(cannot, errno);
    const int closed = ::close(fd_);
    // Cleared before the result is checked, so that Discard does not close the same number twice.
    fd_ = -1;
    if (closed != 0)
        return fail(cannot, errno);
    if (::rename(NativePath(temp_).constData(), targetName.constData()) != 0)
        return fail(cannot, errno);
    committed_ = true;
    temp_.clear();
    // The rename itself is made durable; a failure here loses nothing already in place.
    const int dir = ::open(NativePath(QFileInfo(target_).absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return TResult::Success();
}

void TSafeFile::Discard() {
    // Cleanup leaves errno as it was, for a caller that still has to report it.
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

TFileSaveLock::TFileSaveLock(const QString& path) {
    const QByteArray native = NativePath(path);
    // While flock waits, the holder may rename a new file over the path, leaving this lock on the
    // old one. Device and inode are therefore compared with what the path names now, and on a
    // mismatch the new file is tried, up to 100 times.
    for (int tries = 0; tries < 100; ++tries) {
        const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // A file that does not exist yet, or cannot be opened, leaves the object without a lock,
        // and nothing is reported.
        if (fd < 0)
            return;
        int r;
        do
            r = ::flock(fd, LOCK_EX);
        while (r != 0 && errno == EINTR);
        struct stat locked {};
        struct stat now {};
        if (r == 0 && ::fstat(fd, &locked) == 0 && ::stat(native.constData(), &now) == 0 &&
            locked.st_dev == now.st_dev && locked.st_ino == now.st_ino) {
            fd_ = fd;
            return;
        }
        ::close(fd);
        if (r != 0)
            return;
    }
}

TFileSaveLock::~TFileSaveLock() {
    // Closing the descriptor releases the lock.
    if (fd_ >= 0)
        ::close(fd_);
}

TResult WriteFileSafely(const QString& path, QByteArrayView data, std::optional<unsigned> mode) {
    TSafeFile out(path);
    if (mode)
        out.SetMode(*mode);
    // On an early return the destructor of out removes the temporary.
    if (TResult r = out.Begin(); !r)
        return r;
    if (TResult r = out.Write(data); !r)
        return r;
    return out.Commit();
}
