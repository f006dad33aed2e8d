/*
 * Shows the disks in a checkable list and runs scans, removals, relabelling and changes of
 * visibility on the rows the user ticks or selects. TDiskListModel holds the rows; the window
 * edits them in place through Rows() and then has to announce the change itself. A scan is a
 * session: beginSession locks the controls and resets the scanner, the paths are scanned, and
 * finishSession unlocks, reads the list again and reports. Folders asked for during a session wait
 * in pending_ and are scanned after it. Messages are processed while a scan runs, so scanning_
 * guards against starting a second one and rows are copied rather than held by reference.
 */
#include "cataloguing/disks_window.h"

#include "cataloguing/cddb_window.h"
#include "cataloguing/history.h"
#include "cataloguing/history_window.h"
#include "cataloguing/maintenance.h"
#include "cataloguing/progress.h"
#include "cataloguing/scan.h"
#include "config/language.h"
#include "platform/filenames.h"
#include "store/catalogue.h"
#include "store/schema.h"
#include "widgets/artwork.h"
#include "widgets/drive_icons.h"
#include "widgets/messages.h"
#include "widgets/relabel_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Has to match the TDiskColumn values, 0 to 5. The header texts are also taken from this many
// consecutive text numbers.
constexpr int DiskColumnCount = 6;

// A text of the language table, or its design text before any language was loaded.
QString uiText(int number) {
    const QString t = LangText(number);
    return t.isEmpty() ? DesignTexts().Text(number) : t;
}

} // namespace

TDiskListModel::TDiskListModel(QObject* parent) : QAbstractTableModel(parent) {
    for (int c = 0; c < DiskColumnCount; ++c)
        headers_ << StripAccelerators(DesignTexts().Text(ltDiskColumnHeaders + c));
}

// The table is flat, so a valid parent has no children; otherwise a tree view would look for rows
// below each row.
int TDiskListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int TDiskListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : DiskColumnCount;
}

// Roles without a value for a column return an empty QVariant. That matters for the check state: a
// value in another column would make the view draw a box there too.
QVariant TDiskListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size())
        return QVariant();
    const TDiskRow& row = rows_.at(index.row());
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return DiskCellText(row, column);
    case Qt::DecorationRole:
        if (column == dcDisk)
            return DriveIcon(row.Type);
        if (column == dcVisible)
            return VisibilityIcon(row.Visible);
        return QVariant();
    case Qt::CheckStateRole:
        if (column == dcDisk)
            return row.Checked ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    case Qt::ToolTipRole:
        if (column == dcVisible)
            return StripAccelerators(uiText(row.Visible ? ltFilesVisible : ltFilesInvisible));
        return QVariant();
    case Qt::TextAlignmentRole:
        if (column == dcFiles || column == dcSize || column == dcDuration)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    case Qt::BackgroundRole:
        // The sorted column stands out lightly.
        if (column == sortColumn_)
            return QColor(0xF7, 0xF7, 0xF7);
        return QVariant();
    default:
        return QVariant();
    }
}

// Takes only the tick of the disk column. False tells the view that nothing was stored, and all
// other changes to a row go through Rows().
bool TDiskListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.row() >= rows_.size() || index.column() != dcDisk ||
        role != Qt::CheckStateRole)
        return false;
    rows_[index.row()].Checked = value.toInt() == Qt::Checked;
    Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

// Without this flag the box would be drawn from data() but a click on it would not reach
// setData().
Qt::ItemFlags TDiskListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == dcDisk)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant TDiskListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < headers_.size())
        return headers_.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

// EditRole is accepted beside DisplayRole because it is the default role of this Qt method, so a
// caller that names no role still sets the header.
bool TDiskListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                                   int role) {
    if (orientation != Qt::Horizontal || section < 0 || section >= headers_.size() ||
        (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    headers_[section] = value.toString();
    Q_EMIT headerDataChanged(orientation, section, section);
    return true;
}

// A refresh keeps the sorting the user chose. While no header has been clicked, sortColumn_ is
// negative and the rows stay in the order ListDisks gave them. The reset makes attached views drop
// their selection and current row.
void TDiskListModel::SetRows(const QList<TDiskRow>& rows) {
    beginResetModel();
    rows_ = rows;
    if (sortColumn_ >= 0)
        applySort();
    endResetModel();
}

// To be called after a row was edited through Rows(), since the view cannot notice such an edit.
// An index outside the list is ignored, which covers a list that has become shorter meanwhile.
void TDiskListModel::RowChanged(int row) {
    if (row < 0 || row >= rows_.size())
        return;
    Q_EMIT dataChanged(index(row, 0), index(row, DiskColumnCount - 1));
}

void TDiskListModel::SetAllChecked(bool checked) {
    for (TDiskRow& r : rows_)
        r.Checked = checked;
    // With no rows the last index would be row -1, so nothing is announced for an empty list.
    if (!rows_.isEmpty())
        Q_EMIT dataChanged(index(0, dcDisk), index(int(rows_.size()) - 1, dcDisk),
                           {Qt::CheckStateRole});
}

// A first click on a column sorts ascending and another click on it turns the order round.
// Clicking Size twice gives descending sizes; a click on Files then starts ascending again.
void TDiskListModel::SortByHeader(int column) {
    if (column == sortColumn_)
        sortOrder_ = sortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    else {
        sortColumn_ = column;
        sortOrder_ = Qt::AscendingOrder;
    }
    beginResetModel();
    applySort();
    endResetModel();
}

void TDiskListModel::applySort() {
    const int column = sortColumn_;
    const bool descending = sortOrder_ == Qt::DescendingOrder;
    // The sort is stable, so rows equal in this column keep their earlier order: sorting by disk
    // and then by size leaves equal sizes ordered by disk, as long as both are ascending.
    std::stable_sort(rows_.begin(), rows_.end(),
                     [column, descending](const TDiskRow& a, const TDiskRow& b) {
                         const int c = CompareDiskRows(a, b, column);
                         // Descending tests c > 0 instead of negating the ascending test. The
                         // negation would be true for equal rows, which breaks the ordering rule
                         // that std::stable_sort relies on.
                         return descending ? c > 0 : c < 0;
                     });
}

// Builds the widgets, then connects them, then fills the list. The disks, scanner and progress
// objects are held by reference and have to outlive the window.
TfmDisks::TfmDisks(TDisks& disks, TScanner& scanner, TProgress& progress, QWidget* progressWindow,
                   QWidget* parent)
    : QDialog(parent), disks_(disks), scanner_(scanner), progress_(progress),
      progressWindow_(progressWindow) {
    setObjectName(QStringLiteral("fmDisks"));
    setProperty("formClass", QStringLiteral("TfmDisks"));
    setModal(true);

    labCaption = CaptionLabel("labCaption");
    labDescription = new QLabel;
    labDescription->setObjectName(QStringLiteral("labDescription"));

    gb = new QGroupBox;
    gb->setObjectName(QStringLiteral("gb"));

    labMode = new QLabel;
    labMode->setObjectName(QStringLiteral("labMode"));
    cbMode = new QComboBox;
    cbMode->setObjectName(QStringLiteral("cbMode"));
    // Mode() relies on this order: index 1 is the catalogue and any other index is the computer.
    cbMode->addItems(
        {QStringLiteral("Disks of Computer"), QStringLiteral("Disks of Media Database")});
    cbMode->setCurrentIndex(0);
    labMode->setBuddy(cbMode);

    model = new TDiskListModel(this);
    model->setObjectName(QStringLiteral("model"));
    tree = new QTreeView;
    tree->setObjectName(QStringLiteral("tree"));
    tree->setModel(model);
    tree->setRootIsDecorated(false);
    tree->setUniformRowHeights(true);
    tree->setAllColumnsShowFocus(true);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    QHeaderView* header = tree->header();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    header->setStretchLastSection(false);
    // The design widths, widened where this font needs more room for the longest texts.
    const QFontMetrics fm(tree->font());
    const int pad = 16;
    header->resizeSection(dcDisk, 200);
    header->resizeSection(
        dcVisible,
        qMax(30, header->fontMetrics().horizontalAdvance(
                     model->headerData(dcVisible, Qt::Horizontal, Qt::DisplayRole).toString()) +
                     pad));
    header->resizeSection(dcFiles, qMax(60, fm.horizontalAdvance(QStringLiteral("9999999")) + pad));
    header->resizeSection(dcSize,
                          qMax(60, fm.horizontalAdvance(QStringLiteral("9999.9 Gb")) + pad));
    header->resizeSection(dcDuration,
                          qMax(60, fm.horizontalAdvance(QStringLiteral("9999:59:59.00")) + pad));
    header->resizeSection(
        dcLastUpdate, qMax(163, fm.horizontalAdvance(QStringLiteral("30/12/2099 23:59:59")) + pad));
    // The model does the sorting, so the arrow is set from the model's column and order
    // afterwards. It stays hidden until the first click, as the list is unsorted before that.
    connect(header, &QHeaderView::sectionClicked, this, [this, header](int column) {
        model->SortByHeader(column);
        header->setSortIndicatorShown(true);
        header->setSortIndicator(model->SortColumn(), model->SortOrder());
    });

    // The buttons get only a name here and no text. RelabelWindow is called once all widgets
    // exist.
    auto button = [](const char* name) {
        auto* b = new QPushButton;
        b->setObjectName(QLatin1String(name));
        return b;
    };
    btnAddDrives = button("btnAddDrives");
    btnAddFolder = button("btnAddFolder");
    btnDeleteDrive = button("btnDeleteDrive");
    btnDeleteDeadLinks = button("btnDeleteDeadLinks");
    btnLocation = button("btnLocation");
    btnCheckAll = button("btnCheckAll");
    btnUnCheckAll = button("btnUnCheckAll");
    btnRefreshDrives = button("btnRefreshDrives");
    btnAddDrives->setDefault(true);

    labScanTypes = new QLabel;
    labScanTypes->setObjectName(QStringLiteral("labScanTypes"));
    lbTypes = new QListWidget;
    lbTypes->setObjectName(QStringLiteral("lbTypes"));
    lbTypes->setFlow(QListView::LeftToRight);
    lbTypes->setWrapping(true);
    lbTypes->setResizeMode(QListView::Adjust);
    lbTypes->setSelectionMode(QAbstractItemView::NoSelection);
    // The defaults are matched to the scan types by position. value() gives false past the end of
    // the list, so a type without a default starts unticked.
    const QList<bool> defaults = DefaultScanTypeChecks();
    for (int i = 0; i < ScanTypes().size(); ++i) {
        auto* item = new QListWidgetItem(ScanTypes()[i].Entry, lbTypes);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(defaults.value(i) ? Qt::Checked : Qt::Unchecked);
    }
    // Columns as wide as the longest entry, four rows.
    QSize cell;
    for (int i = 0; i < lbTypes->count(); ++i)
        cell = cell.expandedTo(lbTypes->sizeHintForIndex(lbTypes->model()->index(i, 0)));
    lbTypes->setGridSize(cell + QSize(16, 2));
    // The 2 added to the cell height is the one used in the grid size. With cells 16 pixels high
    // and a frame of 1 the result is 18 * 4 + 2 + 6 = 80.
    lbTypes->setFixedHeight((cell.height() + 2) * 4 + 2 * lbTypes->frameWidth() + 6);
    labScanTypes->setBuddy(lbTypes);
    // Connected after the entries were filled, so building the list does not trigger it once per
    // entry. From here on every tick reaches the scanner at once.
    connect(lbTypes, &QListWidget::itemChanged, this, [this] { scanner_.Checked = TypeChecks(); });

    // Returns the row layout and hands the caption label back through the reference, so the member
    // pointer is set and the text can be changed later.
    auto legend = [](bool visible, QLabel*& caption, const char* name) {
        auto* icon = new QLabel;
        icon->setPixmap(VisibilityIcon(visible).pixmap(16, 16));
        caption = new QLabel;
        caption->setObjectName(QLatin1String(name));
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        row->addWidget(icon);
        row->addWidget(caption);
        return row;
    };
    QHBoxLayout* visibleLegend = legend(true, labVisibleFiles, "labVisibleFiles");
    QHBoxLayout* invisibleLegend = legend(false, labInvisibleFiles, "labInvisibleFiles");

    // The location submenu starts empty; rebuildLocationMenu fills it from the catalogue.
    PopupDisks = new QMenu(this);
    PopupDisks->setObjectName(QStringLiteral("PopupDisks"));
    mnMoveLocation = PopupDisks->addMenu(QString());
    mnMoveLocation->setObjectName(QStringLiteral("mnMoveLocation"));
    mnMoveLocation->menuAction()->setObjectName(QStringLiteral("mnMoveLocationItem"));
    auto popupItem = [this](const char* name) {
        QAction* a = PopupDisks->addAction(QString());
        a->setObjectName(QLatin1String(name));
        return a;
    };
    connect(popupItem("mnChangeLabel"), &QAction::triggered, this, &TfmDisks::mnChangeLabelClick);
    connect(popupItem("mnVisibleFiles"), &QAction::triggered, this,
            [this] { SetSelectedVisible(true); });
    connect(popupItem("mnInvisibleFiles"), &QAction::triggered, this,
            [this] { SetSelectedVisible(false); });
    connect(tree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupDisks->popup(tree->viewport()->mapToGlobal(pos)); });
    // A location added in the history dialog meanwhile is offered at once.
    connect(PopupDisks, &QMenu::aboutToShow, this, &TfmDisks::rebuildLocationMenu);
    // The tree stays enabled during a scan so that the list can be looked at, therefore each
    // action started from it tests scanning_ itself.
    connect(tree, &QTreeView::clicked, this, [this](const QModelIndex& index) {
        if (index.column() == dcVisible && !scanning_)
            ToggleVisible(index.row());
    });
    // The visibility column is left out because its clicks already toggle the row, and a double
    // click there would open the history as well.
    connect(tree, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.column() != dcVisible && !scanning_)
            btnLocationClick();
    });

    fmHistory = new TfmHistory(disks_.Catalogue(), this);
    // The history dialog and the label prompt are reached through replaceable function objects;
    // btnLocationClick and mnChangeLabelClick do nothing when theirs is unset.
    ShowLocationHistory = [this](int code) { fmHistory->ShowForDisk(code); };
    // The optional keeps Cancel apart from an empty label that was confirmed: Cancel gives
    // nullopt, while an empty text is passed on as the new label.
    AskLabel = [this](const QString& caption, const QString& prompt,
                      const QString& current) -> std::optional<QString> {
        bool ok = false;
        const QString label =
            QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, current, &ok);
        if (!ok)
            return std::nullopt;
        return label;
    };

    // Layout: the list with its mode above and its buttons on the right, the file types below.
    auto* modeRow = new QHBoxLayout;
    modeRow->addWidget(labMode);
    modeRow->addWidget(cbMode);
    modeRow->addStretch(1);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b :
         {btnAddDrives, btnAddFolder, btnDeleteDrive, btnDeleteDeadLinks, btnLocation})
        buttons->addWidget(b);
    buttons->addStretch(1);
    for (QPushButton* b : {btnCheckAll, btnUnCheckAll, btnRefreshDrives})
        buttons->addWidget(b);
    auto* legends = new QHBoxLayout;
    legends->addLayout(visibleLegend);
    legends->addSpacing(16);
    legends->addLayout(invisibleLegend);
    legends->addStretch(1);
    auto* grid = new QGridLayout(gb);
    grid->addLayout(modeRow, 0, 0);
    grid->addWidget(tree, 1, 0);
    grid->addLayout(buttons, 0, 1, 3, 1);
    grid->addLayout(legends, 2, 0);
    grid->addWidget(labScanTypes, 3, 0, 1, 2);
    grid->addWidget(lbTypes, 4, 0, 1, 2);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(0, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(labCaption);
    layout->addWidget(labDescription);
    layout->addWidget(gb, 1);

    // Connected only after the mode box was filled and set, so those steps do not list the disks
    // while the window is half built.
    connect(cbMode, &QComboBox::currentIndexChanged, this, &TfmDisks::RefreshDisks);
    connect(btnRefreshDrives, &QPushButton::clicked, this, &TfmDisks::RefreshDisks);
    connect(btnCheckAll, &QPushButton::clicked, this, [this] { CheckAll(true); });
    connect(btnUnCheckAll, &QPushButton::clicked, this, [this] { CheckAll(false); });
    connect(btnAddDrives, &QPushButton::clicked, this, &TfmDisks::btnAddDrivesClick);
    connect(btnAddFolder, &QPushButton::clicked, this, &TfmDisks::btnAddFolderClick);
    connect(btnDeleteDrive, &QPushButton::clicked, this, &TfmDisks::btnDeleteDriveClick);
    connect(btnDeleteDeadLinks, &QPushButton::clicked, this, &TfmDisks::btnDeleteDeadLinksClick);
    connect(btnLocation, &QPushButton::clicked, this, &TfmDisks::btnLocationClick);

    // The function captures this window but is stored in the TDisks object, which lives on after
    // it. The destructor has to clear it, or the next error would call into a destroyed window.
    disks_.ShowError = [this](int number, const QString& tail) {
        ShowError(uiText(number) + tail, dialogParent());
    };

    RelabelWindow(this, "TfmDisks", DesignTexts());
    resize(940, 580);

    scanner_.StopRequested = false;
    scanner_.Checked = TypeChecks();
    RefreshDisks();
}

TfmDisks::~TfmDisks() {
    disks_.ShowError = nullptr;
}

// Evaluated anew on every call, so a changed option takes effect at the next refresh or scan
// without reopening the window.
TDiskOptions TfmDisks::options() const {
    return CurrentOptions ? CurrentOptions() : TDiskOptions::FromSettings();
}

TDisksMode TfmDisks::Mode() const {
    return cbMode->currentIndex() == 1 ? TDisksMode::Catalogue : TDisksMode::Computer;
}

// The rows are made afresh with Checked false, so a refresh drops all ticks.
void TfmDisks::RefreshDisks() {
    model->SetRows(disks_.ListDisks(Mode(), options()));
}

void TfmDisks::CheckAll(bool checked) {
    model->SetAllChecked(checked);
}

// The result is in the order of the list, which is the order of ScanTypes(), so position i stands
// for scan type i.
QList<bool> TfmDisks::TypeChecks() const {
    QList<bool> checks;
    for (int i = 0; i < lbTypes->count(); ++i)
        checks << (lbTypes->item(i)->checkState() == Qt::Checked);
    return checks;
}

// The list has to be read before the automatic ticks are set, since a refresh would discard them.
// They are set only when the window is shown, not by the Refresh button. AutoCheckRows edits the
// rows directly, hence the signal for the whole table.
void TfmDisks::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    rebuildLocationMenu();
    RefreshDisks();
    TDisks::AutoCheckRows(model->Rows(), options());
    if (!model->Rows().isEmpty())
        Q_EMIT model->dataChanged(model->index(0, 0),
                                  model->index(int(model->Rows().size()) - 1, DiskColumnCount - 1));
}

// Activating this window can put it in front of the progress window, so a visible progress window
// is raised again.
void TfmDisks::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && progressWindow_ &&
        progressWindow_->isVisible())
        progressWindow_->raise();
}

// The scan runs inside one of this window's own methods while messages are processed, so the
// window must stay until that method has returned.
void TfmDisks::closeEvent(QCloseEvent* event) {
    if (scanning_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape reaches a dialog through reject() without a close event, so the same guard is needed
// here.
void TfmDisks::reject() {
    if (!scanning_)
        QDialog::reject();
}

void TfmDisks::SetLocationDialogOption(std::function<bool()> read,
                                       std::function<void(bool)> write) {
    fmHistory->ReadShowOption = std::move(read);
    fmHistory->WriteShowOption = std::move(write);
}

// Unlike the call in the constructor, this one passes no design texts. The history dialog is
// relabelled separately under its own class name.
void TfmDisks::Relabel() {
    RelabelWindow(this, "TfmDisks");
    RelabelWindow(fmHistory, "TfmHistory");
}

// Only sets flags; the running loops notice them and still leave through finishSession. The queue
// is emptied first, even when no scan runs, so that no waiting folder starts once the current
// session has ended.
void TfmDisks::StopScan() {
    pending_.clear();
    if (!scanning_)
        return;
    scanner_.StopRequested = true;
    progress_.SessionActive = false;
    progress_.Running = false;
}

// ScanFolder can run while this window is hidden. Its messages then belong to the parent window;
// without a parent this window is used even when hidden.
QWidget* TfmDisks::dialogParent() {
    return isVisible() || !parentWidget() ? static_cast<QWidget*>(this) : parentWidget();
}

// The tree is not in the list, so it can still be scrolled and sorted during a scan.
void TfmDisks::setControlsEnabled(bool enabled) {
    const QList<QWidget*> controls{btnAddDrives,       btnAddFolder, btnCheckAll, btnUnCheckAll,
                                   btnRefreshDrives,   cbMode,       lbTypes,     btnDeleteDrive,
                                   btnDeleteDeadLinks, btnLocation};
    for (QWidget* w : controls)
        w->setEnabled(enabled);
}

// Every call needs a matching finishSession, or the controls stay locked and the window refuses to
// close. StopRequested may still be set from an earlier stop and would end the new session at
// once. The counts are reset so that the summary covers this session alone.
void TfmDisks::beginSession() {
    scanning_ = true;
    scanner_.StopRequested = false;
    scanner_.ResetCounts();
    scanner_.Checked = TypeChecks();
    setControlsEnabled(false);
    Q_EMIT SessionStarted();
}

// The scanner finishes first, so the counts read below are final. LastSummary is set before
// SessionFinished so that receivers can read it, and the signal goes out before any message box so
// that they need not wait for the user.
void TfmDisks::finishSession() {
    scanner_.FinishSession();
    scanning_ = false;
    setControlsEnabled(true);
    RefreshDisks();
    const TImportCounts& counts = scanner_.Counts();
    LastSummary = ScanSummaryText(counts);
    Q_EMIT SessionFinished();
    // A scan that went well says so in the status bar alone. One message for the whole session
    // when something went wrong: an error for what could not be read or written, information
    // for the rest (files without media data, links that lead elsewhere).
    const QString problems = ScanProblemsText(
        counts, scanner_.WriteError, [](const QString& path) { return ReadableFileName(path); },
        20);
    if (!problems.isEmpty()) {
        // The hint about unticked file types comes last and only when there were no problems, so a
        // session ends with one message at most.
        if (counts.HasErrors() || !scanner_.WriteError.isEmpty())
            ShowError(problems.trimmed(), dialogParent());
        else
            MessageDlg(problems.trimmed(), TMsgKind::Information, TMsgButtons::Ok, dialogParent());
    } else if (const QString hint = UntickedTypesHint(counts, scanner_.Unticked); !hint.isEmpty()) {
        MessageDlg(hint, TMsgKind::Information, TMsgButtons::Ok, dialogParent());
    }
}

// Works in three steps: ask about system disks, register the ticked disks, then scan each of them.
// Refusing a system disk unticks that row and leaves the others to go on.
void TfmDisks::btnAddDrivesClick() {
    if (scanning_)
        return;
    // Ticked by hand, a system disk is still asked about: it is rarely what the user meant.
    for (int i = 0; i < model->Rows().size(); ++i) {
        TDiskRow& row = model->Rows()[i];
        if (!row.Checked || !row.HoldsSystem)
            continue;
        if (MessageDlg(SystemDiskQuestion(row), TMsgKind::Confirmation, TMsgButtons::YesNo,
                       dialogParent()) != TMsgResult::Yes) {
            row.Checked = false;
            model->RowChanged(i);
        }
    }
    // Has to come before the registration: its StopRequested hook reads the scanner's flag, which
    // an earlier stop may have left set.
    beginSession();
    const TDisksMode mode = Mode();
    TDisks::TRegisterHooks hooks;
    hooks.StopRequested = [this] { return scanner_.StopRequested; };
    hooks.ShowLocationDialog = [this](int code) {
        if (ShowLocationHistory)
            ShowLocationHistory(code);
    };
    hooks.RowDone = [this](const TDiskRow& row) {
        // The row passed in is an element of the model's own list, so its distance from the start
        // is its index: the third element gives 2. A copy of a row would give a meaningless
        // number.
        model->RowChanged(int(&row - model->Rows().constData()));
    };
    hooks.AudioCDTitles = [this](const QString& root, int) {
        const TAudioCdOptions cd = TAudioCdOptions::FromSettings();
        TCddbClient client(TCddbSettings::FromSettings());
        TAudioCdHooks ask;
        // The lookup hooks refer to cd by reference. That holds because they are used within the
        // call of FetchAudioCdTitles below, while cd still exists.
        ask.ConfirmCddb = [this] {
            return MessageDlg(LangText(ltLookUpCd), TMsgKind::Confirmation, TMsgButtons::YesNo,
                              dialogParent()) == TMsgResult::Yes;
        };
        ask.Choose = [this, &cd](TCddbClient& c, const TCdToc& toc, const QString& at) {
            return TfmCDDB::Choose(c, toc, at, cd.UseFirstDisk, cd.CloseCddb, dialogParent());
        };
        ask.ShowError = [this](const QString& error) { ShowError(error, dialogParent()); };
        return FetchAudioCdTitles(root, cd, client, ask);
    };
    disks_.RegisterCheckedDisks(model->Rows(), mode, options(), hooks);
    // The registration also changes rows for which RowDone is not called, such as those unticked
    // because their disk was not found, so the whole list is repainted.
    for (int i = 0; i < model->Rows().size(); ++i)
        model->RowChanged(i);

    // A stop asked for during the registration is still recorded in StopRequested. The loop then
    // passes over the rows without scanning and clears their ticks.
    progress_.SessionActive = true;
    // By index: the list may be read again while messages are processed during a scan.
    for (int i = 0; i < model->Rows().size(); ++i) {
        if (!progress_.SessionActive)
            break;
        // A copy, because ScanPath may process messages that replace the list, and a reference
        // would then point to a row that is gone.
        const TDiskRow row = model->Rows().at(i);
        if (row.Checked) {
            // Searches the map built during the registration by serial, so a catalogued disk that
            // is now mounted elsewhere is scanned at its present root.
            const QString root = disks_.FindDriveRoot(row.Root, row.Serial);
            if (!root.isEmpty() && !scanner_.StopRequested)
                scanner_.ScanPath(root, row.Code);
        }
        // The index is tested again because the list may have become shorter during the scan.
        if (i < model->Rows().size()) {
            model->Rows()[i].Checked = false;
            model->RowChanged(i);
        }
    }
    // Reached after a stop as well, since the loop leaves by break and not by return. Folders
    // queued during this session follow in sessions of their own.
    finishSession();
    scanPending();
}

void TfmDisks::btnAddFolderClick() {
    if (scanning_)
        return;
    const QString folder = Messenger().ChooseFile(
        dialogParent(), TFileDialogKind::Folder, uiText(ltScanFolder), QString(), QDir::homePath());
    if (folder.isEmpty())
        return;
    ScanFolder(folder);
}

// The folder is checked at once, but while a scan runs it is only queued; the session in progress
// picks it up at its end through scanPending.
void TfmDisks::ScanFolder(const QString& folder) {
    if (folder.isEmpty())
        return;
    // A folder that is not there or cannot be listed would give an empty scan and no word.
    if (const QString problem = FolderScanProblem(folder); !problem.isEmpty()) {
        ShowError(problem, dialogParent());
        return;
    }
    // Stored as an absolute path, so a relative one keeps its meaning if the working directory
    // changes while the folder waits.
    pending_ << QFileInfo(folder).absoluteFilePath();
    if (!scanning_)
        scanPending();
}

// Each folder is a full session with its own counts and message. The queue is tested again after
// each one, so folders added meanwhile are taken too, in the order they were asked for. The test
// of scanning_ keeps sessions from nesting.
void TfmDisks::scanPending() {
    while (!scanning_ && !pending_.isEmpty()) {
        const QString folder = pending_.takeFirst();
        beginSession();
        scanner_.ScanPath(folder, 0);
        finishSession();
    }
}

// The selection model lists rows in no promised order, so they are sorted to be worked through
// from top to bottom.
QList<int> TfmDisks::selectedRows() const {
    QList<int> rows;
    for (const QModelIndex& i : tree->selectionModel()->selectedRows())
        rows << i.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Catalogue rows carry their code. In Computer mode the drive is probed again, so the result
// belongs to the disk that is there now. It can be negative when the disk is unreadable or not
// catalogued, so callers test for less than 1.
int TfmDisks::RowDiskCode(int row) {
    if (row < 0 || row >= model->Rows().size())
        return 0;
    const TDiskRow& r = model->Rows().at(row);
    if (Mode() == TDisksMode::Catalogue)
        return r.Code;
    return disks_.FindDiskCode(r.Root);
}

void TfmDisks::btnDeleteDriveClick() {
    if (scanning_)
        return;
    // The ticked disks are gathered with their file counts before the question is asked. The
    // removal then works on exactly the list the user confirmed and not on the model's rows.
    QList<TDiskContents> doomed;
    for (const TDiskRow& row : model->Rows())
        if (row.Checked && row.Code > 0)
            doomed << DiskContents(disks_, row.Code);
    if (doomed.isEmpty())
        return;
    // Everything catalogued on these disks goes: say which disks and how much first.
    QString question = QStringLiteral(
        "Remove these disks and everything catalogued on them from the catalogue?\n");
    for (const TDiskContents& d : doomed)
        question += QStringLiteral("\n%1: %2 files")
                        .arg(ReadableFileName(DiskContentsName(d)))
                        .arg(d.Files);
    if (Messenger().Show(dialogParent(), TMsgKind::Confirmation, windowTitle(), question,
                         TMsgButtons::YesNo) != TMsgResult::Yes)
        return;
    QStringList failed;
    // A disk that cannot be removed does not stop the others. The failures are collected and named
    // in one message after the list has been refreshed.
    for (const TDiskContents& d : doomed)
        if (!RemoveDisk(disks_, d.Code))
            failed << ReadableFileName(DiskContentsName(d));
    scanner_.StopRequested = false;
    RefreshDisks();
    Q_EMIT CatalogueChanged();
    if (!failed.isEmpty())
        ShowError(QStringLiteral("These disks could not be removed and are kept whole:\n") +
                      failed.join(QLatin1Char('\n')) + QStringLiteral("\n\n") +
                      disks_.Catalogue().Query.LastError(),
                  dialogParent());
}

// Looks on each ticked disk for catalogued files that are no longer there and removes them once
// the user agrees. The user is asked per disk, so one can be refused and the next accepted.
void TfmDisks::btnDeleteDeadLinksClick() {
    if (scanning_)
        return;
    bool changed = false;
    for (int i = 0; i < model->Rows().size(); ++i) {
        const TDiskRow row = model->Rows().at(i);
        // The disk has to be readable now: with an absent disk every one of its files would count
        // as missing.
        if (row.Checked && row.LastUpdate != 0 && row.Readable && row.Code > 0) {
            const QString name = ReadableFileName(DiskCellText(row, dcDisk));
            auto ask = [&](const TMissingMedia& m) {
                // A wrong mount point or a disk taken away meanwhile looks like this too.
                const QString question =
                    QStringLiteral("%1 of the %2 files of %3 were not found under %4.\n\nIs "
                                   "this the right disk? Remove them from the catalogue?")
                        .arg(m.Missing.size())
                        .arg(m.Files)
                        .arg(name, ReadableFileName(m.Root));
                return Messenger().Show(dialogParent(), TMsgKind::Warning, windowTitle(), question,
                                        TMsgButtons::YesNo) == TMsgResult::Yes;
            };
            const int removed = RemoveMissingMedia(disks_, row.Code, progress_, ask);
            // One disk with removals is enough to announce a changed catalogue, and that is done
            // once, after all rows.
            changed = changed || removed > 0;
            if (removed == -1 || removed == TMissingMedia::QueryFailed)
                ShowError(disks_.Catalogue().Query.LastError(), dialogParent());
        }
        if (i < model->Rows().size()) {
            model->Rows()[i].Checked = false;
            model->RowChanged(i);
        }
    }
    scanner_.StopRequested = false;
    RefreshDisks();
    if (changed)
        Q_EMIT CatalogueChanged();
}

void TfmDisks::btnLocationClick() {
    // Without a current row the index gives -1, for which RowDiskCode returns 0, so nothing opens.
    const int code = RowDiskCode(tree->currentIndex().row());
    if (code < 1 || !ShowLocationHistory)
        return;
    ShowLocationHistory(code);
}

// A disk that is not catalogued changes only in the list. The setting is handed to AddDisk if the
// disk is registered before the list is next refreshed.
void TfmDisks::ToggleVisible(int row) {
    if (row < 0 || row >= model->Rows().size())
        return;
    TDiskRow& r = model->Rows()[row];
    r.Visible = !r.Visible;
    if (r.Code > 0) {
        SetDiskVisible(disks_, r.Code, r.Visible);
        Q_EMIT CatalogueChanged();
    }
    model->RowChanged(row);
}

// Sets one state for all selected rows instead of flipping each. Rows without a code are passed
// over, and a row shows the new state only when the catalogue accepted it.
void TfmDisks::SetSelectedVisible(bool visible) {
    bool changed = false;
    for (int row : selectedRows()) {
        TDiskRow& r = model->Rows()[row];
        if (r.Code < 1)
            continue;
        if (SetDiskVisible(disks_, r.Code, visible) == 1)
            r.Visible = visible;
        changed = true;
        model->RowChanged(row);
    }
    if (changed)
        Q_EMIT CatalogueChanged();
}

// With five actions and three locations the first three get the current texts and codes and the
// last two are hidden.
void TfmDisks::rebuildLocationMenu() {
    const QList<TCodedText> items = LocationMenuItems(disks_.Catalogue());
    QList<QAction*> actions = mnMoveLocation->actions();
    // Items are made when first needed and reused; the ones beyond the locations are hidden.
    while (actions.size() < items.size()) {
        QAction* a = mnMoveLocation->addAction(QString());
        a->setObjectName(QStringLiteral("mnLocation%1").arg(actions.size() + 1));
        // The code is read from the action when it is triggered, not when it is connected, so a
        // reused action moves disks to the location it shows at that moment.
        connect(a, &QAction::triggered, this,
                [this, a] { MoveDisksToLocation(a->data().toInt()); });
        actions << a;
    }
    for (int i = 0; i < actions.size(); ++i) {
        const bool used = i < items.size();
        actions[i]->setVisible(used);
        if (used) {
            actions[i]->setText(items[i].Text);
            actions[i]->setData(items[i].Code);
        }
    }
}

void TfmDisks::MoveDisksToLocation(int location) {
    QList<int> codes;
    for (int row : selectedRows())
        codes << model->Rows().at(row).Code;
    // The leading :: is needed: inside the class the plain name finds this method, which takes a
    // single argument, and hides the free function.
    if (const TResult moved = ::MoveDisksToLocation(disks_.Catalogue(), codes, location); !moved)
        ShowError(moved.Message(), dialogParent());
}

// Works on the current row, not on the whole selection, and only for a catalogued disk.
void TfmDisks::mnChangeLabelClick() {
    const int row = tree->currentIndex().row();
    if (row < 0 || row >= model->Rows().size() || model->Rows().at(row).Code < 1 || !AskLabel)
        return;
    // Copied before the prompt opens, so the row stays valid even if the list is read again while
    // the user types.
    const TDiskRow r = model->Rows().at(row);
    const std::optional<QString> label = AskLabel(
        StripAccelerators(uiText(ltChangeLabel)),
        uiText(ltNewLabelFor) + QLatin1Char(' ') + ReadableFileName(r.Root), EditableLabel(r));
    if (!label)
        return;
    ChangeDiskLabel(disks_.Catalogue(), r, *label);
    RefreshDisks();
    Q_EMIT CatalogueChanged();
}
