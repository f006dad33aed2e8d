/*
 * Connects the main window's tree, two file grids and comment pane with the catalogue's queries.
 * Expanding a node leads to treeExpanding, which fetches its children anew; clicking one leads
 * through treeClick to ShowFiles, which lists a folder directly or runs a statement through
 * fillFromQuery. Header clicks and the column commands act on lastGrid_, which eventFilter moves
 * to the grid under the mouse. Init makes the connections and installs the filters, so nothing
 * here reacts to the user before it has run. ShowBusy and HideBusy both process events, so other
 * handlers can run inside them.
 */
#include "mainwindow/browse_window.h"

#include "browse/columns.h"
#include "cataloguing/scan.h"
#include "cataloguing/session.h"
#include "cataloguing/wait_window.h"
#include "config/language.h"
#include "config/options.h"
#include "mainwindow/columns_window.h"
#include "mainwindow/main_window.h"
#include "mainwindow/options_window.h"
#include "platform/settings.h"
#include "store/mysqlite.h"
#include "widgets/messages.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTreeView>

namespace {

// Without an options window the defaults of TOptions apply, so callers need no null check.
TOptions optionsOf(Tfm* fm) {
    return fm->fmOptions ? fm->fmOptions->Values() : TOptions();
}

} // namespace

// Busy is a flag and not a count: one HideBusy ends it however many ShowBusy calls came before.
// Processing events lets the status text be painted before the caller blocks, but it also lets
// waiting clicks and keys run their handlers inside this call.
void Tfm::ShowBusy() {
    Busy = true;
    if (StatusPanel1)
        StatusPanel1->setText(LangText(270));
    QCoreApplication::processEvents();
}

void Tfm::HideBusy() {
    Busy = false;
    if (StatusPanel1)
        StatusPanel1->clear();
    QCoreApplication::processEvents();
}

TBrowser::TBrowser(Tfm* fm) : QObject(fm), fm_(fm) {}

TBrowser::~TBrowser() = default;

// Dereferences the window's Session, which must therefore be set before a handler needs it.
TCatalogueSession& TBrowser::session() {
    return *fm_->Session;
}

void TBrowser::Init() {
    const TSettingsKey key;
    Templates = LoadTemplates(key);
    fm_->treeModel->SetTopLevel(TopLevelNodes(Templates));
    // Rows can be hidden only once they exist, so this follows SetTopLevel. Rows count from 0: the
    // second and fourth top nodes are hidden.
    fm_->tree->setRowHidden(1, QModelIndex(), true);
    fm_->tree->setRowHidden(3, QModelIndex(), true);
    fm_->tree->setUniformRowHeights(true);

    connect(fm_->tree, &QTreeView::expanded, this, &TBrowser::treeExpanding);
    connect(fm_->tree, &QTreeView::clicked, this,
            [this](const QModelIndex& i) { treeClick(i, false); });
    connect(fm_->tree, &QTreeView::doubleClicked, this,
            [this](const QModelIndex& i) { treeClick(i, true); });
    fm_->tree->installEventFilter(this);

    for (QTreeView* grid : {fm_->treeFiles, fm_->treeOut}) {
        // Keys arrive at the view itself while mouse events over the rows arrive at its viewport,
        // so both need the filter, and the header too.
        grid->installEventFilter(this);
        grid->viewport()->installEventFilter(this);
        grid->header()->installEventFilter(this);
        grid->header()->setSectionsClickable(true);
        connect(grid->header(), &QHeaderView::sectionClicked, this, [this, grid](int column) {
            if (grid == fm_->treeFiles || grid == fm_->treeOut) {
                // Set before headerClick, which takes no grid and sorts whichever one lastGrid_
                // names.
                lastGrid_ = grid;
                headerClick(column);
            }
        });
    }
    lastGrid_ = fm_->treeFiles;
    connect(fm_->treeFiles, &QTreeView::clicked, this, [this] { filesClick(fm_->treeFiles); });
    connect(fm_->treeFiles, &QTreeView::doubleClicked, this, [this] { filesDblClick(); });
    connect(fm_->treeOut, &QTreeView::clicked, this, [this] { filesClick(fm_->treeOut); });
    connect(fm_->treeOut->header(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) {
                lastGrid_ = fm_->treeOut;
                fm_->PopupFilesHeader->popup(fm_->treeOut->header()->mapToGlobal(pos));
            });
    connect(fm_->PopupFilesHeader, &QMenu::aboutToShow, this, &TBrowser::rebuildLayoutMenu);

    // Looks the action up by object name, and passes over a name the window does not have. An
    // action that is found is enabled together with getting its handler.
    auto wire = [this](const char* name, void (TBrowser::*slot)()) {
        if (QAction* a = fm_->findChild<QAction*>(QLatin1String(name))) {
            a->setEnabled(true);
            connect(a, &QAction::triggered, this, slot);
        }
    };
    wire("btnDown", &TBrowser::btnDownClick);
    wire("btnDownAll", &TBrowser::btnDownAllClick);
    wire("btnClear", &TBrowser::btnClearClick);
    wire("pmnUpdateFiles", &TBrowser::pmnUpdateFilesClick);
    wire("pmnDesignColumns", &TBrowser::pmnDesignColumnsClick);
}

void TBrowser::ApplyActiveLayout() {
    // A copy, because LoadColumnLayout may write Settings.ActiveColumn during the first call; the
    // second grid must still get the same name.
    const QString active = fm_->Settings.ActiveColumn;
    LoadColumnLayout(fm_->treeFiles, active);
    LoadColumnLayout(fm_->treeOut, active);
}

TFormatFilter TBrowser::CurrentFilter() const {
    QStringList down;
    for (const QString& n : FormatButtonNames())
        if (QAction* a = fm_->findChild<QAction*>(n); a && a->isChecked())
            down << n;
    return TFormatFilter::FromNames(down);
}

void TBrowser::RefreshCollection() {
    // Forgets the last grouping statement, so that the next click on the same group node queries
    // the changed catalogue instead of keeping the old rows.
    lastGroupStatement_ = {};
    TCollectionModel* model = fm_->treeModel;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex idx = model->index(row, 0);
        const TTreeNodeData* node = model->Node(idx);
        if (!node || (node->Code != nkCatalogue && node->Code != nkGroup))
            continue;
        // The state is read before collapsing. Collapsing matters because expanding an already
        // expanded node emits no signal, and it is the expanded signal that makes treeExpanding
        // fetch the children again.
        const bool wasExpanded = fm_->tree->isExpanded(idx);
        fm_->tree->collapse(idx);
        model->ClearChildren(idx);
        if (wasExpanded)
            fm_->tree->expand(idx);
    }
}

void TBrowser::treeExpanding(const QModelIndex& index) {
    // A scan or import is under way.
    if (fm_->fmWait && fm_->fmWait->Running)
        return;
    TCollectionModel* model = fm_->treeModel;
    const TTreeNodeData* found = model->Node(index);
    if (!found)
        return;
    // Copied because ShowBusy processes events, and the model may change its nodes before the
    // children are built.
    const TTreeNodeData node = *found;
    TMySQLite& q = fm_->Catalogue.Query;
    QList<TTreeNodeData> children;
    switch (node.Code) {
    case nkComputer:
        if (node.Level == 0) {
            QList<TRootInfo> roots;
            // Loaded at each expansion, so a volume added since the last one shows up when the
            // node is opened again.
            session().Disks.Volumes().Load();
            for (const TVolume& v : session().Disks.Volumes().Volumes())
                roots << TRootInfo{v.Root, v.Kind};
            children = ComputerChildren(roots);
        } else {
            children = FolderChildren(node);
        }
        break;
    case nkCatalogue:
        if (node.Level == 0) {
            fm_->ShowBusy();
            // A negative result means failure. Zero still goes to DiskChildren, unlike the group
            // case below, which needs at least one row.
            if (q.ExecSQL(DiskLevelQuery()) >= 0)
                children = DiskChildren(q);
            fm_->HideBusy();
        } else if (node.Level == 3) {
            if (fm_->Settings.debug)
                fm_->memComment->append(QStringLiteral("Creating SQL: ") +
                                        QString::number(QDateTime::currentMSecsSinceEpoch()));
            fm_->ShowBusy();
            if (q.ExecSQL(FolderLevelQuery(node)) < 0) {
                fm_->HideBusy();
                ShowError(QStringLiteral("Last error"), fm_);
                // After a failed query the children are built without a result; the busy state has
                // already ended, so it does not stay on behind the message.
                children = CatalogueFolderChildren(node, nullptr);
            } else {
                // The rows are read before HideBusy, whose event processing could start another
                // query on the same q.
                children = CatalogueFolderChildren(node, &q);
                fm_->HideBusy();
            }
        }
        break;
    case nkGroup: {
        const TSqlStatement sql = GroupLevelQuery(node);
        if (sql.IsEmpty())
            break;
        fm_->ShowBusy();
        // While Running is set, a nested treeExpanding returns at its first check and cannot
        // replace the result that GroupChildren is reading.
        if (fm_->fmWait)
            fm_->fmWait->Running = true;
        if (q.ExecSQL(sql) > 0)
            children = GroupChildren(node, q);
        if (fm_->fmWait)
            fm_->fmWait->Running = false;
        fm_->HideBusy();
        break;
    }
    default:
        break;
    }
    // Reached from each case of the switch, so a node for which nothing was fetched gets an empty
    // child list in place of its old one.
    q.ClearResult();
    model->SetChildren(index, children);
}

void TBrowser::treeClick(const QModelIndex& index, bool doubleClick) {
    fm_->Notebook->setCurrentWidget(fm_->treeFiles);
    // With rgClick at 0 a single click lists the files; with other values only a double click
    // does.
    if (doubleClick || optionsOf(fm_).rgClick == 0)
        ShowFiles(index);
}

// Replaces the file list with the rows of one statement. The list is emptied first, so a failed
// query or one without rows leaves it empty, and the comment pane is then not touched.
void TBrowser::fillFromQuery(const TSqlStatement& sql, qint32 groupCode) {
    TFileListModel* model = fm_->filesModel;
    TMySQLite& q = fm_->Catalogue.Query;
    model->Clear();
    if (q.ExecSQL(sql) <= 0) {
        q.ClearResult();
        return;
    }
    // The drive letters are renewed before roots.Load, which is handed the same Disks object. Both
    // wait until the query is known to have rows.
    session().Disks.BuildDriveLetterMap(true);
    TRootMap roots;
    roots.Load(fm_->Catalogue, session().Disks);
    TFillOptions o;
    o.Filter = CurrentFilter();
    o.Read.UseWinterTime = optionsOf(fm_).UseWinterTime;
    // The state icons are judged when rows are drawn, not for every row of a large listing.
    o.Read.CheckState = false;
    o.GroupCode = groupCode;
    o.ProgressText = LangText(262);
    TFileRows rows;
    FillFileList(q, roots, o, fm_->fmWait, rows);
    q.ClearResult();
    model->SetRows(std::move(rows));
    fm_->memComment->clear();
}

// Lists files only for a computer node at level 1, a catalogue node below level 0 or a group node
// from level 2 on. Other nodes, such as a group at level 1, return with the current list and its
// sort mark unchanged.
void TBrowser::ShowFiles(const QModelIndex& at) {
    const QModelIndex index = at.isValid() ? at : fm_->tree->currentIndex();
    const TTreeNodeData* found = fm_->treeModel->Node(index);
    if (!found)
        return;
    const TTreeNodeData node = *found;
    const TFormatFilter filter = CurrentFilter();
    if (node.Code == nkComputer && node.Level == 1) {
        fm_->ShowBusy();
        // The list is about to show something other than a group, so the same group clicked
        // afterwards must be queried again.
        lastGroupStatement_ = {};
        TFileRows rows;
        ListComputerFolder(node.FilePath, filter, session().Readers, rows);
        fm_->filesModel->SetRows(std::move(rows));
    } else if (node.Code == nkCatalogue && node.Level != 0) {
        fm_->ShowBusy();
        lastGroupStatement_ = {};
        fillFromQuery(ListingQuery(node, filter), 0);
        // The history is written after fillFromQuery, which clears the comment pane when it
        // succeeds and would wipe the text.
        TMySQLite& q = fm_->Catalogue.Query2;
        const QString root = session().Disks.DiskRootByCode(node.DriveCode);
        if (q.ExecSQL(DiskHistoryQuery(node.DriveCode)) > 0)
            fm_->memComment->setPlainText(DiskHistoryText(q, root));
    } else if (node.Code == nkGroup && node.Level >= 2) {
        fm_->ShowBusy();
        const TSqlStatement sql = ListingQuery(node, filter);
        if (sql != lastGroupStatement_) {
            lastGroupStatement_ = sql;
            fillFromQuery(sql, node.GroupCode);
        }
    } else {
        return;
    }
    fm_->HideBusy();
    fm_->filesModel->ClearSortColumn();
    fm_->treeFiles->header()->setSortIndicatorShown(false);
}

QList<TShellObjectData> TBrowser::SelectedRows(QTreeView* grid) const {
    QList<TShellObjectData> rows;
    if (!grid || !grid->selectionModel())
        return rows;
    // The cast holds only for grids that show a TFileListModel directly. With no sorting proxy
    // between them, view rows are model rows.
    auto* model = static_cast<TFileListModel*>(grid->model());
    QList<int> numbers;
    for (const QModelIndex& i : grid->selectionModel()->selectedRows())
        numbers << i.row();
    // The selection gives its rows in no promised order: rows picked as 7, 2, 5 are returned as 2,
    // 5, 7.
    std::sort(numbers.begin(), numbers.end());
    for (int r : numbers)
        rows << model->RowWithState(r);
    return rows;
}

void TBrowser::copyToOut(const QList<TShellObjectData>& rows) {
    fm_->outModel->AppendUnique(rows);
}

void TBrowser::btnDownClick() {
    copyToOut(SelectedRows(fm_->treeFiles));
}

void TBrowser::btnDownAllClick() {
    TFileListModel* m = fm_->filesModel;
    QList<TShellObjectData> rows;
    rows.reserve(m->rowCount());
    for (int r = 0; r < m->rowCount(); ++r)
        rows << m->RowWithState(r);
    copyToOut(rows);
}

void TBrowser::btnClearClick() {
    fm_->outModel->Clear();
}

void TBrowser::filesClick(QTreeView* grid) {
    const QModelIndex current = grid->currentIndex();
    if (!current.isValid())
        return;
    if (grid != fm_->treeFiles)
        return; // the temporary list shows pictures and lyrics only
    fm_->memComment->clear();
    const TShellObjectData row = fm_->filesModel->Row(current.row());
    // Rows without a positive Code leave the pane empty, as it was cleared just above.
    if (row.Code <= 0)
        return;
    session().Disks.BuildDriveLetterMap(true);
    fm_->memComment->setPlainText(
        FileCommentText(fm_->Catalogue, session().Disks, row, optionsOf(fm_).UseWinterTime));
}

void TBrowser::filesDblClick() {
    // A double click copies the selection only when rgFilesClick is 2.
    if (optionsOf(fm_).rgFilesClick == 2)
        copyToOut(SelectedRows(fm_->treeFiles));
}

void TBrowser::headerClick(int column) {
    QTreeView* grid = lastGrid_ ? lastGrid_.data() : fm_->treeFiles;
    auto* model = static_cast<TFileListModel*>(grid->model());
    // A repeated click on the sorted column turns the order round; another column starts
    // ascending. Sorted by column 2 ascending, a click on 2 gives descending, and then a click on
    // 5 gives ascending.
    const bool descending = model->SortColumn() == column ? !model->SortDescending() : false;
    model->SortBy(column, descending);
    grid->header()->setSortIndicatorShown(true);
    grid->header()->setSortIndicator(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TBrowser::pmnUpdateFilesClick() {
    QTreeView* grid = lastGrid_ ? lastGrid_.data() : fm_->treeFiles;
    // Taken before ShowBusy, so a selection changed by events processed there does not alter what
    // is imported.
    const QList<TShellObjectData> rows = SelectedRows(grid);
    if (rows.isEmpty())
        return;
    session().Disks.BuildDriveLetterMap(true);
    fm_->ShowBusy();
    for (const TShellObjectData& r : rows)
        if (r.Code > 0)
            session().Importer.ImportFile(r.FilePath, true, r.DriveCode);
    fm_->HideBusy();
}

void TBrowser::LoadColumnLayout(QTreeView* grid, const QString& name) {
    if (!grid || name.isEmpty())
        return;
    QHeaderView* header = grid->header();
    // The number of columns in this header goes to the reader. If no such layout exists, the grid
    // and the active name stay as they are.
    const TColumnLayout layout = ReadColumnLayout(ColumnLayoutPath(name), header->count());
    if (!layout.Exists)
        return;
    ApplyColumnEntries(grid, layout.Entries);
    if (layout.Complete) {
        // The active name is kept without its extension, whatever its case: "Wide.CLM" becomes
        // "Wide". An incomplete layout is still applied above, but does not become the active one.
        QString active = name;
        if (active.endsWith(QLatin1String(".clm"), Qt::CaseInsensitive))
            active.chop(4);
        fm_->Settings.ActiveColumn = active;
    }
}

// Runs each time the menu is about to show. Items made here carry the layoutItem property, by
// which the next run removes them along with the separators, while the menu's other commands stay.
void TBrowser::rebuildLayoutMenu() {
    QMenu* menu = fm_->PopupFilesHeader;
    for (QAction* a : menu->actions()) {
        if (a->property("layoutItem").toBool() || a->isSeparator()) {
            menu->removeAction(a);
            a->deleteLater();
        }
    }
    const QStringList names = ListColumnLayouts();
    if (!names.isEmpty())
        menu->addSeparator();
    // At most the first 20 layouts are offered.
    for (const QString& n : names.mid(0, 20)) {
        QAction* a = menu->addAction(n);
        a->setProperty("layoutItem", true);
        connect(a, &QAction::triggered, this, [this, a] {
            QString name = a->text();
            // Ampersands in an action's text mark mnemonics, so they are dropped before the text
            // is used as a layout name.
            name.remove(QLatin1Char('&'));
            LoadColumnLayout(lastGrid_ ? lastGrid_.data() : fm_->treeFiles, name);
        });
    }
}

void TBrowser::pmnDesignColumnsClick() {
    QTreeView* grid = lastGrid_ ? lastGrid_.data() : fm_->treeFiles;
    TfmColumns dialog(grid, fm_->Settings.ActiveColumn, fm_);
    dialog.exec();
    // The result of exec plays no part: an empty choice keeps the active layout.
    if (!dialog.ChosenLayout().isEmpty())
        fm_->Settings.ActiveColumn = dialog.ChosenLayout();
}

bool TBrowser::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Enter || type == QEvent::MouseMove) {
        for (QTreeView* grid : {fm_->treeFiles, fm_->treeOut})
            if (watched == grid->viewport() || watched == grid->header())
                lastGrid_ = grid;
    } else if (type == QEvent::KeyRelease) {
        // Handled on release because the view moves its current row on the press; by now the
        // current index is the new one.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (watched == fm_->tree && (key == Qt::Key_Up || key == Qt::Key_Down)) {
            if (optionsOf(fm_).rgClick == 0)
                ShowFiles(fm_->tree->currentIndex());
        } else if (watched == fm_->treeFiles) {
            filesClick(fm_->treeFiles);
        } else if (watched == fm_->treeOut) {
            filesClick(fm_->treeOut);
        }
    } else if (type == QEvent::KeyPress && watched == fm_->treeOut &&
               static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        QList<int> rows;
        for (const QModelIndex& i : fm_->treeOut->selectionModel()->selectedRows())
            rows << i.row();
        fm_->outModel->RemoveRows(rows);
        // Consumes the key, so the grid does not handle Delete as well.
        return true;
    }
    return QObject::eventFilter(watched, event);
}
