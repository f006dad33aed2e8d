/*
 * Runs the main window's two searches, one by field texts and one for duplicates. Both button
 * handlers go the same way: empty the grid, fill the options and the root map, and copy the page's
 * controls into a criteria struct through a table of object names and member pointers. The core
 * then collects rows in a local list, which is moved into the grid's model at the end. Controls
 * are looked up by object name at run time, so the compiler does not notice a renamed widget.
 */
#include "browse/search.h"
#include "cataloguing/session.h"
#include "cataloguing/wait_window.h"
#include "config/language.h"
#include "mainwindow/browse_window.h"
#include "mainwindow/main_window.h"
#include "mainwindow/options_window.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTreeView>

// The Search and Duplicates pages: read the controls, run the core's search, show its rows.

namespace {

// A missing control reads as empty text, just like one left blank, so a wrong name shows up as a
// criterion that is not passed on.
QString fieldText(const Tfm* fm, const char* name) {
    const auto* e = fm->findChild<QLineEdit*>(QLatin1String(name));
    return e ? e->text() : QString();
}

bool ticked(const Tfm* fm, const char* name) {
    const auto* cb = fm->findChild<QCheckBox*>(QLatin1String(name));
    return cb && cb->isChecked();
}

// The grid in front, the busy text, the grid emptied; the format tool bar and where the disks
// are now.
void beginFileSearch(Tfm* fm, TSearchOptions& options, TRootMap& roots) {
    // The rows go to treeFiles, so the html page gives way when it is in front; with another page
    // in front the notebook stays as it is.
    if (fm->Notebook->currentWidget() == fm->html)
        fm->Notebook->setCurrentWidget(fm->treeFiles);
    fm->ShowBusy();
    fm->filesModel->Clear();
    options.Filter = fm->Browser->CurrentFilter();
    // Without an options window the setting counts as false.
    options.Read.UseWinterTime = fm->fmOptions && fm->fmOptions->Values().UseWinterTime;
    // State icons are judged when rows are drawn, as for any large listing.
    options.Read.CheckState = false;
    // The drive letters are mapped before Load, which is handed the same Disks object.
    fm->Session->Disks.BuildDriveLetterMap(true);
    roots.Load(fm->Catalogue, fm->Session->Disks);
}

// Has to follow every beginFileSearch, since HideBusy here ends what ShowBusy began there.
void endFileSearch(Tfm* fm, TFileRows&& rows) {
    fm->filesModel->SetRows(std::move(rows));
    // New rows stand in the order the search gave them, so neither the model nor the header may go
    // on showing a sort column.
    fm->filesModel->ClearSortColumn();
    fm->treeFiles->header()->setSortIndicatorShown(false);
    fm->HideBusy();
}

} // namespace

void Tfm::btnFindClick() {
    TSearchOptions options;
    TRootMap roots;
    beginFileSearch(this, options, roots);
    TSearchCriteria c;
    // A new text criterion needs one more pair here. Ranges travel as typed: "1990" in edYearFrom
    // reaches YearFrom as a string, with no number check on this side.
    const std::pair<const char*, QString TSearchCriteria::*> fields[] = {
        {"edTitle", &TSearchCriteria::Title},
        {"edArtist", &TSearchCriteria::Artist},
        {"edAlbum", &TSearchCriteria::Album},
        {"edYearFrom", &TSearchCriteria::YearFrom},
        {"edYearTo", &TSearchCriteria::YearTo},
        {"edGenre", &TSearchCriteria::Genre},
        {"edComment", &TSearchCriteria::Comment},
        {"edComposer", &TSearchCriteria::Composer},
        {"edLyrics", &TSearchCriteria::Lyrics},
        {"edFileName", &TSearchCriteria::FileName},
        {"edBitrateFrom", &TSearchCriteria::BitrateFrom},
        {"edBitrateTo", &TSearchCriteria::BitrateTo},
        {"edFreqFrom", &TSearchCriteria::FreqFrom},
        {"edFreqTo", &TSearchCriteria::FreqTo},
        {"edFileSizeFrom", &TSearchCriteria::FileSizeFrom},
        {"edFileSizeTo", &TSearchCriteria::FileSizeTo},
    };
    for (const auto& [name, member] : fields)
        c.*member = fieldText(this, name);
    options.ProgressText = LangText(228);
    TFileRows rows;
    RunSearch(Catalogue.Query, roots, c, options, fmWait, rows);
    endFileSearch(this, std::move(rows));
}

void Tfm::btnFindDublicateClick() {
    TSearchOptions options;
    TRootMap roots;
    beginFileSearch(this, options, roots);
    TDuplicateCriteria c;
    const std::pair<const char*, bool TDuplicateCriteria::*> ticks[] = {
        {"cbTitle", &TDuplicateCriteria::Title},     {"cbArtist", &TDuplicateCriteria::Artist},
        {"cbAlbum", &TDuplicateCriteria::Album},     {"cbFileName", &TDuplicateCriteria::FileName},
        {"cbComment", &TDuplicateCriteria::Comment}, {"cbBitrate", &TDuplicateCriteria::Bitrate},
        {"cbFreq", &TDuplicateCriteria::Freq},       {"cbFileSize", &TDuplicateCriteria::FileSize},
    };
    for (const auto& [name, member] : ticks)
        c.*member = ticked(this, name);
    options.ProgressText = LangText(226);
    TFileRows rows;
    // Nothing ticked: nothing is searched and the grid stays empty.
    RunDuplicateSearch(Catalogue.Query, roots, c, options, fmWait, rows);
    // Reached with no box ticked as well, so the busy state ends and the empty list is set like
    // any other result.
    endFileSearch(this, std::move(rows));
}
