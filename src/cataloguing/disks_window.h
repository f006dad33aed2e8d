#pragma once

#include "cataloguing/disks.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QStringList>
#include <functional>
#include <optional>

class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QTreeView;
class TProgress;
class TScanner;
class TfmHistory;

// The rows of the disk list, in the order shown.
class TDiskListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDiskListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role) override;

    void SetRows(const QList<TDiskRow>& rows);
    QList<TDiskRow>& Rows() { return rows_; }
    const QList<TDiskRow>& Rows() const { return rows_; }
    // Repaints one row after its fields changed.
    void RowChanged(int row);
    void SetAllChecked(bool checked);

    // A header click: ascending by a new column, reversed on the sorted one.
    void SortByHeader(int column);
    int SortColumn() const { return sortColumn_; }
    Qt::SortOrder SortOrder() const { return sortOrder_; }

private:
    void applySort();

    QList<TDiskRow> rows_;
    QStringList headers_;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

// "Disks": the drives of the computer or the disks of the catalogue, with check boxes for the
// disks to scan, the file types to look for, and the disk and folder scans. A scan session
// (disk scan, folder scan, command-line scan) runs from here whether the window is shown or
// not; the main window's scan commands come here too.
class TfmDisks : public QDialog {
    Q_OBJECT
public:
    // progressWindow: brought to the front when this window becomes active (may be null).
    TfmDisks(TDisks& disks, TScanner& scanner, TProgress& progress, QWidget* progressWindow,
             QWidget* parent = nullptr);
    ~TfmDisks() override;

    TDisksMode Mode() const;
    // "&Refresh Disks": the rows of the mode, as they are now.
    void RefreshDisks();
    void CheckAll(bool checked);
    // The check marks of "Scan file types:", in the scan types' order.
    QList<bool> TypeChecks() const;

    // "&Scan Disks for Media": registers the checked disks, then scans each from its root.
    void btnAddDrivesClick();
    // "Scan &Folder for Media": a folder from the folder dialog, scanned with disk code 0.
    void btnAddFolderClick();
    // The folder scan without a dialog (the command line). A folder asked for while a scan runs
    // is scanned after it.
    void ScanFolder(const QString& folder);
    bool Scanning() const { return scanning_; }
    // The location dialog's "show it at every scan" option, which the program's options keep.
    void SetLocationDialogOption(std::function<bool()> read, std::function<void(bool)> write);
    // Puts the current language texts on this window and on its location dialog.
    void Relabel();

    // "R&emove Disks from Database": the checked catalogued disks, after a question naming them
    // and their file counts.
    void btnDeleteDriveClick();
    // "Remove &Missing Media": the checked, catalogued disks that can be read now.
    void btnDeleteDeadLinksClick();
    // "Show &Location History" and a double click: the history of the focused row's disk.
    void btnLocationClick();
    // The "Visible" cell of a row clicked.
    void ToggleVisible(int row);
    // "Show files" and "Hide files" for the selected rows.
    void SetSelectedVisible(bool visible);
    // An item of "Move to location" chosen: the selected rows' disks are moved there.
    void MoveDisksToLocation(int location);
    // "&Change label" for the focused row.
    void mnChangeLabelClick();
    // The disk code of a row: the row's code, or in "Disks of Computer" mode the code of the
    // disk found at its root.
    int RowDiskCode(int row);

    // Opens the location history for a disk code (the history dialog, modal, unless replaced).
    std::function<void(int code)> ShowLocationHistory;
    // A new label; nothing when cancelled (an input box unless replaced).
    std::function<std::optional<QString>(const QString& caption, const QString& prompt,
                                         const QString& current)>
        AskLabel;
    // Stops a running session as "&Cancel" does, and drops the folders waiting for it.
    void StopScan();

    // The options that decide probing and checking; the settings' values unless replaced.
    std::function<TDiskOptions()> CurrentOptions;

    // What the last session did, for the status bar ("Scan finished: …").
    QString LastSummary;

Q_SIGNALS:
    // A scan session begins and ends (the catalogue changed; the collection shows it).
    void SessionStarted();
    void SessionFinished();
    // Disks were removed, purged, hidden or shown: the views show other files now.
    void CatalogueChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

public Q_SLOTS:
    // Esc: the window stays while a scan runs from it.
    void reject() override;

private:
    TDiskOptions options() const;
    void beginSession();
    void finishSession();
    void scanPending();
    void setControlsEnabled(bool enabled);
    void rebuildLocationMenu();
    QList<int> selectedRows() const;
    QWidget* dialogParent();

    TDisks& disks_;
    TScanner& scanner_;
    TProgress& progress_;
    QWidget* progressWindow_;
    bool scanning_ = false;
    QStringList pending_;

    TDiskListModel* model = nullptr;
    QLabel* labCaption = nullptr;
    QLabel* labDescription = nullptr;
    QGroupBox* gb = nullptr;
    QLabel* labMode = nullptr;
    QComboBox* cbMode = nullptr;
    QTreeView* tree = nullptr;
    QPushButton* btnAddDrives = nullptr;
    QPushButton* btnAddFolder = nullptr;
    QPushButton* btnDeleteDrive = nullptr;
    QPushButton* btnDeleteDeadLinks = nullptr;
    QPushButton* btnLocation = nullptr;
    QPushButton* btnCheckAll = nullptr;
    QPushButton* btnUnCheckAll = nullptr;
    QPushButton* btnRefreshDrives = nullptr;
    QLabel* labScanTypes = nullptr;
    QListWidget* lbTypes = nullptr;
    QLabel* labVisibleFiles = nullptr;
    QLabel* labInvisibleFiles = nullptr;
    QMenu* PopupDisks = nullptr;
    QMenu* mnMoveLocation = nullptr;
    TfmHistory* fmHistory = nullptr;
};
