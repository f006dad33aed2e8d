#pragma once

// Export of a list of file rows: CSV and TSV text, an Excel workbook, M3U and PLS playlists.
// Tables carry the columns given (the grid's visible columns in their displayed order);
// playlists always carry the full paths.

#include "browse/filelist.h"
#include "platform/result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

class TImporter;

// The kinds in the order of the export menu.
enum class TExportKind { Excel, Csv, Tsv, M3U, Pls };

// "csv", "tsv", "xlsx", "m3u", "pls"; nothing for any other name (case ignored).
std::optional<TExportKind> ExportKindNamed(const QString& name);
// The ending a chosen file name gets when it has no dot at all: "csv", "tsv", "xlsx", ...
QString ExportExtension(TExportKind kind);
QString ExportFileName(const QString& chosen, TExportKind kind);

// One field of a ";"-separated line: quoted, its quotes doubled, when it holds the separator, a
// quote or a line break.
QString CsvField(const QString& value);
// One field of a tab-separated line: tabs and line breaks become blanks.
QString TsvField(const QString& value);

// How CSV and TSV cells that a spreadsheet would read as a formula are written. Guarded: a
// cell beginning with "=", "+", "-", "@", a tab or a carriage return gets a leading "'", so a
// spreadsheet shows it as text and runs nothing (a negative "-5" in a text column too). Raw:
// every value as it is. Cells the program makes itself (numbers, lengths, sizes, the lyrics
// flag) cannot hold a formula and are never changed.
enum class TCellForm { Guarded, Raw };
// The value with its "'" when it begins with a formula character.
QString GuardedCell(const QString& value);

// The header captions of the columns (the grids' header texts).
QStringList ExportHeaders(const QList<int>& columns);
// The text of a CSV or TSV export: UTF-8 with a byte-order mark, a header line, one line per
// row, lines ending in CR LF, and one more line break at the end.
QByteArray ExportTableBytes(const TFileRows& rows, const QList<int>& columns, TExportKind kind,
                            TCellForm form = TCellForm::Guarded);
// The playlist text of the rows (M3U or PLS).
QByteArray ExportPlaylistBytes(const TFileRows& rows, TExportKind kind);
// The bytes of any text kind (not Excel).
QByteArray ExportBytes(const TFileRows& rows, const QList<int>& columns, TExportKind kind,
                       TCellForm form = TCellForm::Guarded);

// A table for the workbook writer: a header row, then rows of cells. A cell holding a number
// (int, qint64, double) is written as a number; anything else as its text, never a formula.
struct TXlsxTable {
    QString SheetName;
    QStringList Header;
    int RowCount = 0;
    std::function<QVariantList(int row)> Row;
};
// Writes an .xlsx workbook with one sheet; the file at path is replaced only by a complete
// workbook.
TResult WriteXlsx(const QString& path, const TXlsxTable& table);

// Writes the export of every row to path (created or replaced as a whole). A written playlist
// is catalogued at once through importer when one is given.
TResult ExportRows(const TFileRows& rows, const QList<int>& columns, TExportKind kind,
                   const QString& path, TImporter* importer = nullptr,
                   TCellForm form = TCellForm::Guarded);
