#pragma once

#include "browse/columns.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QListWidget;
class QPushButton;
class QTreeView;

// "Order of Columns": the columns of a grid with their visibility, the named layouts to choose,
// save and delete, and OK to apply the list to the grid.
class TfmColumns : public QDialog {
    Q_OBJECT
public:
    TfmColumns(QTreeView* grid, const QString& activeColumn, QWidget* parent = nullptr);

    // The rows as they stand: column and check, in list order.
    QList<TColumnLayoutEntry> Entries() const;
    // The layout chosen in the combo box when the dialog was confirmed; empty otherwise.
    QString ChosenLayout() const { return chosen_; }

    // Asks for a layout name (input box); replaceable in tests.
    std::function<QString(const QString& proposed)> AskName;

    void Refresh();
    void cbFormatChange();
    void btnUpClick();
    void btnDownClick();
    void btnShowClick(bool shown);
    void btnAddFormatClick();
    void btnDeleteFormatClick();
    void btnOKClick();

private:
    void setRows(const QList<TColumnLayoutEntry>& entries);
    void swapRows(int a, int b);
    QString headerText(int column) const;

    QTreeView* grid_;
    QString active_;
    QString chosen_;

    QListWidget* lbColumns = nullptr;
    QComboBox* cbFormat = nullptr;
    QPushButton* btnUp = nullptr;
    QPushButton* btnDown = nullptr;
    QPushButton* btnShow = nullptr;
    QPushButton* btnHide = nullptr;
    QPushButton* btnAddFormat = nullptr;
    QPushButton* btnDeleteFormat = nullptr;
    QPushButton* btnOK = nullptr;
};

// Applies entries to a grid's header: entry k's column moves to position k, shown or hidden.
void ApplyColumnEntries(QTreeView* grid, const QList<TColumnLayoutEntry>& entries);
