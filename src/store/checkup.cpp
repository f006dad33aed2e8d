#include "store/checkup.h"

#include "store/mysqlite.h"
#include "store/transaction.h"

namespace {
struct TOrphanKind {
    const char* what;
    const char* where; // the rows of table that point at nothing
    const char* table;
};

// Files first: removing a file whose disk is gone makes its tags, info and entries orphans too,
// and those in turn leave names unused.
const TOrphanKind Kinds[] = {
    {"files whose disk is gone", "drive not in (select code from drives)", "files"},
    {"tags rows whose file is gone", "code not in (select code from files)", "tags"},
    {"info rows whose file is gone", "code not in (select code from files)", "info"},
    {"playlist entries whose playlist or file is gone",
     "playlist not in (select code from files) or file not in (select code from files)",
     "playlists"},
    {"history rows whose disk is gone", "drive not in (select code from drives)", "history"},
    {"albums no tags row uses", "code not in (select album from tags where album is not null)",
     "albums"},
    {"artists no tags row or album uses",
     "code not in (select artist from tags where artist is not null) and "
     "code not in (select artist from albums where artist is not null)",
     "artists"},
    {"genres no tags row uses", "code not in (select genre from tags where genre is not null)",
     "genres"},
};

QString statement(const char* verb, const TOrphanKind& k) {
    return QStringLiteral("%1 from %2 where %3")
        .arg(QLatin1String(verb), QLatin1String(k.table), QLatin1String(k.where));
}

void checkIntegrity(TMySQLite& q, TCatalogueCheck& check) {
    const int n = q.ExecSQL(QStringLiteral("pragma integrity_check"));
    if (n < 0) {
        check.Error = q.LastError();
        return;
    }
    for (int i = 0; i < n; ++i, q.Next()) {
        const QString line = q.FieldAsString(u"integrity_check");
        if (line != QLatin1String("ok"))
            check.IntegrityErrors << line;
    }
}
} // namespace

TCatalogueCheck CheckCatalogue(TMySQLite& q) {
    TCatalogueCheck check;
    checkIntegrity(q, check);
    if (!check.Error.isEmpty())
        return check;
    // Read only, so a read-only catalogue can be checked; rows a repair frees in passing (the
    // tags of a file whose disk is gone) show up in its report.
    for (const TOrphanKind& k : Kinds) {
        if (q.ExecSQL(statement("select count(*) as n", k)) < 0) {
            check.Error = q.LastError();
            break;
        }
        if (const qint64 n = q.FieldAsInteger(u"n"); n > 0)
            check.Orphans.append({QLatin1String(k.what), n});
    }
    return check;
}

TCatalogueCheck RepairCatalogue(TMySQLite& q) {
    TCatalogueCheck check;
    checkIntegrity(q, check);
    if (!check.Error.isEmpty() || !check.IntegrityErrors.isEmpty())
        return check;
    TTransaction t(q);
    if (const TResult begun = t.Begin(); !begun) {
        check.Error = begun.Message();
        return check;
    }
    for (const TOrphanKind& k : Kinds) {
        if (q.ExecSQL(statement("delete", k)) < 0) {
            check.Error = q.LastError();
            break;
        }
        if (const int n = q.Changes(); n > 0)
            check.Orphans.append({QLatin1String(k.what), n});
    }
    if (check.Error.isEmpty())
        check.Error = t.Commit().Message();
    if (!check.Error.isEmpty())
        check.Orphans.clear();
    return check;
}
