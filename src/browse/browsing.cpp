/*
 * Runs the catalogue look-ups behind the tree, the file lists and the searches, and turns their
 * results into nodes, rows or text. Most functions share the catalogue's Query, so one result must
 * be used up before the next statement runs, and the node and listing functions clear it when
 * done. Listings and searches first build a root map from the current disks.
 */
#include "browse/browsing.h"

#include "cataloguing/disks.h"
#include "store/catalogue.h"
#include "store/mysqlite.h"

#include <QLocale>

TRootMap CurrentRoots(TCatalogue& catalogue, TDisks& disks) {
    // The drive letters must be mapped before Load, which reads the disks to build the roots.
    disks.BuildDriveLetterMap(true);
    TRootMap roots;
    roots.Load(catalogue, disks);
    return roots;
}

QList<TTreeNodeData> CatalogueDiskNodes(TCatalogue& catalogue) {
    TMySQLite& q = catalogue.Query;
    QList<TTreeNodeData> children;
    // A negative return is a failure and gives no nodes.
    if (q.ExecSQL(DiskLevelQuery()) >= 0)
        children = DiskChildren(q);
    q.ClearResult();
    return children;
}

QList<TTreeNodeData> CatalogueFolderNodes(TCatalogue& catalogue, const TTreeNodeData& node,
                                          bool* failed) {
    TMySQLite& q = catalogue.Query;
    const bool ok = q.ExecSQL(FolderLevelQuery(node)) >= 0;
    if (failed)
        *failed = !ok;
    // After a failure the builder gets a null query and works from the node alone, so the list is
    // still set and the caller learns of the error through failed.
    const QList<TTreeNodeData> children = CatalogueFolderChildren(node, ok ? &q : nullptr);
    q.ClearResult();
    return children;
}

QList<TTreeNodeData> GroupValueNodes(TCatalogue& catalogue, const TTreeNodeData& node) {
    const TSqlStatement sql = GroupLevelQuery(node);
    if (sql.IsEmpty())
        return {};
    TMySQLite& q = catalogue.Query;
    QList<TTreeNodeData> children;
    if (q.ExecSQL(sql) > 0)
        children = GroupChildren(node, q);
    q.ClearResult();
    return children;
}

TListingResult ListCatalogueFiles(TCatalogue& catalogue, TDisks& disks, const TSqlStatement& sql,
                                  const TFillOptions& options, TProgress* progress,
                                  TFileRows& rows) {
    TListingResult result;
    TMySQLite& q = catalogue.Query;
    TListingCursor cursor(q);
    if (cursor.Open(sql) && cursor.Fetched() > 0) {
        const TRootMap roots = CurrentRoots(catalogue, disks);
        // The caller's rows may already hold files, and only those added count: 10 before and 14
        // after gives Listed 4.
        const std::size_t before = rows.Count();
        // A negative return means the user cancelled; rows added until then stay in the list and
        // are counted.
        result.Cancelled = FillFileList(cursor, q, roots, options, progress, rows) < 0;
        result.Listed = int(rows.Count() - before);
        result.Selected = cursor.Fetched();
        result.Failed = cursor.Failed();
    }
    q.ClearResult();
    return result;
}

std::optional<QString> DiskCommentText(TCatalogue& catalogue, int driveCode, const QString& root) {
    // Uses the second query object, so a result still open in Query is not disturbed.
    TMySQLite& q = catalogue.Query2;
    // An error and an empty history both give no value, which lets the caller keep its text.
    if (q.ExecSQL(DiskHistoryQuery(driveCode)) <= 0)
        return std::nullopt;
    return DiskHistoryText(q, root);
}

TSearchResult SearchCatalogue(TCatalogue& catalogue, TDisks& disks, const TSearchCriteria& criteria,
                              const TSearchOptions& options, TProgress* progress, TFileRows& rows) {
    const TRootMap roots = CurrentRoots(catalogue, disks);
    return RunSearch(catalogue.Query, roots, criteria, options, progress, rows);
}

TSearchResult FindDuplicates(TCatalogue& catalogue, TDisks& disks,
                             const TDuplicateCriteria& criteria, const TSearchOptions& options,
                             TProgress* progress, TFileRows& rows) {
    const TRootMap roots = CurrentRoots(catalogue, disks);
    return RunDuplicateSearch(catalogue.Query, roots, criteria, options, progress, rows);
}

QString RowCountText(qint64 rows, bool found) {
    // Zero and one have their own wording, and larger numbers use the locale's grouping: 1234
    // found rows read "1,234 files found" in an English locale.
    QString text = rows == 0   ? QStringLiteral("No files")
                   : rows == 1 ? QStringLiteral("1 file")
                               : QLocale().toString(rows) + QStringLiteral(" files");
    if (found)
        text += QStringLiteral(" found");
    return text;
}
