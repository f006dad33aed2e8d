#pragma once

#include "browse/filelist.h"
#include "config/startup.h"
#include "mainwindow/main_actions.h"
#include "store/catalogue.h"

#include <QMainWindow>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QTextBrowser;
class QTextEdit;
class QToolBar;
class QToolButton;
class QTreeView;
class QSlider;
class TBackgroundJob;
class TCatalogueSession;
class TBrowser;
class TSearchPages;
class TCollectionModel;
class TFileListModel;
class TfmAbout;
class TfmImage;
class TfmLyrics;
class TSideWindow;
class TfmSprav;
class TfmPlaylist;
class TfmReport;
class TfmStatistic;
class TfmFormats;
class TfmTag;
class TPropertyMenus;
class TFileOpsMenus;
class TfmDisks;
class TfmOptions;
class TfmWait;
class TPlayerPanel;
class TCatalogueOwner;
class TCatalogueHold;

// The catalogue program's main window: menus, tool bars, the collection pages on the left, the
// file list and start page on the right, the lower panel with the comment pane and the temporary
// list, and the status bar. It reads its settings when created and writes them when closed.
class Tfm : public QMainWindow {
    Q_OBJECT
public:
    explicit Tfm(const TCommandLine& commandLine, QWidget* parent = nullptr);
    ~Tfm() override;

    // Loads "<program folder><name>.lng" and relabels every window. False, with the message
    // "Can't set the language", when the file cannot be read.
    bool LoadLanguage(const QString& name);
    // The Language menu: one radio item per language file, the current one checked.
    void BuildLanguageMenu();
    QString CurrentLanguage() const { return Settings.Language; }
    // The last step of start-up: the stored language relabels every window; when it cannot be
    // loaded no language is checked.
    void LoadStartLanguage();

    // Writes the settings of the window (done once, when the window closes).
    void SaveSettings();

    // Acts on a command line handed over by a second start of the program.
    void HandleCommandLine(const QStringList& args);

    // Opens, creates or upgrades the catalogue at path and points the window at it; a missing
    // template is reported and leaves the window as it was.
    bool OpenCatalogue(const QString& path);
    void mnNewDatabaseClick();
    void mnLoadDatabaseClick();
    void mnSaveDatabaseClick();
    void mnCompactDatabaseClick();
    void mnOptionsClick();
    // Rebuilds the start page and shows it.
    void ShowStartPage();
    // The start page's links that lead to a window of this program (the others are not offered).
    QStringList StartPageCommands{QStringLiteral("disk"), QStringLiteral("folder"),
                                  QStringLiteral("search"), QStringLiteral("duplicates")};
    void openHelp();
    void openMakerSite();
    // Hands an address or a file to the desktop; false when nothing took it.
    std::function<bool(const QUrl&)> OpenUrl;
    // Starts a program detached; false when it could not be started.
    std::function<bool(const QString&)> StartProgram;
    // The players: built-in, external and the desktop's, with the position bar.
    TPlayerPanel* Player = nullptr;

    // The collection tree and the file grids, and the Search and Duplicates pages: each is given
    // its views and the session, and reports the busy state and comment texts back by signals.
    TBrowser* Browser = nullptr;
    TSearchPages* Search = nullptr;
    // The worker that fills the file grid for a node or a search; the status bar's stop button
    // and Esc stop it.
    TBackgroundJob* GridJob = nullptr;
    // Busy flag, with the busy text in the second status-bar panel.
    bool Busy = false;
    void ShowBusy();
    void HideBusy();
    // The format tool bar as it stands now.
    TFormatFilter CurrentFilter() const;

    // The catalogue and its two query components. The window's parts share them; an operation
    // that runs long holds both, and no command starts another one meanwhile.
    TCatalogue Catalogue;

    // Cataloguing for the whole run: disk identity, one instance of every reader, the importer
    // and the scan engine over them.
    std::unique_ptr<TCatalogueSession> Session;
    // "&Scan Disks for Media...": the disks window, modal.
    void mnScanDisksClick();
    // "Scan &Folder for Media": the folder scan without the disks window.
    void mnScanFolderClick();
    // "Update disks table": the table of the roots mounted now.
    void mnUpdateDisksClick();
    // Shows in the collection what a scan changed in the catalogue.
    void RefreshCollection();

    // Lower panel with the comment pane and the temporary list.
    void SetBottomPanel(bool shown);
    bool BottomPanel() const { return Settings.SplitterOut; }

    TMainSettings Settings;
    TCommandLine CommandLine;
    bool FirstActivated = false;
    bool SoundAvailable = false;
    // Verbs for opening each file type with its associated program, by type code.
    QStringList ShellVerbs;

    // Esc for the progress dialog, popup hints for the option.
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The Rating, Mood, Tempo and Category submenus of the file grids' pop-up.
    TPropertyMenus* PropertyMenus = nullptr;
    // The copy and move submenus and the delete commands of the file grids' pop-up.
    TFileOpsMenus* FileOps = nullptr;
    void mnSpravClick();
    // The playlist manager; from the grids' pop-up it can add their selected rows.
    void btnPlaylistsClick(bool withSelection = false);
    // The statistics window: beside the main window from the menu, modal from the tool button
    // and the start page.
    void mnStatisticClick();
    void btnStatisticClick();
    // The report window, maximised and modal.
    void btnReportClick();
    // Opens the tag editor on the file grid's rows (tool button, menu, pop-up item and, when
    // the option says so, a double click in the grid).
    void btnTagEditorClick();
    // True while an operation holds the catalogue's connections.
    bool CatalogueBusy() const;

Q_SIGNALS:
    // A folder to catalogue ("/ADD" or "-f"); the scan engine connects here.
    void FolderScanRequested(const QString& folder);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Shows a row the tag editor saved in the file grid row of the same file.
    void showSavedRow(const TShellObjectData& saved);
    void createMenus();
    void createToolBars();
    // After both tool bars exist.
    void createToolBarChoice();
    void applyToolBarText();
    void createPages();
    void createBrowsing();
    void createStatusBar();
    void applySettings();
    void applyColumnWidths();
    void collectSettings();
    void relabelAll();
    void firstActivation();
    void openOrSay(const QUrl& url, const QString& shown);
    void catalogueReplaced();
    void setFormatButtons(const QList<QAction*>& buttons, bool down);
    void optionsApplied();
    void optionsClosing();
    void createCataloguing();
    void createSideWindows();
    void createPlayback();
    void playRows(QTreeView* grid);
    // A file asked for from outside, catalogued or not.
    void playPath(const QString& path);
    void showPlayedRows(const QList<TShellObjectData>& played);
    void sayNoSound();
    // Starts the tag editor (0) or the converter (2) of the maker's programs.
    void startSibling(int product);
    // Shows or hides the lyrics or pictures window as its tool button says.
    void setSideWindowShown(TSideWindow* window, bool shown);
    void showFocusedRow(const TShellObjectData& row);
    void updateCaption();
    QString dialogFilter(const QObject* dialog) const;
    // Commands that work from the start, before any part of the window is built.
    void connectStartCommands();
    // A part that runs long work on the catalogue holds it while the busy text shows.
    void setBusy(const void* source, bool busy);
    // The grid's job started or ended: it holds the catalogue meanwhile, with its busy text.
    void gridJobRunning(bool running);
    // Scans the folders handed over once no other operation holds the catalogue.
    void scanWaitingFolders();

    // Holds the catalogue for one of the main window's commands; empty (and the command does
    // nothing) while another operation holds it.
    std::unique_ptr<TCatalogueHold> holdCatalogue();

    bool settingsSaved_ = false;
    // The row last clicked, for a side window that is switched on later.
    TShellObjectData focusedRow_;

    TMainActions actions_;
    QStringList waitingFolders_;
    TCatalogueOwner* owner_ = nullptr;

    // Controls, named as the language table and the other windows know them.
    QMenu* mnFile = nullptr;
    QMenu* mnEdit = nullptr;
    QMenu* mnReports = nullptr;
    QMenu* mnLanguage = nullptr;
    QMenu* mnHelp = nullptr;
    QActionGroup* languageGroup = nullptr;

    QTabWidget* pc = nullptr;
    QTreeView* tree = nullptr;
    TCollectionModel* treeModel = nullptr;
    QSplitter* SplitterTree = nullptr;
    QSplitter* SplitterBottom = nullptr;
    QSplitter* SplitterTemp = nullptr;
    QStackedWidget* Notebook = nullptr;
    QTreeView* treeFiles = nullptr;
    QTreeView* treeOut = nullptr;
    TFileListModel* filesModel = nullptr;
    TFileListModel* outModel = nullptr;
    QTextBrowser* html = nullptr;
    bool StartPageWelcome = false;
    QTextEdit* memComment = nullptr;
    QTabWidget* pcOut = nullptr;
    QToolBar* ToolBarMain = nullptr;
    QToolBar* ToolBarFormats = nullptr;
    QToolBar* ToolBarOut = nullptr;
    QSlider* trkPos = nullptr;
    QAction* trkPosAction = nullptr;
    QLabel* labPlaying = nullptr;
    QAction* labPlayingAction = nullptr;
    QLabel* StatusPanel0 = nullptr;
    QLabel* StatusPanel1 = nullptr;
    QToolButton* btnStopListing = nullptr;
    QString gridBusyText_;
    QMenu* PopupFiles = nullptr;
    QMenu* PopupFilesHeader = nullptr;
    QMenu* PopupFormats = nullptr;
    QMenu* PopupExport = nullptr;
    QMenu* pmnCopyFiles = nullptr;
    QMenu* pmnMoveFiles = nullptr;
    QList<QMenu*> propertyMenus_;
    // Placeholders of the file dialogs, which the language table gives their filters.
    QObject* OpenDialogDatabase = nullptr;
    QObject* SaveDialogDatabase = nullptr;
    QObject* SaveDialog = nullptr;

    TfmAbout* fmAbout = nullptr;
    TfmDisks* fmDisks = nullptr;
    TfmWait* fmWait = nullptr;
    TfmOptions* fmOptions = nullptr;
    TfmLyrics* fmLyrics = nullptr;
    TfmImage* fmImage = nullptr;
    TfmSprav* fmSprav = nullptr;
    TfmPlaylist* fmPlaylist = nullptr;
    TfmStatistic* fmStatistic = nullptr;
    TfmReport* fmReport = nullptr;
    TfmTag* fmTag = nullptr;
    TfmFormats* fmFormats = nullptr;
};
