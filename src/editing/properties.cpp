/*
 * Keeps the mood, tempo and category lists and writes those codes and the rating into the files
 * table. Statements are assembled from fixed table and column names, while values are bound as
 * parameters. The lookup functions feed AssignFileProperty, which checks a value once, then
 * updates the catalogue and the row records side by side. Finding a file by code or by path goes
 * through one shared reader that walks the result until a row is accepted. All of them run on the
 * caller's TMySQLite object, whose current result and last error are shared state, so an error
 * text is fetched before another statement runs.
 */
#include "editing/properties.h"

#include "browse/filelist.h"
#include "cataloguing/progress.h"
#include "store/mysqlite.h"
#include "store/transaction.h"

#include <QDir>
#include <QFileInfo>

// The result is spliced into SQL as an identifier, which cannot be bound as a parameter, so it
// must stay a fixed literal and never come from user text.
QString ReferenceTable(TReferenceList list) {
    switch (list) {
    case TReferenceList::Mood:
        return QStringLiteral("mood");
    case TReferenceList::Tempo:
        return QStringLiteral("tempo");
    case TReferenceList::Category:
        return QStringLiteral("category");
    }
    return QString();
}

// Searches the names ReferenceTable gives, so the two cannot drift apart. The comparison is exact:
// "Mood" finds nothing.
std::optional<TReferenceList> ReferenceListNamed(const QString& name) {
    for (TReferenceList list :
         {TReferenceList::Mood, TReferenceList::Tempo, TReferenceList::Category})
        if (ReferenceTable(list) == name)
            return list;
    return std::nullopt;
}

TFileProperty PropertyOfList(TReferenceList list) {
    switch (list) {
    case TReferenceList::Mood:
        return TFileProperty::Mood;
    case TReferenceList::Tempo:
        return TFileProperty::Tempo;
    case TReferenceList::Category:
        return TFileProperty::Category;
    }
    return TFileProperty::Mood;
}

// For mood, tempo and category this must equal ReferenceTable: UpdateFileProperty writes the
// column under this name, while ReferenceUsage and DeleteReference reach it under the table's
// name.
QString FilePropertyColumn(TFileProperty property) {
    switch (property) {
    case TFileProperty::Rating:
        return QStringLiteral("rating");
    case TFileProperty::Mood:
        return QStringLiteral("mood");
    case TFileProperty::Tempo:
        return QStringLiteral("tempo");
    case TFileProperty::Category:
        return QStringLiteral("category");
    }
    return QString();
}

namespace {

void setError(QString* error, const TMySQLite& q) {
    if (error)
        *error = q.LastError();
}

// No match and a failed statement both give nothing; a caller that must tell them apart cannot do
// so from the result.
std::optional<TReferenceEntry> firstEntry(TMySQLite& q, const TSqlStatement& sql) {
    if (q.ExecSQL(sql) <= 0)
        return std::nullopt;
    q.First();
    return TReferenceEntry{q.FieldAsInteger(u"code"), q.FieldAsString(u"name")};
}

// Call it straight after the failing statement, while q still holds that statement's error.
TReferenceResult failed(TMySQLite& q) {
    return {false, q.LastError(), NoReference};
}

} // namespace

QList<TReferenceEntry> ReferenceEntries(TMySQLite& q, TReferenceList list, QString* error) {
    QList<TReferenceEntry> entries;
    // The return value is the number of rows, or negative on failure. An empty list therefore
    // returns no entries and leaves *error untouched.
    const int n = q.ExecSQL(QStringLiteral("select * from ") + ReferenceTable(list) +
                            QStringLiteral(" order by name"));
    if (n < 0) {
        setError(error, q);
        return entries;
    }
    q.First();
    for (int r = 0; r < n; ++r, q.Next())
        entries.append({q.FieldAsInteger(u"code"), q.FieldAsString(u"name")});
    return entries;
}

std::optional<TReferenceEntry> FindReference(TMySQLite& q, TReferenceList list, qint32 code) {
    TSqlStatement sql;
    sql << QStringLiteral("select * from ") + ReferenceTable(list);
    sql.Add(QStringLiteral("where code=?"), {qint64(code)});
    return firstEntry(q, sql);
}

// Ordering by code makes the pick stable when names repeat: of codes 4 and 9 with the same name, 4
// is returned.
std::optional<TReferenceEntry> FindReferenceByName(TMySQLite& q, TReferenceList list,
                                                   const QString& name) {
    TSqlStatement sql;
    sql << QStringLiteral("select * from ") + ReferenceTable(list);
    sql.Add(QStringLiteral("where name=?"), {name});
    sql << QStringLiteral("order by code");
    return firstEntry(q, sql);
}

// Does no check of its own for an empty or repeated name; whatever the table accepts is added.
TReferenceResult AddReference(TMySQLite& q, TReferenceList list, const QString& name) {
    TSqlStatement sql;
    sql << QStringLiteral("insert into ") + ReferenceTable(list) << QStringLiteral("(name)");
    sql.Add(QStringLiteral("values(?)"), {name});
    if (q.ExecSQL(sql) < 0)
        return failed(q);
    // The new code is the row id of the last insert on this connection, so no other insert may
    // come between.
    return {true, QString(), qint32(q.LastInsertRowId())};
}

TReferenceResult RenameReference(TMySQLite& q, TReferenceList list, qint32 code,
                                 const QString& name) {
    TSqlStatement sql;
    sql << QStringLiteral("update ") + ReferenceTable(list);
    sql.Add(QStringLiteral("set name=?"), {name});
    sql.Add(QStringLiteral("where code=?"), {qint64(code)});
    // Only a negative return is a failure. A code that matches no entry changes nothing and still
    // reports success.
    if (q.ExecSQL(sql) < 0)
        return failed(q);
    return {true, QString(), code};
}

// Counts in the files table, not in the list, so a code whose entry is already gone can still be
// counted.
int ReferenceUsage(TMySQLite& q, TReferenceList list, qint32 code) {
    TSqlStatement sql;
    sql << QStringLiteral("select count(*) as used from files");
    sql.Add(QStringLiteral("where ") + ReferenceTable(list) + QStringLiteral("=?"), {qint64(code)});
    if (q.ExecSQL(sql) < 0)
        return -1;
    q.First();
    return q.FieldAsInteger(u"used");
}

TReferenceResult DeleteReference(TMySQLite& q, TReferenceList list, qint32 code) {
    const QString table = ReferenceTable(list);
    // The entry and the files' codes go together, or neither does.
    TTransaction t(q);
    if (const TResult begun = t.Begin(); !begun)
        return {false, begun.Message(), NoReference};
    TSqlStatement del;
    del << QStringLiteral("delete from ") + table;
    del.Add(QStringLiteral("where code=?"), {qint64(code)});
    TSqlStatement files;
    files << QStringLiteral("update files");
    files.Add(QStringLiteral("set ") + table + QStringLiteral("=?"), {qint64(NoReference)});
    files.Add(QStringLiteral("where ") + table + QStringLiteral("=?"), {qint64(code)});
    // The second statement is skipped when the first fails, so LastError belongs to the one that
    // failed. The text is copied into the result before t goes out of scope without a commit.
    if (q.ExecSQL(del) < 0 || q.ExecSQL(files) < 0)
        return failed(q);
    if (const TResult committed = t.Commit(); !committed)
        return {false, committed.Message(), NoReference};
    return {true, QString(), code};
}

// Overwrites all four columns, so a record with an outdated mood would put the old mood back even
// if just the rating was edited.
bool UpdateFileProperties(TMySQLite& q, qint32 fileCode, const TShellObjectData& row,
                          QString* error) {
    TSqlStatement sql;
    sql << QStringLiteral("update files");
    sql.Add(QStringLiteral("set mood=?, tempo=?, rating=?, category=?"),
            {qint64(row.MoodCode), qint64(row.TempoCode), qint64(row.Rating),
             qint64(row.CategoryCode)});
    sql.Add(QStringLiteral("where code=?"), {qint64(fileCode)});
    if (q.ExecSQL(sql) < 0) {
        setError(error, q);
        return false;
    }
    return true;
}

// Stores the value unchecked; the rating range and the existence of a list entry are tested in
// AssignFileProperty.
bool UpdateFileProperty(TMySQLite& q, qint32 fileCode, TFileProperty property, qint32 value,
                        QString* error) {
    TSqlStatement sql;
    sql << QStringLiteral("update files");
    sql.Add(QStringLiteral("set ") + FilePropertyColumn(property) + QStringLiteral("=?"),
            {qint64(value)});
    sql.Add(QStringLiteral("where code=?"), {qint64(fileCode)});
    if (q.ExecSQL(sql) < 0) {
        setError(error, q);
        return false;
    }
    return true;
}

namespace {

// Code and name change together so that a row never shows the name of its former entry. A rating
// has no name, and the argument is ignored.
void setRowProperty(TShellObjectData& row, TFileProperty property, qint32 value,
                    const QString& name) {
    switch (property) {
    case TFileProperty::Rating:
        row.Rating = value;
        break;
    case TFileProperty::Mood:
        row.MoodCode = value;
        row.MoodName = name;
        break;
    case TFileProperty::Tempo:
        row.TempoCode = value;
        row.TempoName = name;
        break;
    case TFileProperty::Category:
        row.CategoryCode = value;
        row.CategoryName = name;
        break;
    }
}

// Nothing for a rating, which sends AssignFileProperty to its range check instead of a list
// lookup.
std::optional<TReferenceList> listOf(TFileProperty property) {
    switch (property) {
    case TFileProperty::Mood:
        return TReferenceList::Mood;
    case TFileProperty::Tempo:
        return TReferenceList::Tempo;
    case TFileProperty::Category:
        return TReferenceList::Category;
    case TFileProperty::Rating:
        break;
    }
    return std::nullopt;
}

} // namespace

// The value is checked before any row is touched, so a bad one changes nothing. The updates are
// not wrapped in a transaction here: after a cancel or a failure, the rows already done keep the
// new value, and Updated tells how many there are.
TAssignResult AssignFileProperty(TMySQLite& q, const TPropertyValue& value,
                                 QList<TShellObjectData>& rows, TProgress* progress,
                                 const QString& phaseText,
                                 const std::function<void(int index)>& onRow) {
    TAssignResult result;
    if (const std::optional<TReferenceList> list = listOf(value.Property)) {
        // A lookup that fails in the engine also ends as NoSuchEntry, because FindReference does
        // not separate the two.
        const std::optional<TReferenceEntry> entry = FindReference(q, *list, value.Value);
        if (!entry) {
            result.Status = TAssignResult::NoSuchEntry;
            return result;
        }
        result.Name = entry->Name;
    } else if (value.Value < 0 || value.Value > MaxRating) {
        result.Status = TAssignResult::BadRating;
        return result;
    }

    if (progress) {
        progress->PhaseText = phaseText;
        // Whole tens only: 25 catalogued rows announce 2 steps, taken after the 10th and the 20th
        // update.
        progress->StartProgress(int(rows.size()) / 10);
    }
    for (int i = 0; i < rows.size(); ++i) {
        if (progress && !progress->Running) {
            result.Cancelled = true;
            break;
        }
        TShellObjectData& row = rows[i];
        if (row.Code <= 0)
            continue;
        if (!UpdateFileProperty(q, row.Code, value.Property, value.Value, &result.Error)) {
            result.Status = TAssignResult::Failed;
            break;
        }
        // The record changes after the statement succeeded and before onRow is called, so the
        // callback finds the new value in rows[i].
        setRowProperty(row, value.Property, value.Value, result.Name);
        ++result.Updated;
        if (onRow)
            onRow(i);
        if (progress && result.Updated % 10 == 0)
            progress->StepProgress();
    }
    // Reached after a cancel or a failed update as well, so a started progress is finished on each
    // path.
    if (progress)
        progress->FinishProgress(true);
    return result;
}

namespace {

// Hands over the first row that accept agrees to and leaves row unchanged when there is none. The
// walk uses q's current result, so accept must not run statements on q.
bool readOne(TMySQLite& q, const TRootMap& roots, const TSqlStatement& sql,
             const std::function<bool(const TShellObjectData&)>& accept, TShellObjectData& row) {
    const int n = q.ExecSQL(sql);
    if (n <= 0)
        return false;
    q.First();
    TRowReadOptions options;
    options.CheckState = false;
    for (int r = 0; r < n; ++r, q.Next()) {
        // A fresh record per row keeps fields of a rejected one from carrying over.
        TShellObjectData candidate;
        ReadFileRow(q, roots, options, candidate);
        if (accept(candidate)) {
            row = candidate;
            return true;
        }
    }
    return false;
}

} // namespace

bool ReadCatalogueFile(TMySQLite& q, const TRootMap& roots, qint32 code, TShellObjectData& row) {
    TSqlStatement sql;
    sql.Lines = FileRowQuery();
    sql.Add(QStringLiteral("where f.code=?"), {qint64(code)});
    return readOne(
        q, roots, sql, [](const TShellObjectData&) { return true; }, row);
}

bool FindCatalogueFileByPath(TMySQLite& q, const TRootMap& roots, const QString& path,
                             TShellObjectData& row) {
    // Both paths are made absolute or cleaned as text before they are compared, so
    // "/music/a/../b.mp3" matches a record at "/music/b.mp3". Symbolic links are not resolved, and
    // letter case counts.
    const QFileInfo fi(path);
    const QString wanted = QDir::cleanPath(fi.absoluteFilePath());
    // Files of that name anywhere; the one whose folder lies under its disk's current root.
    TSqlStatement sql;
    sql.Lines = FileRowQuery();
    // The query can narrow by name alone, because the full path is known only once ReadFileRow has
    // applied the roots.
    sql.Add(QStringLiteral("where f.name=?"), {fi.fileName()});
    return readOne(
        q, roots, sql,
        [&wanted](const TShellObjectData& r) { return QDir::cleanPath(r.FilePath) == wanted; },
        row);
}
