/*
 * Reports on a catalogue: one command prints its path, schema version and rows per table, the
 * other checks it and can remove orphans. Both look for leftover arguments only after
 * OpenCliCatalogue has taken --catalog out of the list. They exit with 2 for wrong arguments and 1
 * for a failure or an unsound catalogue.
 */
#include "cli/cli.h"

#include "store/checkup.h"

// Shows which catalogue is in use and what its tables hold.
int CmdCatalogue(const QStringList& arguments) {
    QStringList args = arguments;
    TCatalogue cat;
    if (!OpenCliCatalogue(args, cat))
        return 1;
    if (!args.isEmpty()) {
        cliErr() << "corvalis-cli catalog: unexpected argument " << args.first() << Qt::endl;
        return 2;
    }
    cliOut() << "Catalogue: " << cat.DatabasePath << "\nSchema version: " << cat.SchemaVersion()
             << "\n\n";
    TMySQLite& q = cat.Query;
    const int n = q.ExecSQL(
        QStringLiteral("select name from sqlite_master where type='table' order by name"));
    // The names are collected first because the counts below run on the same query object, which
    // would replace the result being walked.
    QStringList tables;
    for (int i = 0; i < n; ++i, q.Next())
        tables << q.FieldAsString(u"name");
    for (const QString& table : tables) {
        q.ExecSQL(QStringLiteral("select count(*) as n from \"%1\"").arg(table));
        // The width stays set on the shared stream until it is put back to 0; otherwise the count
        // and later output would be padded too.
        cliOut() << qSetFieldWidth(12) << Qt::left << table << qSetFieldWidth(0)
                 << q.FieldAsInteger(u"n") << " rows\n";
    }
    cliOut().flush();
    return 0;
}

// The engine's integrity check and the catalogue's own references; --repair removes orphans.
int CmdCheck(const QStringList& arguments) {
    QStringList args = arguments;
    const bool repair = TakeFlag(args, QStringLiteral("--repair"));
    TCatalogue cat;
    if (!OpenCliCatalogue(args, cat))
        return 1;
    if (!args.isEmpty()) {
        cliErr() << "corvalis-cli check: unexpected argument " << args.first() << Qt::endl;
        return 2;
    }
    // Only a repair writes, so a plain check still works on a read-only catalogue.
    if (repair && cat.ReadOnly) {
        cliErr() << "corvalis-cli check: " << ReadOnlyCatalogueText(cat.DatabasePath) << Qt::endl;
        return 1;
    }
    const TCatalogueCheck check = repair ? RepairCatalogue(cat.Query) : CheckCatalogue(cat.Query);
    QTextStream& out = cliOut();
    out << "Catalogue: " << cat.DatabasePath << '\n';
    if (!check.Error.isEmpty()) {
        out.flush();
        cliErr() << "corvalis-cli check: " << check.Error << Qt::endl;
        return 1;
    }
    out << "Integrity: " << (check.IntegrityErrors.isEmpty() ? "ok" : "damaged") << '\n';
    for (const QString& line : check.IntegrityErrors)
        out << "  " << line << '\n';
    if (check.IntegrityErrors.isEmpty()) {
        if (check.Orphans.isEmpty())
            out << "References: ok\n";
        for (const TOrphanCount& o : check.Orphans)
            out << (repair ? "Removed " : "Found ") << o.Count << ' ' << o.What << '\n';
    } else if (repair) {
        out << "Nothing was removed: the file itself is damaged.\n";
    }
    out.flush();
    // After a repair the listed orphans are those removed and no longer count: three orphans give
    // status 1 from a check and 0 with --repair.
    const bool sound = check.IntegrityErrors.isEmpty() && (repair || check.Orphans.isEmpty());
    return sound ? 0 : 1;
}
