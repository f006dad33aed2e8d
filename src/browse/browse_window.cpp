/*
 * Turns clicks, keys and expansions in the collection tree into rows of the file grid, and handles
 * sorting, column layouts and the temporary list. A node's children are read when it expands.
 * ShowFiles reads a computer folder at once, but hands catalogue and group nodes to the shared job
 * through fillFromQuery, whose completion callback puts the rows in the grid. lastGroupStatement_
 * remembers the group the grid shows, and lastGrid_ the grid that header and menu commands act on.
 * The views must be in place before Init connects them.
 */
#include "browse/browse_window.h"

#include "browse/browsing.h"
#include "browse/collection_model.h"
#include "browse/columns.h"
#include "browse/columns_window.h"
#include "browse/filelist_model.h"
#include "browse/gridfill.h"
#include "cataloguing/progress.h"
#include "cataloguing/session.h"
#include "config/language.h"
#include "platform/backgroundjob.h"
#include "platform/settings.h"
#include "widgets/messages.h"

#include <QAction>
#include <QDateTime>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QTreeView>
#include <memory>

TBrowser::TBrowser(const TBrowserViews& views, TCatalogueSession& session, TProgress& progress,
                   TBackgroundJob& gridJob, QObject* parent)
    : QObject(parent), v_(views), session_(session), progress_(progress), job_(gridJob) {
    // A search fills the grid too: the group listed last is no longer what it shows.
    connect(&job_, &TBackgroundJob::RunningChanged, this, [this](bool running) {
        // Only a start clears the statement. Clearing it at the end of a run as well could wipe
        // the one ShowFiles' callback has just stored.
        if (running)
            lastGroupStatement_ = {};
    });
}

TBrowser::~TBrowser() = default;

// Call it once: the connections are not unique, so a second call would make every click act twice.
void TBrowser::Init() {
    const TSettingsKey key;
    Templates = LoadTemplates(key);
    v_.TreeModel->SetTopLevel(TopLevelNodes(Templates));
    // Rows are hidden by position, so this must follow SetTopLevel, and a change in the order of
    // the nodes TopLevelNodes returns would hide different ones.
    v_.Tree->setRowHidden(1, QModelIndex(), true);
    v_.Tree->setRowHidden(3, QModelIndex(), true);
    v_.Tree->setUniformRowHeights(true);

    connect(v_.Tree, &QTreeView::expanded, this, &TBrowser::treeExpanding);
    connect(v_.Tree, &QTreeView::clicked, this,
            [this](const QModelIndex& i) { treeClick(i, false); });
    connect(v_.Tree, &QTreeView::doubleClicked, this,
            [this](const QModelIndex& i) { treeClick(i, true); });
    v_.Tree->installEventFilter(this);

    for (QTreeView* grid : {v_.Files, v_.Out}) {
        // Key events reach the grid itself, while mouse events go to its viewport and header, so
        // eventFilter has to watch all three.
        grid->installEventFilter(this);
        grid->viewport()->installEventFilter(this);
        grid->header()->installEventFilter(this);
        grid->header()->setSectionsClickable(true);
        connect(grid->header(), &QHeaderView::sectionClicked, this, [this, grid](int column) {
            // Set before headerClick, which takes the grid to sort from lastGridOrFiles.
            lastGrid_ = grid;
            headerClick(column);
        });
    }
    lastGrid_ = v_.Files;
    connect(v_.Files, &QTreeView::clicked, this, [this] { filesClick(v_.Files); });
    connect(v_.Files, &QTreeView::doubleClicked, this, [this] { filesDblClick(); });
    connect(v_.Out, &QTreeView::clicked, this, [this] { filesClick(v_.Out); });
    connect(v_.Out->header(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) {
                // A layout picked from the menu is applied to the last grid, so the grid whose
                // header was clicked is recorded before the menu opens.
                lastGrid_ = v_.Out;
                v_.HeaderMenu->popup(v_.Out->header()->mapToGlobal(pos));
            });
    // Built anew at each opening, so that layouts saved or deleted since then are reflected.
    connect(v_.HeaderMenu, &QMenu::aboutToShow, this, &TBrowser::rebuildLayoutMenu);
}

void TBrowser::ApplyActiveLayout(const QString& name) {
    // The name is kept even when no such layout can be read; a complete read in LoadColumnLayout
    // then stores it again without its ".clm" ending.
    activeLayout_ = name;
    LoadColumnLayout(v_.Files, name);
    LoadColumnLayout(v_.Out, name);
}

QTreeView* TBrowser::lastGridOrFiles() const {
    // lastGrid_ is a QPointer: it is null before Init and again once its grid is destroyed, and
    // the file grid stands in.
    return lastGrid_ ? lastGrid_.data() : v_.Files;
}

void TBrowser::RefreshCollection() {
    // Forgotten so that the next click on the same group reads it again, as its files may have
    // changed.
    lastGroupStatement_ = {};
    TCollectionModel* model = v_.TreeModel;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex idx = model->index(row, 0);
        const TTreeNodeData* node = model->Node(idx);
        if (!node || (node->Code != nkCatalogue && node->Code != nkGroup))
            continue;
        // Must be read before the collapse, which would make it false.
        const bool wasExpanded = v_.Tree->isExpanded(idx);
        v_.Tree->collapse(idx);
        model->ClearChildren(idx);
        // Expanding emits the tree's expanded signal, so treeExpanding reads the children again.
        // Only the top node is reopened; branches that were open below it are not.
        if (wasExpanded)
            v_.Tree->expand(idx);
    }
}

void TBrowser::CatalogueReplaced() {
    // A listing of the old catalogue must not land in the grid.
    job_.Drop();
    v_.Tree->setCurrentIndex(QModelIndex());
    v_.Tree->clearSelection();
    RefreshCollection();
    v_.FilesModel->Clear();
    // Rows of the temporary list carry codes of the old catalogue.
    v_.OutModel->Clear();
    Q_EMIT CommentChanged(QString());
}

void TBrowser::treeExpanding(const QModelIndex& index) {
    // A scan or import is under way.
    if (progress_.Running)
        return;
    const TTreeNodeData* found = v_.TreeModel->Node(index);
    if (!found)
        return;
    // Copied because the pointer leads into the model, and handlers of the signals sent below
    // could change the tree while the node is still needed.
    const TTreeNodeData node = *found;
    TCatalogue& catalogue = session_.Catalogue;
    QList<TTreeNodeData> children;
    switch (node.Code) {
    case nkComputer:
        if (node.Level == 0) {
            QList<TRootInfo> roots;
            // The volumes are loaded at each expansion, so a drive attached since the last one
            // shows up when the node is opened again.
            session_.Disks.Volumes().Load();
            for (const TVolume& v : session_.Disks.Volumes().Volumes())
                roots << TRootInfo{v.Root, v.Kind};
            children = ComputerChildren(roots);
        } else {
            children = FolderChildren(node);
        }
        break;
    case nkCatalogue:
        // Only levels 0 (disks) and 3 (folders) have a look-up here. At other levels the list
        // stays empty and goes to SetChildren like that.
        if (node.Level == 0) {
            Q_EMIT BusyChanged(true);
            children = CatalogueDiskNodes(catalogue);
            Q_EMIT BusyChanged(false);
        } else if (node.Level == 3) {
            if (Debug)
                Q_EMIT CommentAppended(QStringLiteral("Creating SQL: ") +
                                       QString::number(QDateTime::currentMSecsSinceEpoch()));
            Q_EMIT BusyChanged(true);
            bool failed = false;
            children = CatalogueFolderNodes(catalogue, node, &failed);
            Q_EMIT BusyChanged(false);
            // Shown after the busy state has ended. The nodes that CatalogueFolderNodes returned
            // despite the failure are still set below.
            if (failed)
                ShowError(QStringLiteral("Last error"), v_.Tree->window());
        }
        break;
    case nkGroup:
        // An empty statement means there is no further level to read. The test comes before the
        // flag and the busy signal, so leaving here has nothing to undo.
        if (GroupLevelQuery(node).IsEmpty())
            break;
        Q_EMIT BusyChanged(true);
        // No other node opens while the values are read.
        progress_.Running = true;
        // The flag set above is the one tested at the top of this method. An exit between setting
        // and resetting it would keep every node from opening afterwards.
        children = GroupValueNodes(catalogue, node);
        progress_.Running = false;
        Q_EMIT BusyChanged(false);
        break;
    default:
        break;
    }
    v_.TreeModel->SetChildren(index, children);
}

void TBrowser::treeClick(const QModelIndex& index, bool doubleClick) {
    // A double click lists in either mode, a single one only when rgClick is 0. Qt sends clicked
    // as well during a double click, so in that mode ShowFiles can run more than once for it.
    if (doubleClick || Options().rgClick == 0)
        ShowFiles(index);
}

void TBrowser::fillFromQuery(const TSqlStatement& sql, qint32 groupCode,
                             std::function<void()> then) {
    // Emptied at once, so rows of the previous node are not taken for the new one's while the job
    // runs.
    v_.FilesModel->Clear();
    const QString text = LangText(ltFillingTheList);
    TGridFill fill = GridFillFor(session_.Catalogue, session_.Disks, TGridFill::TKind::Listing);
    fill.Listing = sql;
    fill.Fill.Filter = Filter();
    fill.Fill.Read.UseWinterTime = Options().UseWinterTime;
    // The state icons are judged when rows are drawn, not for every row of a large listing.
    fill.Fill.Read.CheckState = false;
    fill.Fill.GroupCode = groupCode;
    fill.Fill.ProgressText = text;
    // Shared by the worker, which writes it, and the completion callback, which reads it. Both
    // outlive this call, so a local variable would not do.
    auto result = std::make_shared<TGridFillResult>();
    job_.Start([fill = std::move(fill), result](
                   const std::atomic<bool>& cancelled) { *result = RunGridFill(fill, cancelled); },
               [this, result, then = std::move(then)](bool) {
                   // With nothing found the grid simply stays empty from the Clear above, and the
                   // comment pane keeps its text.
                   if (result->Found > 0) {
                       v_.FilesModel->SetRows(std::move(result->Rows));
                       Q_EMIT CommentChanged(QString());
                   }
                   // The new rows come in the statement's order, so a sort mark left from the
                   // previous listing would be wrong.
                   v_.FilesModel->ClearSortColumn();
                   v_.Files->header()->setSortIndicatorShown(false);
                   // Runs after the empty CommentChanged above; in the reverse order, the disk
                   // comment that a catalogue node's callback sends would be blanked again.
                   if (then)
                       then();
                   Q_EMIT ListingFinished();
               });
    Q_EMIT ListingStarted(text);
}

// Nodes that stand for no files (the computer and catalogue nodes at level 0, groups below level
// 2) match no branch and leave the grid as it is.
void TBrowser::ShowFiles(const QModelIndex& at) {
    const QModelIndex index = at.isValid() ? at : v_.Tree->currentIndex();
    const TTreeNodeData* found = v_.TreeModel->Node(index);
    if (!found)
        return;
    const TTreeNodeData node = *found;
    const TFormatFilter filter = Filter();
    if (node.Code == nkComputer && node.Level == 1) {
        // A folder of the computer is read here; a listing of the catalogue still running
        // would replace it.
        job_.Drop();
        Q_EMIT BusyChanged(true);
        // The grid stops showing a group here, so a click back on that group must not be skipped
        // as a repeat.
        lastGroupStatement_ = {};
        TFileRows rows;
        ListComputerFolder(node.FilePath, filter, session_.Readers, rows);
        v_.FilesModel->SetRows(std::move(rows));
        Q_EMIT BusyChanged(false);
        v_.FilesModel->ClearSortColumn();
        v_.Files->header()->setSortIndicatorShown(false);
        Q_EMIT ListingFinished();
    } else if (node.Code == nkCatalogue && node.Level != 0) {
        lastGroupStatement_ = {};
        const int drive = node.DriveCode;
        // The callback runs after this method has returned, so it captures the drive code by
        // value. A disk without history text leaves the comment pane as it is.
        fillFromQuery(ListingQuery(node, filter), 0, [this, drive] {
            const QString root = session_.Disks.DiskRootByCode(drive);
            if (const auto text = DiskCommentText(session_.Catalogue, drive, root))
                Q_EMIT CommentChanged(*text);
        });
    } else if (node.Code == nkGroup && node.Level >= 2) {
        const TSqlStatement sql = ListingQuery(node, filter);
        // The same group again: the list stays, unless its listing never got to the grid.
        if (sql == lastGroupStatement_ && !job_.Running())
            return;
        // Cleared now and stored only once the rows are in the grid. If another listing replaces
        // this one, its callback does not run, and a new click on the group reads it again.
        lastGroupStatement_ = {};
        fillFromQuery(sql, node.GroupCode, [this, sql] { lastGroupStatement_ = sql; });
    }
}

QList<TShellObjectData> TBrowser::SelectedRows(QTreeView* grid) const {
    QList<TShellObjectData> rows;
    if (!grid || !grid->selectionModel())
        return rows;
    // The cast is unchecked: a grid passed here must have a TFileListModel as its model.
    auto* model = static_cast<TFileListModel*>(grid->model());
    QList<int> numbers;
    for (const QModelIndex& i : grid->selectionModel()->selectedRows())
        numbers << i.row();
    // Qt returns selected rows in the order they were selected, so they are sorted into grid
    // order: rows picked as 7, 2, 5 come out as 2, 5, 7.
    std::sort(numbers.begin(), numbers.end());
    for (int r : numbers)
        rows << model->RowWithState(r);
    return rows;
}

void TBrowser::copyToOut(const QList<TShellObjectData>& rows) {
    v_.OutModel->AppendUnique(rows);
}

void TBrowser::btnDownClick() {
    copyToOut(SelectedRows(v_.Files));
}

void TBrowser::btnDownAllClick() {
    TFileListModel* m = v_.FilesModel;
    QList<TShellObjectData> rows;
    rows.reserve(m->rowCount());
    // Listings are filled with CheckState off, so rows are taken with RowWithState rather than
    // Row.
    for (int r = 0; r < m->rowCount(); ++r)
        rows << m->RowWithState(r);
    copyToOut(rows);
}

void TBrowser::btnClearClick() {
    v_.OutModel->Clear();
}

void TBrowser::filesClick(QTreeView* grid) {
    const QModelIndex current = grid->currentIndex();
    if (!current.isValid())
        return;
    Q_EMIT FocusedRowChanged(static_cast<TFileListModel*>(grid->model())->Row(current.row()));
    if (grid != v_.Files)
        return; // the temporary list shows pictures and lyrics only
    // Blanked before the Code test, so a row that has no catalogue entry does not keep the
    // previous file's comment.
    Q_EMIT CommentChanged(QString());
    const TShellObjectData row = v_.FilesModel->Row(current.row());
    if (row.Code <= 0)
        return;
    // The drive letters are mapped again first, because the comment text is built from the disks.
    session_.Disks.BuildDriveLetterMap(true);
    Q_EMIT CommentChanged(
        FileCommentText(session_.Catalogue, session_.Disks, row, Options().UseWinterTime));
}

void TBrowser::filesDblClick() {
    // Only the value 2 makes a double click copy; with other values it does nothing here.
    if (Options().rgFilesClick == 2)
        copyToOut(SelectedRows(v_.Files));
}

void TBrowser::headerClick(int column) {
    QTreeView* grid = lastGridOrFiles();
    auto* model = static_cast<TFileListModel*>(grid->model());
    // A click on another column sorts ascending, and one on the current column turns the order
    // round: three clicks on column 3 give ascending, descending, ascending. After a new listing
    // ClearSortColumn makes the next click start ascending.
    const bool descending = model->SortColumn() == column ? !model->SortDescending() : false;
    model->SortBy(column, descending);
    grid->header()->setSortIndicatorShown(true);
    grid->header()->setSortIndicator(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TBrowser::pmnUpdateFilesClick() {
    // The rows are copies, so the import loop does not depend on the grid's selection staying the
    // same.
    const QList<TShellObjectData> rows = SelectedRows(lastGridOrFiles());
    if (rows.isEmpty())
        return;
    session_.Disks.BuildDriveLetterMap(true);
    Q_EMIT BusyChanged(true);
    for (const TShellObjectData& r : rows)
        if (r.Code > 0)
            session_.Importer.ImportFile(r.FilePath, true, r.DriveCode);
    Q_EMIT BusyChanged(false);
}

void TBrowser::LoadColumnLayout(QTreeView* grid, const QString& name) {
    if (!grid || name.isEmpty())
        return;
    QHeaderView* header = grid->header();
    const TColumnLayout layout = ReadColumnLayout(ColumnLayoutPath(name), header->count());
    if (!layout.Exists)
        return;
    // Entries of a partly read layout are applied too, but only a complete one becomes the active
    // layout.
    ApplyColumnEntries(grid, layout.Entries);
    if (layout.Complete) {
        activeLayout_ = name;
        // The active name is kept without its ending in any letter case: "Wide.CLM" becomes
        // "Wide".
        if (activeLayout_.endsWith(QLatin1String(".clm"), Qt::CaseInsensitive))
            activeLayout_.chop(4);
        Q_EMIT ActiveLayoutChanged(activeLayout_);
    }
}

void TBrowser::rebuildLayoutMenu() {
    QMenu* menu = v_.HeaderMenu;
    for (QAction* a : menu->actions()) {
        // Entries of the last opening are known by their property. Every separator goes too, so a
        // fixed one put in this menu elsewhere would be lost at the first opening.
        if (a->property("layoutItem").toBool() || a->isSeparator()) {
            menu->removeAction(a);
            // removeAction only detaches the action, which would otherwise live on and pile up
            // with each opening. Looping while removing works because actions() returns a copy of
            // the list.
            a->deleteLater();
        }
    }
    const QStringList names = ListColumnLayouts();
    if (!names.isEmpty())
        menu->addSeparator();
    // The menu takes the first 20 layouts at most: of 25 names, the last five are left out.
    for (const QString& n : names.mid(0, 20)) {
        QAction* a = menu->addAction(n);
        a->setProperty("layoutItem", true);
        connect(a, &QAction::triggered, this, [this, a] {
            QString name = a->text();
            name.remove(QLatin1Char('&'));
            LoadColumnLayout(lastGridOrFiles(), name);
        });
    }
}

void TBrowser::pmnDesignColumnsClick() {
    QTreeView* grid = lastGridOrFiles();
    TfmColumns dialog(grid, activeLayout_, grid->window());
    dialog.exec();
    // Closing the dialog without choosing a layout leaves the active name as it was.
    if (!dialog.ChosenLayout().isEmpty()) {
        activeLayout_ = dialog.ChosenLayout();
        Q_EMIT ActiveLayoutChanged(activeLayout_);
    }
}

bool TBrowser::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Without mouse tracking Qt reports moves only while a button is held, so Enter is what
    // catches the pointer arriving. The event is not consumed.
    if (type == QEvent::Enter || type == QEvent::MouseMove) {
        for (QTreeView* grid : {v_.Files, v_.Out})
            if (watched == grid->viewport() || watched == grid->header())
                lastGrid_ = grid;
    } else if (type == QEvent::KeyRelease) {
        // Handled on release because the view moves its current index on the press; by now the
        // index is the new row.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (watched == v_.Tree && (key == Qt::Key_Up || key == Qt::Key_Down)) {
            if (Options().rgClick == 0)
                ShowFiles(v_.Tree->currentIndex());
        } else if (watched == v_.Files) {
            filesClick(v_.Files);
        } else if (watched == v_.Out) {
            filesClick(v_.Out);
        }
    } else if (type == QEvent::KeyPress && watched == v_.Out &&
               static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        // Row numbers are gathered before anything is removed, since each removal shifts the rows
        // below it.
        QList<int> rows;
        for (const QModelIndex& i : v_.Out->selectionModel()->selectedRows())
            rows << i.row();
        v_.OutModel->RemoveRows(rows);
        // Consumed, so the grid does not handle the Delete key itself.
        return true;
    }
    return QObject::eventFilter(watched, event);
}
