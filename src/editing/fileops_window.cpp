/*
 * Runs the copy, move and delete commands on the rows selected in the active grid. A command turns
 * the selection into sorted row numbers and a parallel list of row records, lets a fresh
 * TFileOperations work between two BusyChanged signals, and brings the grid in line with the
 * result before reporting failures. Results count positions in that parallel list, so indexes[i]
 * leads from a result back to its grid row. CopyTo and MoveTo feed the submenus, which Rebuild
 * must fill again after either list changes.
 */
#include "editing/fileops_window.h"

#include "browse/filelist_model.h"
#include "cataloguing/progress.h"
#include "config/language.h"
#include "widgets/messages.h"

#include <QAction>
#include <QGuiApplication>
#include <QHash>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeView>
#include <algorithm>

namespace {

// Overwrite / skip / overwrite all / cancel, as file managers ask it.
TOverwriteAnswer askOverwrite(QWidget* parent, const QString& target) {
    // Nobody can press a button on these platforms, so exec would wait forever. Skipping keeps the
    // existing file.
    if (QGuiApplication::platformName() == QLatin1String("offscreen") ||
        QGuiApplication::platformName() == QLatin1String("minimal"))
        return TOverwriteAnswer::Skip;
    QMessageBox box(QMessageBox::Question, QLatin1String(ProductName),
                    QStringLiteral("%1\nis already there. Replace it?").arg(target),
                    QMessageBox::NoButton, parent);
    QPushButton* replace = box.addButton(QStringLiteral("&Replace"), QMessageBox::YesRole);
    QPushButton* all = box.addButton(QStringLiteral("Replace &all"), QMessageBox::YesRole);
    QPushButton* skip = box.addButton(QStringLiteral("&Skip"), QMessageBox::NoRole);
    box.addButton(QMessageBox::Cancel);
    // Enter keeps the existing file; replacing it takes a deliberate choice.
    box.setDefaultButton(skip);
    box.exec();
    if (box.clickedButton() == replace)
        return TOverwriteAnswer::Overwrite;
    if (box.clickedButton() == all)
        return TOverwriteAnswer::OverwriteAll;
    if (box.clickedButton() == skip)
        return TOverwriteAnswer::Skip;
    // Escape and closing the box count as the Cancel button, so both end up here and stop the
    // walk.
    return TOverwriteAnswer::Cancel;
}

} // namespace

TFileOpsMenus::TFileOpsMenus(const TActions& actions, TCatalogueSession& session,
                             TProgress& progress, QWidget* window)
    : QObject(window), a_(actions), session_(session), progress_(progress), window_(window) {
    // An empty folder makes CopyOrMove ask for one; the remembered folders pass their own path
    // instead.
    connect(a_.CopyToNew, &QAction::triggered, this, [this] { CopyOrMove(false, QString()); });
    connect(a_.MoveToNew, &QAction::triggered, this, [this] { CopyOrMove(true, QString()); });
    connect(a_.ClearCopyList, &QAction::triggered, this, [this] { ClearList(false); });
    connect(a_.ClearMoveList, &QAction::triggered, this, [this] { ClearList(true); });
    connect(a_.DeleteFiles, &QAction::triggered, this, &TFileOpsMenus::DeleteFiles);
    connect(a_.DeleteFromDatabase, &QAction::triggered, this, &TFileOpsMenus::DeleteFromDatabase);
    for (QAction* a : {a_.CopyToNew, a_.MoveToNew, a_.ClearCopyList, a_.ClearMoveList,
                       a_.DeleteFiles, a_.DeleteFromDatabase})
        a->setEnabled(true);
    a_.ClearCopyList->setToolTip(LangText(434));
    a_.ClearMoveList->setToolTip(LangText(434));
}

void TFileOpsMenus::Rebuild() {
    auto fill = [this](QMenu* menu, QAction* clear, QAction* choose, const QStringList& folders,
                       bool move) {
        // Deletes the folder actions the menu owns, and their connections with them, so repeated
        // rebuilds leave no stale items behind.
        menu->clear();
        menu->addAction(clear);
        menu->addAction(choose);
        if (!folders.isEmpty())
            menu->addSeparator();
        for (const QString& folder : folders) {
            QString caption = folder;
            // A single & would mark a shortcut key: /music/R&D/ is captioned /music/R&&D/ and
            // shows as R&D. The data and the slot keep the path unescaped.
            caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
            QAction* a = menu->addAction(caption);
            a->setData(folder);
            connect(a, &QAction::triggered, this,
                    [this, move, folder] { CopyOrMove(move, folder); });
        }
        menu->setEnabled(true);
    };
    fill(a_.CopyMenu, a_.ClearCopyList, a_.CopyToNew, CopyTo, false);
    fill(a_.MoveMenu, a_.ClearMoveList, a_.MoveToNew, MoveTo, true);
}

QList<int> TFileOpsMenus::selectedIndexes(QTreeView* grid) const {
    QList<int> indexes;
    if (!grid || !grid->selectionModel())
        return indexes;
    for (const QModelIndex& i : grid->selectionModel()->selectedRows())
        indexes << i.row();
    // selectedRows promises no order; sorted, the files are handled from the top of the grid down.
    std::sort(indexes.begin(), indexes.end());
    return indexes;
}

void TFileOpsMenus::removeDone(QTreeView* grid, const QList<int>& indexes,
                               const TFileOpResult& result) {
    auto* model = qobject_cast<TFileListModel*>(grid->model());
    QList<int> rows;
    // Done holds positions in the selection, not grid rows: with indexes 2, 5, 9 and Done 0, 2,
    // rows 2 and 9 go and row 5 stays. They go in one call, because removing row 2 first would
    // shift the others.
    for (int i : result.Done)
        rows << indexes[i];
    if (model)
        model->RemoveRows(rows);
}

void TFileOpsMenus::showMoved(QTreeView* grid, const QList<int>& indexes,
                              const QList<TShellObjectData>& rows, const TFileOpResult& result) {
    QHash<qint32, TShellObjectData> byOldCode;
    // Done and Moved run in step: entry k of both is the same file.
    for (qsizetype k = 0; k < result.Done.size() && k < result.Moved.size(); ++k) {
        const int i = result.Done[k];
        if (auto* model = qobject_cast<TFileListModel*>(grid->model()))
            model->MoveRow(indexes[i], result.Moved[k]);
        // Without a positive code a row cannot be matched in another grid, so it is updated in the
        // acting grid only.
        if (rows[i].Code > 0)
            byOldCode.insert(rows[i].Code, result.Moved[k]);
    }
    // The same files in the other grid.
    const QList<QTreeView*> grids = Grids ? Grids() : QList<QTreeView*>();
    for (QTreeView* other : grids) {
        auto* model = other ? qobject_cast<TFileListModel*>(other->model()) : nullptr;
        if (!model || other == grid)
            continue;
        // Rows are matched by the code they had before the move. The hash keeps this to one pass
        // over the grid, however many files moved.
        for (int r = 0; r < model->rowCount(); ++r)
            if (const auto moved = byOldCode.constFind(model->Rows().Code(size_t(r)));
                moved != byOldCode.constEnd())
                model->MoveRow(r, *moved);
    }
}

void TFileOpsMenus::report(const TFileOpResult& result) {
    // A refusal means nothing was done, so it is shown alone.
    if (!result.Refused.isEmpty()) {
        ShowError(result.Refused, window_);
        return;
    }
    if (result.Failures.isEmpty())
        return;
    QStringList lines;
    for (const TFileOpFailure& f : result.Failures.mid(0, 30))
        lines << f.Path + QStringLiteral(": ") + f.Reason;
    // Keeps the message box to a readable height: 42 failures give 30 lines and "... and 12 more".
    if (result.Failures.size() > 30)
        lines << QStringLiteral("... and %1 more").arg(result.Failures.size() - 30);
    MessageDlg(QStringLiteral("These files could not be handled:\n") +
                   lines.join(QLatin1Char('\n')),
               TMsgKind::Warning, TMsgButtons::Ok, window_);
}

void TFileOpsMenus::CopyOrMove(bool move, const QString& chosen) {
    QTreeView* grid = ActiveGrid ? ActiveGrid() : nullptr;
    auto* model = grid ? qobject_cast<TFileListModel*>(grid->model()) : nullptr;
    if (!model)
        return;
    QString folder = chosen;
    if (folder.isEmpty())
        folder = Messenger().ChooseFile(window_, TFileDialogKind::Folder,
                                        LangText(move ? 441 : 439), QString(), QString());
    // Still empty after the dialog means the user gave up, so nothing is done or remembered.
    if (folder.isEmpty())
        return;
    // Taken after the folder dialog has closed, so it is the selection at the moment the work
    // starts.
    const QList<int> indexes = selectedIndexes(grid);
    QList<TShellObjectData> rows;
    for (int r : indexes)
        rows << model->Row(r);
    TFileOperations ops(session_);
    ops.StopPlayback = StopPlayback;
    ops.AskOverwrite = [this](const QString&, const QString& target) {
        return askOverwrite(window_, target);
    };
    // No return may come between the two signals, or listeners would stay busy.
    Q_EMIT BusyChanged(true);
    const QString phase = LangText(move ? 437 : 436);
    const TFileOpResult result = move ? ops.MoveFiles(rows, folder, &progress_, phase)
                                      : ops.CopyFiles(rows, folder, &progress_, phase);
    Q_EMIT BusyChanged(false);
    // Copying leaves the listed rows as they are. After a move they are updated before report
    // opens its message, while the row numbers taken above still apply.
    if (move)
        showMoved(grid, indexes, rows, result);
    // The folder is remembered even when some files failed, but not when it was refused. A folder
    // already in the list changes nothing, so picking one from the submenu does not rebuild the
    // menu whose action is still being handled.
    if (result.Refused.isEmpty() && RememberFolder(move ? MoveTo : CopyTo, folder))
        Rebuild();
    report(result);
}

void TFileOpsMenus::ClearList(bool move) {
    if (MessageDlg(LangText(435), TMsgKind::Confirmation, TMsgButtons::YesNo, window_) !=
        TMsgResult::Yes)
        return;
    (move ? MoveTo : CopyTo).clear();
    Rebuild();
}

void TFileOpsMenus::DeleteFiles() {
    QTreeView* grid = ActiveGrid ? ActiveGrid() : nullptr;
    auto* model = grid ? qobject_cast<TFileListModel*>(grid->model()) : nullptr;
    const QList<int> indexes = selectedIndexes(grid);
    // selectedIndexes accepts a null grid and returns an empty list, so this one test covers a
    // missing grid, a foreign model and an empty selection.
    if (!model || indexes.isEmpty())
        return;
    // Asked once, so the question shown and the deletion done agree even if the setting changes
    // meanwhile.
    const bool permanent = PermanentDelete();
    // One file is named, so the user sees which one goes.
    const QString what = indexes.size() == 1
                             ? QStringLiteral("\u201c%1\u201d").arg(model->Row(indexes[0]).FileName)
                             : QStringLiteral("%1 files").arg(indexes.size());
    const QString question =
        permanent ? QStringLiteral("Delete %1 for good? This cannot be undone.").arg(what)
                  : QStringLiteral("Move %1 to the trash?").arg(what);
    if (MessageDlg(question, TMsgKind::Confirmation, TMsgButtons::YesNo, window_) !=
        TMsgResult::Yes)
        return;
    QList<TShellObjectData> rows;
    for (int r : indexes)
        rows << model->Row(r);
    TFileOperations ops(session_);
    ops.StopPlayback = StopPlayback;
    Q_EMIT BusyChanged(true);
    const TFileOpResult result = ops.DeleteFiles(rows, permanent, &progress_, LangText(227));
    Q_EMIT BusyChanged(false);
    // Only files that really went lose their row; a failed one stays listed and is named by
    // report.
    removeDone(grid, indexes, result);
    report(result);
}

void TFileOpsMenus::DeleteFromDatabase() {
    QTreeView* grid = ActiveGrid ? ActiveGrid() : nullptr;
    auto* model = grid ? qobject_cast<TFileListModel*>(grid->model()) : nullptr;
    const QList<int> indexes = selectedIndexes(grid);
    if (!model || indexes.isEmpty())
        return;
    QList<TShellObjectData> rows;
    for (int r : indexes)
        rows << model->Row(r);
    // StopPlayback is not passed on: the files stay on disk, so a playing one need not be
    // released.
    TFileOperations ops(session_);
    Q_EMIT BusyChanged(true);
    const TFileOpResult result = ops.DeleteFromDatabase(rows, &progress_, LangText(231));
    Q_EMIT BusyChanged(false);
    removeDone(grid, indexes, result);
    report(result);
    // These rows are not in Done, so removeDone leaves them listed. With 5 selected and 2 already
    // gone, the message says 2 of the 5.
    if (result.NotInCatalogue > 0 && result.Refused.isEmpty())
        MessageDlg(QStringLiteral("%1 of the %2 selected file(s) were no longer in the catalogue: "
                                  "nothing was removed for them.")
                       .arg(result.NotInCatalogue)
                       .arg(rows.size()),
                   TMsgKind::Information, TMsgButtons::Ok, window_);
}
