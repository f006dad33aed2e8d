/*
 * Lets the user reorder, show and hide a grid's columns and keep such arrangements as named
 * layouts. The list widget holds the working state: setRows writes it, Entries reads it back, and
 * the buttons act on it. Choosing or saving a layout goes through cbFormatChange, which merges the
 * file's entries into the list. The grid itself is changed when OK calls ApplyColumnEntries.
 */
#include "browse/columns_window.h"

#include "config/language.h"
#include "widgets/messages.h"

#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

// Applies entry k to visual position k, from left to right. With columns 0 1 2 and entries 2, 0,
// column 2 moves to the front, giving 2 0 1, and column 0 already stands at position 1. Columns
// without an entry are pushed to the right and keep their visibility.
void ApplyColumnEntries(QTreeView* grid, const QList<TColumnLayoutEntry>& entries) {
    QHeaderView* header = grid->header();
    for (int k = 0; k < entries.size() && k < header->count(); ++k) {
        const TColumnLayoutEntry& e = entries[k];
        if (e.Column < 0 || e.Column >= header->count())
            continue;
        // moveSection takes visual positions while setSectionHidden takes the logical column,
        // hence the lookup. It must be made afresh for each entry, because earlier moves shift the
        // others.
        header->moveSection(header->visualIndex(e.Column), k);
        header->setSectionHidden(e.Column, !e.Shown);
    }
    grid->viewport()->update();
}

TfmColumns::TfmColumns(QTreeView* grid, const QString& activeColumn, QWidget* parent)
    : QDialog(parent), grid_(grid), active_(activeColumn) {
    setObjectName(QStringLiteral("fmColumns"));
    setWindowTitle(QStringLiteral("Order of Columns"));
    auto button = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    cbFormat = new QComboBox(this);
    cbFormat->setObjectName(QStringLiteral("cbFormat"));
    lbColumns = new QListWidget(this);
    lbColumns->setObjectName(QStringLiteral("lbColumns"));
    btnUp = button("btnUp", QStringLiteral("Up"));
    btnDown = button("btnDown", QStringLiteral("Down"));
    btnShow = button("btnShow", QStringLiteral("Show"));
    btnHide = button("btnHide", QStringLiteral("Hide"));
    btnAddFormat = button("btnAddFormat", QStringLiteral("Save as..."));
    btnDeleteFormat = button("btnDeleteFormat", QStringLiteral("Delete"));
    btnOK = button("btnOK", QStringLiteral("OK"));

    auto* top = new QHBoxLayout;
    top->addWidget(cbFormat, 1);
    top->addWidget(btnAddFormat);
    top->addWidget(btnDeleteFormat);
    auto* side = new QVBoxLayout;
    for (QPushButton* b : {btnUp, btnDown, btnShow, btnHide})
        side->addWidget(b);
    side->addStretch(1);
    side->addWidget(btnOK);
    auto* middle = new QHBoxLayout;
    middle->addWidget(lbColumns, 1);
    middle->addLayout(side);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addLayout(middle);
    resize(360, 480);

    // Held in a replaceable function, so the name can be supplied without the input box.
    // Cancelling the box yields an empty text, which btnAddFormatClick treats as no name.
    AskName = [this](const QString& proposed) {
        return QInputDialog::getText(this, LangText(ltNewLayoutCaption),
                                     LangText(ltNewLayoutPrompt), QLineEdit::Normal, proposed);
    };
    // The activated signal comes from the user's choice and not from setCurrentIndex, so Refresh
    // can fill the box without loading layouts on the way.
    connect(cbFormat, &QComboBox::activated, this, [this] { cbFormatChange(); });
    connect(btnUp, &QPushButton::clicked, this, &TfmColumns::btnUpClick);
    connect(btnDown, &QPushButton::clicked, this, &TfmColumns::btnDownClick);
    connect(btnShow, &QPushButton::clicked, this, [this] { btnShowClick(true); });
    connect(btnHide, &QPushButton::clicked, this, [this] { btnShowClick(false); });
    connect(btnAddFormat, &QPushButton::clicked, this, &TfmColumns::btnAddFormatClick);
    connect(btnDeleteFormat, &QPushButton::clicked, this, &TfmColumns::btnDeleteFormatClick);
    connect(btnOK, &QPushButton::clicked, this, &TfmColumns::btnOKClick);

    // The grid as it stands, then the active layout over it.
    QList<TColumnLayoutEntry> current;
    QHeaderView* header = grid_->header();
    for (int v = 0; v < header->count(); ++v) {
        const int c = header->logicalIndex(v);
        current << TColumnLayoutEntry{c, !header->isSectionHidden(c)};
    }
    // The list must be filled before Refresh: cbFormatChange takes the columns a layout file does
    // not name from these rows. If there are no layouts, these rows are what the dialog shows.
    setRows(current);
    Refresh();
}

QString TfmColumns::headerText(int column) const {
    return grid_->model()->headerData(column, Qt::Horizontal).toString();
}

void TfmColumns::setRows(const QList<TColumnLayoutEntry>& entries) {
    lbColumns->clear();
    for (const TColumnLayoutEntry& e : entries) {
        auto* item = new QListWidgetItem(headerText(e.Column), lbColumns);
        // The logical column travels with the row, so Entries can recover it whatever the row's
        // position or caption.
        item->setData(Qt::UserRole, e.Column);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(e.Shown ? Qt::Checked : Qt::Unchecked);
    }
}

QList<TColumnLayoutEntry> TfmColumns::Entries() const {
    QList<TColumnLayoutEntry> entries;
    for (int i = 0; i < lbColumns->count(); ++i) {
        const QListWidgetItem* item = lbColumns->item(i);
        entries << TColumnLayoutEntry{item->data(Qt::UserRole).toInt(),
                                      item->checkState() == Qt::Checked};
    }
    return entries;
}

// Fills the box anew and loads the active layout, or the first one when the active name is not
// found, for instance after a deletion.
void TfmColumns::Refresh() {
    const QStringList names = ListColumnLayouts();
    cbFormat->clear();
    cbFormat->addItems(names);
    QString wanted = active_;
    // After a save active_ holds the file name, but the box lists names without the extension:
    // "Wide.clm" is compared as "Wide".
    if (wanted.endsWith(QLatin1String(".clm"), Qt::CaseInsensitive))
        wanted.chop(4);
    int at = 0;
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(wanted, Qt::CaseInsensitive) == 0)
            at = i;
    if (names.isEmpty())
        return;
    cbFormat->setCurrentIndex(at);
    cbFormatChange();
}

void TfmColumns::cbFormatChange() {
    const QString name = cbFormat->currentText();
    if (name.isEmpty())
        return;
    active_ = name;
    const QList<TColumnLayoutEntry> entries = ReadLayoutForDialog(ColumnLayoutPath(name));
    // A file that cannot be read or has a bad first line leaves the rows as they are, although its
    // name has already become the active one.
    if (entries.isEmpty())
        return;
    // Columns the file does not name keep their place after the named ones.
    QList<TColumnLayoutEntry> rows = entries;
    // With rows 0 1 2 3 4 and a file naming 3 and 1, the list becomes 3 1 0 2 4. The added rows
    // keep their present tick.
    for (const TColumnLayoutEntry& e : Entries()) {
        bool named = false;
        for (const TColumnLayoutEntry& f : entries)
            named = named || f.Column == e.Column;
        if (!named)
            rows << e;
    }
    setRows(rows);
}

void TfmColumns::swapRows(int a, int b) {
    // Covers a missing selection (row -1) as well as moving the first row up or the last one down.
    if (a < 0 || b < 0 || a >= lbColumns->count() || b >= lbColumns->count())
        return;
    QList<TColumnLayoutEntry> rows = Entries();
    rows.swapItemsAt(a, b);
    setRows(rows);
    // setRows rebuilt the list and lost the selection. Selecting the moved row again lets repeated
    // clicks carry it further.
    lbColumns->setCurrentRow(b);
}

void TfmColumns::btnUpClick() {
    const int r = lbColumns->currentRow();
    swapRows(r, r - 1);
}

void TfmColumns::btnDownClick() {
    const int r = lbColumns->currentRow();
    swapRows(r, r + 1);
}

// Sets the tick in the list; the grid's column follows on OK.
void TfmColumns::btnShowClick(bool shown) {
    if (QListWidgetItem* item = lbColumns->currentItem())
        item->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
}

void TfmColumns::btnAddFormatClick() {
    const QString name = AskName ? AskName(cbFormat->currentText()).trimmed() : QString();
    // A slash would turn the name into a path leading to another folder than the one for layouts.
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return;
    if (const QString path = ColumnLayoutSavePath(name); !WriteColumnLayout(path, Entries())) {
        ShowError(QStringLiteral("The column layout could not be saved: ") + path, this);
        return;
    }
    // Must be set before Refresh, which selects and reloads the layout named here. After a failed
    // save the previous active name and the edited rows remain.
    active_ = ColumnLayoutFileName(name);
    Refresh();
}

void TfmColumns::btnDeleteFormatClick() {
    const QString name = cbFormat->currentText();
    if (name.isEmpty())
        return;
    // Only the user's own layouts can go; the shipped ones live in the read-only program folder.
    QFile::remove(ColumnLayoutSavePath(name));
    // If the program folder holds a layout of the same name, that one now appears in its place;
    // otherwise the first in the list is loaded.
    Refresh();
}

void TfmColumns::btnOKClick() {
    // The grid receives the rows as edited, even when they were not saved under the chosen name.
    // That name is empty when no layouts exist.
    ApplyColumnEntries(grid_, Entries());
    chosen_ = cbFormat->currentText();
    accept();
}
