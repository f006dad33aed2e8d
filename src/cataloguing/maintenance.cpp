/*
 * Reports what the catalogue holds for one disk, removes a disk with the rows that depend on it,
 * finds and deletes rows of files gone from a disk, and switches a disk's visibility flag. The
 * statements here go through the catalogue's one shared Query, so fields of a result must be read
 * before the next statement runs. Clean-up of missing files has two stages: a search that changes
 * no file rows and collects codes, then deletion of those codes in batches. Deletions that span
 * several tables run inside a transaction.
 */
#include "cataloguing/maintenance.h"

#include "cataloguing/disks.h"
#include "cataloguing/progress.h"
#include "config/language.h"
#include "platform/filenames.h"
#include "store/catalogue.h"
#include "store/transaction.h"

#include <cerrno>

namespace {

// Runs statements as one transaction: all of them or none.
TResult runAtomically(TMySQLite& q, const QList<TSqlStatement>& statements) {
    TTransaction t(q);
    if (TResult begun = t.Begin(); !begun)
        return begun;
    // A failure returns before Commit is reached. The message is taken from q while t still
    // exists, so it belongs to the statement that failed.
    for (const TSqlStatement& s : statements)
        if (q.ExecSQL(s) < 0)
            return TResult::Failure(q.LastError());
    return t.Commit();
}

// where must contain exactly one placeholder, because one value is bound; head must contain none.
TSqlStatement byDrive(const QString& head, const QString& where, int code) {
    TSqlStatement s;
    s << head;
    s.Add(where, {qint64(code)});
    return s;
}

// Gives n placeholders for an SQL list: 3 yields "?,?,?". Zero yields an empty string, so callers
// pass a batch with at least one code.
QString marks(qsizetype n) {
    QString m;
    for (qsizetype i = 0; i < n; ++i)
        m += i ? QStringLiteral(",?") : QStringLiteral("?");
    return m;
}

} // namespace

TDiskContents DiskContents(TDisks& disks, int code) {
    TDiskContents d;
    d.Code = code;
    TMySQLite& q = disks.Catalogue().Query;
    // Below 1 covers both a failed query and an unknown code; either way the caller gets a result
    // with just Code filled in.
    if (q.ExecSQL(
            TSqlStatement{{QStringLiteral("select disk, label, type from drives where code=?")},
                          {qint64(code)}}) < 1)
        return d;
    d.Found = true;
    d.Root = q.FieldAsString(u"disk");
    d.Label = q.FieldAsString(u"label");
    d.Type = q.FieldAsInteger(u"type");
    const QString ofDisk = QStringLiteral("(select f.code from files f where f.drive=?)");
    // marks says how many placeholders sql has, each bound to the same disk code. A failed count
    // comes back as 0, just like an empty table.
    auto count = [&](const QString& sql, int marks) -> qint64 {
        TSqlStatement s{{sql}, {}};
        for (int i = 0; i < marks; ++i)
            s.Values << qint64(code);
        return q.ExecSQL(s) > 0 ? q.FieldAsInteger(u"amount") : 0;
    };
    d.Files = count(QStringLiteral("select count(*) as amount from files where drive=?"), 1);
    d.HistoryEntries =
        count(QStringLiteral("select count(*) as amount from history where drive=?"), 1);
    // An entry belongs to the disk if the file it names or the playlist holding it is there.
    // Joining the tests with "or" counts a row once even when both are true.
    d.PlaylistEntries = count(QStringLiteral("select count(*) as amount from playlists where file "
                                             "in ") +
                                  ofDisk + QStringLiteral(" or playlist in ") + ofDisk,
                              2);
    return d;
}

// A root /mnt/a labelled Music gives "/mnt/a (Music)"; without a label the root stands alone.
QString DiskContentsName(const TDiskContents& disk) {
    return disk.Label.isEmpty() ? disk.Root : QStringLiteral("%1 (%2)").arg(disk.Root, disk.Label);
}

TResult RemoveDisk(TDisks& disks, int code) {
    if (code < 1)
        return TResult::Failure(QStringLiteral("no disk has the code %1").arg(code));
    // The stamp is written before the transaction starts, so it is not undone by a deletion that
    // fails later.
    if (disks.TouchDisk(code) < 0)
        return TResult::Failure(QStringLiteral("the disk could not be stamped: ") +
                                disks.Catalogue().Query.LastError());
    // Rows that hang on files first, while the sub-selects still find the disk's files.
    const QString ofDisk = QStringLiteral("(select f.code from files f where f.drive=?)");
    const QList<TSqlStatement> statements = {
        byDrive(QStringLiteral("delete from info"), QStringLiteral("where code in ") + ofDisk,
                code),
        byDrive(QStringLiteral("delete from tags"), QStringLiteral("where code in ") + ofDisk,
                code),
        byDrive(QStringLiteral("delete from playlists"), QStringLiteral("where file in ") + ofDisk,
                code),
        byDrive(QStringLiteral("delete from playlists"),
                QStringLiteral("where playlist in ") + ofDisk, code),
        byDrive(QStringLiteral("delete from files"), QStringLiteral("where drive=?"), code),
        byDrive(QStringLiteral("delete from history"), QStringLiteral("where drive=?"), code),
        byDrive(QStringLiteral("delete from drives"), QStringLiteral("where code=?"), code),
    };
    return runAtomically(disks.Catalogue().Query, statements);
}

TMissingMedia FindMissingMedia(TDisks& disks, int code, TProgress* progress) {
    TMissingMedia m;
    if (code < 1)
        return m;
    if (disks.TouchDisk(code) < 0) {
        m.Result = TMissingMedia::TouchFailed;
        return m;
    }
    TMySQLite& q = disks.Catalogue().Query;
    if (q.ExecSQL(TSqlStatement{{QStringLiteral("select disk, id from drives where code=?")},
                                {qint64(code)}}) < 1) {
        m.Result = TMissingMedia::QueryFailed;
        return m;
    }
    const QString stored = q.FieldAsString(u"disk");
    const quint32 serial = q.FieldAsCardinal(u"id");
    // Looked for as before a scan, removable disks included; a disk found under no root is
    // never judged on whatever volume took its old place.
    disks.BuildDriveLetterMap(true);
    m.Root = disks.FindDriveRoot(stored, serial);
    // Without this stop, base would be empty and the files would be looked up from the file
    // system's top, where nearly all could seem missing.
    if (m.Root.isEmpty()) {
        m.Result = TMissingMedia::NotMounted;
        return m;
    }
    if (q.ExecSQL(TSqlStatement{{QStringLiteral("select code, dir, name from files"),
                                 QStringLiteral("where drive=?"), QStringLiteral("order by code")},
                                {qint64(code)}}) < 0) {
        m.Result = TMissingMedia::QueryFailed;
        return m;
    }
    struct TRow {
        int Code;
        QString Path;
    };
    // The rows are copied out so that the query result can be released before the slow pass over
    // the disk.
    QList<TRow> rows;
    rows.reserve(q.RecordCount());
    // Nothing is inserted between the parts, so dir must bring its own slashes: root "/mnt/a/",
    // dir "/rock/" and name "x.mp3" give "/mnt/a/rock/x.mp3".
    const QString base = m.Root.endsWith(QLatin1Char('/')) ? m.Root.chopped(1) : m.Root;
    for (int i = 0; i < q.RecordCount(); ++i, q.Next())
        rows.append(
            {q.FieldAsInteger(u"code"), base + q.FieldAsString(u"dir") + q.FieldAsString(u"name")});
    q.ClearResult();
    m.Files = rows.size();

    const TVolumeTable& volumes = disks.Volumes();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Cancelling is noticed at files 0, 64, 128 and so on. The partial lists are emptied so
        // that an unfinished search cannot lead to deletions.
        if (progress && i % 64 == 0) {
            progress->KeepResponsive();
            if (!progress->Running) {
                m.Result = TMissingMedia::Cancelled;
                m.Missing.clear();
                m.MissingPaths.clear();
                return m;
            }
        }
        const TPathStat st = StatPath(volumes.HostPath(rows[i].Path));
        if (st.Exists)
            continue;
        // These two errors mean the path leads to nothing. Others, such as denied access or a read
        // error, do not prove the file is gone, so it is counted as unsure and its row is kept.
        if (st.Error == ENOENT || st.Error == ENOTDIR) {
            m.Missing.append(rows[i].Code);
            m.MissingPaths.append(rows[i].Path);
        } else {
            ++m.Unsure;
        }
    }
    m.Result = TMissingMedia::Checked;
    return m;
}

int DeleteMissingMedia(TDisks& disks, const QList<int>& codes, TProgress* progress, int batchSize) {
    TMySQLite& q = disks.Catalogue().Query;
    // A size of 0 would never advance the loop below.
    batchSize = qMax(1, batchSize);
    int deleted = 0;
    // Each batch is its own transaction: 250 codes in batches of 100 run as 100, 100 and 50.
    // Batches already committed stay deleted when a later one is cancelled or fails, even though a
    // failure returns -1.
    for (qsizetype at = 0; at < codes.size(); at += batchSize) {
        if (progress && !progress->Running)
            break;
        const QList<int> batch = codes.mid(at, batchSize);
        // Codes are bound directly, with no sub-select on files, so the files rows can go first
        // here, unlike in RemoveDisk.
        QList<TSqlStatement> statements;
        // A file's playlist entries go with it, as when its disk is removed.
        for (const char* rows : {"files where code", "tags where code", "info where code",
                                 "playlists where file", "playlists where playlist"}) {
            TSqlStatement s;
            s << QStringLiteral("delete from ") + QLatin1String(rows) + QStringLiteral(" in (") +
                     marks(batch.size()) + QLatin1Char(')');
            for (int c : batch)
                s.Values << qint64(c);
            statements << s;
        }
        if (!runAtomically(q, statements))
            return -1;
        // Counts the codes handed in, not the rows that were actually deleted.
        deleted += int(batch.size());
        if (progress)
            for (qsizetype i = 0; i < batch.size(); ++i)
                progress->StepProgress();
    }
    return deleted;
}

// Returns the number of files deleted, -1 when a deletion failed, or the search's own Result value
// when the search did not complete.
int RemoveMissingMedia(TDisks& disks, int code, TProgress& progress,
                       const std::function<bool(const TMissingMedia&)>& confirmMostlyMissing) {
    if (code < 1)
        return 0;
    TMySQLite& q = disks.Catalogue().Query;
    int files = 0;
    if (q.ExecSQL(TSqlStatement{{QStringLiteral("select count(*) as amount from files"),
                                 QStringLiteral("where drive=?")},
                                {qint64(code)}}) > 0)
        files = q.FieldAsInteger(u"amount");
    progress.PhaseText = LangText(ltRemovingMissingMedia);
    progress.StartProgress(files);
    const TMissingMedia m = FindMissingMedia(disks, code, &progress);
    int result = m.Result;
    if (m.Result == TMissingMedia::Checked) {
        result = 0;
        // When most files are missing, the callback must agree; with no callback set, nothing is
        // deleted and the result stays 0.
        if (!m.Missing.isEmpty() &&
            (!m.MostlyMissing() || (confirmMostlyMissing && confirmMostlyMissing(m))))
            result = DeleteMissingMedia(disks, m.Missing, &progress);
    }
    progress.FinishProgress(true);
    return result;
}

int SetDiskVisible(TDisks& disks, int code, bool visible) {
    TSqlStatement s;
    s << QStringLiteral("update drives");
    s.Add(QStringLiteral("set available=?"), {qint64(visible ? 1 : 0)});
    s.Add(QStringLiteral("where code=?"), {qint64(code)});
    if (disks.Catalogue().Query.ExecSQL(s) < 0)
        return -1;
    // The flag is already written at this point, so a negative result from here does not mean that
    // visibility stayed as it was.
    return disks.TouchDisk(code);
}
