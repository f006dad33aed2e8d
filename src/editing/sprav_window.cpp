/*
 * Shows one reference list at a time in a single-column tree and sends each add, rename or delete
 * to the catalogue before the matching row is touched. The radio group picks the list, and its
 * index is translated afresh for every read and write. A row holds the entry's name as text and
 * its code as item data; later calls identify the entry by the code. Adding reloads the list,
 * finds the new row by the returned code and goes straight on to renaming it, while renaming and
 * deleting adjust the one row in place. A refused change is reported and leaves its row as it was.
 */
#include "editing/sprav_window.h"

#include "config/language.h"
#include "widgets/messages.h"
#include "widgets/radiogroup.h"

#include <QCollator>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Item data slot for an entry's code. LoadList writes it, and rename, add and delete read it back,
// so all of them have to use the same role.
constexpr int CodeRole = Qt::UserRole;

// Entries in the user's alphabetical order, numbers by value, whatever order they were made in.
class TReferenceItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // sortItems orders the rows through this operator. Numeric mode puts "Mix 2" before "Mix 10",
    // and names that differ only in case count as equal.
    bool operator<(const QTreeWidgetItem& other) const override {
        // Built once on the first comparison, because a sort calls this operator many times.
        static const QCollator collator = [] {
            QCollator c;
            c.setCaseSensitivity(Qt::CaseInsensitive);
            c.setNumericMode(true);
            return c;
        }();
        return collator.compare(text(0), other.text(0)) < 0;
    }
};
} // namespace

TfmSprav::TfmSprav(TMySQLite& query, QWidget* parent) : QDialog(parent), query_(query) {
    setObjectName(QStringLiteral("fmSprav"));
    setWindowTitle(QStringLiteral("Editing references"));
    setModal(true);

    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("PanelCaption"));
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::Base);
    labCaption = new QLabel(QStringLiteral("Editing references"));
    labCaption->setObjectName(QStringLiteral("labCaption"));
    QFont bold = labCaption->font();
    bold.setBold(true);
    labCaption->setFont(bold);
    labDescription = new QLabel(QStringLiteral("Create, edit and delete values in references"));
    labDescription->setObjectName(QStringLiteral("labDescription"));
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->addWidget(labCaption);
    headerLayout->addWidget(labDescription);

    gbRecords = new QGroupBox(QStringLiteral("Records"));
    gbRecords->setObjectName(QStringLiteral("gbRecords"));
    tree = new QTreeWidget;
    tree->setObjectName(QStringLiteral("tree"));
    tree->setColumnCount(1);
    tree->setHeaderLabels({QStringLiteral("Records")});
    tree->setRootIsDecorated(false);
    // Typing directly into a row is off, so a name can change only through editItem, which writes
    // to the catalogue first.
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* recordsLayout = new QVBoxLayout(gbRecords);
    recordsLayout->addWidget(tree);

    rgTables = new TRadioGroup(
        QStringLiteral("rgTables"),
        {QStringLiteral("Mood"), QStringLiteral("Tempo"), QStringLiteral("Category")});
    rgTables->setTitle(QStringLiteral("Table"));
    // Chosen before ItemChanged is connected below, so this does not query the catalogue; the
    // first load comes from showEvent.
    rgTables->SetItemIndex(0);

    gbManagement = new QGroupBox(QStringLiteral("Management"));
    gbManagement->setObjectName(QStringLiteral("gbManagement"));
    auto button = [](const char* name, const char* caption) {
        auto* b = new QPushButton(QLatin1String(caption));
        b->setObjectName(QLatin1String(name));
        return b;
    };
    btnEdit = button("btnEdit", "&Edit");
    btnAdd = button("btnAdd", "&Add");
    btnDelete = button("btnDelete", "&Delete");
    auto* managementLayout = new QVBoxLayout(gbManagement);
    managementLayout->addWidget(btnEdit);
    managementLayout->addWidget(btnAdd);
    managementLayout->addWidget(btnDelete);

    auto* side = new QVBoxLayout;
    side->addWidget(rgTables);
    side->addWidget(gbManagement);
    side->addStretch(1);
    auto* body = new QHBoxLayout;
    body->addWidget(gbRecords, 1);
    body->addLayout(side);
    auto* all = new QVBoxLayout(this);
    // No side margins here, so the caption panel reaches the edges of the dialog; the body and the
    // buttons bring their own 8 pixels.
    all->setContentsMargins(0, 0, 0, 8);
    all->addWidget(header);
    auto* bodyHolder = new QVBoxLayout;
    bodyHolder->setContentsMargins(8, 0, 8, 0);
    bodyHolder->addLayout(body);
    all->addLayout(bodyHolder, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    buttons->setObjectName(QStringLiteral("btnsClose"));
    buttons->setContentsMargins(8, 0, 8, 0);
    // Close has the reject role, so the button ends in done() and thereby emits Closed.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    all->addWidget(buttons);
    resize(420, 380);

    AskName = [this](const QString& caption, const QString& prompt,
                     const QString& name) -> std::optional<QString> {
        // Tells Cancel from an empty text: OK on an empty line returns an empty string, which goes
        // on to RenameReference like any other name.
        bool ok = false;
        const QString text =
            QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, name, &ok);
        if (!ok)
            return std::nullopt;
        return text;
    };
    connect(rgTables, &TRadioGroup::ItemChanged, this, &TfmSprav::LoadList);
    connect(btnEdit, &QPushButton::clicked, this, &TfmSprav::btnEditClick);
    connect(btnAdd, &QPushButton::clicked, this, &TfmSprav::btnAddClick);
    connect(btnDelete, &QPushButton::clicked, this, &TfmSprav::btnDeleteClick);
    connect(tree, &QTreeWidget::itemDoubleClicked, this, [this] { btnEditClick(); });
}

// The cases follow the order of the captions given to rgTables: 0 Mood, 1 Tempo, 2 Category.
// Reordering the captions means changing this switch too; an index outside 1 and 2 reads as Mood.
TReferenceList TfmSprav::CurrentList() const {
    switch (rgTables->ItemIndex()) {
    case 1:
        return TReferenceList::Tempo;
    case 2:
        return TReferenceList::Category;
    default:
        return TReferenceList::Mood;
    }
}

void TfmSprav::LoadList() {
    // Deletes the items, so a QTreeWidgetItem pointer taken before a reload must not be used after
    // it.
    tree->clear();
    QString error;
    const QList<TReferenceEntry> entries = ReferenceEntries(query_, CurrentList(), &error);
    // An error does not end the load: whatever entries came back are still listed.
    if (!error.isEmpty())
        reportFailure(error);
    for (const TReferenceEntry& e : entries) {
        auto* item = new TReferenceItem(tree, {e.Name});
        item->setData(0, CodeRole, e.Code);
    }
    tree->sortItems(0, Qt::AscendingOrder);
}

void TfmSprav::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    LoadList();
}

// Accepting, rejecting, Escape and the window's close button all pass through here. Closed goes
// out after the dialog is hidden, whether or not anything was changed.
void TfmSprav::done(int result) {
    QDialog::done(result);
    Q_EMIT Closed();
}

void TfmSprav::reportFailure(const QString& error) {
    // A change that did not reach the catalogue must not look done.
    ShowError(error, this);
}

void TfmSprav::editItem(QTreeWidgetItem* item) {
    const std::optional<QString> name =
        AskName(StripAccelerators(rgTables->Item(rgTables->ItemIndex())->text()),
                LangText(ltNewReferenceName), item->text(0));
    // Cancelling right after an add leaves the new entry in the catalogue under its default name.
    if (!name)
        return;
    const TReferenceResult r =
        RenameReference(query_, CurrentList(), item->data(0, CodeRole).toInt(), *name);
    if (!r.Ok) {
        reportFailure(r.Error);
        return;
    }
    // Reached only once the catalogue has taken the name. The new name may belong elsewhere in the
    // order, so the list is sorted again; sorting moves the item without replacing it, and the
    // pointer stays valid.
    item->setText(0, *name);
    tree->sortItems(0, Qt::AscendingOrder);
    tree->setCurrentItem(item);
}

void TfmSprav::btnEditClick() {
    if (QTreeWidgetItem* item = tree->currentItem())
        editItem(item);
}

void TfmSprav::btnAddClick() {
    const QString name =
        LangText(ltNewReference).isEmpty() ? QStringLiteral("New value") : LangText(ltNewReference);
    // The entry is created under a default name first and renamed afterwards, so it already has a
    // code when the name is asked for.
    const TReferenceResult r = AddReference(query_, CurrentList(), name);
    if (!r.Ok) {
        reportFailure(r.Error);
        return;
    }
    LoadList();
    // The entry just added, not an older one of the same name.
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        if (item->data(0, CodeRole).toInt() == r.Code) {
            tree->setCurrentItem(item);
            editItem(item);
            return;
        }
    }
}

void TfmSprav::btnDeleteClick() {
    QTreeWidgetItem* item = tree->currentItem();
    if (!item)
        return;
    const qint32 code = item->data(0, CodeRole).toInt();
    QString question = LangText(ltDeleteReference);
    // The number of users is only a warning inside the question. With 3 users a second line ending
    // in 3 is added; with none the question stays as it is.
    const int users = ReferenceUsage(query_, CurrentList(), code);
    if (users > 0)
        question += QLatin1Char('\n') + LangText(ltReferenceUsers) + QLatin1Char(' ') +
                    QString::number(users);
    if (MessageDlg(question, TMsgKind::Confirmation, TMsgButtons::YesNo, this) != TMsgResult::Yes)
        return;
    const TReferenceResult r = DeleteReference(query_, CurrentList(), code);
    if (!r.Ok) {
        reportFailure(r.Error);
        return;
    }
    const int index = tree->indexOfTopLevelItem(item);
    // takeTopLevelItem only detaches the row, so it has to be deleted here. The same index then
    // names the row that followed: after deleting row 1 of 0 to 2, the former row 2 becomes
    // current. After the bottom row there is none, and nothing is chosen here.
    delete tree->takeTopLevelItem(index);
    if (QTreeWidgetItem* next = tree->topLevelItem(index))
        tree->setCurrentItem(next);
}
