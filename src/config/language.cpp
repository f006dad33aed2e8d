/*
 * Holds the numbered interface texts and prepares captions for the places that show them. LoadFile
 * decodes a language file and hands it to LoadText, which lets ParseLine judge each line and
 * stores the accepted ones; LangText then reads from the one table that Language returns. Loading
 * merges, so texts of an earlier language stay wherever the new file has no entry, unless Clear is
 * called first. The remaining functions find language and help files and turn captions and dialog
 * filters into the form needed for display.
 */
#include "config/language.h"

#include "platform/folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

bool TLanguageTable::ParseLine(QStringView line, int& number, QString& text) {
    if (line.contains(u"//"))
        return false;
    const qsizetype eq = line.indexOf(u'=');
    // Refuses a line without "=" and also one with nothing before it.
    if (eq <= 0)
        return false;
    const QStringView digits = line.left(eq);
    // Plain decimal digits only: no blanks, no sign.
    for (QChar c : digits)
        if (c < u'0' || c > u'9')
            return false;
    // Leading zeros count towards the four digits: "0012=x" sets text 12, "00012=x" is refused.
    if (digits.size() > 4)
        return false;
    bool ok = false;
    const int n = digits.toInt(&ok);
    if (!ok || n < 0 || n >= LanguageTextCount)
        return false;
    number = n;
    // Only the first "=" separates, so "12=a=b" gives the text "a=b". The text is not trimmed, and
    // number and text are set only on success.
    text = line.mid(eq + 1).toString();
    return true;
}

// When a number occurs twice the last line wins, yet both are counted, so the result is the number
// of accepted lines. A line such as "5=" is accepted and empties text 5.
int TLanguageTable::LoadText(QStringView text) {
    int loaded = 0;
    for (QStringView line : text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        int n = 0;
        QString value;
        if (ParseLine(line, n, value)) {
            texts_[static_cast<size_t>(n)] = value;
            ++loaded;
        }
    }
    return loaded;
}

bool TLanguageTable::LoadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Language files are small; one bounded read keeps a stray huge file from eating memory.
    constexpr qint64 maxSize = 4 * 1024 * 1024;
    QByteArray bytes = file.read(maxSize);
    if (file.error() != QFileDevice::NoError)
        return false;
    // If the mark stayed, the Latin-1 decoding below would turn it into three characters before
    // the first number, and ParseLine would refuse that line.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes); // older 8-bit language files
    // The count is dropped: a readable file without a single valid entry still gives true.
    LoadText(text);
    return true;
}

QString TLanguageTable::Text(int number) const {
    if (number < 0 || number >= LanguageTextCount)
        return QString();
    return texts_[static_cast<size_t>(number)];
}

void TLanguageTable::SetText(int number, const QString& text) {
    if (number >= 0 && number < LanguageTextCount)
        texts_[static_cast<size_t>(number)] = text;
}

void TLanguageTable::Clear() {
    for (QString& s : texts_)
        s.clear();
}

// The table is built on the first call and shared by all callers, so a change made through the
// reference shows in every later LangText.
TLanguageTable& Language() {
    static TLanguageTable table;
    return table;
}

QString LangText(int n) {
    return Language().Text(n);
}

QString LanguageFilePath(const QString& name) {
    return ProgramFolder() + (name.isEmpty() ? QStringLiteral("English") : name) +
           QStringLiteral(".lng");
}

QStringList AvailableLanguages(const QString& folder) {
    QStringList names;
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.lng")}, QDir::Files,
                                                           QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& fi : files) {
        const QString fileName = fi.fileName();
        if (fileName.startsWith(QLatin1Char('.')))
            continue;
        names << fileName.section(QLatin1Char('.'), 0, 0);
        // The limit counts the names taken, so skipped files do not use it up.
        if (names.size() == 20)
            break;
    }
    return names;
}

QString HelpFilePath(const QString& name) {
    const QString own = ProgramFolder() + name + QStringLiteral(".html");
    // An empty name would otherwise look for a file called just ".html".
    if (!name.isEmpty() && QFileInfo::exists(own))
        return own;
    const QString english = ProgramFolder() + QStringLiteral("English.html");
    return QFileInfo::exists(english) ? english : QString();
}

QString DialogFilterFromLanguage(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Parts are taken in pairs, and a last one without a partner is dropped: "A|*.a|B" gives "A
    // (*.a)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString desc = parts[i].trimmed();
        const QString patterns = parts[i + 1].trimmed().replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt reads the patterns from the last parentheses of an entry; keep a description that
        // already shows them, otherwise append them.
        if (!desc.endsWith(QLatin1Char(')')))
            desc += QStringLiteral(" (") + patterns + QLatin1Char(')');
        else if (!desc.contains(patterns))
            desc += QStringLiteral(" (") + patterns + QLatin1Char(')');
        out << desc;
    }
    // A filter without any "|" yields no pair and is passed on trimmed.
    if (out.isEmpty() && !filter.trimmed().isEmpty())
        out << filter.trimmed();
    return out.join(QStringLiteral(";;"));
}

QString StripAccelerators(const QString& caption) {
    QString out;
    out.reserve(caption.size());
    // For example "Save && &Quit" becomes "Save & Quit": the pair gives one "&" and is skipped
    // whole, while the single mark before "Q" is dropped.
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size()) {
            const QChar next = caption[i + 1];
            if (next == QLatin1Char('&')) {
                out += QLatin1Char('&'), ++i;
                continue;
            }
            // Only a letter or digit can be a mnemonic; "Tags & pictures" means the "&".
            if (next.isLetterOrNumber())
                continue;
        }
        out += caption[i];
    }
    return out;
}

QString WindowTitleText(const QString& caption) {
    QString title = StripAccelerators(caption).trimmed();
    // A menu's "..." promises a dialog; the dialog's own title does not.
    if (title.endsWith(QStringLiteral("...")))
        title.chop(3);
    else if (title.endsWith(QChar(0x2026)))
        title.chop(1);
    // Trimmed again for a blank that stood before the ellipsis: "Find ..." gives "Find".
    return title.trimmed();
}
