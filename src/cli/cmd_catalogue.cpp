#include "cli/cli.h"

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
    QStringList tables;
    for (int i = 0; i < n; ++i, q.Next())
        tables << q.FieldAsString(u"name");
    for (const QString& table : tables) {
        q.ExecSQL(QStringLiteral("select count(*) as n from \"%1\"").arg(table));
        cliOut() << qSetFieldWidth(12) << Qt::left << table << qSetFieldWidth(0)
                 << q.FieldAsInteger(u"n") << " rows\n";
    }
    cliOut().flush();
    return 0;
}
