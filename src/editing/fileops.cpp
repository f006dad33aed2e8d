/*
 * Copies, moves and deletes files and keeps the catalogue in step with the disk. Copy and move
 * share transfer, which checks each row, writes the target, imports it and, once the source is
 * gone, drops the old row. The disk is changed before the catalogue, so a file can be done on disk
 * and still be reported with a catalogue error. Each operation does nothing when the catalogue
 * refuses writing; after that one bad file does not stop the run, except in DeleteFromDatabase,
 * where a database error ends it.
 */
#include "editing/fileops.h"

#include "browse/cataloguelisting.h"
#include "cataloguing/import.h"
#include "cataloguing/progress.h"
#include "cataloguing/session.h"
#include "config/startup.h"
#include "editing/properties.h"
#include "platform/filenames.h"
#include "platform/result.h"
#include "store/catalogue.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString osError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Closes a descriptor when it goes out of scope.
struct TFd {
    int fd = -1;
    ~TFd() {
        if (fd >= 0)
            ::close(fd);
    }
};

// Copies source to a hidden file in target's folder, flushed to disk with the source's mode and
// times, and renames it over target. A failed copy leaves target as it was.
TResult copyFile(const QString& source, const QString& target) {
    TFd in;
    in.fd = OpenRegularFile(source);
    if (in.fd < 0)
        return TResult::Failure(osError(errno));
    // Taken from the open descriptor before the first read, so mode and times belong to the file
    // being copied and the access time is the one from before the copy.
    struct stat st {};
    if (::fstat(in.fd, &st) != 0)
        return TResult::Failure(osError(errno));
    // The temporary file must be in the target's folder, since rename works only within one file
    // system. mkostemp writes the real name over the X characters in temp.
    QByteArray temp = NativePath(QFileInfo(target).absolutePath()) + "/.corvalis-copy-XXXXXX";
    TFd out;
    out.fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (out.fd < 0)
        return TResult::Failure(osError(errno));
    auto fail = [&temp](int error) {
        ::unlink(temp.constData());
        return TResult::Failure(osError(error));
    };
    static constexpr qsizetype BufferSize = 1 << 20;
    QByteArray buffer(BufferSize, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(in.fd, buffer.data(), BufferSize);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        if (n == 0)
            break;
        // write may take less than it was given: if 400000 of 1048576 bytes go out, the next round
        // starts at offset 400000 with 648576 left.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out.fd, buffer.constData() + done, std::size_t(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return fail(errno);
            }
            done += w;
        }
    }
    // Set after the last write, which would change the modification time again. The mask drops the
    // file type bits and keeps the permissions, and fsync puts the data on disk before the rename
    // makes it visible.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::fchmod(out.fd, st.st_mode & 07777) != 0 || ::futimens(out.fd, times) != 0 ||
        ::fsync(out.fd) != 0)
        return fail(errno);
    // Closed by hand because close can still report a write error. fd becomes -1 on both paths, so
    // that the destructor does not close a number that may by then belong to another file.
    if (::close(out.fd) != 0) {
        out.fd = -1;
        return fail(errno);
    }
    out.fd = -1;
    if (::rename(temp.constData(), NativePath(target).constData()) != 0)
        return fail(errno);
    return TResult::Success();
}

QString importFailure(const TImportResult& r) {
    if (!r.Error.isEmpty())
        return r.Error;
    switch (r.Status) {
    case TImportStatus::Missing:
        return QStringLiteral("the file was gone before it could be catalogued");
    case TImportStatus::NoDisk:
        return QStringLiteral("its disk could not be added to the catalogue");
    default:
        return QStringLiteral("it could not be catalogued");
    }
}

// Ties the progress display to a scope: the destructor finishes it on every way out of the loop,
// including a break. progress may be null, and then the run cannot be cancelled through it. The
// object is not owned.
class TRun {
public:
    TRun(TProgress* progress, const QString& phaseText, int count) : progress_(progress) {
        if (progress_) {
            progress_->PhaseText = phaseText;
            progress_->StartProgress(count);
        }
    }
    ~TRun() {
        if (progress_)
            progress_->FinishProgress(true);
    }
    bool Running() const { return !progress_ || progress_->Running; }
    void Step() {
        if (progress_)
            progress_->StepProgress();
    }

private:
    TProgress* progress_;
};

} // namespace

// An empty folder stays empty; adding the slash would turn it into the root folder.
QString FolderWithSlash(const QString& folder) {
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

// The list runs from oldest to newest. The slash is added before the comparison, so "/a" and "/a/"
// count as one; a known folder keeps its place, and an eleventh one pushes out the first.
bool RememberFolder(QStringList& folders, const QString& folder) {
    const QString f = FolderWithSlash(folder);
    if (f.isEmpty() || folders.contains(f))
        return false;
    while (folders.size() >= MaxRememberedFolders)
        folders.removeFirst();
    folders.append(f);
    return true;
}

TFileOperations::TFileOperations(TCatalogueSession& session) : session_(session) {}

// Returns an empty text on success, else the database error. A code of 0 or less means a file
// without a row, a success with nothing to do. With found given, a select runs first and a missing
// row ends the call there.
QString TFileOperations::dropRow(qint32 code, bool* found) {
    if (found)
        *found = false;
    if (code <= 0)
        return QString();
    TMySQLite& q = session_.Catalogue.Query;
    if (found) {
        if (q.ExecSQL(TSqlStatement{{QStringLiteral("select code from files where code=?")},
                                    {qint64(code)}}) < 0)
            return q.LastError();
        *found = q.RecordCount() > 0;
        if (!*found)
            return QString();
    }
    // A code can appear in playlists as the member file or as the playlist itself; both kinds of
    // rows go with the file's row.
    TSqlStatement s;
    s.Add(QStringLiteral("delete from files where code=?;"), {qint64(code)});
    s.Add(QStringLiteral("delete from playlists where file=?;"), {qint64(code)});
    s.Add(QStringLiteral("delete from playlists where playlist=?;"), {qint64(code)});
    if (q.ExecSQL(s) < 0)
        return q.LastError();
    return QString();
}

TFileOpResult TFileOperations::CopyFiles(const QList<TShellObjectData>& rows, const QString& folder,
                                         TProgress* progress, const QString& phaseText) {
    return transfer(rows, folder, false, progress, phaseText);
}

TFileOpResult TFileOperations::MoveFiles(const QList<TShellObjectData>& rows, const QString& folder,
                                         TProgress* progress, const QString& phaseText) {
    return transfer(rows, folder, true, progress, phaseText);
}

TFileOpResult TFileOperations::transfer(const QList<TShellObjectData>& rows, const QString& folder,
                                        bool move, TProgress* progress, const QString& phaseText) {
    TFileOpResult result;
    result.Refused = session_.Catalogue.WriteRefusal();
    if (!result.Refused.isEmpty())
        return result;
    const TPathStat dir = StatPath(folder);
    if (!dir.Exists || !dir.IsDir) {
        result.Refused = QStringLiteral("%1: %2").arg(
            folder, dir.Exists ? QStringLiteral("not a folder") : osError(dir.Error));
        return result;
    }
    // A move takes the file away, so a player must let go of it first; a copy leaves it in place.
    if (move && StopPlayback)
        StopPlayback();
    const QString base = FolderWithSlash(folder);
    bool overwriteAll = false;
    TRootMap roots;
    bool rootsLoaded = false;
    TRun run(progress, phaseText, int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        if (!run.Running()) {
            result.Cancelled = true;
            break;
        }
        const QString source = rows[i].FilePath;
        const QString target = base + QFileInfo(source).fileName();
        auto failed = [&](const QString& reason) { result.Failures.append({source, reason}); };
        const TPathStat from = StatPath(source);
        const TPathStat to = StatPath(target);
        if (!from.Exists) {
            failed(osError(from.Error));
        } else if (!from.IsRegular) {
            failed(QStringLiteral("not a regular file"));
        } else if (to.Exists && to.Device == from.Device && to.Inode == from.Inode) {
            // Device and inode show one file under two names. Without this test a rename between
            // two hard links would succeed without doing anything, and the move would count as
            // done.
            failed(QStringLiteral("%1 is the same file").arg(target));
        } else if (to.Exists && !to.IsRegular) {
            failed(QStringLiteral("%1 is there and is not a file").arg(target));
        } else {
            bool go = true;
            if (to.Exists && !overwriteAll) {
                // Without a handler an existing target is skipped, not overwritten.
                const TOverwriteAnswer a =
                    AskOverwrite ? AskOverwrite(source, target) : TOverwriteAnswer::Skip;
                if (a == TOverwriteAnswer::Cancel) {
                    result.Cancelled = true;
                    break;
                }
                overwriteAll = a == TOverwriteAnswer::OverwriteAll;
                go = a != TOverwriteAnswer::Skip;
                if (!go)
                    ++result.Skipped;
            }
            // The two flags tell how far the row got. A rename sets both; a copy sets written; a
            // move across file systems whose unlink fails ends with written alone, so the target
            // is imported while the old row stays.
            QString error;
            bool written = false, sourceGone = false;
            if (go && move) {
                // A rename replaces the target in one step; across file systems the copy is
                // complete on disk before the source goes.
                if (::rename(NativePath(source).constData(), NativePath(target).constData()) == 0) {
                    written = sourceGone = true;
                } else if (errno != EXDEV) {
                    error = osError(errno);
                } else if (const TResult copied = copyFile(source, target); !copied) {
                    error = copied.Message();
                } else {
                    written = true;
                    if (::unlink(NativePath(source).constData()) == 0)
                        sourceGone = true;
                    else
                        error = QStringLiteral("copied, but the original could not be removed: "
                                               "%1")
                                    .arg(osError(errno));
                }
            } else if (go) {
                const TResult copied = copyFile(source, target);
                error = copied.Message();
                written = copied.Ok();
            }
            TImportResult imported;
            if (written) {
                imported = session_.Importer.ImportFile(target, true, 0);
                if (!imported.Ok() && error.isEmpty())
                    error = QStringLiteral("%1 was written, but %2")
                                .arg(target, importFailure(imported));
            }
            if (sourceGone) {
                // The old row goes even when the import failed, because its file no longer exists
                // at that path. An earlier error is kept, so the first cause is what gets
                // reported.
                const QString dropped = dropRow(rows[i].Code);
                if (!dropped.isEmpty() && error.isEmpty())
                    error = dropped;
            }
            // Done holds positions in rows. A move whose original remains is not done; a row can
            // be in both Done and Failures when the file went through but the catalogue did not.
            if (move ? sourceGone : written)
                result.Done.append(i);
            if (move && sourceGone) {
                // The lists show the file where it is now, under its new code.
                TShellObjectData now = rows[i];
                if (imported.Ok()) {
                    // Loaded after an import has succeeded, since that import may have added the
                    // target's disk, and just once, because all targets are in one folder.
                    if (!rootsLoaded)
                        roots.Load(session_.Catalogue, session_.Disks);
                    rootsLoaded = true;
                    ReadCatalogueFile(session_.Catalogue.Query, roots, imported.Code, now);
                }
                result.Moved.append(now);
            }
            if (!error.isEmpty())
                failed(error);
        }
        run.Step();
    }
    return result;
}

TFileOpResult TFileOperations::DeleteFiles(const QList<TShellObjectData>& rows, bool permanent,
                                           TProgress* progress, const QString& phaseText) {
    TFileOpResult result;
    result.Refused = session_.Catalogue.WriteRefusal();
    if (!result.Refused.isEmpty())
        return result;
    if (StopPlayback)
        StopPlayback();
    TRun run(progress, phaseText, int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        if (!run.Running()) {
            result.Cancelled = true;
            break;
        }
        const QString path = rows[i].FilePath;
        QString error;
        if (permanent) {
            if (::unlink(NativePath(path).constData()) != 0)
                error = osError(errno);
        } else if (HasRawNameBytes(path)) {
            error = QStringLiteral("the trash takes only names in UTF-8; the file stays");
        } else {
            QFile f(path);
            if (!f.moveToTrash())
                error = f.errorString().isEmpty() ? QStringLiteral("the trash refused it")
                                                  : f.errorString();
        }
        if (error.isEmpty()) {
            // The file has left its place by now, so the row counts as done even if dropRow then
            // fails and adds a failure.
            result.Done.append(i);
            error = dropRow(rows[i].Code);
        }
        if (!error.isEmpty())
            result.Failures.append({path, error});
        run.Step();
    }
    return result;
}

TFileOpResult TFileOperations::DeleteFromDatabase(const QList<TShellObjectData>& rows,
                                                  TProgress* progress, const QString& phaseText) {
    TFileOpResult result;
    result.Refused = session_.Catalogue.WriteRefusal();
    if (!result.Refused.isEmpty())
        return result;
    TRun run(progress, phaseText, int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        if (!run.Running()) {
            result.Cancelled = true;
            break;
        }
        bool found = false;
        const QString error = dropRow(rows[i].Code, &found);
        if (!error.isEmpty()) {
            // The next statement would fail the same way.
            result.Failures.append({rows[i].FilePath, error});
            break;
        }
        // A code with no row behind it is counted apart. Rows without a code had nothing to remove
        // and count as done.
        if (rows[i].Code > 0 && !found)
            ++result.NotInCatalogue;
        else
            result.Done.append(i);
        run.Step();
    }
    return result;
}
