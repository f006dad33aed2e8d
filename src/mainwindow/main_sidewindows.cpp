/*
 * Builds the windows that work beside the main one and connects the commands that open them.
 * createSideWindows() creates them on the shared session, query and progress dialog, so those must
 * exist first, and it routes their busy signals into setBusy(). Click handlers refuse to open a
 * window while the catalogue is busy. The lyrics and picture windows follow the focused row, and
 * their buttons, their options and their visibility are kept in step through the actions' toggled
 * signals.
 */
#include "mainwindow/main_window.h"

#include "browse/browse_window.h"
#include "browse/export_window.h"
#include "browse/filelist_model.h"
#include "cataloguing/session.h"
#include "cataloguing/wait_window.h"
#include "config/language.h"
#include "editing/fileops_window.h"
#include "editing/image_window.h"
#include "editing/lyrics_window.h"
#include "editing/propertymenu_window.h"
#include "editing/sprav_window.h"
#include "editing/tag_window.h"
#include "mainwindow/catalogue_owner.h"
#include "mainwindow/options_window.h"
#include "mainwindow/player_panel.h"
#include "playlists/playlists_window.h"
#include "reports/report_window.h"
#include "reports/statistic_window.h"
#include "widgets/messages.h"
#include "widgets/relabel_window.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTreeView>

void Tfm::createSideWindows() {
    const TMainActions& a = actions_;
    // Works for member functions and lambdas alike. With this as the context object, a connection
    // ends when the window is destroyed.
    auto enable = [this](QAction* action, auto handler) {
        action->setEnabled(true);
        connect(action, &QAction::triggered, this, handler);
    };
    // The returned handler passes on its source, so setBusy() can tell which object holds the
    // catalogue and release that one alone.
    auto reportBusy = [this](QObject* source) {
        return [this, source](bool busy) { setBusy(source, busy); };
    };

    fmLyrics = new TfmLyrics(this);
    fmImage = new TfmImage(this);
    fmSprav = new TfmSprav(Catalogue.Query, this);
    RelabelWindow(fmLyrics, "TfmLyrics", DesignTexts());
    RelabelWindow(fmImage, "TfmImage", DesignTexts());
    RelabelWindow(fmSprav, "TfmSprav", DesignTexts());
    fmTag = new TfmTag(*Session, *fmWait, this);
    RelabelWindow(fmTag, "TfmTag", DesignTexts());
    for (QAction* tagEditor : {a.TagEditorButton, a.TagEditor, a.TagEditorItem})
        enable(tagEditor, &Tfm::btnTagEditorClick);
    // The option is read at each double click, so a change needs no new connection: 0 opens the
    // tag editor, 1 plays, and other values do nothing.
    connect(treeFiles, &QTreeView::doubleClicked, this, [this] {
        if (fmOptions->Values().rgFilesClick == 0)
            btnTagEditorClick();
        else if (fmOptions->Values().rgFilesClick == 1)
            playRows(treeFiles);
    });
    connect(fmTag, &TfmTag::RowSaved, this, &Tfm::showSavedRow);

    PropertyMenus =
        new TPropertyMenus(propertyMenus_.at(0), propertyMenus_.at(1), propertyMenus_.at(2),
                           propertyMenus_.at(3), Catalogue.Query, *fmWait, this);
    // Passed as a function because the grid last used changes while the program runs.
    PropertyMenus->ActiveGrid = [this] { return Browser->LastGrid(); };
    PropertyMenus->Rebuild();
    connect(fmSprav, &TfmSprav::Closed, PropertyMenus, &TPropertyMenus::Rebuild);
    connect(PropertyMenus, &TPropertyMenus::BusyChanged, this, reportBusy(PropertyMenus));

    fmPlaylist = new TfmPlaylist(*Session, *fmWait, this);
    RelabelWindow(fmPlaylist, "TfmPlaylist", DesignTexts());
    connect(fmPlaylist, &TfmPlaylist::BusyChanged, this, reportBusy(fmPlaylist));
    enable(a.PlaylistsButton, [this] { btnPlaylistsClick(false); });
    enable(a.Playlists, [this] { btnPlaylistsClick(false); });
    enable(a.PlaylistManager, [this] { btnPlaylistsClick(true); });
    // The words collected in StartPageCommands go to StartPageHtml(), and the link handler in
    // createPages() compares against the same spelling. A new command has to be added in both
    // places.
    StartPageCommands << QStringLiteral("playlists");

    // The title is fetched through a function, so a later change of the window caption is picked
    // up.
    fmStatistic = new TfmStatistic(
        Catalogue.Query, [this] { return windowTitle(); }, this);
    RelabelWindow(fmStatistic, "TfmStatistic", DesignTexts());
    // The statistics can stay open beside the window while other work runs.
    connect(owner_, &TCatalogueOwner::HeldChanged, fmStatistic,
            [this](bool held) { fmStatistic->SetCatalogueFree(!held); });
    fmReport = new TfmReport(*Session, *fmWait, this);
    RelabelWindow(fmReport, "TfmReport", DesignTexts());
    connect(fmReport, &TfmReport::BusyChanged, this, reportBusy(fmReport));
    enable(a.Statistic, &Tfm::mnStatisticClick);
    enable(a.StatisticButton, &Tfm::btnStatisticClick);
    enable(a.Report, &Tfm::btnReportClick);
    enable(a.ReportButton, &Tfm::btnReportClick);
    StartPageCommands << QStringLiteral("statistics") << QStringLiteral("reports");

    TFileOpsMenus::TActions fileActions;
    fileActions.CopyMenu = pmnCopyFiles;
    fileActions.MoveMenu = pmnMoveFiles;
    fileActions.ClearCopyList = a.ClearCopyList;
    fileActions.CopyToNew = a.CopyToNew;
    fileActions.ClearMoveList = a.ClearMoveList;
    fileActions.MoveToNew = a.MoveToNew;
    fileActions.DeleteFromDatabase = a.DeleteFilesFromDatabase;
    fileActions.DeleteFiles = a.DeleteFiles;
    FileOps = new TFileOpsMenus(fileActions, *Session, *fmWait, this);
    FileOps->ActiveGrid = [this] { return Browser->LastGrid(); };
    FileOps->Grids = [this] { return QList<QTreeView*>{treeFiles, treeOut}; };
    FileOps->PermanentDelete = [this] { return fmOptions->Values().RecycleBin; };
    // A file being played is let go before it is moved or deleted.
    FileOps->StopPlayback = [this] {
        // The player is created after this method has run, and the destructor deletes it early, so
        // it can be null here.
        if (Player)
            Player->Stop();
    };
    // The stored folder lists have to be in place before Rebuild() makes the menus from them.
    // collectSettings() copies them back at the end.
    FileOps->CopyTo = Settings.CopyTo;
    FileOps->MoveTo = Settings.MoveTo;
    FileOps->Rebuild();
    connect(FileOps, &TFileOpsMenus::BusyChanged, this, reportBusy(FileOps));

    const std::pair<QAction*, TExportKind> exports[] = {
        {a.Export, TExportKind::Excel},  {a.ExportExcel, TExportKind::Excel},
        {a.ExportCsv, TExportKind::Csv}, {a.ExportTsv, TExportKind::Tsv},
        {a.ExportM3U, TExportKind::M3U}, {a.ExportPls, TExportKind::Pls}};
    // The lambda captures kind through an initialiser because a structured binding cannot be
    // captured by its plain name before C++20.
    for (const auto& [action, kind] : exports)
        enable(action, [this, kind = kind] {
            // Kept in a local so that the catalogue stays held until the export has returned.
            // Without a hold nothing is exported.
            const auto hold = holdCatalogue();
            if (hold)
                ExportTemporaryList(this, treeOut, Session->Importer, kind,
                                    dialogFilter(SaveDialog));
        });
    enable(a.Sprav, &Tfm::mnSpravClick);

    a.Lyrics->setEnabled(true);
    a.Pictures->setEnabled(true);
    // The option follows the button, so the windows shown at the end are shown at the next start.
    connect(a.Lyrics, &QAction::toggled, this, [this](bool on) {
        fmOptions->SetShowLyrics(on);
        setSideWindowShown(fmLyrics, on);
    });
    connect(a.Pictures, &QAction::toggled, this, [this](bool on) {
        fmOptions->SetShowPictures(on);
        setSideWindowShown(fmImage, on);
    });
    // Closed with its close box: the button is released and the option unticked.
    connect(fmLyrics, &TSideWindow::ClosedByUser, this, [this] {
        // Releasing the button also fires the toggled handler above, which hides the window. If
        // the button is already up no signal comes, and the next line still clears the option.
        actions_.Lyrics->setChecked(false);
        fmOptions->SetShowLyrics(false);
    });
    connect(fmImage, &TSideWindow::ClosedByUser, this, [this] {
        actions_.Pictures->setChecked(false);
        fmOptions->SetShowPictures(false);
    });
    // Connected last, since showFocusedRow() uses both side windows without a null check.
    connect(Browser, &TBrowser::FocusedRowChanged, this, &Tfm::showFocusedRow);
}

void Tfm::optionsApplied() {
    // A copy is needed: setting the two buttons below fires their toggled handlers, which write to
    // fmOptions while the remaining values are still being read here.
    const TOptions o = fmOptions->Values();
    // The position bar belongs to the internal player.
    trkPosAction->setVisible(o.rgPlay == InternalPlayer);
    labPlayingAction->setVisible(o.rgPlay == InternalPlayer);
    Player->SetChoice(o.rgPlay, o.ExternalPlayer, o.ExternalPlayerCommand);
    // A changed button shows or hides its window through the toggled handler. During construction
    // setSideWindowShown() ignores this, and firstActivation() catches up.
    actions_.Lyrics->setChecked(o.ShowLyrics);
    actions_.Pictures->setChecked(o.ShowPictures);
    fmLyrics->SetOnTop(o.LyricsOnTop);
    fmImage->SetOnTop(o.PicturesTop);
    Session->SetCodePage(TCodePage(o.LegacyCodePage));
}

// The buttons hold the state in force, so ticks changed in the dialog but not applied are put back
// to it.
void Tfm::optionsClosing() {
    fmOptions->SetShowLyrics(actions_.Lyrics->isChecked());
    fmOptions->SetShowPictures(actions_.Pictures->isChecked());
}

// Does nothing until the main window has been activated once, so no side window comes up ahead of
// it.
void Tfm::setSideWindowShown(TSideWindow* window, bool shown) {
    if (!FirstActivated)
        return;
    if (shown && !window->isVisible()) {
        // While hidden the window was not told of row changes, so it gets the remembered row
        // before it appears.
        window->ShowRow(focusedRow_);
        window->show();
    } else if (!shown) {
        window->hide();
    }
}

void Tfm::showFocusedRow(const TShellObjectData& row) {
    // Remembered even when both windows are hidden, because setSideWindowShown() needs it later.
    focusedRow_ = row;
    // A hidden window reads no file; it shows the row when it is switched on.
    for (TSideWindow* window :
         {static_cast<TSideWindow*>(fmLyrics), static_cast<TSideWindow*>(fmImage)})
        if (window->isVisible())
            window->ShowRow(row);
}

void Tfm::mnSpravClick() {
    if (!CatalogueBusy())
        fmSprav->exec();
}

// With withSelection the selected rows of the grid last used are handed over, otherwise an empty
// list. Open() has to come before exec(), which returns only when the window is closed.
void Tfm::btnPlaylistsClick(bool withSelection) {
    if (CatalogueBusy())
        return;
    fmPlaylist->Open(withSelection ? Browser->SelectedRows(Browser->LastGrid())
                                   : QList<TShellObjectData>());
    fmPlaylist->exec();
}

// Opens the statistics without blocking the main window. The same object is opened modally by
// btnStatisticClick(), so the modal flag is cleared first.
void Tfm::mnStatisticClick() {
    if (CatalogueBusy())
        return;
    fmStatistic->setModal(false);
    fmStatistic->show();
    fmStatistic->raise();
    fmStatistic->activateWindow();
}

void Tfm::btnStatisticClick() {
    if (CatalogueBusy())
        return;
    // Qt applies a change of modality only when a window is shown anew, so a copy left open by
    // mnStatisticClick() is hidden before exec().
    fmStatistic->hide();
    fmStatistic->exec();
}

void Tfm::btnReportClick() {
    if (CatalogueBusy())
        return;
    fmReport->showMaximized();
    fmReport->Open();
    fmReport->exec();
}

void Tfm::btnTagEditorClick() {
    if (CatalogueBusy())
        return;
    if (filesModel->rowCount() == 0) {
        MessageDlg(Language().Text(269), TMsgKind::Information, TMsgButtons::Ok, this);
        return;
    }
    // Without a current row the first one becomes current, so focused below is a valid row number.
    // The list is known not to be empty here.
    if (!treeFiles->currentIndex().isValid())
        treeFiles->setCurrentIndex(filesModel->index(0, 0));
    const int focused = treeFiles->currentIndex().row();
    // A file of a live folder listing is only in the catalogue once written: the tick stays.
    if (filesModel->Row(focused).Code < 0)
        fmTag->SetSaveToFile(true);
    // The editor gets the whole list, with focused and selected as row numbers into it. With rows
    // 1 and 2 of five selected, it receives five rows and the selection 1, 2.
    QList<TShellObjectData> rows;
    rows.reserve(filesModel->rowCount());
    for (int i = 0; i < filesModel->rowCount(); ++i)
        rows << filesModel->Row(i);
    QList<int> selected;
    for (const QModelIndex& i : treeFiles->selectionModel()->selectedRows())
        selected << i.row();
    fmTag->Open(rows, focused, selected);
    fmTag->exec();
}

// Copies the edited fields over the row with the same code and leaves the others, such as the play
// counter, as the list has them. Only the first match is updated.
void Tfm::showSavedRow(const TShellObjectData& saved) {
    for (int i = 0; i < filesModel->rowCount(); ++i) {
        if (filesModel->Rows().Code(size_t(i)) != saved.Code)
            continue;
        TShellObjectData row = filesModel->Row(i);
        for (QString TShellObjectData::*f :
             {&TShellObjectData::Track, &TShellObjectData::Bpm, &TShellObjectData::Title,
              &TShellObjectData::Artist, &TShellObjectData::Album, &TShellObjectData::AlbumArtist,
              &TShellObjectData::Year, &TShellObjectData::Genre, &TShellObjectData::Comment,
              &TShellObjectData::Composer, &TShellObjectData::OrigArtist,
              &TShellObjectData::Copyright, &TShellObjectData::Url, &TShellObjectData::EncodedBy,
              &TShellObjectData::Lyrics, &TShellObjectData::MoodName, &TShellObjectData::TempoName,
              &TShellObjectData::CategoryName})
            row.*f = saved.*f;
        row.GenreID = saved.GenreID;
        row.MoodCode = saved.MoodCode;
        row.TempoCode = saved.TempoCode;
        row.CategoryCode = saved.CategoryCode;
        row.Rating = saved.Rating;
        row.ImagesCount = saved.ImagesCount;
        // The file was rewritten: the row judges it against its new size and time.
        row.FileSize = saved.FileSize;
        row.FileDate = saved.FileDate;
        row.StateIcon = -1;
        filesModel->SetRow(i, row);
        break;
    }
    // Outside the loop on purpose: the lyrics are refreshed even when the saved file is no longer
    // in the list.
    fmLyrics->SetText(saved.Lyrics);
}
