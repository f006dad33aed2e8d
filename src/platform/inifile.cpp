/*
 * Keeps an INI file in memory as a list of sections, each a list of key and value pairs in file
 * order. Load replaces that list, the read and write methods work on it alone, and nothing reaches
 * the disk until Save. Lookups go through find, which ignores case.
 */
#include "platform/inifile.h"

#include "platform/safefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

TIniFile::TIniFile(const QString& path) : path_(path) {}

bool TIniFile::Load() {
    // Emptied before the file is opened, so after a false return nothing is held, and a Save then
    // would replace the unread file.
    sections_.clear();
    QFile f(path_);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly))
        return false;
    TSection* current = nullptr;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray& raw : lines) {
        // Trimming also removes the "\r" of Windows line ends; Save writes plain "\n".
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = line.mid(1, line.size() - 2).trimmed();
            // A section that appears twice is merged into its first occurrence, so names stay
            // unique in the list.
            current = find(name);
            if (!current) {
                sections_.append({name, {}});
                // Appending may move the list's elements, so the pointer is taken afresh after it.
                current = &sections_.last();
            }
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Lines before the first section or without "=" mean nothing to a reader of the format.
        if (!current || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        // Split at the first "=" only: "a=b=c" gives key "a" and value "b=c".
        const QString value = line.mid(eq + 1).trimmed();
        // For a repeated key the last value wins, in the place and spelling of the first.
        bool replaced = false;
        for (auto& v : current->Values)
            if (v.first.compare(key, Qt::CaseInsensitive) == 0) {
                v.second = value;
                replaced = true;
                break;
            }
        if (!replaced)
            current->Values.append({key, value});
    }
    return true;
}

bool TIniFile::Save() const {
    QDir().mkpath(QFileInfo(path_).path());
    // Built from the parsed list alone: comments, blank lines and lines that Load skipped are not
    // written back.
    QByteArray out;
    for (const TSection& s : sections_) {
        out += '[' + s.Name.toUtf8() + "]\n";
        for (const auto& v : s.Values)
            out += v.first.toUtf8() + '=' + v.second.toUtf8() + '\n';
    }
    return WriteFileSafely(path_, out).Ok();
}

TIniFile::TSection* TIniFile::find(const QString& section) {
    for (TSection& s : sections_)
        if (s.Name.compare(section, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

const TIniFile::TSection* TIniFile::find(const QString& section) const {
    for (const TSection& s : sections_)
        if (s.Name.compare(section, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
    if (const TSection* s = find(section))
        for (const auto& v : s->Values)
            if (v.first.compare(key, Qt::CaseInsensitive) == 0)
                return v.second;
    return def;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    // A line break would start a new line of the file; a value keeps to one.
    QString clean = value;
    // Spaces at either end are kept in memory but trimmed by the next Load.
    clean.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    TSection* s = find(section);
    if (!s) {
        sections_.append({section, {}});
        s = &sections_.last();
    }
    for (auto& v : s->Values)
        if (v.first.compare(key, Qt::CaseInsensitive) == 0) {
            v.second = clean;
            return;
        }
    s->Values.append({key, clean});
}

bool TIniFile::SectionExists(const QString& section) const {
    return find(section) != nullptr;
}

void TIniFile::EraseSection(const QString& section) {
    // Stopping at the first match is enough, because Load and WriteString add a section only when
    // find has none of that name.
    for (qsizetype i = 0; i < sections_.size(); ++i)
        if (sections_[i].Name.compare(section, Qt::CaseInsensitive) == 0) {
            sections_.removeAt(i);
            return;
        }
}

QString CdPlayerIniPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Tolvane/cdplayer.ini");
}
