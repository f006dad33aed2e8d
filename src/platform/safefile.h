#pragma once

// Every file we write goes through here, so that a full disk, a killed process or a failed write
// never leaves a file cut short or empty. The new content goes to a temporary file beside the
// target under a name unique to this writer (".NAME.corvalis-XXXXXX"), every write and the flush
// are checked, and only a complete file is renamed over the old one. A symbolic link is written
// through to its target. A target that exists and is no regular file (a pipe, a terminal,
// /dev/stdout) cannot be replaced, so it is written directly, every write still checked.
//
//     TSafeFile out(path);
//     if (TResult r = out.Begin(); !r) return r;
//     if (TResult r = out.Write(bytes); !r) return r;
//     return out.Commit();   // the old file stays unless this succeeds

#include "platform/result.h"

#include <QByteArrayView>
#include <QString>
#include <optional>

class TSafeFile {
public:
    explicit TSafeFile(const QString& target);
    ~TSafeFile(); // discards the temporary file unless Commit() succeeded
    TSafeFile(const TSafeFile&) = delete;
    TSafeFile& operator=(const TSafeFile&) = delete;

    // The new file gets this mode; otherwise the replaced file's, or a new file's under the umask.
    void SetMode(unsigned mode) { mode_ = mode; }

    // Creates the temporary file (or opens a special target). Also removes our stale temporaries
    // of that folder.
    TResult Begin();
    TResult Write(QByteArrayView data);
    // For a library that writes by name into TempPath(): opens the temporary again, so that the
    // flush covers whatever file that writer left under the name.
    TResult AdoptTemporary();
    // Flushes, sets the mode and renames over the target.
    TResult Commit();
    // Removes the temporary file; the target is untouched.
    void Discard();

    // The path the content really goes to (a link's target).
    QString TargetPath() const { return target_; }
    // Empty when the target is written directly.
    QString TempPath() const { return temp_; }
    bool Direct() const { return direct_; }
    qint64 Written() const { return written_; }

private:
    TResult fail(const QString& what, int error);

    QString target_;
    QString temp_;
    std::optional<unsigned> mode_;
    int fd_ = -1;
    bool direct_ = false;
    bool committed_ = false;
    qint64 written_ = 0;
};

// Keeps other saves of one file out while this one reads, rewrites and catalogues it: an
// exclusive lock on the file itself, taken again on the new file when the one locked was
// replaced while this one waited. Waits as long as another save holds it.
class TFileSaveLock {
public:
    explicit TFileSaveLock(const QString& path);
    ~TFileSaveLock();
    TFileSaveLock(const TFileSaveLock&) = delete;
    TFileSaveLock& operator=(const TFileSaveLock&) = delete;
    // False when the file could not be opened to be locked.
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// The whole content at once, through TSafeFile.
TResult WriteFileSafely(const QString& path, QByteArrayView data,
                        std::optional<unsigned> mode = std::nullopt);

// What a failed write says: the system's reason, and for a full disk (or a file-size limit) that
// the disk is full.
QString WriteErrorText(int error);

// True for the name of one of our temporary files (".NAME.corvalis-XXXXXX").
bool IsOurTemporaryName(const QString& name);
// Removes our temporaries in folder that no writer has touched for minAgeSecs; returns how many.
int RemoveStaleTemporaries(const QString& folder, qint64 minAgeSecs = 3600);
