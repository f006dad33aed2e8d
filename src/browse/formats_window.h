#pragma once

#include "browse/collection.h"

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeView;
class QTreeWidget;
class TCollectionModel;

// "Formats": the grouping templates shown as top nodes of the collection tree. The dialog edits
// the list it is given (the browser's, written to the settings when the program ends) and keeps
// the tree's template nodes in step with every change.
class TfmFormats : public QDialog {
    Q_OBJECT
public:
    TfmFormats(QList<TTreeTemplate>& templates, TCollectionModel* treeModel, QTreeView* treeView,
               QWidget* parent = nullptr);

    // The row's values into the edit fields.
    void SelectRow(int row);
    int SelectedRow() const;
    void btnSaveFormatClick();
    void btnNewFormatClick();
    void btnDeleteFormatClick();
    void btnLeftClick();
    void btnBackSlashClick();

private:
    void fillList();
    void setRowTexts(int row);
    // The first template node of the collection tree whose template is format; -1 when none.
    int treeRowOf(const QString& format) const;

    QList<TTreeTemplate>& templates_;
    TCollectionModel* treeModel_;
    QTreeView* treeView_;

    QLabel* labCaption = nullptr;
    QLabel* labDesc = nullptr;
    QGroupBox* gbFormats = nullptr;
    QTreeWidget* tree = nullptr;
    QGroupBox* gbDesign = nullptr;
    QLabel* labFormat = nullptr;
    QLineEdit* edFormat = nullptr;
    QLabel* labDescription = nullptr;
    QLineEdit* edDescription = nullptr;
    QLabel* labPicture = nullptr;
    QComboBox* cbPicture = nullptr;
    QGroupBox* gbValues = nullptr;
    QListWidget* lbValues = nullptr;
    QPushButton* btnSaveFormat = nullptr;
    QPushButton* btnNewFormat = nullptr;
    QPushButton* btnDeleteFormat = nullptr;
    QPushButton* btnLeft = nullptr;
    QPushButton* btnBackSlash = nullptr;
};
