/*
 * Carries out an export asked for from the user interface. ExportTemporaryList settles the path,
 * cell form and columns, leaves the writing to ExportRows, and reports problems in message boxes.
 * The columns come from the grid's header at that moment, so a table follows the order and
 * visibility on screen.
 */
#include "browse/export_window.h"

#include "browse/filelist_model.h"
#include "config/language.h"
#include "platform/filenames.h"
#include "platform/settings.h"
#include "widgets/messages.h"

#include <QDesktopServices>
#include <QDir>
#include <QHeaderView>
#include <QStandardPaths>
#include <QTreeView>
#include <QUrl>

QList<int> VisibleColumns(const QTreeView* grid) {
    QList<int> columns;
    const QHeaderView* header = grid->header();
    for (int v = 0; v < header->count(); ++v) {
        // v is the position on screen. With four columns, 3 moved to the front and 1 hidden, the
        // result is 3, 0, 2.
        const int logical = header->logicalIndex(v);
        if (!header->isSectionHidden(logical))
            columns << logical;
    }
    return columns;
}

void ExportTemporaryList(QWidget* parent, QTreeView* out, TImporter& importer, TExportKind kind,
                         const QString& filter) {
    auto* model = qobject_cast<TFileListModel*>(out->model());
    if (!model)
        return;
    // The kind's own entry comes first, so the dialog starts on it.
    QStringList entries = filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    // Added before the search so that the Excel kind finds an entry as well; when no entry holds
    // the pattern, this one stays first.
    entries.prepend(QStringLiteral("Excel workbook (*.xlsx)"));
    const QString pattern = QStringLiteral("*.") + ExportExtension(kind);
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].contains(pattern)) {
            entries.move(i, 0);
            break;
        }
    QString start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!QDir(start).exists())
        start = QDir::homePath();
    const QString chosen = Messenger().ChooseFile(parent, TFileDialogKind::Save, QString(),
                                                  entries.join(QStringLiteral(";;")), start);
    if (chosen.isEmpty())
        return;
    const QString path = ExportFileName(chosen, kind);
    // Cells are guarded against formulas unless the user's settings ask for raw values.
    const TCellForm form = TSettingsKey().ReadBool(QStringLiteral("ExportRawCells"))
                               ? TCellForm::Raw
                               : TCellForm::Guarded;
    if (const TResult written =
            ExportRows(model->Rows(), VisibleColumns(out), kind, path, &importer, form);
        !written) {
        ShowError(written.WithContext(path).Message(), parent);
        return;
    }
    // Failing to open the workbook is only a notice, since the file is already written.
    if (kind == TExportKind::Excel && !QDesktopServices::openUrl(FileUrl(path)))
        MessageDlg(QStringLiteral("%1 was written, but no program opened it.").arg(path),
                   TMsgKind::Information, TMsgButtons::Ok, parent);
}
