/*
 * Walks folders for files whose names match the ticked types and has the importer catalogue them
 * in batches. ScanPath first fills Collected through the recursive walk, then imports that list in
 * order, with reader threads working ahead on larger scans. Each batch is one transaction: a
 * failed write rolls it back, restores the counts of the last commit and stops the scan through
 * StopRequested. Results gather in the importer's Counts, in WriteError and in Unticked, and the
 * free functions at the end turn them into text for the user.
 */
#include "cataloguing/scan.h"

#include "platform/filenames.h"

#include "cataloguing/import.h"
#include "cataloguing/progress.h"
#include "cataloguing/readahead.h"
#include "config/language.h"
#include "platform/cddisc.h"
#include "platform/filenames.h"
#include "platform/logging.h"
#include "platform/volumes.h"
#include "store/mysqlite.h"

#include <QLocale>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// The position in this list is the index used by the tick lists, by ScanTypeWAV and by the
// compiled masks, so inserting or moving an entry shifts the meaning of existing ticks. It also
// sets the order in which one folder's files are collected.
const QList<TScanType>& ScanTypes() {
    static const QList<TScanType> types = {
        {QStringLiteral("MP3"), {QStringLiteral("*.mp3")}, 1},
        {QStringLiteral("WMA"), {QStringLiteral("*.wma")}, 2},
        {QStringLiteral("MP4/M4a"), {QStringLiteral("*.mp4"), QStringLiteral("*.m4a")}, 12},
        {QStringLiteral("MPC/MPP/MP+"),
         {QStringLiteral("*.mpc"), QStringLiteral("*.mpp"), QStringLiteral("*.mp+")},
         13},
        {QStringLiteral("OGG"), {QStringLiteral("*.ogg"), QStringLiteral("*.opus")}, 4},
        {QStringLiteral("APE"), {QStringLiteral("*.ape")}, 3},
        {QStringLiteral("AAC"), {QStringLiteral("*.aac")}, 14},
        {QStringLiteral("FLAC"), {QStringLiteral("*.flac")}, 15},
        {QStringLiteral("WavPack"), {QStringLiteral("*.wv")}, 16},
        {QStringLiteral("WAV"), {QStringLiteral("*.wav")}, 5},
        {QStringLiteral("CDA (Audio CD)"), {QStringLiteral("*.cda")}, 6},
        {QStringLiteral("AVI Video"), {QStringLiteral("*.avi")}, 7},
        {QStringLiteral("MPEG Video"), {QStringLiteral("*.mp*g"), QStringLiteral("*.dat")}, 8},
        {QStringLiteral("WMV Video"), {QStringLiteral("*.wmv")}, 11},
        {QStringLiteral("M3U Playlists"), {QStringLiteral("*.m3u"), QStringLiteral("*.m3u8")}, 10},
        {QStringLiteral("PLS Playlists"), {QStringLiteral("*.pls")}, 9},
    };
    return types;
}

QList<bool> DefaultScanTypeChecks() {
    QList<bool> checks(ScanTypes().size(), true);
    checks[ScanTypeWAV] = false;
    return checks;
}

// Each word is trimmed, lowered and stripped of one leading dot, then compared with an entry's
// full name, its first word and its masks without "*.". So ".M4A" ticks MP4/M4a through its mask,
// and "mpeg" ticks MPEG Video through its first word. The search goes on after a match, so one
// word may tick several types; words that tick none go to unknown, when that is given.
QList<bool> ScanTypeChecksFromList(const QString& list, QStringList* unknown) {
    QList<bool> checks(ScanTypes().size(), false);
    for (QString word : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        word = word.trimmed().toLower();
        if (word.startsWith(QLatin1Char('.')))
            word = word.mid(1);
        bool found = false;
        for (int i = 0; i < ScanTypes().size(); ++i) {
            const TScanType& t = ScanTypes()[i];
            bool match = t.Entry.toLower() == word ||
                         t.Entry.section(QLatin1Char(' '), 0, 0).toLower() == word;
            for (const QString& m : t.Masks)
                match =
                    match || m.mid(2) == word ||
                    QRegularExpression(QRegularExpression::wildcardToRegularExpression(m.mid(2)))
                        .match(word)
                        .hasMatch();
            if (match) {
                checks[i] = true;
                found = true;
            }
        }
        if (!found && unknown)
            unknown->append(word);
    }
    return checks;
}

// A longer path keeps its first 30 and last 10 characters, so both the disk and the innermost
// folder can still be recognised.
QString ShortFolderText(const QString& folder) {
    if (folder.size() <= 40)
        return folder;
    return folder.left(30) + QStringLiteral("...") + folder.right(10);
}

TScanner::TScanner(TImporter& importer, TMySQLite& query, TMediaReaders& readers,
                   TProgress& progress)
    : importer_(importer), query_(query), readers_(readers), progress_(progress),
      // Immediate: a deferred transaction that reads first cannot wait for another writer
      // later; the engine refuses at once then.
      batch_(query, TTransaction::TLock::Immediate) {}

// Splits the masks into ticked and unticked ones and keeps a copy of Checked, by which the
// collecting methods notice that the ticks changed. A type beyond the end of Checked counts as
// unticked.
void TScanner::compileMasks() {
    masks_.clear();
    untickedMasks_.clear();
    maskChecks_ = Checked;
    for (int i = 0; i < ScanTypes().size(); ++i) {
        const bool ticked = i < Checked.size() && Checked[i];
        QList<TMask>& into = ticked ? masks_ : untickedMasks_;
        for (const QString& m : ScanTypes()[i].Masks) {
            // "*.ext" is a plain end of the name; a regular expression per name and mask
            // cost more than the rest of the walk.
            const QString tail = m.mid(1);
            // "*.mp3" gets the tail ".mp3" and is compared as text. "*.mp*g" has a second
            // wildcard, so its tail stays empty, which tells collectFiles to use the regular
            // expression.
            const bool plain = m.startsWith(QLatin1String("*.")) &&
                               !tail.contains(QLatin1Char('*')) &&
                               !tail.contains(QLatin1Char('?')) && !tail.contains(QLatin1Char('['));
            into.append({i, m, plain ? tail : QString(),
                         QRegularExpression(QRegularExpression::wildcardToRegularExpression(m),
                                            QRegularExpression::CaseInsensitiveOption)});
        }
    }
}

namespace {
QString explained(const QString& why) {
    return why.contains(QLatin1String("locked"))
               ? why + QStringLiteral(" (another program is using the catalogue)")
               : why;
}
} // namespace

// Called before each file, but does something only when no batch is open. next is the index of the
// batch's first file, from which files count as lost if the batch fails.
void TScanner::beginBatch(int next) {
    if (batch_.Active())
        return;
    batchCount_ = 0;
    batchStart_ = next;
    // The counts as they stood before the batch; failBatch puts them back, since rows that were
    // rolled back must not be reported as catalogued.
    beforeBatch_ = importer_.Counts;
    batchClock_.start();
    if (const TResult begun = batch_.Begin(); !begun)
        stopAt(next, begun.Message());
}

// Commits when forced or when either limit, files or time, is reached. True also means that
// nothing was open or the batch is not yet due; false means the batch was lost and failBatch has
// already recorded it.
bool TScanner::commitBatch(bool force) {
    if (!batch_.Active())
        return true;
    if (!force && batchCount_ < BatchFiles && batchClock_.elapsed() < BatchMilliseconds)
        return true;
    if (const TResult committed = batch_.Commit(); !committed) {
        failBatch(batchStart_, committed.Message());
        return false;
    }
    qCDebug(lcScan) << "committed" << batchCount_ << "files";
    return true;
}

// The order matters: the rows go first, then the cache that was filled while they were written,
// then the counts. stopAt comes last because it adds the lost files to Failed, which restoring the
// counts would wipe out.
void TScanner::failBatch(int firstLost, const QString& why) {
    if (const TResult r = batch_.Rollback(); !r)
        qCWarning(lcScan) << "rollback failed:" << r.Message();
    importer_.ForgetScanCache();
    importer_.Counts = beforeBatch_;
    stopAt(firstLost, why);
}

void TScanner::stopAt(int firstLost, const QString& why) {
    TImportCounts& c = importer_.Counts;
    // Files never reached are lost as well: with 10 collected and firstLost 7, the files 7, 8 and
    // 9 make 3.
    const int lost = std::max(0, int(Collected.size()) - firstLost);
    c.Failed += lost;
    // The counts run on over several ScanPath calls until ResetCounts, so this covers the whole
    // session and not just the current folder.
    const int catalogued = c.New + c.Updated + c.Unchanged + c.Unreadable;
    stopWriting(
        QStringLiteral("The catalogue could not be written: %1. %2 %3 catalogued, %4 not.")
            .arg(explained(why))
            .arg(catalogued)
            .arg(catalogued == 1 ? QStringLiteral("file was") : QStringLiteral("files were"))
            .arg(lost));
}

TImportCounts& TScanner::Counts() {
    return importer_.Counts;
}

// StopRequested is left as it is, and while it is set ScanPath returns at once.
void TScanner::ResetCounts() {
    importer_.Counts = TImportCounts();
    WriteError.clear();
    Unticked.clear();
}

void TScanner::stopWriting(const QString& error) {
    // One failed write means the next would fail too: say it once, keep what was committed.
    if (WriteError.isEmpty())
        WriteError = error;
    StopRequested = true;
}

// The return value is 0 on every path; callers learn the outcome from Counts, WriteError and
// StopRequested.
int TScanner::ScanPath(const QString& folder, int diskCode) {
    if (StopRequested)
        return 0;
    // The refusal callback is optional. A text from it ends the scan before any folder is read and
    // becomes the WriteError.
    if (const QString refusal = WriteRefusal ? WriteRefusal() : QString(); !refusal.isEmpty()) {
        stopWriting(refusal);
        return 0;
    }
    Collected.clear();
    compileMasks();
    qCDebug(lcScan) << "scan of" << folder << "begins, disk" << diskCode;

    const QString collecting = LangText(ltSearchingFilesIn) + folder;
    progress_.PhaseText = collecting;
    progress_.SetHint(collecting);
    // The number of files is not known yet, so the phase gets a token maximum of 1. It has to be
    // started before the walk, because collecting stops wherever Running is false.
    progress_.StartProgress(1);
    if (!StopRequested)
        CollectTree(folder, false);
    progress_.FinishProgress(false);

    progress_.PhaseText = LangText(ltAddingFilesFrom) + folder;
    progress_.StartProgress(int(Collected.size()));
    importer_.ForgetScanCache();
    // Holds for the import loop alone. Every way out of that loop is a break and not a return, so
    // that the threads are joined, the last batch is committed and this flag is cleared.
    importer_.CacheDuringScan = true;
    // Other threads open and read the next files while this one writes the catalogue in the
    // walk's order, so the rows come out as a scan on one thread makes them.
    std::unique_ptr<TReadAhead> readAhead;
    // A negative ReadAheadThreads leaves the choice to the number of files, which gives no threads
    // below 32; 0 turns reading ahead off.
    const int threads =
        ReadAheadThreads >= 0 ? ReadAheadThreads : TReadAhead::ThreadsFor(int(Collected.size()));
    if (threads > 0)
        readAhead = std::make_unique<TReadAhead>(
            Collected, readers_, importer_.CataloguedStamps(folder, diskCode), threads);
    for (int i = 0; i < Collected.size(); ++i) {
        const QString& name = Collected[i];
        beginBatch(i);
        // Catches a transaction that could not begin: stopAt has then already counted this file
        // and those after it as failed.
        if (StopRequested)
            break;
        // Take wants each index in turn, and its result is valid until the next call, so it is
        // used up by the import right below. Null makes the importer read the file on its own.
        TPrefetchedFile* prefetched = readAhead ? readAhead->Take(i) : nullptr;
        const TImportResult result = importer_.ImportFile(name, false, diskCode, prefetched);
        ++batchCount_;
        // A full disk or an I/O error makes the engine roll the whole batch back: nothing
        // after it may be written outside a transaction.
        if (!query_.InTransaction()) {
            failBatch(batchStart_, result.Error.isEmpty() ? query_.LastError() : result.Error);
            break;
        }
        // With 100 files, a batch begun at 40 and an error at 50, a good commit keeps 40 to 49 and
        // 50 files are lost. If the commit fails too, failBatch has already counted 60 from the
        // batch's start, so stopAt must not run again.
        if (result.Status == TImportStatus::EngineError) {
            // What the batch holds is still sound; the failing file left no half row.
            if (commitBatch(true))
                stopAt(i, result.Error);
            break;
        }
        if (!commitBatch(false))
            break;
        if (StopRequested)
            break;
        progress_.StepProgress();
        // A cancel takes effect after the current file; what the open batch holds is still
        // committed below.
        if (!progress_.Running) {
            StopRequested = true;
            break;
        }
    }
    // Joins the reader threads, which may still have files in hand after an early end.
    readAhead.reset();
    // Writes the last, partly filled batch; does nothing when no batch is open.
    commitBatch(true);
    importer_.CacheDuringScan = false;
    progress_.FinishProgress(false);
    qCDebug(lcScan) << "scan of" << folder << "ends:" << Collected.size() << "files found"
                    << (WriteError.isEmpty() ? QString() : QStringLiteral("; ") + WriteError);
    return 0;
}

// Prepares what the recursion relies on: current masks, mount types, the root's device and an
// empty set of visited folders. Matches are appended to Collected, which is not cleared here. With
// countOnly neither Collected nor the problem list changes.
int TScanner::CollectTree(const QString& folder, bool countOnly) {
    // The ticks may have changed since the masks were made (the playlist manager sets its own).
    if (masks_.isEmpty() || maskChecks_ != Checked)
        compileMasks();
    // Read again for each walk: what is mounted where changes while the program runs.
    mountTypes_ = MountTypesByDevice();
    rootDevice_ = StatPath(folder).Device;
    QSet<QPair<quint64, quint64>> visited;
    return collectTree(folder, countOnly, false, visited);
}

namespace {
// A folder listing comes in no fixed order. Names are compared without case first and exactly on a
// tie, so "A.mp3" and "a.mp3" also keep the same order from scan to scan.
void sortByName(QList<TFolderEntry>& entries) {
    std::sort(entries.begin(), entries.end(), [](const TFolderEntry& a, const TFolderEntry& b) {
        const int c = a.Name.compare(b.Name, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.Name < b.Name;
    });
}
} // namespace

// Goes depth first: the subfolders in name order, then the folder's own files. linked says that
// this very folder was reached through a symbolic link; folders below it are judged afresh.
int TScanner::collectTree(const QString& path, bool countOnly, bool linked,
                          QSet<QPair<quint64, quint64>>& visited) {
    QString folder = path;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    if (!countOnly && OnDescription)
        OnDescription(LangText(ltSearchingFilesIn) + ShortFolderText(folder));

    const TPathStat st = StatPath(folder);
    if (st.Error == ENAMETOOLONG) {
        if (!countOnly)
            importer_.Counts.Problems.append(
                {TImportProblem::TKind::UnreadableFolder, folder, LongPathReason()});
        return 0;
    }
    if (!st.IsDir) {
        // A disc root has no folder to read: the volume layer lists the disc's tracks.
        const QString device = CdDeviceOfPath(folder);
        if (device.isEmpty())
            return 0;
        QList<TFolderEntry> tracks;
        for (const TCdTrackFile& f : CdTrackFiles(CdDiscOf(device, true)))
            tracks.append({f.Name, TEntryKind::File});
        // The tracks pass through the same masks as ordinary files, so they are collected only
        // while a ticked type matches their names.
        return collectFiles(folder, tracks, countOnly);
    }
    // Virtual file systems (/proc, /sys ...) hold no media, and their entries come and go with
    // processes and devices; a link to "/" must not walk them.
    const QString fsType = mountTypes_.value(st.Device);
    const bool virtualFs = IsPseudoFileSystem(fsType);
    // Two cases share the report but not the outcome: a linked folder on another disk is noted and
    // still walked, while a virtual file system is noted and left. Since linked is false again for
    // plain subfolders, such a link is noted once and not for every folder beneath it.
    if ((linked && st.Device != rootDevice_) || virtualFs) {
        if (!countOnly) {
            QString reason;
            if (linked) {
                char* target = ::realpath(NativePath(folder).constData(), nullptr);
                reason = QStringLiteral("a link to ") +
                         (target ? PathFromNative(target) : QStringLiteral("another folder"));
                // realpath allocated the string; freeing null after a failure does no harm.
                std::free(target);
                reason += virtualFs ? QStringLiteral(", ") : QStringLiteral(" on another disk");
            }
            if (virtualFs)
                reason += QStringLiteral("a virtual file system (%1): not walked").arg(fsType);
            importer_.Counts.Problems.append({TImportProblem::TKind::OutsideDisk, folder, reason});
        }
        if (virtualFs)
            return 0;
    }
    // A folder reached again through a link is walked once.
    const QPair<quint64, quint64> id(st.Device, st.Inode);
    if (visited.contains(id))
        return 0;
    // Entered before the descent, so a link that points back to a parent folder ends at the check
    // above instead of recursing without end.
    visited.insert(id);
    qCDebug(lcScan) << "folder" << folder;

    progress_.KeepResponsive();

    QList<TFolderEntry> entries;
    int error = 0;
    if (!ListFolder(folder, entries, &error)) {
        if (!countOnly)
            importer_.Counts.Problems.append({TImportProblem::TKind::UnreadableFolder, folder,
                                              QString::fromLocal8Bit(std::strerror(error))});
        return 0;
    }
    sortByName(entries);

    int count = 0;
    for (const TFolderEntry& e : std::as_const(entries)) {
        if (!progress_.Running)
            break;
        // Hidden folders are left out with all they contain; hidden files get no such test.
        if (e.Kind == TEntryKind::Folder && !e.Hidden()) {
            struct stat own {};
            // lstat looks at the link itself. The path is given without a closing slash, because
            // with one the link would be followed and never recognised.
            const bool link =
                ::lstat(NativePath(folder + e.Name).constData(), &own) == 0 && S_ISLNK(own.st_mode);
            count += collectTree(folder + e.Name + QLatin1Char('/'), countOnly, link, visited);
        }
    }
    count += collectFiles(folder, entries, countOnly);
    return count;
}

// Collects from this one folder without descending. A folder that cannot be listed gives 0 and,
// unlike in the tree walk, adds no problem.
int TScanner::CollectFolderFiles(const QString& path, bool countOnly) {
    // The ticks may have changed since the masks were made (the playlist manager sets its own).
    if (masks_.isEmpty() || maskChecks_ != Checked)
        compileMasks();
    QString folder = path;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    QList<TFolderEntry> entries;
    if (!ListFolder(folder, entries))
        return 0;
    sortByName(entries);
    return collectFiles(folder, entries, countOnly);
}

// Masks are the outer loop, so files come out type by type and by name within a mask: "b.mp3"
// precedes "a.ogg". Both loops yield nothing more once Running is false.
int TScanner::collectFiles(const QString& folder, const QList<TFolderEntry>& entries,
                           bool countOnly) {
    int count = 0;
    for (const TMask& m : std::as_const(masks_)) {
        const bool dat = m.mask == QLatin1String("*.dat");
        for (const TFolderEntry& e : entries) {
            if (!progress_.Running)
                break;
            if (e.Kind == TEntryKind::Folder)
                continue;
            const QString& name = e.Name;
            if (m.tail.isEmpty() ? !m.re.match(name).hasMatch()
                                 : !name.endsWith(m.tail, Qt::CaseInsensitive))
                continue;
            // Pipes, sockets, devices and dangling links are never opened: a read could wait
            // for ever.
            if (e.Kind != TEntryKind::File) {
                if (!countOnly) {
                    ++importer_.Counts.Skipped;
                    importer_.Counts.Problems.append(
                        {TImportProblem::TKind::NotRegular, folder + name,
                         e.Kind == TEntryKind::Broken ? QStringLiteral("a link to nothing")
                                                      : QStringLiteral("not a regular file")});
                }
                continue;
            }
            // Counted ahead of the *.dat check, which asks the media readers about the file and is
            // skipped when only counting. The result can therefore exceed the number of files
            // collected.
            ++count;
            if (countOnly)
                continue;
            if (dat && !IsMpegDataFile(readers_, folder + name))
                continue;
            Collected.append(folder + name);
        }
    }
    // Tallies, per type name, the regular files left out only because their type is not ticked;
    // UntickedTypesHint makes its advice from this.
    if (!countOnly && !untickedMasks_.isEmpty()) {
        auto matches = [](const TMask& m, const QString& name) {
            return m.tail.isEmpty() ? m.re.match(name).hasMatch()
                                    : name.endsWith(m.tail, Qt::CaseInsensitive);
        };
        // Few types are left out, so most names are settled by a test or two.
        for (const TFolderEntry& e : entries) {
            if (e.Kind != TEntryKind::File)
                continue;
            for (const TMask& u : std::as_const(untickedMasks_)) {
                if (!matches(u, e.Name))
                    continue;
                // A name that a ticked mask also matches was collected above, so it does not count
                // as left out.
                if (std::none_of(masks_.cbegin(), masks_.cend(),
                                 [&](const TMask& m) { return matches(m, e.Name); }))
                    ++Unticked[ScanTypes()[u.typeIndex].Entry];
                // One matching unticked mask settles the file, so it is counted under a single
                // type.
                break;
            }
        }
    }
    return count;
}

// When the session ran in background or was already ended, an empty phase is opened and closed so
// that FinishProgress(true) reaches the display. Both flags end up false in every case.
void TScanner::FinishSession() {
    if (progress_.Background || !progress_.SessionActive) {
        progress_.Background = false;
        progress_.StartProgress(1);
        progress_.FinishProgress(true);
    }
    progress_.SessionActive = false;
    progress_.Background = false;
}

// An empty text means the folder can be scanned. stat follows links, so a link to a folder is
// accepted and a dangling one is reported as not existing.
QString FolderScanProblem(const QString& folder) {
    const QByteArray native = NativePath(folder);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0)
        return errno == ENOENT
                   ? QStringLiteral("The folder does not exist: ") + folder
                   : QString::fromLocal8Bit(std::strerror(errno)) + QStringLiteral(": ") + folder;
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("Not a folder: ") + folder;
    // Listing needs read and search rights; the effective ids decide, as for the walk itself.
    if (::access(native.constData(), R_OK | X_OK) != 0)
        return QStringLiteral("The folder cannot be read (") +
               QString::fromLocal8Bit(std::strerror(errno)) + QStringLiteral("): ") + folder;
    return QString();
}

// Unreadable files are added to the changed ones: 1 new, 2 updated, 1 unreadable and 5 unchanged
// read "1 file added, 3 changed, 5 unchanged". Failed and skipped files do not appear here.
QString ScanSummaryText(const TImportCounts& counts) {
    const QLocale locale;
    auto files = [&locale](int n) {
        return locale.toString(n) + (n == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
    };
    return QStringLiteral("Scan finished: %1 added, %2 changed, %3 unchanged")
        .arg(files(counts.New), locale.toString(counts.Updated + counts.Unreadable),
             locale.toString(counts.Unchanged));
}

QString UntickedTypesHint(const TImportCounts& counts, const QMap<QString, int>& unticked) {
    // Only when they were all the walk found: a rescan among known files does not nag.
    if (counts.Total() > 0 || unticked.isEmpty())
        return QString();
    int total = 0;
    QStringList types;
    for (auto it = unticked.cbegin(); it != unticked.cend(); ++it) {
        total += it.value();
        types << it.key();
    }
    // The file count and the type count choose their wording separately: 3 files of one type need
    // "files", "are" and "them" for the files, but "a type" and "it" for the type.
    const bool one = total == 1, oneType = types.size() == 1;
    return QStringLiteral("Nothing was added: %1 %2 found %3 of %4 not ticked under "
                          "\u201cScan file types\u201d (%5). Tick %6 and scan again to catalogue "
                          "%7.")
        .arg(QLocale().toString(total), one ? QStringLiteral("file") : QStringLiteral("files"),
             one ? QStringLiteral("is") : QStringLiteral("are"),
             oneType ? QStringLiteral("a type") : QStringLiteral("types"),
             types.join(QStringLiteral(", ")),
             oneType ? QStringLiteral("it") : QStringLiteral("them"),
             one ? QStringLiteral("it") : QStringLiteral("them"));
}

// A number outside the enumeration falls through the switch and gives an empty text.
QString ScanProblemKindName(int kind) {
    switch (TImportProblem::TKind(kind)) {
    case TImportProblem::TKind::NotRegular:
        return QStringLiteral("not-regular");
    case TImportProblem::TKind::UnreadableFolder:
        return QStringLiteral("unreadable-folder");
    case TImportProblem::TKind::UnreadableFile:
        return QStringLiteral("unreadable-file");
    case TImportProblem::TKind::NoMediaData:
        return QStringLiteral("no-media-data");
    case TImportProblem::TKind::Failed:
        return QStringLiteral("failed");
    case TImportProblem::TKind::OutsideDisk:
        return QStringLiteral("outside-disk");
    case TImportProblem::TKind::MissingEntry:
        return QStringLiteral("missing-entry");
    }
    return QString();
}

QString ScanProblemsText(const TImportCounts& counts, const QString& writeError,
                         const std::function<QString(const QString&)>& shownPath, int maxPerKind) {
    using K = TImportProblem::TKind;
    // The order here is the order of the report. Problems of a kind without a row are not printed,
    // so a new kind needs one.
    static const struct {
        K kind;
        const char* heading;
    } groups[] = {
        {K::UnreadableFolder, "Folders that could not be read:"},
        {K::UnreadableFile, "Files that could not be read (catalogued without tags):"},
        {K::Failed, "Files not catalogued:"},
        {K::NotRegular, "Skipped, not regular files:"},
        {K::NoMediaData, "Files without readable media data (catalogued without tags):"},
        {K::OutsideDisk, "Folders that lead outside the scanned disk:"},
        {K::MissingEntry, "Playlist entries that name no file:"},
    };
    QString text;
    if (!writeError.isEmpty())
        text += writeError + QLatin1Char('\n');
    for (const auto& g : groups) {
        int shown = 0;
        int more = 0;
        QString lines;
        for (const TImportProblem& p : counts.Problems) {
            if (p.Kind != g.kind)
                continue;
            // A negative maxPerKind sets no limit. With a limit of 2, five problems of a kind give
            // two lines and "... and 3 more".
            if (maxPerKind >= 0 && shown >= maxPerKind) {
                ++more;
                continue;
            }
            ++shown;
            lines += QStringLiteral("  ") + (shownPath ? shownPath(p.Path) : p.Path) +
                     QStringLiteral(" (") + p.Reason + QStringLiteral(")\n");
        }
        // Also drops the whole group, with its "more" line, when maxPerKind is 0.
        if (shown == 0)
            continue;
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += QLatin1String(g.heading) + QLatin1Char('\n') + lines;
        if (more > 0)
            text += QStringLiteral("  ... and %1 more\n").arg(more);
    }
    return text;
}
