#pragma once

#include "browse/export.h"

class QTreeView;
class QWidget;
class TImporter;

// The columns a grid shows, in the order the user arranged them.
QList<int> VisibleColumns(const QTreeView* grid);

// Exports every row of the temporary list: asks for the file name (filter is the save dialog's,
// with an .xlsx entry for Excel), writes it, catalogues a written playlist and opens a workbook
// with its associated program. Failures are shown; a cancelled dialog does nothing.
void ExportTemporaryList(QWidget* parent, QTreeView* out, TImporter& importer, TExportKind kind,
                         const QString& filter);
