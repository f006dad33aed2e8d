/*
 * Runs two dialogs: a small calendar that yields a day, and the history window that edits a disk's
 * number, dated entries and locations. Data flows down a chain: opening fills the disk list,
 * DiskChange loads the number, dates and locations of the chosen disk, and DateChange loads the
 * chosen entry. List items carry database codes as their data, and those codes, not the shown
 * texts, go back to the catalogue. The buttons write first and then refill from the database, so
 * the window shows what was stored. Dates, location names and the show option pass through
 * replaceable callbacks.
 */
#include "cataloguing/history_window.h"

#include "cataloguing/history.h"
#include "config/language.h"
#include "platform/settings.h"
#include "widgets/artwork.h"
#include "widgets/messages.h"
#include "widgets/relabel_window.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

namespace {

const QString DiskError = QStringLiteral("Please enter a correct disk");
const QString DateError = QStringLiteral("Please enter a correct date");

// Falls back to the design text when the current language has none for this number, so a prompt is
// not left blank for want of a translation.
QString text(int number) {
    const QString t = LangText(number);
    return t.isEmpty() ? DesignTexts().Text(number) : t;
}

// The date list: dropping it down while it is empty adds a date.
class TDateCombo : public QComboBox {
public:
    std::function<void()> EmptyDropDown;
    void showPopup() override {
        // The callback takes the place of the popup, even when it fills the list; the next
        // drop-down shows the entries. Without a callback the ordinary empty popup opens.
        if (count() == 0 && EmptyDropDown)
            EmptyDropDown();
        else
            QComboBox::showPopup();
    }
};

// The owner only lends its style for the icon. The button gets its parent, and with it its
// lifetime, when it is added to a layout.
QPushButton* toolButton(const char* name, QStyle::StandardPixmap icon, QWidget* owner) {
    auto* b = new QPushButton;
    b->setObjectName(QLatin1String(name));
    b->setIcon(owner->style()->standardIcon(icon));
    // QDialog makes push buttons auto-default, so a focused tool button would otherwise take the
    // Enter key from btnSave.
    b->setAutoDefault(false);
    return b;
}

} // namespace

TfmCalendar::TfmCalendar(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fmCalendar"));
    setProperty("formClass", QStringLiteral("TfmCalendar"));
    gb = new QGroupBox;
    gb->setObjectName(QStringLiteral("gb"));
    Calendar = new QCalendarWidget;
    Calendar->setObjectName(QStringLiteral("Calendar"));
    Calendar->setSelectedDate(QDate::currentDate());
    btnOK = new QPushButton(QStringLiteral("&OK"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    auto* inner = new QVBoxLayout(gb);
    inner->addWidget(Calendar);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gb);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    layout->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    // Qt sends activated on a double click or Enter on a day, so either one works like OK.
    connect(Calendar, &QCalendarWidget::activated, this, &QDialog::accept);
    // The design texts go in first and are what remains when LangText(86) is empty, because the
    // second pass is then skipped.
    RelabelWindow(this, "TfmCalendar", DesignTexts());
    if (!LangText(86).isEmpty())
        RelabelWindow(this, "TfmCalendar");
}

QDate TfmCalendar::SelectedDate() const {
    return Calendar->selectedDate();
}

// The preset does not move the calendar, which opens at today; it is only the answer when the
// dialog is not accepted. Accepting 5 March gives 5 March 00:00.
QDateTime AskHistoryDate(QWidget* parent, const QDateTime& preset) {
    TfmCalendar calendar(parent);
    if (calendar.exec() == QDialog::Accepted)
        return QDateTime(calendar.SelectedDate(), QTime(0, 0));
    return preset;
}

TfmHistory::TfmHistory(TCatalogue& catalogue, QWidget* parent)
    : QDialog(parent), catalogue_(catalogue) {
    setObjectName(QStringLiteral("fmHistory"));
    setProperty("formClass", QStringLiteral("TfmHistory"));
    setModal(true);

    labCaption = CaptionLabel("labCaption");
    labDesc = new QLabel;
    labDesc->setObjectName(QStringLiteral("labDesc"));
    gb = new QGroupBox;
    gb->setObjectName(QStringLiteral("gb"));

    auto label = [](const char* name) {
        auto* l = new QLabel;
        l->setObjectName(QLatin1String(name));
        return l;
    };
    labDisk = label("labDisk");
    labDiskNumber = label("labDiskNumber");
    labDate = label("labDate");
    labLocation = label("labLocation");
    labDescription = label("labDescription");

    cbDisk = new QComboBox;
    cbDisk->setObjectName(QStringLiteral("cbDisk"));
    edDiskNumber = new QSpinBox;
    edDiskNumber->setObjectName(QStringLiteral("edDiskNumber"));
    edDiskNumber->setRange(0, 10000);
    // Kept in a variable of its own type because cbDate is a plain QComboBox pointer, through
    // which EmptyDropDown cannot be reached.
    auto* dates = new TDateCombo;
    dates->EmptyDropDown = [this] { btnAddDateClick(); };
    cbDate = dates;
    cbDate->setObjectName(QStringLiteral("cbDate"));
    cbLocation = new QComboBox;
    cbLocation->setObjectName(QStringLiteral("cbLocation"));
    memoDescription = new QPlainTextEdit;
    memoDescription->setObjectName(QStringLiteral("memoDescription"));
    // Tab leaves the memo for the next field instead of typing a tab character into the
    // description.
    memoDescription->setTabChangesFocus(true);
    btnAddDate = toolButton("btnAddDate", QStyle::SP_FileDialogNewFolder, this);
    btnDeleteDate = toolButton("btnDeleteDate", QStyle::SP_TrashIcon, this);
    btnAddLocation = toolButton("btnAddLocation", QStyle::SP_FileDialogNewFolder, this);
    btnDeleteLocation = toolButton("btnDeleteLocation", QStyle::SP_TrashIcon, this);
    cbShowDialog = new QCheckBox;
    cbShowDialog->setObjectName(QStringLiteral("cbShowDialog"));
    btnSave = new QPushButton;
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setDefault(true);
    btnClose = new QPushButton;
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAutoDefault(false);
    labDisk->setBuddy(cbDisk);
    labDiskNumber->setBuddy(edDiskNumber);
    labDate->setBuddy(cbDate);
    labLocation->setBuddy(cbLocation);
    labDescription->setBuddy(memoDescription);

    // Adding the widgets to layouts gives them their parents: those in the grid belong to gb, the
    // others to the dialog, which deletes them with itself.
    auto* grid = new QGridLayout(gb);
    grid->addWidget(labDisk, 0, 0);
    grid->addWidget(cbDisk, 0, 1, 1, 3);
    grid->addWidget(labDiskNumber, 1, 0);
    grid->addWidget(edDiskNumber, 1, 1);
    grid->addWidget(labDate, 2, 0);
    grid->addWidget(cbDate, 2, 1);
    grid->addWidget(btnAddDate, 2, 2);
    grid->addWidget(btnDeleteDate, 2, 3);
    grid->addWidget(labLocation, 3, 0);
    grid->addWidget(cbLocation, 3, 1);
    grid->addWidget(btnAddLocation, 3, 2);
    grid->addWidget(btnDeleteLocation, 3, 3);
    grid->addWidget(labDescription, 4, 0, Qt::AlignTop);
    grid->addWidget(memoDescription, 4, 1, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(4, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(cbShowDialog);
    bottom->addStretch(1);
    bottom->addWidget(btnSave);
    bottom->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(labCaption);
    layout->addWidget(labDesc);
    layout->addWidget(gb, 1);
    layout->addLayout(bottom);

    // The callbacks get their defaults here and are called only later, so an owner may replace
    // them between construction and showing the window.
    AskDate = [this](const QDateTime& preset) { return AskHistoryDate(this, preset); };
    AskName = [this](const QString& caption, const QString& prompt) -> std::optional<QString> {
        bool ok = false;
        const QString name =
            QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, QString(), &ok);
        // getText returns an empty string on cancel as well, so only ok can tell a cancelled
        // prompt from an empty name.
        if (!ok)
            return std::nullopt;
        return name;
    };
    ReadShowOption = [] { return TSettingsKey().ReadBool(QStringLiteral("ShowLocation"), true); };
    WriteShowOption = [](bool on) {
        TSettingsKey key;
        key.WriteBool(QStringLiteral("ShowLocation"), on);
    };

    // activated fires for a choice by the user, not for setCurrentIndex or clear. Refilling a list
    // therefore triggers no handler, and the code calls DiskChange and DateChange itself where
    // they are needed.
    connect(cbDisk, &QComboBox::activated, this, &TfmHistory::DiskChange);
    connect(cbDate, &QComboBox::activated, this, &TfmHistory::DateChange);
    connect(btnAddDate, &QPushButton::clicked, this, &TfmHistory::btnAddDateClick);
    connect(btnDeleteDate, &QPushButton::clicked, this, &TfmHistory::btnDeleteDateClick);
    connect(btnAddLocation, &QPushButton::clicked, this, &TfmHistory::btnAddLocationClick);
    connect(btnDeleteLocation, &QPushButton::clicked, this, &TfmHistory::btnDeleteLocationClick);
    connect(btnSave, &QPushButton::clicked, this, &TfmHistory::btnSaveClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    // Comes after the widgets are built, as the labels and buttons were created without a text of
    // their own.
    RelabelWindow(this, "TfmHistory", DesignTexts());
    resize(520, 400);
}

// Both fields must be set before exec, since showEvent reads the disk code while the window opens.
// They keep their values afterwards, so a later showing of the same object starts with them too.
void TfmHistory::ShowForDisk(int code) {
    PreselectedDisk = code;
    CloseAfterSave = true;
    exec();
}

void TfmHistory::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    cbShowDialog->setChecked(ReadShowOption ? ReadShowOption() : true);
    cbDisk->clear();
    for (const TCodedText& d : HistoryDisks(catalogue_))
        cbDisk->addItem(d.Text, d.Code);
    // Adding to an empty combo box selects its first item. This replaces that choice with the
    // wanted disk, or with no disk when findData returns -1 for a code not in the list.
    cbDisk->setCurrentIndex(cbDisk->findData(PreselectedDisk));
    DiskChange();
}

// accept and reject both end in done, so the option is written after a save, on Close and on Esc
// alike.
void TfmHistory::done(int result) {
    if (WriteShowOption)
        WriteShowOption(cbShowDialog->isChecked());
    QDialog::done(result);
}

int TfmHistory::SelectedDisk() const {
    return cbDisk->currentIndex() < 0 ? 0 : cbDisk->currentData().toInt();
}

// Guards the actions that need a disk. It has already shown the message when it returns false, so
// a caller just returns.
bool TfmHistory::diskOrError() {
    if (cbDisk->currentIndex() >= 0)
        return true;
    Messenger().Show(this, TMsgKind::Error, windowTitle(), DiskError, TMsgButtons::Ok);
    return false;
}

// The -1 for no selection is the same value a history entry uses for no location, so it can be
// stored as it is.
int TfmHistory::selectedLocation() const {
    return cbLocation->currentIndex() < 0 ? -1 : cbLocation->currentData().toInt();
}

void TfmHistory::fillLocations() {
    cbLocation->clear();
    for (const TCodedText& l : Locations(catalogue_))
        cbLocation->addItem(l.Text, l.Code);
    // Drops the first item that filling selected by itself; otherwise a save could store a
    // location nobody chose. A caller that wants a selection must set it after this call.
    cbLocation->setCurrentIndex(-1);
}

void TfmHistory::DiskChange() {
    if (!diskOrError())
        return;
    const int disk = SelectedDisk();
    // An unknown disk gives -1, which is raised to 0. For a disk whose stored number is 0 the box
    // shows its code, and a save then stores that code as the number.
    edDiskNumber->setValue(qMax(0, DiskNumber(catalogue_, disk)));
    cbDate->clear();
    for (const TCodedText& d : HistoryDates(catalogue_, disk))
        cbDate->addItem(d.Text, d.Code);
    // The list comes newest first, so index 0 is the latest entry. After a past date is added, the
    // one shown may not be the one just added.
    cbDate->setCurrentIndex(cbDate->count() > 0 ? 0 : -1);
    fillLocations();
    // Must come last: it reads the selected date and looks the entry's location up in the list
    // filled just above.
    DateChange();
}

void TfmHistory::DateChange() {
    // Clearing first means that having no date, or an entry that cannot be read, leaves empty
    // fields and not those of the entry shown before.
    cbLocation->setCurrentIndex(-1);
    memoDescription->clear();
    if (cbDate->currentIndex() < 0)
        return;
    THistoryEntry e;
    if (!ReadHistoryEntry(catalogue_, cbDate->currentData().toInt(), e))
        return;
    memoDescription->setPlainText(e.Description);
    // A location of -1, or one since deleted, is not found, and the box then shows no selection.
    cbLocation->setCurrentIndex(cbLocation->findData(e.Location));
}

void TfmHistory::btnAddDateClick() {
    if (!diskOrError())
        return;
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime date = AskDate ? AskDate(now) : now;
    // The new entry takes the description and location now in the fields, so these must be read
    // before DiskChange reloads them.
    AddHistoryEntry(catalogue_, SelectedDisk(), date, memoDescription->toPlainText(),
                    selectedLocation());
    DiskChange();
}

void TfmHistory::btnDeleteDateClick() {
    if (!diskOrError())
        return;
    if (cbDate->currentIndex() < 0) {
        Messenger().Show(this, TMsgKind::Error, windowTitle(), DateError, TMsgButtons::Ok);
        return;
    }
    DeleteHistoryEntry(catalogue_, cbDate->currentData().toInt());
    // Reloads the disk, which selects the newest remaining entry or empties the fields when none
    // is left.
    DiskChange();
}

void TfmHistory::btnSaveClick() {
    if (!diskOrError())
        return;
    // Saved before the date is checked, so a disk without entries can still be given a number. It
    // also has to precede btnAddDateClick, whose reload sets the number box from the database
    // again.
    SetDiskNumber(catalogue_, SelectedDisk(), edDiskNumber->value());
    if (cbDate->currentIndex() < 0) {
        Messenger().Show(this, TMsgKind::Error, windowTitle(), DateError, TMsgButtons::Ok);
        // Turns the save into an added entry holding the typed description and location. The
        // window stays open on this path, even with CloseAfterSave set.
        btnAddDateClick();
        return;
    }
    // The shown date is the user's locale text: the stored date is never written back from it.
    UpdateHistoryEntry(catalogue_, cbDate->currentData().toInt(), memoDescription->toPlainText(),
                       selectedLocation());
    if (CloseAfterSave)
        accept();
}

void TfmHistory::btnAddLocationClick() {
    // A missing callback counts as a cancelled prompt, and nothing is added.
    const std::optional<QString> name =
        AskName ? AskName(text(ltNewLocation), text(ltNewLocationName)) : std::nullopt;
    if (!name)
        return;
    const int added = AddLocation(catalogue_, *name);
    // Read before fillLocations, which clears the selection. If 4 was selected and the insert
    // returns 9, location 9 is selected; if it returns -1, the choice goes back to 4.
    const int kept = selectedLocation();
    fillLocations();
    // The user added it to use it: a save right after stores it.
    cbLocation->setCurrentIndex(cbLocation->findData(added > 0 ? added : kept));
}

void TfmHistory::btnDeleteLocationClick() {
    // Asks for no disk, since the locations form one list shared by the disks.
    if (cbLocation->currentIndex() < 0)
        return;
    if (Messenger().Show(this, TMsgKind::Confirmation, windowTitle(), text(ltDeleteReference),
                         TMsgButtons::YesNo) != TMsgResult::Yes)
        return;
    // The code must be read while the item is still selected. The refill then leaves the box
    // empty, and the shown entry is not rewritten unless the user saves it.
    DeleteLocation(catalogue_, selectedLocation());
    fillLocations();
}
