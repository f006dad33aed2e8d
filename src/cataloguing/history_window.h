#pragma once

#include <QDateTime>
#include <QDialog>
#include <functional>
#include <optional>

class QCalendarWidget;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class TCatalogue;

// "Calendar": asks for the date of a history entry, starting at today.
class TfmCalendar : public QDialog {
    Q_OBJECT
public:
    explicit TfmCalendar(QWidget* parent = nullptr);
    QDate SelectedDate() const;

private:
    QGroupBox* gb = nullptr;
    QCalendarWidget* Calendar = nullptr;
    QPushButton* btnOK = nullptr;
};
// The chosen day (at midnight) on OK; preset when the dialog is left by Esc.
QDateTime AskHistoryDate(QWidget* parent, const QDateTime& preset);

// "Disk location history": per catalogued disk its number, dated entries with a location and a
// description, and the user's list of locations.
class TfmHistory : public QDialog {
    Q_OBJECT
public:
    explicit TfmHistory(TCatalogue& catalogue, QWidget* parent = nullptr);

    // Opens modally for a disk and closes after a save.
    void ShowForDisk(int code);

    int PreselectedDisk = 0;
    bool CloseAfterSave = false;

    // The date of a new entry (the calendar unless replaced).
    std::function<QDateTime(const QDateTime& preset)> AskDate;
    // The name of a new location; nothing when cancelled.
    std::function<std::optional<QString>(const QString& caption, const QString& prompt)> AskName;
    // The option "Show location dialog": read on opening, written on closing (the settings
    // unless replaced).
    std::function<bool()> ReadShowOption;
    std::function<void(bool)> WriteShowOption;

    // The selected disk's code, or 0.
    int SelectedDisk() const;
    void DiskChange();
    void DateChange();
    void btnAddDateClick();
    void btnDeleteDateClick();
    void btnSaveClick();
    void btnAddLocationClick();
    void btnDeleteLocationClick();

protected:
    void showEvent(QShowEvent* event) override;

public Q_SLOTS:
    void done(int result) override;

private:
    void fillLocations();
    int selectedLocation() const;
    bool diskOrError();

    TCatalogue& catalogue_;

    QLabel* labCaption = nullptr;
    QLabel* labDesc = nullptr;
    QGroupBox* gb = nullptr;
    QLabel* labDisk = nullptr;
    QComboBox* cbDisk = nullptr;
    QLabel* labDiskNumber = nullptr;
    QSpinBox* edDiskNumber = nullptr;
    QLabel* labDate = nullptr;
    QComboBox* cbDate = nullptr;
    QPushButton* btnAddDate = nullptr;
    QPushButton* btnDeleteDate = nullptr;
    QLabel* labLocation = nullptr;
    QComboBox* cbLocation = nullptr;
    QPushButton* btnAddLocation = nullptr;
    QPushButton* btnDeleteLocation = nullptr;
    QLabel* labDescription = nullptr;
    QPlainTextEdit* memoDescription = nullptr;
    QCheckBox* cbShowDialog = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnClose = nullptr;
};
