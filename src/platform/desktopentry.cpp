/*
 * Finds the Exec line of the default program for a MIME type and turns such a line into an
 * argument list. DefaultApplicationExec gets the desktop entry's id from xdg-mime and reads the
 * line from the entry's file. DesktopExecArguments first splits a line into words and only then
 * puts the files in, so a file name with blanks or quotes stays one argument.
 */
#include "platform/desktopentry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Splits on spaces outside double quotes; inside quotes a backslash escapes the next character.
bool splitLine(const QString& line, QStringList* out) {
    QString current;
    // any marks a word as begun even without text, so a pair of quotes with nothing between them
    // still gives an empty argument.
    bool inQuotes = false, any = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (inQuotes) {
            if (c == QLatin1Char('\\') && i + 1 < line.size())
                current += line.at(++i);
            else if (c == QLatin1Char('"'))
                inQuotes = false;
            else
                current += c;
        } else if (c == QLatin1Char('"')) {
            inQuotes = any = true;
        } else if (c.isSpace()) {
            if (any || !current.isEmpty())
                *out << current;
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    // An unclosed quote fails the whole line; words already added to out are for the caller to
    // discard.
    if (inQuotes)
        return false;
    if (any || !current.isEmpty())
        *out << current;
    return true;
}

QStringList expand(const QStringList& words, const QStringList& files) {
    QStringList args;
    bool used = false;
    for (const QString& word : words) {
        // The list codes count only as a whole word, where each file becomes an argument of its
        // own: "player --add %F" with a and b gives player, --add, a, b.
        if (word == QLatin1String("%F") || word == QLatin1String("%U")) {
            args << files;
            used = true;
            continue;
        }
        QString arg;
        bool dropped = false;
        for (qsizetype i = 0; i < word.size(); ++i) {
            if (word.at(i) != QLatin1Char('%') || i + 1 >= word.size()) {
                arg += word.at(i);
                continue;
            }
            const QChar code = word.at(++i);
            if (code == QLatin1Char('%')) {
                arg += code;
            } else if (code == QLatin1Char('f') || code == QLatin1Char('u')) {
                // Takes the first file only; the others are not passed, because used also stops
                // them from being appended at the end.
                arg += files.value(0);
                used = true;
            } else {
                dropped = true; // %i, %c, %k and the deprecated codes
            }
        }
        // A word that was nothing but a dropped code vanishes, as "%i" does, while "--icon=%i"
        // stays as "--icon=". An empty word that was quoted in the line is kept.
        if (!(dropped && arg.isEmpty()))
            args << arg;
    }
    // A line without a file code still gets the files, after its own words.
    if (!used)
        args << files;
    return args;
}

} // namespace

QStringList DesktopExecArguments(const QString& exec, const QStringList& files) {
    QStringList words;
    if (!splitLine(exec, &words) || words.isEmpty())
        return {};
    return expand(words, files);
}

QString DefaultApplicationExec(const QString& mimeType) {
    QProcess query;
    query.start(QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    // Blocks the caller for up to three seconds. A program that cannot be started ends here too,
    // as if there were no default.
    if (!query.waitForFinished(3000) || query.exitCode() != 0)
        return QString();
    const QString id = QString::fromUtf8(query.readAllStandardOutput()).trimmed();
    if (id.isEmpty())
        return QString();
    const QString file = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id);
    QFile entry(file);
    if (file.isEmpty() || !entry.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    bool inEntry = false;
    while (!entry.atEnd()) {
        const QString line = QString::fromUtf8(entry.readLine()).trimmed();
        // Other groups, such as a desktop action, can have an Exec of their own, so the key counts
        // only inside the main group.
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.startsWith(QLatin1String("Exec=")))
            return line.mid(5);
    }
    return QString();
}
