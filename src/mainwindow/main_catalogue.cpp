/*
 * Carries out the main window's work on the catalogue: opening, creating, copying and compacting
 * it, and scanning disks and folders into it. Operations that change or replace the catalogue
 * first claim it through owner_, and a refused claim ends them quietly. After a catalogue has been
 * replaced, its path and database are copied into Settings and catalogueReplaced brings the
 * caption, menus and browser into line. Scans run in fmDisks, whose start and finish signals set
 * and clear the same claim. Folders that arrive while something else holds the catalogue wait in
 * waitingFolders_ until the claim changes.
 */
#include "mainwindow/main_window.h"

#include "browse/browse_window.h"
#include "browse/start_page.h"
#include "cataloguing/disks_window.h"
#include "cataloguing/session.h"
#include "cataloguing/wait_window.h"
#include "config/language.h"
#include "config/products.h"
#include "editing/propertymenu_window.h"
#include "mainwindow/catalogue_owner.h"
#include "mainwindow/options_window.h"
#include "platform/folders.h"
#include "widgets/messages.h"

#include <QAction>
#include <QFileInfo>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTextBrowser>
#include <utility>

namespace {
// Translates the program's options into the disks window's own struct. The names differ on the two
// sides: RemoveData becomes GetDataFromRemove, and CheckCD becomes CheckCDDrives.
TDiskOptions diskOptions(const TOptions& o) {
    TDiskOptions d;
    d.GetDataFromRemove = o.RemoveData;
    d.AutoCheck = o.AutoCheck;
    d.CheckCDDrives = o.CheckCD;
    d.ShowLocationDialog = o.ShowLocation;
    return d;
}
} // namespace

// Only reports the state at this moment and reserves nothing. Code that must keep others out for
// its whole run uses holdCatalogue instead.
bool Tfm::CatalogueBusy() const {
    return owner_->Held();
}

// Null means that the claim was refused. Callers keep the result in a local variable until they
// return, so it covers their dialogs and error messages too.
std::unique_ptr<TCatalogueHold> Tfm::holdCatalogue() {
    return owner_->Claim();
}

// Before a catalogue is open, the path from the settings stands in. All four values go into one
// arg call, which substitutes in a single pass, so a path containing "%1" is shown unchanged.
void Tfm::updateCaption() {
    setWindowTitle(QStringLiteral("%1 %2 %3 - %4")
                       .arg(QLatin1String(ProductName), QLatin1String(ProductEdition),
                            QLatin1String(ProductVersion),
                            Catalogue.DatabasePath.isEmpty() ? Settings.DatabasePath
                                                             : Catalogue.DatabasePath));
}

// Returns true only when the claim was granted and none of the three failure results came back.
bool Tfm::OpenCatalogue(const QString& path) {
    // The running scan writes to the open catalogue until it ends.
    const auto hold = holdCatalogue();
    if (!hold)
        return false;
    const TCatalogueResult result = Catalogue.OpenCatalogue(path);
    // The only failure that returns before the settings and views are touched.
    if (result == TCatalogueResult::MissingTemplate) {
        ShowError(CatalogueResultText(result), this);
        return false;
    }
    // Done before the other two failures are reported, so the settings, caption and browser
    // already match what Catalogue now holds when the message appears.
    Settings.DatabasePath = Catalogue.DatabasePath;
    Settings.database = Catalogue.database;
    catalogueReplaced();
    // A catalogue that could not be created is not to be worked on in silence.
    if (result == TCatalogueResult::EngineError) {
        ShowError(CatalogueResultText(result) + QStringLiteral(": ") + Catalogue.LastError, this);
        return false;
    }
    if (result == TCatalogueResult::Unusable) {
        ShowError(CatalogueResultText(result) + QStringLiteral(":\n") + Catalogue.DatabasePath +
                      QStringLiteral("\n\n") + Catalogue.LastError +
                      QStringLiteral("\n\nCreate a new catalogue or load another one from the "
                                     "File menu."),
                  this);
        return false;
    }
    return true;
}

// A filter stored on the dialog object as the dynamic property "filter" wins and is returned as it
// is. An unset property reads as an empty string, which selects the default. The object itself
// must not be null.
QString Tfm::dialogFilter(const QObject* dialog) const {
    const QString filter = dialog->property("filter").toString();
    return filter.isEmpty() ? DialogFilterFromLanguage(QStringLiteral("*.qvr|*.qvr")) : filter;
}

// May run while the window is still being built, hence the tests for PropertyMenus and Browser.
// Notebook is used untested, so it has to exist by the time Browser does.
void Tfm::catalogueReplaced() {
    updateCaption();
    // The menu items carry the codes of this catalogue's lists.
    if (PropertyMenus)
        PropertyMenus->Rebuild();
    if (!Browser)
        return;
    Browser->CatalogueReplaced();
    // The grid was emptied with it.
    if (StatusPanel0)
        StatusPanel0->clear();
    if (Notebook->currentWidget() == html)
        ShowStartPage();
}

void Tfm::mnNewDatabaseClick() {
    const auto hold = holdCatalogue();
    if (!hold)
        return;
    // The claim is already held while the file dialog is open, so no scan can begin before the
    // user has chosen a name.
    const QString name =
        Messenger().ChooseFile(this, TFileDialogKind::Save, LangText(ltNewCatalogue),
                               dialogFilter(SaveDialogDatabase), DataFolder());
    const TCatalogueResult result = Catalogue.NewCatalogue(name);
    if (result == TCatalogueResult::MissingTemplate)
        ShowError(CatalogueResultText(result), this);
    else if (result == TCatalogueResult::EngineError)
        ShowError(CatalogueResultText(result) + QStringLiteral(": ") + Catalogue.LastError, this);
    // Cancelled alone leaves the settings and views untouched; after an error they are still
    // refreshed from what Catalogue reports.
    if (result == TCatalogueResult::Cancelled)
        return;
    Settings.DatabasePath = Catalogue.DatabasePath;
    Settings.database = Catalogue.database;
    catalogueReplaced();
}

void Tfm::mnLoadDatabaseClick() {
    // OpenCatalogue makes the claim itself, so this only avoids showing a dialog in vain. If the
    // catalogue is taken while the dialog is open, OpenCatalogue refuses.
    if (CatalogueBusy())
        return;
    const QString name = Messenger().ChooseFile(
        this, TFileDialogKind::Open, LangText(ltLoadCatalogue), dialogFilter(OpenDialogDatabase),
        QFileInfo(Catalogue.DatabasePath).absolutePath());
    if (!name.isEmpty())
        OpenCatalogue(name);
}

void Tfm::mnSaveDatabaseClick() {
    const auto hold = holdCatalogue();
    if (!hold)
        return;
    const QString name = Messenger().ChooseFile(
        this, TFileDialogKind::Save, LangText(ltSaveCatalogueAs), dialogFilter(SaveDialogDatabase),
        QFileInfo(Catalogue.DatabasePath).absolutePath());
    // The settings and the caption are not changed here. Results other than CopyFailed end without
    // a message.
    const TCatalogueResult result = Catalogue.SaveCatalogueAs(name);
    if (result == TCatalogueResult::CopyFailed)
        ShowError(CatalogueResultText(result) + QStringLiteral(": ") + Catalogue.LastError, this);
}

void Tfm::mnCompactDatabaseClick() {
    const auto hold = holdCatalogue();
    if (!hold)
        return;
    if (Catalogue.CompactCatalogue() != TCatalogueResult::Ok)
        ShowError(Catalogue.LastError, this);
}

// Needs Session, fmWait and owner_ to exist. It must run once only, since a second call would
// double the connections.
void Tfm::createCataloguing() {
    TScanner& scanner = Session->AttachProgress(*fmWait);
    scanner.OnDescription = [this](const QString& text) { fmWait->SetDescription(text); };

    fmDisks = new TfmDisks(Session->Disks, scanner, *fmWait, fmWait, this);
    // The options are read each time the disks window asks, so a change in the options window
    // needs no separate notice.
    fmDisks->CurrentOptions = [this] { return diskOptions(fmOptions->Values()); };
    // One scan at a time, and the catalogue stays the one it writes to.
    connect(fmDisks, &TfmDisks::SessionStarted, this, [this] { owner_->SetHeld(fmDisks, true); });
    // The claim is released before the lists are refreshed. The summary stays in the status bar
    // for 15000 ms, which is 15 seconds.
    connect(fmDisks, &TfmDisks::SessionFinished, this, [this] {
        owner_->SetHeld(fmDisks, false);
        RefreshCollection();
        statusBar()->showMessage(fmDisks->LastSummary, 15000);
    });
    // A running scan queues a folder handed over itself; any other operation on the catalogue
    // is let finish first.
    connect(this, &Tfm::FolderScanRequested, this, [this](const QString& folder) {
        // Each folder goes through the list, even when it can be scanned at once, so there is a
        // single path for both cases.
        waitingFolders_ << folder;
        scanWaitingFolders();
    });
    // Queued so that the waiting scan starts from the event loop, not inside the code that is just
    // giving up its claim.
    connect(owner_, &TCatalogueOwner::HeldChanged, this, &Tfm::scanWaitingFolders,
            Qt::QueuedConnection);
    connect(fmDisks, &TfmDisks::CatalogueChanged, this, &Tfm::RefreshCollection);
    fmDisks->SetLocationDialogOption([this] { return fmOptions->Values().ShowLocation; },
                                     [this](bool on) {
                                         // All values are read and written back with one changed,
                                         // so the other options survive.
                                         TOptions o = fmOptions->Values();
                                         o.ShowLocation = on;
                                         fmOptions->SetValues(o);
                                         fmOptions->SaveOptions();
                                     });

    const TMainActions& a = actions_;
    for (QAction* scan : {a.ScanDisks, a.AddDrive, a.ScanFolder, a.AddFolder, a.UpdateDisks})
        scan->setEnabled(true);
    connect(a.ScanDisks, &QAction::triggered, this, &Tfm::mnScanDisksClick);
    connect(a.AddDrive, &QAction::triggered, this, [this] {
        // Lets pending events run before the modal window opens. The busy test comes afterwards,
        // in mnScanDisksClick, and so sees anything they started.
        QCoreApplication::processEvents();
        mnScanDisksClick();
    });
    connect(a.ScanFolder, &QAction::triggered, this, &Tfm::mnScanFolderClick);
    connect(a.AddFolder, &QAction::triggered, this, &Tfm::mnScanFolderClick);
    connect(a.UpdateDisks, &QAction::triggered, this, &Tfm::mnUpdateDisksClick);

    mnUpdateDisksClick();
}

void Tfm::scanWaitingFolders() {
    // Goes on when the catalogue is free or when its holder is the disk scan itself. Otherwise the
    // folders stay in the list until the next HeldChanged.
    if (CatalogueBusy() && !fmDisks->Scanning())
        return;
    // The list is emptied before the loop begins. A folder arriving during ScanFolder lands in the
    // fresh list and cannot disturb the iteration.
    for (const QString& folder : std::exchange(waitingFolders_, {}))
        fmDisks->ScanFolder(folder);
}

void Tfm::mnScanDisksClick() {
    // fmDisks is null until createCataloguing has run. No claim is made here; the disks window's
    // SessionStarted signal sets it.
    if (fmDisks && !CatalogueBusy())
        fmDisks->exec();
}

void Tfm::mnScanFolderClick() {
    if (fmDisks && !CatalogueBusy())
        fmDisks->btnAddFolderClick();
}

void Tfm::mnUpdateDisksClick() {
    const auto hold = holdCatalogue();
    if (!hold)
        return;
    // Falls back to false for the removal option while there is no options window yet.
    Session->Disks.BuildDriveLetterMap(fmOptions ? fmOptions->Values().RemoveData : false);
}

void Tfm::RefreshCollection() {
    // The tests allow a call before the browser or the start page has been made. The page is only
    // rewritten while it is the one on display.
    if (Browser)
        Browser->RefreshCollection();
    // The start page's hint about an empty catalogue must follow the scan that just filled it.
    if (html && Notebook && Notebook->currentWidget() == html)
        html->setHtml(
            StartPageHtml(StartPageWelcome, CatalogueHasNoFiles(Catalogue), StartPageCommands));
}
