#include "browse/start_page.h"

#include "config/language.h"
#include "store/catalogue.h"
#include "store/mysqlite.h"

#include <QStringList>

QString StartPageHtml(bool welcome, bool emptyCatalogue) {
    QStringList lines;
    if (welcome)
        lines << LangText(449) << LangText(450);
    if (emptyCatalogue)
        lines << LangText(461);
    for (int n = 451; n <= 458; ++n)
        lines << LangText(n);
    lines << LangText(459);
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
