#pragma once

#include "editing/properties.h"

#include <QDialog>
#include <functional>
#include <optional>

class QGroupBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TMySQLite;
class TRadioGroup;

// The reference editor: adds, renames and deletes the entries of the mood, tempo and category
// lists. Every change goes to the catalogue at once; Closed tells the main window to rebuild its
// menus from the lists.
class TfmSprav : public QDialog {
    Q_OBJECT
public:
    explicit TfmSprav(TMySQLite& query, QWidget* parent = nullptr);

    // The list the radio group selects.
    TReferenceList CurrentList() const;
    // Rebuilds the list from the catalogue (on every activation and when the table changes).
    void LoadList();
    void btnEditClick();
    void btnAddClick();
    void btnDeleteClick();

    // Asks for a name (caption, prompt, default); nothing when cancelled. Replaceable in tests.
    std::function<std::optional<QString>(const QString& caption, const QString& prompt,
                                         const QString& name)>
        AskName;

Q_SIGNALS:
    void Closed();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void editItem(QTreeWidgetItem* item);
    void reportFailure(const QString& error);

    TMySQLite& query_;

    QLabel* labCaption = nullptr;
    QLabel* labDescription = nullptr;
    QGroupBox* gbRecords = nullptr;
    QTreeWidget* tree = nullptr;
    TRadioGroup* rgTables = nullptr;
    QGroupBox* gbManagement = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnDelete = nullptr;
};
