/*
 * Finds, reads, writes and lists the column layout files, and works out the column order a layout
 * leads to. Reading and writing use separate paths: a layout is looked for in the data folder and
 * then in the program folder, while saving goes to the data folder. Both readers share one line
 * parser but differ in their limits and in how they report a bad line.
 */
#include "browse/columns.h"

#include "platform/folders.h"
#include "platform/safefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTextStream>
#include <algorithm>

namespace {

QString folderOf(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// "c=f": the column number and the flag character; false when the line has no such form.
bool parseLine(const QString& line, int& column, bool& shown) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // Needs at least one character on each side of the sign. In "12=1" the sign is at 2, giving
    // column 12 and the flag at position 3.
    if (eq <= 0 || eq + 1 >= line.size())
        return false;
    bool ok = false;
    column = line.left(eq).trimmed().toInt(&ok);
    if (!ok)
        return false;
    // Just the one character after the sign counts; anything but '1' there means hidden.
    shown = line[eq + 1] == QLatin1Char('1');
    return true;
}

} // namespace

QString ColumnLayoutFileName(const QString& name) {
    return name.toUpper().contains(QLatin1String(".CLM")) ? name : name + QStringLiteral(".clm");
}

QString ColumnLayoutSavePath(const QString& name) {
    return folderOf(DataFolder()) + ColumnLayoutFileName(name);
}

QString ColumnLayoutPath(const QString& name) {
    const QString own = ColumnLayoutSavePath(name);
    if (QFileInfo::exists(own))
        return own;
    return folderOf(ProgramFolder()) + ColumnLayoutFileName(name);
}

TColumnLayout ReadColumnLayout(const QString& path, int columnCount) {
    TColumnLayout layout;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return layout;
    layout.Exists = true;
    QTextStream in(&f);
    while (!in.atEnd() && layout.Entries.size() < columnCount) {
        const QString line = in.readLine();
        int column = 0;
        bool shown = false;
        // Leaves with Complete still false, which tells a damaged file from one that merely names
        // fewer columns than the grid has.
        if (!parseLine(line, column, shown) || column < 0 || column >= columnCount)
            return layout;
        layout.Entries << TColumnLayoutEntry{column, shown};
    }
    layout.Complete = true;
    return layout;
}

// The column numbers are not checked against a grid here, as no column count is known;
// ApplyColumnEntries skips those out of range.
QList<TColumnLayoutEntry> ReadLayoutForDialog(const QString& path) {
    QList<TColumnLayoutEntry> entries;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return entries;
    QTextStream in(&f);
    while (!in.atEnd() && entries.size() < 100) {
        const QString line = in.readLine();
        int column = 0;
        bool shown = false;
        if (!line.contains(QLatin1Char('=')) || !parseLine(line, column, shown))
            break;
        entries << TColumnLayoutEntry{column, shown};
    }
    return entries;
}

bool WriteColumnLayout(const QString& path, const QList<TColumnLayoutEntry>& entries) {
    // The folder may not exist yet when the first layout is saved.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QByteArray out;
    for (const TColumnLayoutEntry& e : entries)
        out += QByteArray::number(e.Column) + (e.Shown ? "=1\n" : "=0\n");
    return WriteFileSafely(path, out).Ok();
}

QStringList ListColumnLayouts() {
    QStringList names;
    QSet<QString> seen;
    // The data folder comes first, so its spelling is the one listed when both folders hold a
    // name: "Wide" there hides "wide" in the program folder.
    for (const QString& folder : {DataFolder(), ProgramFolder()}) {
        const QDir dir(folder);
        for (const QFileInfo& fi : dir.entryInfoList({QStringLiteral("*.clm")}, QDir::Files)) {
            const QString name = fi.fileName().left(fi.fileName().size() - 4);
            if (name.isEmpty() || seen.contains(name.toLower()))
                continue;
            seen.insert(name.toLower());
            names << name;
        }
    }
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return names;
}

// Works from left to right, so a placed column is not disturbed by later distinct ones. Order 0 1
// 2 3 with entries 3, 1 becomes 3 0 1 2 and then 3 1 0 2. Columns without an entry slide right in
// their old order, and an unknown column is skipped.
QList<int> ApplyLayoutOrder(QList<int> order, const QList<TColumnLayoutEntry>& entries) {
    for (int k = 0; k < entries.size() && k < order.size(); ++k) {
        const qsizetype from = order.indexOf(entries[k].Column);
        if (from < 0)
            continue;
        order.move(from, k);
    }
    return order;
}
