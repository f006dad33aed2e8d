/*
 * Parses the help text, held as a Qt resource, and looks up entries by command name. Parsing
 * happens once, on first use, and the pointers CliHelpFor returns stay valid because the const
 * list lives until the program ends.
 */
#include "cli/help.h"

#include <QFile>

namespace {

// "@@ NAME", the summary line, a blank line, then the text up to the next "@@".
QList<TCliHelp> parseHelp(const QString& source) {
    QList<TCliHelp> all;
    const QStringList lines = source.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines[i].startsWith(QLatin1String("@@ ")))
            continue;
        TCliHelp h;
        h.Name = lines[i].mid(3).trimmed();
        qsizetype j = i + 1;
        if (j < lines.size())
            h.Summary = lines[j++].trimmed();
        while (j < lines.size() && lines[j].trimmed().isEmpty())
            ++j;
        QStringList text;
        for (; j < lines.size() && !lines[j].startsWith(QLatin1String("@@ ")); ++j)
            text << lines[j];
        while (!text.isEmpty() && text.last().trimmed().isEmpty())
            text.removeLast();
        // join adds no final newline and trailing blank lines are gone, so the text ends in
        // exactly one newline.
        h.Text = text.join(QLatin1Char('\n')) + QLatin1Char('\n');
        all << h;
        // j stands on the next "@@ " line or at the end; the loop's ++i makes up for the minus 1,
        // so that line is not skipped.
        i = j - 1;
    }
    return all;
}

} // namespace

const QList<TCliHelp>& CliHelp() {
    static const QList<TCliHelp> help = [] {
        QFile f(QStringLiteral(":/cli/help.txt"));
        f.open(QIODevice::ReadOnly);
        return parseHelp(QString::fromUtf8(f.readAll()));
    }();
    return help;
}

const TCliHelp* CliHelpFor(const QString& name) {
    for (const TCliHelp& h : CliHelp())
        if (h.Name == name)
            return &h;
    return nullptr;
}
