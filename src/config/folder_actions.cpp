/*
 * Offers a folder command in Dolphin and Thunar by writing the files those file managers read, or
 * withdraws it again. UpdateFolderActions drives both halves: Dolphin gets a file of its own,
 * created or deleted whole, while Thunar's shared list is read, edited as text by WithThunarAction
 * and written back. Each half compares the new text with the file first and skips a write that
 * would change nothing. The program path is escaped in layers, innermost first: quoting for the
 * command line, then escaping for the file format around it.
 */
#include "config/folder_actions.h"

#include "config/language.h"

#include "platform/safefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <algorithm>
#include <utility>
#include <vector>

namespace {

// WithThunarAction recognises our entry by this id alone, whatever its name or command says. With
// another value, entries already in users' lists would no longer be found and a second one would
// be added beside them.
const QString ThunarId = QStringLiteral("corvalis-add");

// The default goes through StripAccelerators as well, so an empty Caption gives "Add to Corvalis".
QString caption(const TFolderCommand& c) {
    return StripAccelerators(c.Caption.isEmpty() ? QStringLiteral("&Add to Corvalis") : c.Caption);
}

QString hint(const TFolderCommand& c) {
    return c.Hint.isEmpty() ? QStringLiteral("Add folder to Corvalis") : c.Hint;
}

// A desktop entry's string values escape backslashes and line breaks once more.
QString desktopValue(const QString& s) {
    QString out;
    for (const QChar c : s) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else
            out += c;
    }
    return out;
}

bool writeFile(const QString& path, const QByteArray& data,
               std::optional<unsigned> mode = std::nullopt) {
    // mkpath also succeeds when the folder is already there, so only a real failure stops the
    // write.
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    return WriteFileSafely(path, data, mode).Ok();
}

bool updateDolphin(bool enabled, const TFolderCommand& command) {
    const QString path = DolphinServiceMenuPath();
    // A file that is already gone counts as removed, so switching off twice still succeeds.
    if (!enabled)
        return !QFile::exists(path) || QFile::remove(path);
    const QByteArray text = DolphinServiceMenu(command).toUtf8();
    if (QFile::exists(path)) {
        QFile f(path);
        // Unchanged and runnable: leave it alone.
        if (f.open(QIODevice::ReadOnly) && f.readAll() == text &&
            (f.permissions() & QFileDevice::ExeUser))
            return true;
    }
    // Dolphin runs service menus of the user's own folder only when they may be executed.
    return writeFile(path, text, 0755);
}

bool updateThunar(bool enabled, const TFolderCommand& command) {
    const QString path = ThunarActionsPath();
    // This test has to come before writeFile, whose mkpath would otherwise create the settings
    // folder.
    if (!QFileInfo(QFileInfo(path).path()).isDir())
        return true; // Thunar is not used here
    QString xml;
    if (QFile::exists(path)) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        xml = QString::fromUtf8(f.readAll());
    } else if (!enabled) {
        return true;
    } else {
        // The root is written in open form so that WithThunarAction finds a closing tag to insert
        // before.
        xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n</actions>\n");
    }
    const std::optional<QString> updated = WithThunarAction(xml, enabled ? &command : nullptr);
    if (!updated)
        return false;
    // An existing entry of ours is taken out and put back at the end of the list, so a list that
    // already ends with the same entry comes out equal and is not rewritten.
    if (*updated == xml && QFile::exists(path))
        return true;
    return writeFile(path, updated->toUtf8());
}

QString thunarAction(const TFolderCommand& c) {
    const auto e = [](const QString& s) { return s.toHtmlEscaped(); };
    // The four values are filled in by one arg call, so a "%" followed by a digit inside a caption
    // or path is not taken for a placeholder. "%F" has no digit and stays for Thunar to expand.
    // The path is shell-quoted before it is XML-escaped, because the XML layer is the first one
    // undone on reading.
    return QStringLiteral("<action>\n"
                          "\t<icon>corvalis</icon>\n"
                          "\t<name>%1</name>\n"
                          "\t<submenu></submenu>\n"
                          "\t<unique-id>%2</unique-id>\n"
                          "\t<command>%3 /ADD %F</command>\n"
                          "\t<description>%4</description>\n"
                          "\t<range></range>\n"
                          "\t<patterns>*</patterns>\n"
                          "\t<directories/>\n"
                          "</action>\n")
        .arg(e(caption(c)), ThunarId, e(ShellQuoted(c.ExecPath)), e(hint(c)));
}

} // namespace

QString DolphinServiceMenuPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/kio/servicemenus/corvalis-add.desktop");
}

QString ThunarActionsPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Thunar/uca.xml");
}

// Every character that gets a backslash below is also in the reserved list, so backslashes appear
// only inside quotes. A percent sign is doubled, as a single one starts a field code, but does not
// call for quotes by itself: /opt/a b/50% becomes "/opt/a b/50%%".
QString DesktopExecArgument(const QString& arg) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString out;
    // An empty argument must become "" or it would vanish from the command line.
    bool quote = arg.isEmpty();
    for (const QChar c : arg) {
        if (reserved.contains(c))
            quote = true;
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
        if (c == QLatin1Char('%'))
            out += QLatin1Char('%');
    }
    return quote ? QLatin1Char('"') + out + QLatin1Char('"') : out;
}

// Nothing can be escaped inside single quotes, so a quote in the text closes the string, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'.
QString ShellQuoted(const QString& arg) {
    QString out = arg;
    out.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    // Thunar expands its field codes inside the command, program path included.
    out.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

QString DolphinServiceMenu(const TFolderCommand& c) {
    // The path is escaped twice, for the Exec quoting and then for the string value: /opt/a$b
    // becomes "/opt/a\$b" and is stored as "/opt/a\\$b". One arg call fills in all three values,
    // so percent signs within them are not read as placeholders.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Service\n"
                          "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
                          "MimeType=inode/directory;\n"
                          "Actions=addToCorvalis;\n"
                          "X-KDE-Priority=TopLevel\n"
                          "Comment=%2\n"
                          "\n"
                          "[Desktop Action addToCorvalis]\n"
                          "Name=%1\n"
                          "Icon=corvalis\n"
                          "Exec=%3 /ADD %F\n")
        .arg(desktopValue(caption(c)), desktopValue(hint(c)),
             desktopValue(DesktopExecArgument(c.ExecPath)));
}

// The parser only finds positions; the edits are made on the original text, which keeps the user's
// layout and other entries untouched. Taking out comes first even when a command is given, so the
// result holds a single entry of ours.
std::optional<QString> WithThunarAction(const QString& xml, const TFolderCommand* command) {
    QXmlStreamReader r(xml);
    std::vector<std::pair<qsizetype, qsizetype>> ours; // [start, end) of our entries
    qsizetype rootEnd = -1;
    bool emptyRoot = false;
    qsizetype before = 0; // where the token just read starts
    qsizetype actionStart = -1;
    bool inOurs = false;
    int depth = 0;
    while (!r.atEnd()) {
        // Text read before a tag takes the tag's "<" along; the tag starts there.
        before = r.characterOffset();
        if (before > 0 && before <= xml.size() && xml.at(before - 1) == QLatin1Char('<'))
            --before;
        const QXmlStreamReader::TokenType t = r.readNext();
        if (t == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth == 1 && r.name() != QLatin1String("actions"))
                return std::nullopt;
            if (depth == 2 && r.name() == QLatin1String("action")) {
                actionStart = before;
                inOurs = false;
            } else if (depth == 3 && r.name() == QLatin1String("unique-id")) {
                // readElementText also consumes the closing tag, so the loop never sees that end
                // element and depth has to be lowered here.
                inOurs = r.readElementText().trimmed() == ThunarId;
                --depth;
            }
        } else if (t == QXmlStreamReader::EndElement) {
            // Depth still counts the element being closed, as it is lowered only after these
            // checks.
            if (depth == 2 && r.name() == QLatin1String("action") && inOurs)
                ours.emplace_back(actionStart, r.characterOffset());
            if (depth == 1) {
                rootEnd = before;
                // A root written as "<actions/>" also reports an end element, but no "</" stands
                // at that position.
                emptyRoot = !QStringView(xml).mid(before).startsWith(QLatin1String("</"));
            }
            --depth;
        }
    }
    // Broken XML is refused as a whole, since positions taken from it could cut into the user's
    // entries.
    if (r.hasError() || rootEnd < 0)
        return std::nullopt;

    QString out = xml;
    if (emptyRoot) {
        // "<actions/>": nothing of the user's to keep inside it.
        out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n");
        if (command)
            out += thunarAction(*command);
        return out + QStringLiteral("</actions>\n");
    }
    qsizetype insertAt = rootEnd;
    // Removing from the back keeps the positions of the earlier entries valid. The insertion point
    // lies behind them and moves forward by the length of each removed piece.
    for (auto it = ours.rbegin(); it != ours.rend(); ++it) {
        qsizetype start = it->first;
        qsizetype end = it->second;
        // The entry goes with the line break that ends it.
        if (end < out.size() && out.at(end) == QLatin1Char('\n'))
            ++end;
        out.remove(start, end - start);
        if (insertAt >= end)
            insertAt -= end - start;
    }
    if (command) {
        QString entry = thunarAction(*command);
        // Keeps our entry off the end of a line the user's text has left open, as in
        // "<actions></actions>".
        if (insertAt > 0 && out.at(insertAt - 1) != QLatin1Char('\n'))
            entry.prepend(QLatin1Char('\n'));
        out.insert(insertAt, entry);
    }
    return out;
}

bool UpdateFolderActions(bool enabled, const TFolderCommand& command) {
    // Both results are fetched before they are combined, so a failure with Dolphin does not keep
    // Thunar from being updated.
    const bool dolphin = updateDolphin(enabled, command);
    const bool thunar = updateThunar(enabled, command);
    return dolphin && thunar;
}
