#pragma once

#include "platform/result.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class TDisks;
class TProgress;

// Catalogue upkeep per disk: removing a disk with everything catalogued on it, removing the rows
// of files that are gone, and showing or hiding a disk's files in every view.

// What is catalogued on a disk, for the questions and reports of the commands below.
struct TDiskContents {
    bool Found = false;
    int Code = 0;
    QString Root; // as catalogued
    QString Label;
    int Type = 0;
    qint64 Files = 0;
    qint64 HistoryEntries = 0;
    qint64 PlaylistEntries = 0; // entries naming its files or held by its playlist files
};
TDiskContents DiskContents(TDisks& disks, int code);
// "root (label)", or the root alone.
QString DiskContentsName(const TDiskContents& disk);

// Deletes the disk and every row that belongs to it (its files' info and tags, playlist entries
// naming its files or held by its playlist files, its files, its history, the drives row) in one
// transaction, so a failure (a code below 1, the disk could not be stamped first, a statement
// failed) leaves the disk whole.
TResult RemoveDisk(TDisks& disks, int code);

// How a disk's files were judged for "Remove Missing Media".
struct TMissingMedia {
    enum TResult {
        Checked = 1,
        NotCatalogued = 0, // code below 1
        TouchFailed = -1,
        NotMounted = -2, // the disk's serial is found under no root now: nothing is judged
        QueryFailed = -3,
        Cancelled = -4, // the progress was cancelled while the files were checked
    };
    TResult Result = NotCatalogued;
    QString Root;       // where the disk is mounted now
    qint64 Files = 0;   // catalogued files of the disk
    qint64 Unsure = 0;  // files whose check failed for another reason than "not there"
    QList<int> Missing; // files.code of the files that do not exist, in catalogue order
    QStringList MissingPaths;

    // More than half of the disk's files look missing: a wrong mount point or a disk that went
    // away meanwhile is the likelier cause, so the user is asked before anything is deleted.
    bool MostlyMissing() const { return Files > 0 && qint64(Missing.size()) * 2 > Files; }
};

// Looks for every catalogued file of the disk under the root where the disk is mounted now. A
// file counts as missing only when the system says it does not exist (ENOENT or ENOTDIR): a
// folder that cannot be read, a slow or vanished mount and every other failure keep the row.
// progress (may be null) is kept alive every few files and its cancel stops the check.
TMissingMedia FindMissingMedia(TDisks& disks, int code, TProgress* progress);

// Deletes the files, tags and info rows of codes, one transaction per batch; between batches a
// cancelled progress stops the deletion (the codes not reached stay). One progress step per
// file. The number of files deleted, or -1 when a batch failed (that batch rolled back).
int DeleteMissingMedia(TDisks& disks, const QList<int>& codes, TProgress* progress,
                       int batchSize = 100);

// "Remove Missing Media" for one disk as the disks window runs it: the phase with language text
// 223 and the disk's file count as maximum, the check, and the deletion unless more than half
// of the files look missing and confirm (when set) says no. The number of files deleted, 0 when
// nothing was, or a negative TMissingMedia result.
int RemoveMissingMedia(TDisks& disks, int code, TProgress& progress,
                       const std::function<bool(const TMissingMedia&)>& confirmMostlyMissing);

// Shows (1) or hides (0) the disk's files in every catalogue view and stamps the disk: 1, or -1.
int SetDiskVisible(TDisks& disks, int code, bool visible);
