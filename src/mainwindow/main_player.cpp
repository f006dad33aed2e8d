/*
 * Plays the rows of the window's two lists through the player panel and starts the sibling
 * programs. createPlayback() builds the panel, gives it callbacks for messages and for opening a
 * path, and connects the play and stop actions. Playing goes through playRows() or playPath(),
 * which take a hold on the catalogue before they pass rows to Player. The panel's RowsPlayed
 * signal then brings the new play counters back to both lists. The slider and label handed to the
 * panel must exist by then.
 */
#include "mainwindow/main_window.h"

#include "browse/browse_window.h"
#include "browse/browsing.h"
#include "browse/filelist_model.h"
#include "cataloguing/session.h"
#include "config/language.h"
#include "config/products.h"
#include "editing/playback.h"
#include "mainwindow/catalogue_owner.h"
#include "mainwindow/mpris.h"
#include "mainwindow/options_window.h"
#include "mainwindow/player_panel.h"
#include "widgets/messages.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QTreeView>
#include <QUrl>

void Tfm::createPlayback() {
    Player = new TPlayerPanel(Catalogue.Query, trkPos, this, labPlaying);
    Player->SetSoundAvailable(SoundAvailable);
    fmOptions->OwnMprisService = Player->Service->ServiceName();
    Player->Say = [this](const QString& text, bool warning) {
        if (warning)
            MessageDlg(text, TMsgKind::Warning, TMsgButtons::Ok, this);
        else
            ShowError(text, this);
    };
    Player->OpenFile = [this](const QString& path) { playPath(path); };
    connect(Player, &TPlayerPanel::RowsPlayed, this, &Tfm::showPlayedRows);
    connect(Player, &TPlayerPanel::NoSound, this, &Tfm::sayNoSound);
    // BASS_Init() has already run in the constructor, before NoSound was connected, so that first
    // failure is reported directly.
    if (!SoundAvailable)
        sayNoSound();
    auto enable = [this](QAction* action, auto slot) {
        action->setEnabled(true);
        connect(action, &QAction::triggered, this, slot);
    };
    const TMainActions& a = actions_;
    enable(a.QuickPlay, [this] { playRows(treeFiles); });
    // playRows() works on the selected rows, so playing the whole temporary list starts by
    // selecting all of it.
    enable(a.Play, [this] {
        treeOut->selectAll();
        playRows(treeOut);
    });
    enable(a.PlayFiles,
           [this] { playRows(Browser->LastGrid() ? Browser->LastGrid() : treeFiles); });
    enable(a.Stop, [this] { Player->Stop(); });
    enable(a.Tagwell, [this] { startSibling(0); });
    enable(a.Sonvera, [this] { startSibling(2); });
}

void Tfm::sayNoSound() {
    StatusPanel0->setText(QStringLiteral("Error initializing audio!"));
}

void Tfm::playRows(QTreeView* grid) {
    // Playing counts the play in the catalogue.
    const auto hold = holdCatalogue();
    // The hold lasts until this method returns. A null one means the catalogue cannot be used now,
    // and nothing is played.
    if (!hold)
        return;
    QList<TShellObjectData> rows = Browser->SelectedRows(grid);
    Player->Play(rows);
}

void Tfm::playPath(const QString& path) {
    const auto hold = Session ? holdCatalogue() : nullptr;
    if (!hold)
        return;
    QList<TShellObjectData> rows{
        PlayRowOfFile(Catalogue.Query, CurrentRoots(Catalogue, Session->Disks), path)};
    Player->Play(rows);
}

// Rows are matched by code in both lists, since the same file can stand in each. With a played row
// of code 12 and counter 4, a list row 12 showing 3 is set to 4, while one already showing 4 is
// not written again. Played rows with a code of 0 or below are skipped.
void Tfm::showPlayedRows(const QList<TShellObjectData>& played) {
    for (TFileListModel* model : {filesModel, outModel}) {
        for (int i = 0; i < model->rowCount(); ++i) {
            TShellObjectData row = model->Row(i);
            for (const TShellObjectData& p : played) {
                if (p.Code > 0 && row.Code == p.Code && row.PlayCounter != p.PlayCounter) {
                    row.PlayCounter = p.PlayCounter;
                    model->SetRow(i, row);
                    break;
                }
            }
        }
    }
}

void Tfm::startSibling(int product) {
    const TProduct& p = Products[size_t(product)];
    // The tag editor opens at the file the grid's cursor is on.
    if (product == 0 && treeFiles->currentIndex().isValid())
        SetTagwellStartFile(filesModel->Row(treeFiles->currentIndex().row()).FilePath);
    const QString path = ProductPath(p);
    const QFileInfo info(path);
    if (info.isFile() && info.isExecutable()) {
        if (!StartProgram(path))
            ShowError(
                QStringLiteral("%1 could not be started (%2).").arg(QLatin1String(p.Name), path),
                this);
        // A failed start ends here too: the download page is only for a program that is not
        // installed.
        return;
    }
    // The message says the page opened; without a browser it did not, so say that instead.
    if (OpenUrl(QUrl(MakerUrl())))
        ShowError(LangText(product == 0 ? 238 : 239), this);
    else
        MessageDlg(QStringLiteral("%1 is not installed, and no program was found to open its "
                                  "download page. Open it by hand:\n%2")
                       .arg(QLatin1String(p.Name), MakerUrl()),
                   TMsgKind::Information, TMsgButtons::Ok, this);
}
