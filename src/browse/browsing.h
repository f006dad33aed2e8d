#pragma once

#include "browse/collection.h"
#include "browse/filelist.h"
#include "browse/search.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class TCatalogue;
class TDisks;
class TProgress;

// The browser's look-ups on a catalogue. Each runs its statement and reads the rows, so that no
// window drives the query component itself.

// Where each catalogued disk is now, after the disks' drive letter map is brought up to date.
TRootMap CurrentRoots(TCatalogue& catalogue, TDisks& disks);

// The disks of the catalogue node (its children); none when the statement fails.
QList<TTreeNodeData> CatalogueDiskNodes(TCatalogue& catalogue);
// "(All)" and the folders below a catalogue disk or folder. When the statement fails the list
// holds "(All)" alone and failed is set.
QList<TTreeNodeData> CatalogueFolderNodes(TCatalogue& catalogue, const TTreeNodeData& node,
                                          bool* failed = nullptr);
// The values below a grouping node; none past the template's last level.
QList<TTreeNodeData> GroupValueNodes(TCatalogue& catalogue, const TTreeNodeData& node);

struct TListingResult {
    int Selected = 0;       // rows of the statement (0 also when it failed)
    int Listed = 0;         // rows added
    bool Cancelled = false; // the user stopped the listing; the rows so far stay
    bool Failed = false;    // the engine failed part way; the rows so far stay
};
// Appends the files of a listing statement (ListingQuery) to rows, as FillFileList reads them.
// Where the disks are now is looked up only when the statement selects a row.
TListingResult ListCatalogueFiles(TCatalogue& catalogue, TDisks& disks, const TSqlStatement& sql,
                                  const TFillOptions& options, TProgress* progress,
                                  TFileRows& rows);

// The comment pane's text for a catalogue disk now at root: its newest history entry; nothing
// when the disk has no history.
std::optional<QString> DiskCommentText(TCatalogue& catalogue, int driveCode, const QString& root);

// The status bar's count of the rows in the file grid, with the locale's digit grouping:
// "20,930 files", "1 file", "No files"; for the hits of a search "700 files found", "No files
// found".
QString RowCountText(qint64 rows, bool found);

// The Search and Duplicates pages' runs on a catalogue, with where the disks are now.
TSearchResult SearchCatalogue(TCatalogue& catalogue, TDisks& disks, const TSearchCriteria& criteria,
                              const TSearchOptions& options, TProgress* progress, TFileRows& rows);
TSearchResult FindDuplicates(TCatalogue& catalogue, TDisks& disks,
                             const TDuplicateCriteria& criteria, const TSearchOptions& options,
                             TProgress* progress, TFileRows& rows);
