/*
 * Edits a list of tree templates held by reference and mirrors each change in the collection tree.
 * Row i of the dialog's list stands for element i of templates_, so the handlers must change both
 * together. Choosing a row loads the edit fields; Save, New and Delete then act on the templates,
 * the dialog's list and the tree model. Tree nodes are found by template text, not by row number.
 * Changes apply at once, and closing the dialog undoes nothing.
 */
#include "browse/formats_window.h"

#include "browse/collection_model.h"
#include "widgets/artwork.h"
#include "widgets/relabel_window.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

TfmFormats::TfmFormats(QList<TTreeTemplate>& templates, TCollectionModel* treeModel,
                       QTreeView* treeView, QWidget* parent)
    : QDialog(parent), templates_(templates), treeModel_(treeModel), treeView_(treeView) {
    setObjectName(QStringLiteral("fmFormats"));
    setProperty("formClass", QStringLiteral("TfmFormats"));
    setModal(true);

    labCaption = CaptionLabel("labCaption");
    // Widgets are created without a parent; the layouts below hand them to this window or its
    // group boxes, which then own and delete them.
    labDesc = new QLabel;
    labDesc->setObjectName(QStringLiteral("labDesc"));

    gbFormats = new QGroupBox;
    gbFormats->setObjectName(QStringLiteral("gbFormats"));
    tree = new QTreeWidget;
    tree->setObjectName(QStringLiteral("tree"));
    tree->setColumnCount(2);
    tree->setHeaderLabels({QStringLiteral("Format"), QStringLiteral("Description")});
    tree->setRootIsDecorated(false);
    tree->setUniformRowHeights(true);
    tree->setAllColumnsShowFocus(true);
    tree->header()->resizeSection(0, 170);
    auto* formatsLayout = new QVBoxLayout(gbFormats);
    formatsLayout->addWidget(tree);

    gbDesign = new QGroupBox;
    gbDesign->setObjectName(QStringLiteral("gbDesign"));
    labFormat = new QLabel;
    labFormat->setObjectName(QStringLiteral("labFormat"));
    edFormat = new QLineEdit;
    edFormat->setObjectName(QStringLiteral("edFormat"));
    labDescription = new QLabel;
    labDescription->setObjectName(QStringLiteral("labDescription"));
    edDescription = new QLineEdit;
    edDescription->setObjectName(QStringLiteral("edDescription"));
    labPicture = new QLabel;
    labPicture->setObjectName(QStringLiteral("labPicture"));
    // The picture number is stored as item data as well as text, so reading and selecting go by
    // that number and not by the item's position.
    cbPicture = new QComboBox;
    cbPicture->setObjectName(QStringLiteral("cbPicture"));
    // Each picture drawn as the icon and, beside it, its number.
    for (int i = 0; i < TreeIconCount; ++i)
        cbPicture->addItem(TreeIcon(i), QString::number(i), i);
    labFormat->setBuddy(edFormat);
    labDescription->setBuddy(edDescription);
    labPicture->setBuddy(cbPicture);

    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a line edit
    // would then press one of them.
    auto button = [this](const char* name, QStyle::StandardPixmap icon) {
        auto* b = new QPushButton;
        b->setObjectName(QLatin1String(name));
        b->setIcon(style()->standardIcon(icon));
        b->setAutoDefault(false);
        return b;
    };
    btnSaveFormat = button("btnSaveFormat", QStyle::SP_DialogSaveButton);
    btnNewFormat = button("btnNewFormat", QStyle::SP_FileDialogNewFolder);
    btnDeleteFormat = button("btnDeleteFormat", QStyle::SP_TrashIcon);
    btnLeft = button("btnLeft", QStyle::SP_ArrowLeft);
    // Shows its character in place of an icon, so it is made without the helper and must turn
    // auto-default off itself.
    btnBackSlash = new QPushButton(QStringLiteral("\\"));
    btnBackSlash->setObjectName(QStringLiteral("btnBackSlash"));
    btnBackSlash->setAutoDefault(false);

    auto* design = new QGridLayout(gbDesign);
    design->addWidget(labFormat, 0, 0);
    design->addWidget(edFormat, 0, 1);
    design->addWidget(labDescription, 1, 0);
    design->addWidget(edDescription, 1, 1);
    design->addWidget(labPicture, 2, 0);
    auto* pictureRow = new QHBoxLayout;
    pictureRow->addWidget(cbPicture);
    pictureRow->addStretch(1);
    for (QPushButton* b : {btnSaveFormat, btnNewFormat, btnDeleteFormat})
        pictureRow->addWidget(b);
    design->addLayout(pictureRow, 2, 1);
    design->setColumnStretch(1, 1);

    gbValues = new QGroupBox;
    gbValues->setObjectName(QStringLiteral("gbValues"));
    lbValues = new QListWidget;
    lbValues->setObjectName(QStringLiteral("lbValues"));
    lbValues->addItems(TemplateValueItems());
    auto* composeButtons = new QVBoxLayout;
    composeButtons->addStretch(1);
    composeButtons->addWidget(btnLeft);
    composeButtons->addWidget(btnBackSlash);
    composeButtons->addStretch(1);
    auto* valuesLayout = new QHBoxLayout(gbValues);
    valuesLayout->addWidget(lbValues);

    auto* left = new QVBoxLayout;
    left->addWidget(gbFormats, 1);
    left->addWidget(gbDesign);
    auto* body = new QHBoxLayout;
    body->addLayout(left, 3);
    body->addLayout(composeButtons);
    body->addWidget(gbValues, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(labCaption);
    layout->addWidget(labDesc);
    layout->addLayout(body, 1);

    // The signal's items are ignored: SelectedRow turns the current item into an index, and
    // SelectRow drops one that is out of range.
    connect(tree, &QTreeWidget::currentItemChanged, this, [this] { SelectRow(SelectedRow()); });
    connect(btnSaveFormat, &QPushButton::clicked, this, &TfmFormats::btnSaveFormatClick);
    connect(btnNewFormat, &QPushButton::clicked, this, &TfmFormats::btnNewFormatClick);
    connect(btnDeleteFormat, &QPushButton::clicked, this, &TfmFormats::btnDeleteFormatClick);
    connect(btnLeft, &QPushButton::clicked, this, &TfmFormats::btnLeftClick);
    connect(btnBackSlash, &QPushButton::clicked, this, &TfmFormats::btnBackSlashClick);
    connect(lbValues, &QListWidget::itemDoubleClicked, this, &TfmFormats::btnLeftClick);

    // By now the layouts have made the widgets descendants of this window. The labels and group
    // boxes created above still have no text.
    RelabelWindow(this, "TfmFormats", DesignTexts());
    resize(760, 520);
    fillList();
    // With no templates nothing is selected and the text fields stay blank, but New still works
    // from whatever is typed.
    if (!templates_.isEmpty()) {
        tree->setCurrentItem(tree->topLevelItem(0));
        SelectRow(0);
    }
}

void TfmFormats::fillList() {
    tree->clear();
    for (int i = 0; i < templates_.size(); ++i) {
        // The constructor appends the item to the tree, which owns it. It must exist before
        // setRowTexts looks it up by row.
        new QTreeWidgetItem(tree);
        setRowTexts(i);
    }
}

void TfmFormats::setRowTexts(int row) {
    // topLevelItem gives null for a negative or too large row, so the list needs only its upper
    // bound tested.
    QTreeWidgetItem* item = tree->topLevelItem(row);
    if (!item || row >= templates_.size())
        return;
    const TTreeTemplate& t = templates_.at(row);
    item->setText(0, t.Format);
    item->setText(1, t.Description);
    item->setIcon(0, TreeIcon(t.ImageIndex));
}

int TfmFormats::SelectedRow() const {
    // The list is flat, so the top-level index is also the index into templates_.
    QTreeWidgetItem* item = tree->currentItem();
    return item ? tree->indexOfTopLevelItem(item) : -1;
}

void TfmFormats::SelectRow(int row) {
    // The -1 of SelectedRow ends here and leaves the fields as they were.
    if (row < 0 || row >= templates_.size())
        return;
    const TTreeTemplate& t = templates_.at(row);
    edFormat->setText(t.Format);
    edDescription->setText(t.Description);
    // findData searches the stored numbers; one without a picture gives -1, which leaves the box
    // with nothing chosen.
    cbPicture->setCurrentIndex(cbPicture->findData(t.ImageIndex));
}

int TfmFormats::treeRowOf(const QString& format) const {
    for (int row = 0; row < treeModel_->rowCount(); ++row) {
        const TTreeNodeData* node = treeModel_->Node(treeModel_->index(row, 0));
        // Other kinds of top node are passed over. A template's node keeps the template text in
        // FilePath, and the comparison is exact, including case.
        if (node && node->Code == nkGroup && node->Level == 1 && node->FilePath == format)
            return row;
    }
    return -1;
}

void TfmFormats::btnSaveFormatClick() {
    const int row = SelectedRow();
    if (row < 0)
        return;
    // Copied before the element is overwritten: the tree node still carries the old text and can
    // be found by nothing else here.
    const QString old = templates_.at(row).Format;
    TTreeTemplate& t = templates_[row];
    t.Format = edFormat->text();
    t.Description = edDescription->text();
    // With nothing chosen the data is an invalid variant, and toInt gives 0.
    t.ImageIndex = cbPicture->currentData().toInt();
    // The dialog's row is refreshed before the tree is searched, so it is right even when no node
    // is found.
    setRowTexts(row);
    const int node = treeRowOf(old);
    if (node < 0)
        return;
    // Its children were made by the old template.
    const QModelIndex index = treeModel_->index(node, 0);
    // Collapsed while the children still exist. The view may be null; the model is then updated
    // alone.
    if (treeView_)
        treeView_->collapse(index);
    treeModel_->ClearChildren(index);
    // The same node takes the new template, so it keeps its place among the top nodes.
    treeModel_->SetNodeData(index, TemplateNode(t));
}

// Takes the fields as they stand, so a variant of the selected template is made by editing the
// fields and pressing New; the selected one stays unchanged.
void TfmFormats::btnNewFormatClick() {
    TTreeTemplate t;
    t.Format = edFormat->text();
    t.Description = edDescription->text();
    t.ImageIndex = cbPicture->currentData().toInt();
    // Appended before the row is filled and selected, since setRowTexts and SelectRow both read
    // templates_ and ignore a row beyond its end.
    templates_.append(t);
    new QTreeWidgetItem(tree);
    setRowTexts(int(templates_.size()) - 1);
    treeModel_->AddTopNode(TemplateNode(t));
    tree->setCurrentItem(tree->topLevelItem(tree->topLevelItemCount() - 1));
    tree->setFocus();
}

void TfmFormats::btnDeleteFormatClick() {
    const int row = SelectedRow();
    if (row < 0)
        return;
    // A copy, because the element is gone by the time the tree is searched.
    const QString format = templates_.at(row).Format;
    templates_.removeAt(row);
    // takeTopLevelItem only detaches the item and passes ownership to the caller, so it is deleted
    // here.
    delete tree->takeTopLevelItem(row);
    const int node = treeRowOf(format);
    if (node >= 0)
        treeModel_->RemoveTopNode(node);
}

// Also runs on a double click in lbValues. Without a current item, or when its text cannot be
// split, both fields stay unchanged.
void TfmFormats::btnLeftClick() {
    QListWidgetItem* item = lbValues->currentItem();
    QString code, name;
    if (!item || !SplitTemplateValue(item->text(), code, name))
        return;
    // Added at the end, wherever the text cursor is: "X\" with the code "Y" becomes "X\Y". The
    // description grows by the name in the same step.
    edFormat->setText(edFormat->text() + code);
    edDescription->setText(edDescription->text() + name);
}

// Both fields get the backslash, so the description stays divided like the format.
void TfmFormats::btnBackSlashClick() {
    edFormat->setText(edFormat->text() + QLatin1Char('\\'));
    edDescription->setText(edDescription->text() + QLatin1Char('\\'));
}
