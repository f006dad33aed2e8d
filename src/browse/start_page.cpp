/*
 * Assembles the start page from language texts, keeping as links only the commands the caller
 * offers, and reads the command back out of a link. A separate check asks the catalogue whether it
 * has files.
 */
#include "browse/start_page.h"

#include "config/language.h"
#include "store/catalogue.h"
#include "store/mysqlite.h"

#include <QRegularExpression>
#include <QStringList>

namespace {
// A task line with only the offered links left as links.
QString offeredLinks(const QString& line, const QStringList& offered, bool& anyLink) {
    // Group 1 is the command, group 2 the words shown. The lazy match ends at the nearest closing
    // tag, so two links on one line stay separate.
    static const QRegularExpression link(
        QStringLiteral("<a\\s+href=\"mode:([^\"]*)\"\\s*>(.*?)</a>"),
        QRegularExpression::CaseInsensitiveOption);
    QString result;
    qsizetype at = 0;
    bool hadLink = false;
    for (auto it = link.globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        hadLink = true;
        result += line.mid(at, m.capturedStart() - at);
        // The tag matches in any case, but the command must equal an offered one exactly.
        if (offered.contains(m.captured(1))) {
            result += m.captured(0);
            anyLink = true;
        } else {
            result += m.captured(2);
        }
        at = m.capturedEnd();
    }
    if (!hadLink)
        anyLink = true; // list markup and headings stay
    return result + line.mid(at);
}
} // namespace

QString StartPageHtml(bool welcome, bool emptyCatalogue, const QStringList& offered) {
    QStringList lines;
    if (welcome)
        lines << LangText(ltStartWelcome) << LangText(ltStartWelcomeText);
    if (emptyCatalogue)
        lines << LangText(ltStartEmptyCatalogue);
    for (int n = ltStartTasksFirst; n <= ltStartTasksLast; ++n) {
        bool anyLink = false;
        const QString line = offeredLinks(LangText(n), offered, anyLink);
        if (anyLink)
            lines << line;
    }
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
    // A count gives one row even for an empty table, so no row means that the query failed.
    if (q.ExecSQL(QStringLiteral("select count(*) as amount from files")) <= 0)
        return false;
    return q.FieldAsInteger(u"amount") == 0;
}
