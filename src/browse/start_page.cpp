#include "browse/start_page.h"

#include "config/language.h"
#include "store/catalogue.h"
#include "store/mysqlite.h"

#include <QStringList>

QString StartPageHtml(bool welcome, bool emptyCatalogue) {
    QStringList lines;
    if (welcome)
        lines << LangText(ltStartWelcome) << LangText(ltStartWelcomeText);
    if (emptyCatalogue)
        lines << LangText(ltStartEmptyCatalogue);
    for (int n = ltStartTasksFirst; n <= ltStartTasksLast; ++n)
        lines << LangText(n);
    lines << LangText(ltStartClosing);
    return lines.join(QLatin1Char('\n'));
}

QString StartPageCommand(const QString& link) {
    if (!link.startsWith(QLatin1String("mode:")))
        return QString();
    return link.mid(5);
}

bool CatalogueHasNoFiles(TCatalogue& catalogue) {
    TMySQLite& q = catalogue.Query;
    if (q.ExecSQL(QStringLiteral("select count(*) as amount from files")) <= 0)
        return false;
    return q.FieldAsInteger(u"amount") == 0;
}
