/*
 * Maintains a folded copy of file names and tag titles by marking changes first and rebuilding
 * later. CreateSearchText lays down two tables and the triggers; from then on a write to files or
 * tags puts the affected code into search_stale. RefreshSearchText drains that table in ascending
 * batches, replacing the matching search_text rows inside one transaction. All of them work
 * through the caller's TMySQLite, whose current row is read right after the statement that
 * produced it, before the next one runs.
 */
#include "store/searchtext.h"

#include "store/mysqlite.h"
#include "store/transaction.h"

#include <iterator>

namespace {

struct TTrigger {
    const char* Name;
    // SQLite stores a trigger's text with the leading CREATE TRIGGER in capitals, so these texts
    // start that way and compare equal to the stored ones. Changing a letter here makes
    // IsSearchTextTrigger reject the triggers of existing catalogues.
    const char* Sql;
};

// A code that is no whole number (a null tags.code) marks nothing: a null would make a new row.
constexpr TTrigger Triggers[] = {
    {"search_files_insert", "CREATE TRIGGER search_files_insert after insert on files begin "
                            "insert or ignore into search_stale select new.code where "
                            "new.code is not null; end"},
    {"search_files_update", "CREATE TRIGGER search_files_update after update of code, name on "
                            "files begin insert or ignore into search_stale select old.code "
                            "where old.code is not null; insert or ignore into search_stale "
                            "select new.code where new.code is not null; end"},
    {"search_files_delete", "CREATE TRIGGER search_files_delete after delete on files begin "
                            "insert or ignore into search_stale select old.code where "
                            "old.code is not null; end"},
    {"search_tags_insert", "CREATE TRIGGER search_tags_insert after insert on tags begin "
                           "insert or ignore into search_stale select new.code where "
                           "new.code is not null; end"},
    {"search_tags_update", "CREATE TRIGGER search_tags_update after update of code, title on "
                           "tags begin insert or ignore into search_stale select old.code "
                           "where old.code is not null; insert or ignore into search_stale "
                           "select new.code where new.code is not null; end"},
    {"search_tags_delete", "CREATE TRIGGER search_tags_delete after delete on tags begin "
                           "insert or ignore into search_stale select old.code where "
                           "old.code is not null; end"},
};

// Codes made again per statement: small enough for progress and cancel to answer often.
constexpr int RefreshBatch = 20000;

// Reads the error the last statement left in q, so call it before running anything else on q.
TResult failure(TMySQLite& q) {
    QString error = q.LastError();
    if (!q.LastErrorDetail().isEmpty())
        error += QStringLiteral(" (") + q.LastErrorDetail() + QLatin1Char(')');
    return TResult::Failure(error);
}

// The query must name its column n. A count(*) gives one row, so a result below 1 means the
// statement failed, reported as -1.
qint64 count(TMySQLite& q, const QString& sql) {
    if (q.ExecSQL(sql) < 1)
        return -1;
    return q.FieldAsString(u"n").toLongLong();
}

} // namespace

bool IsSearchTextTrigger(const QString& name, const QString& sql) {
    for (const TTrigger& t : Triggers)
        if (name == QLatin1String(t.Name) && sql == QLatin1String(t.Sql))
            return true;
    return false;
}

// With one of the two tables the count is 1, and after a failed query it is -1; both give false.
bool HasSearchText(TMySQLite& q) {
    return count(q, QStringLiteral("select count(*) as n from sqlite_master where type='table' "
                                   "and name in ('search_text', 'search_stale')")) == 2;
}

// Opens no transaction: the statements run one by one up to the first failure, so a caller that
// wants all or nothing has to supply one.
TResult CreateSearchText(TMySQLite& q) {
    if (HasSearchText(q))
        return TResult::Success();
    // Titles of a file's tag rows are joined by a line break, which no typed word holds.
    QStringList statements{
        QStringLiteral("create table search_text (code integer primary key, title text, "
                       "name text)"),
        QStringLiteral("create table search_stale (code integer primary key)"),
    };
    for (const TTrigger& t : Triggers)
        statements << QString::fromLatin1(t.Sql);
    // Marking the existing files leaves the folding to the first refresh, so creating the tables
    // needs no fold function.
    statements << QStringLiteral("insert into search_stale select code from files");
    for (const QString& s : statements)
        if (q.ExecSQL(s) < 0)
            return failure(q);
    return TResult::Success();
}

qint64 StaleSearchRows(TMySQLite& q) {
    if (!HasSearchText(q))
        return -1;
    return count(q, QStringLiteral("select count(*) as n from search_stale"));
}

TResult RefreshSearchText(TMySQLite& q, const TRefreshProgress& progress) {
    // Taken before the lock, so it serves as the scale for progress; the loop counts again inside
    // the transaction.
    const qint64 total = StaleSearchRows(q);
    if (total < 0)
        return TResult::Failure(QStringLiteral("the catalogue holds no search text"));
    if (total == 0)
        return TResult::Success();
    // Takes the write lock up front, so no other writer changes the marks between choosing a batch
    // and clearing it. Returning before Commit leaves the work uncommitted.
    TTransaction t(q, TTransaction::TLock::Immediate);
    if (TResult begun = t.Begin(); !begun)
        return begun;
    qint64 done = 0;
    while (done < total) {
        if (progress && !progress(done, total))
            return TResult::Cancel();
        const qint64 stale = count(q, QStringLiteral("select count(*) as n from search_stale"));
        if (stale < 0)
            return failure(q);
        // Another connection may have refreshed the copy between the first count and the lock.
        if (stale == 0)
            break;
        if (q.ExecSQL(TSqlStatement{{QStringLiteral("select max(code) as n from (select code "
                                                    "from search_stale order by code limit ?)")},
                                    {qint64(RefreshBatch)}}) < 1)
            return failure(q);
        // The highest code of the batch serves as its upper bound, so gaps between codes do no
        // harm: with codes 5, 9 and 40 stale and a limit of 2, last is 9.
        const qint64 last = q.FieldAsString(u"n").toLongLong();
        // The order matters: the first two steps read the marks that the third clears. A deleted
        // file finds no partner in the join, so its old copy goes and none replaces it.
        const TSqlStatement steps[] = {
            {{QStringLiteral("delete from search_text where code in (select code from "
                             "search_stale where code<=?)")},
             {last}},
            {{QStringLiteral("insert into search_text (code, title, name) select f.code, "
                             "(select group_concat(searchfold(t.title), char(10)) from tags t "
                             "where t.code=f.code), searchfold(f.name) from search_stale s "
                             "join files f on f.code=s.code where s.code<=?")},
             {last}},
            {{QStringLiteral("delete from search_stale where code<=?")}, {last}},
        };
        for (const TSqlStatement& s : steps)
            if (q.ExecSQL(s) < 0)
                return failure(q);
        // With 45000 stale rows, done goes 20000, 40000, 45000.
        done += stale < RefreshBatch ? stale : RefreshBatch;
    }
    // The answer of this last call is ignored, as the work is complete.
    if (progress)
        progress(total, total);
    return t.Commit();
}
