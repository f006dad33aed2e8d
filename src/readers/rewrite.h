#pragma once

// Rebuilding a media file without ever leaving it half-written, through TSafeFile: the complete
// new file is written beside the old one, flushed, given the old file's permissions and renamed
// over it. When anything fails the temporary file is removed and the original stays as it was.
//
//     TFileRewrite rw(path);
//     if (!rw.Begin() || !rw.Write(header) || !rw.CopyFrom(src, audioStart) || !rw.Commit())
//         error = rw.ErrorString();   // original untouched

#include "platform/safefile.h"

#include <QByteArrayView>
#include <QString>
#include <functional>

class TMediaFile;

class TFileRewrite {
public:
    static constexpr qint64 kBlockSize = 64 * 1024;

    explicit TFileRewrite(const QString& target);
    ~TFileRewrite(); // discards the temporary file unless Commit() succeeded
    TFileRewrite(const TFileRewrite&) = delete;
    TFileRewrite& operator=(const TFileRewrite&) = delete;

    // Creates the temporary file beside the target.
    bool Begin();
    bool Write(QByteArrayView data);
    // Copies len bytes of src from offset (to the end of src when len < 0) in blocks of
    // kBlockSize, calling onBlock between blocks; a short source fails the copy.
    bool CopyFrom(const TMediaFile& src, qint64 offset, qint64 len = -1);
    // Flushes, copies the permissions and renames over the target.
    bool Commit();
    // Removes the temporary file; the target is untouched.
    void Discard();

    QString ErrorString() const { return error_; }
    QString TargetPath() const { return file_.TargetPath(); }
    QString TempPath() const { return file_.TempPath(); }
    qint64 Written() const { return file_.Written(); }

    // Called between copied blocks (to keep a user interface alive); returning false cancels.
    std::function<bool()> onBlock;

private:
    bool check(const TResult& r);

    TSafeFile file_;
    QString error_;
};

// A media file changed in place (a tag at its end replaced, metadata rewritten over the same
// space): opened read-write for one save. Writes never stop short without failing; nothing is
// deleted or renamed.
class TFileUpdate {
public:
    TFileUpdate() = default;
    ~TFileUpdate();
    TFileUpdate(const TFileUpdate&) = delete;
    TFileUpdate& operator=(const TFileUpdate&) = delete;

    // False when the file cannot be opened for writing (ErrorString() says why).
    bool Open(const QString& path);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    // Current size; -1 on an error.
    qint64 Size() const;
    // Up to len bytes at offset; fewer at the end of the file.
    QByteArray ReadAt(qint64 offset, qint64 len) const;
    bool WriteAt(qint64 offset, QByteArrayView data);
    bool Truncate(qint64 size);
    bool Sync();

    QString ErrorString() const { return error_; }

private:
    bool fail(const QString& what);

    int fd_ = -1;
    QString error_;
};
