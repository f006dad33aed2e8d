#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Named column layouts: ".clm" text files, one line "column=flag" per position (flag 1 shown,
// 0 hidden). Shipped layouts live in the program folder; the user's own are written to the
// data folder, which wins when both hold a name.

struct TColumnLayoutEntry {
    int Column = 0;
    bool Shown = true;
    bool operator==(const TColumnLayoutEntry&) const = default;
};

struct TColumnLayout {
    bool Exists = false;   // the file was there
    bool Complete = false; // read to its end (or to the grid's column count) without a bad line
    QList<TColumnLayoutEntry> Entries; // position k: the column shown there
};

// The file name of a layout: ".clm" is added unless the upper-cased name contains ".CLM".
QString ColumnLayoutFileName(const QString& name);
// Where a layout of that name is read from: the data folder's file if there, else the program
// folder's.
QString ColumnLayoutPath(const QString& name);
// Where the user's layouts are written.
QString ColumnLayoutSavePath(const QString& name);

// Reads at most columnCount lines; a line that is not "number=flag" with a column number in
// range stops the reading (the entries before it are kept).
TColumnLayout ReadColumnLayout(const QString& path, int columnCount);
// The columns dialog's reading: lines until one without "=" (at most 100).
QList<TColumnLayoutEntry> ReadLayoutForDialog(const QString& path);
bool WriteColumnLayout(const QString& path, const QList<TColumnLayoutEntry>& entries);

// Layout names (file names without ".clm", empty names skipped), program folder and data
// folder together, sorted without regard to case.
QStringList ListColumnLayouts();

// The order of logical columns by visual position after applying a layout to a grid whose
// order was order: entry k moves its column to position k.
QList<int> ApplyLayoutOrder(QList<int> order, const QList<TColumnLayoutEntry>& entries);
