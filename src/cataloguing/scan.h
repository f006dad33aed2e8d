#pragma once

#include "cataloguing/import.h"
#include "store/transaction.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

class TImporter;
struct TImportCounts;
struct TFolderEntry;
struct TMediaReaders;
class TProgress;
class TMySQLite;

// An entry of the "Scan file types:" list and its file masks.
struct TScanType {
    QString Entry;
    QStringList Masks;
    int FileType; // files.type of its files
};
const QList<TScanType>& ScanTypes();
// Index of the "WAV" entry, the one entry not checked by default.
inline constexpr int ScanTypeWAV = 9;
// The default check marks: everything but WAV.
QList<bool> DefaultScanTypeChecks();
// Check marks from a comma-separated list of extensions or entry names ("mp3,flac,wav").
// Unknown words are returned in unknown.
QList<bool> ScanTypeChecksFromList(const QString& list, QStringList* unknown = nullptr);

// Why a folder given to be scanned cannot be: it does not exist, is no folder, or cannot be
// listed; empty when it can be scanned.
QString FolderScanProblem(const QString& folder);

// Walks disks and folders, collects the media files that match the checked types and imports
// them. Catalogue writes are batched into transactions so that a scan costs few disk syncs and a
// killed scan leaves whole files only.
class TScanner {
public:
    TScanner(TImporter& importer, TMySQLite& query, TMediaReaders& readers, TProgress& progress);

    QList<bool> Checked = DefaultScanTypeChecks();
    QStringList Collected;
    bool StopRequested = false;

    // Why the scan stopped writing (a statement or a commit failed: read-only, disk full, I/O
    // error, locked); empty while every write succeeded. Batches committed before it are kept.
    QString WriteError;
    // What the imports of the scans since ResetCounts did.
    TImportCounts& Counts();
    void ResetCounts();
    // Files the walks since ResetCounts found of a known type whose tick is off, by the type's
    // entry ("WAV"): they were left out.
    QMap<QString, int> Unticked;

    // Why writes are refused before the scan begins (see TCatalogue::WriteRefusal).
    std::function<QString()> WriteRefusal;

    // Shows the folder being searched (the progress dialog's description line).
    std::function<void(const QString& text)> OnDescription;

    // Collects and imports everything under folder. Returns 0.
    int ScanPath(const QString& folder, int diskCode);
    // Number of matching files under folder; appends them to Collected unless countOnly.
    int CollectTree(const QString& folder, bool countOnly);
    // Number of matching files in folder itself.
    int CollectFolderFiles(const QString& folder, bool countOnly);

    // The end of a disk, folder or command-line scan session.
    void FinishSession();

    // Commit at least this often while importing. The time bounds how long the write lock is
    // held and what a crash can lose; every commit costs disk syncs.
    int BatchFiles = 10000;
    int BatchMilliseconds = 1000;
    // Threads reading files ahead of the imports: -1 as many as the machine and the number of
    // files make worth it, 0 none.
    int ReadAheadThreads = -1;

private:
    int collectTree(const QString& folder, bool countOnly, bool linked,
                    QSet<QPair<quint64, quint64>>& visited);
    int collectFiles(const QString& folder, const QList<TFolderEntry>& entries, bool countOnly);
    void stopWriting(const QString& error);
    void compileMasks();
    void beginBatch(int next);
    bool commitBatch(bool force);
    // Drops the open batch and what it counted, and stops: the files from firstLost on in
    // Collected are not catalogued.
    void failBatch(int firstLost, const QString& why);
    void stopAt(int firstLost, const QString& why);

    TImporter& importer_;
    TMySQLite& query_;
    TMediaReaders& readers_;
    TProgress& progress_;
    struct TMask {
        int typeIndex;
        QString mask;
        QString tail; // ".ext" of a plain "*.ext" mask, else empty
        QRegularExpression re;
    };
    QList<TMask> masks_;
    QList<TMask> untickedMasks_; // the types left out, to say what a walk passed over
    QList<bool> maskChecks_;     // the ticks masks_ was made from
    // The walk's mount table and the device of the folder it began in.
    QHash<quint64, QString> mountTypes_;
    quint64 rootDevice_ = 0;
    TTransaction batch_;
    int batchCount_ = 0;
    int batchStart_ = 0;        // the batch's first file in Collected
    TImportCounts beforeBatch_; // the counts of what is committed
    QElapsedTimer batchClock_;
};

// The problems of a scan in words, grouped by kind, each group a heading and its paths (at most
// maxPerKind each, then how many more); empty when there were none. writeError comes first.
QString ScanProblemsText(const TImportCounts& counts, const QString& writeError,
                         const std::function<QString(const QString&)>& shownPath,
                         int maxPerKind = -1);
// One line for the status bar after a scan that went well: "Scan finished: 3 files added, 1
// changed, 40 unchanged".
QString ScanSummaryText(const TImportCounts& counts);
// When a scan found nothing to catalogue but files of unticked types: what to tick. Empty
// otherwise.
QString UntickedTypesHint(const TImportCounts& counts, const QMap<QString, int>& unticked);
// A short word for a kind of problem, for machine-read output ("not-regular", "failed").
QString ScanProblemKindName(int kind);

// "a/very/long/folder" shortened to its first 30 and last 10 characters when over 40.
QString ShortFolderText(const QString& folder);
