/*
 * Builds the main window and carries it from start to close. The constructor creates the parts in
 * a fixed order: session and owner, actions, pages, status bar, then settings, catalogue, dialogs
 * and playback, with several callbacks written to cope with parts that come later. Long work is
 * reported through setBusy() or gridJobRunning(), which mark the catalogue as held and update the
 * status bar. On first showing, firstActivation() brings up the start page and side windows and
 * requests the scans from the command line. On closing, SaveSettings() collects the layout and
 * writes it once.
 */
#include "mainwindow/main_window.h"

#include "browse/browse_window.h"
#include "browse/browsing.h"
#include "browse/collection_model.h"
#include "browse/export_window.h"
#include "browse/filelist_model.h"
#include "browse/formats_window.h"
#include "browse/search_window.h"
#include "browse/start_page.h"
#include "cataloguing/disks_window.h"
#include "cataloguing/history_window.h"
#include "cataloguing/session.h"
#include "cataloguing/wait_window.h"
#include "config/language.h"
#include "config/products.h"
#include "editing/audio.h"
#include "editing/fileops_window.h"
#include "editing/image_window.h"
#include "editing/lyrics_window.h"
#include "editing/propertymenu_window.h"
#include "editing/sprav_window.h"
#include "editing/tag_window.h"
#include "mainwindow/about_window.h"
#include "mainwindow/catalogue_owner.h"
#include "mainwindow/mpris.h"
#include "mainwindow/options_window.h"
#include "mainwindow/player_panel.h"
#include "platform/backgroundjob.h"
#include "platform/folders.h"
#include "platform/settings.h"
#include "playlists/playlists_window.h"
#include "reports/report_window.h"
#include "reports/statistic_window.h"
#include "widgets/artwork.h"
#include "widgets/messages.h"
#include "widgets/relabel_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Design size of the window, the default of the stored position and size.
constexpr TWindowGeometry DesignGeometry{80, 60, 1100, 720};

// Sets up the file list and the temporary list alike, so both start with the same columns. The
// first column is 200 wide, the next three 100 and the rest 80, until stored widths or a column
// layout replace them.
QTreeView* fileGrid(const char* name, TFileListModel* model, QWidget* parent) {
    auto* grid = new QTreeView(parent);
    grid->setObjectName(QLatin1String(name));
    grid->setModel(model);
    grid->setRootIsDecorated(false);
    // Lets the view take the height of one row for all instead of measuring each, which matters
    // for long lists. It holds only while no row is taller than the others.
    grid->setUniformRowHeights(true);
    grid->setAlternatingRowColors(true);
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->setSortingEnabled(false);
    grid->header()->setSectionsMovable(true);
    grid->header()->setStretchLastSection(false);
    grid->header()->setDefaultSectionSize(80);
    grid->header()->resizeSection(0, 200);
    for (int c = 1; c <= 3; ++c)
        grid->header()->resizeSection(c, 100);
    // With this policy Qt emits customContextMenuRequested instead of showing a menu.
    // createPages() connects those signals to the popups.
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    grid->header()->setContextMenuPolicy(Qt::CustomContextMenu);
    return grid;
}

} // namespace

Tfm::Tfm(const TCommandLine& commandLine, QWidget* parent)
    : QMainWindow(parent), CommandLine(commandLine) {
    // Both launchers are held as callable members, so the code that opens pages or starts programs
    // goes through one replaceable place. Each returns false on failure, and callers show their
    // own message.
    OpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    StartProgram = [](const QString& program) { return QProcess::startDetached(program, {}); };
    setObjectName(QStringLiteral("fm"));
    setProperty("formClass", QStringLiteral("Tfm"));
    setWindowIcon(ProgramIcon());
    // Every file type opens with the desktop's associated program; "open" is the only verb.
    for (int i = 0; i <= 16; ++i)
        ShellVerbs << QStringLiteral("open");

    // The audio library: the right version, and an output to play on.
    if ((BASS_GetVersion() >> 16) != 515) {
        Messenger().Show(this, TMsgKind::Plain, QStringLiteral("Incorrect BASS.DLL"),
                         QStringLiteral("An incorrect version of BASS.DLL was loaded"),
                         TMsgButtons::Ok);
        // exit() has no effect before the event loop runs, so the call is queued. The constructor
        // still goes on to its end.
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    }
    // Without an output the program runs on; the status bar says so (no box at start).
    SoundAvailable = BASS_Init(1, 44100, 0, this, nullptr);

    // The browser works on the session's disks and readers from the first node it opens.
    Session = std::make_unique<TCatalogueSession>(Catalogue, TSessionSetup::FromSettings());

    // Created before createPages(), because createBrowsing() connects to the owner's signals and
    // passes the progress dialog to the browser.
    owner_ = new TCatalogueOwner(this);
    // The browser and the search pages report long fills to the progress dialog.
    fmWait = new TfmWait(this);
    // The menus, tool bars and pages below all take their commands from actions_, so it is filled
    // first.
    actions_ = CreateMainActions(this);
    connectStartCommands();
    createMenus();
    createToolBars();
    createPages();
    createStatusBar();

    const TSettingsKey key;
    // The stored settings are read first and the command line then replaces the catalogue path and
    // name, so that applySettings() and OpenCatalogue() see the final values.
    Settings.Read(key, DesignGeometry);
    if (!CommandLine.CataloguePath.isEmpty()) {
        Settings.DatabasePath = CommandLine.CataloguePath;
        Settings.database = CommandLine.Database;
    }
    applySettings();
    Browser->Debug = Settings.debug;
    Browser->ApplyActiveLayout(Settings.ActiveColumn);
    RelabelWindow(this, "Tfm", DesignTexts());
    updateCaption();
    OpenCatalogue(Settings.DatabasePath);
    BuildLanguageMenu();

    fmAbout = new TfmAbout(this);
    // Has to exist before createSideWindows() and createPlayback(), which use it. Until this point
    // the options callback in createBrowsing() returns default options.
    fmOptions = new TfmOptions(this);
    connect(fmOptions, &TfmOptions::Applied, this, &Tfm::optionsApplied);
    connect(fmOptions, &TfmOptions::Closing, this, &Tfm::optionsClosing);
    createSideWindows();
    createPlayback();
    // Called by hand for the first time, once the player and the side windows it sets up are
    // there.
    optionsApplied();
    createCataloguing();
    // Handed to the owner after createSideWindows() and createPlayback() have enabled their
    // actions.
    owner_->Guard(actions_.CatalogueCommands());
    for (QMenu* m : propertyMenus_)
        owner_->Guard(m->menuAction());
    owner_->Guard({pmnCopyFiles->menuAction(), pmnMoveFiles->menuAction()});

    // On the application object the filter sees the events of all widgets, not just this window's.
    // It is installed last, when the members it looks at are set.
    qApp->installEventFilter(this);
}

Tfm::~Tfm() {
    // Removed first, so that no event reaches eventFilter() while the members are being taken
    // down.
    qApp->removeEventFilter(this);
    // A listing still running ends before the catalogue and the grid it would fill.
    delete GridJob;
    // A QObject deleted by hand leaves its parent's list of children, so Qt does not delete it a
    // second time with the window.
    GridJob = nullptr;
    // The disks window works on the scanner and the disks, which go before the child windows.
    delete fmDisks;
    fmDisks = nullptr;
    // The stream goes before the audio output it plays on.
    delete Player;
    Player = nullptr;
    BASS_Free();
}

void Tfm::createPages() {
    const TMainActions& a = actions_;

    // Left: collection, search, duplicates.
    pc = new QTabWidget;
    pc->setObjectName(QStringLiteral("pc"));
    // All three page captions stay readable; the pane is no narrower than its tabs.
    pc->tabBar()->setUsesScrollButtons(false);
    pc->tabBar()->setElideMode(Qt::ElideNone);

    auto* tsCollection = new QWidget;
    tsCollection->setObjectName(QStringLiteral("tsCollection"));
    treeModel = new TCollectionModel(this);
    treeModel->setObjectName(QStringLiteral("treeModel"));
    tree = new QTreeView;
    tree->setObjectName(QStringLiteral("tree"));
    tree->setModel(treeModel);
    auto* collectionLayout = new QVBoxLayout(tsCollection);
    collectionLayout->setContentsMargins(0, 0, 0, 0);
    collectionLayout->addWidget(tree);
    pc->addTab(tsCollection, QString());

    // Right: the notebook with the file list and the start page.
    Notebook = new QStackedWidget;
    Notebook->setObjectName(QStringLiteral("Notebook"));
    filesModel = new TFileListModel(this);
    filesModel->setObjectName(QStringLiteral("filesModel"));
    treeFiles = fileGrid("treeFiles", filesModel, Notebook);
    Notebook->addWidget(treeFiles);
    html = new QTextBrowser;
    html->setObjectName(QStringLiteral("html"));
    // The links are commands for this program, not pages to load. The browser must not follow
    // them, but it still emits anchorClicked.
    html->setOpenLinks(false);
    html->setFrameShape(QFrame::NoFrame);
    connect(html, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        const QString command = StartPageCommand(url.toString());
        if (command == QLatin1String("search"))
            pc->setCurrentIndex(1);
        else if (command == QLatin1String("duplicates"))
            pc->setCurrentIndex(2);
        else if (command == QLatin1String("playlists"))
            btnPlaylistsClick();
        else if (command == QLatin1String("statistics"))
            btnStatisticClick();
        else if (command == QLatin1String("reports"))
            btnReportClick();
        else if (command == QLatin1String("disk") || command == QLatin1String("folder")) {
            if (command == QLatin1String("disk"))
                mnScanDisksClick();
            else
                mnScanFolderClick();
            // The scan may have put the first files into the catalogue, so the page is built again
            // instead of keeping its old text.
            ShowStartPage();
        }
    });
    Notebook->addWidget(html);
    connect(treeFiles, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        PopupFiles->popup(treeFiles->viewport()->mapToGlobal(pos));
    });
    connect(treeFiles->header(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) {
                PopupFilesHeader->popup(treeFiles->header()->mapToGlobal(pos));
            });
    // A click in the collection tree brings the file list forward when the start page covers it.
    connect(tree, &QTreeView::clicked, this, [this] { Notebook->setCurrentWidget(treeFiles); });
    connect(tree, &QTreeView::doubleClicked, this,
            [this] { Notebook->setCurrentWidget(treeFiles); });

    // Lower panel: its tool bar, then the comment pane beside the temporary list.
    auto* panelOut = new QWidget;
    panelOut->setObjectName(QStringLiteral("PanelOut"));
    auto* outLayout = new QVBoxLayout(panelOut);
    outLayout->setContentsMargins(0, 0, 0, 0);
    outLayout->setSpacing(0);
    ToolBarOut = new QToolBar(QStringLiteral("Temporary list"));
    ToolBarOut->setObjectName(QStringLiteral("ToolBarOut"));
    ToolBarOut->setIconSize(QSize(18, 18));
    ToolBarOut->addActions({a.QuickPlay, a.Stop});
    trkPos = new QSlider(Qt::Horizontal);
    trkPos->setObjectName(QStringLiteral("trkPos"));
    trkPos->setRange(0, 0);
    trkPos->setMinimumWidth(220);
    // The action that addWidget() returns is kept because a widget in a tool bar is shown and
    // hidden through it. optionsApplied() does so for the slider and the label.
    trkPosAction = ToolBarOut->addWidget(trkPos);
    trkPosAction->setObjectName(QStringLiteral("trkPosAction"));
    labPlaying = new QLabel;
    labPlaying->setObjectName(QStringLiteral("labPlaying"));
    labPlaying->setContentsMargins(6, 0, 6, 0);
    labPlaying->setTextFormat(Qt::PlainText);
    labPlaying->setMaximumWidth(420);
    labPlayingAction = ToolBarOut->addWidget(labPlaying);
    labPlayingAction->setObjectName(QStringLiteral("labPlayingAction"));
    ToolBarOut->addSeparator();
    ToolBarOut->addActions({a.Down, a.DownAll, a.Play, a.Clear, a.Export});
    // Splits the button in two: the main part runs the export action, the arrow opens its menu.
    if (auto* b = qobject_cast<QToolButton*>(ToolBarOut->widgetForAction(a.Export)))
        b->setPopupMode(QToolButton::MenuButtonPopup);
    // The empty widget takes up the spare width and so pushes the Minimize button to the far end
    // of the bar.
    auto* spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    ToolBarOut->addWidget(spacer);
    ToolBarOut->addAction(a.Minimize);
    outLayout->addWidget(ToolBarOut);
    createToolBarChoice();

    SplitterTemp = new QSplitter(Qt::Horizontal);
    SplitterTemp->setObjectName(QStringLiteral("SplitterTemp"));
    memComment = new QTextEdit;
    memComment->setObjectName(QStringLiteral("memComment"));
    memComment->setReadOnly(true);
    SplitterTemp->addWidget(memComment);
    pcOut = new QTabWidget;
    pcOut->setObjectName(QStringLiteral("pcOut"));
    auto* tsFiles = new QWidget;
    tsFiles->setObjectName(QStringLiteral("tsFiles"));
    auto* filesLayout = new QVBoxLayout(tsFiles);
    filesLayout->setContentsMargins(0, 0, 0, 0);
    outModel = new TFileListModel(this);
    outModel->setObjectName(QStringLiteral("outModel"));
    treeOut = fileGrid("treeOut", outModel, tsFiles);
    filesLayout->addWidget(treeOut);
    pcOut->addTab(tsFiles, QString());
    SplitterTemp->addWidget(pcOut);
    // Only the comment pane at index 0 can be dragged shut. Its zero width is what
    // collectSettings() stores as collapsed.
    SplitterTemp->setCollapsible(1, false);
    SplitterTemp->setStretchFactor(1, 1);
    outLayout->addWidget(SplitterTemp);
    connect(treeOut, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        PopupFiles->popup(treeOut->viewport()->mapToGlobal(pos));
    });

    SplitterBottom = new QSplitter(Qt::Vertical);
    SplitterBottom->setObjectName(QStringLiteral("SplitterBottom"));
    SplitterBottom->addWidget(Notebook);
    SplitterBottom->addWidget(panelOut);
    SplitterBottom->setCollapsible(0, false);
    SplitterBottom->setCollapsible(1, false);
    SplitterBottom->setStretchFactor(0, 3);
    SplitterBottom->setStretchFactor(1, 1);

    SplitterTree = new QSplitter(Qt::Horizontal);
    SplitterTree->setObjectName(QStringLiteral("SplitterTree"));
    SplitterTree->addWidget(pc);
    SplitterTree->addWidget(SplitterBottom);
    SplitterTree->setCollapsible(1, false);
    SplitterTree->setStretchFactor(1, 1);
    setCentralWidget(SplitterTree);

    Notebook->setCurrentWidget(html);

    // Runs last because the browser and the search pages are given the trees, models and tabs made
    // above.
    createBrowsing();
}

void Tfm::createBrowsing() {
    // Evaluated at each call, so the browser and the search pages work with the options in force
    // at that moment.
    auto options = [this] { return fmOptions ? fmOptions->Values() : TOptions(); };
    auto filter = [this] { return CurrentFilter(); };

    GridJob = new TBackgroundJob(this);
    connect(GridJob, &TBackgroundJob::RunningChanged, this, &Tfm::gridJobRunning);
    // The text is stored as well as shown, since a listing can announce itself before its job
    // runs. gridJobRunning() then shows the stored text when the job starts.
    auto busyText = [this](const QString& text) {
        gridBusyText_ = text;
        if (GridJob->Running() && StatusPanel1)
            StatusPanel1->setText(text);
    };

    Search = new TSearchPages(treeFiles, filesModel, *Session, *GridJob, this);
    Search->Options = options;
    Search->Filter = filter;
    pc->addTab(Search->SearchTab(), QString());
    pc->addTab(Search->DuplicatesTab(), QString());
    // A search started from the start page would fill a hidden list, so the list is brought
    // forward first.
    connect(Search, &TSearchPages::ListingStarted, this, [this, busyText](const QString& text) {
        if (Notebook->currentWidget() == html)
            Notebook->setCurrentWidget(treeFiles);
        busyText(text);
    });
    // The search passes true to RowCountText() and the browser below passes false, so each kind of
    // listing gets its own wording. The label is tested because the status bar is created after
    // the pages.
    connect(Search, &TSearchPages::ListingFinished, this, [this] {
        if (StatusPanel0)
            StatusPanel0->setText(RowCountText(filesModel->rowCount(), true));
    });
    // A search of the grid's own job is replaced by a new one, not waited for.
    connect(owner_, &TCatalogueOwner::HoldersChanged, Search,
            [this] { Search->SetCatalogueFree(!owner_->HeldApartFrom(GridJob)); });

    TBrowserViews views;
    views.Tree = tree;
    views.TreeModel = treeModel;
    views.Files = treeFiles;
    views.FilesModel = filesModel;
    views.Out = treeOut;
    views.OutModel = outModel;
    views.HeaderMenu = PopupFilesHeader;
    Browser = new TBrowser(views, *Session, *fmWait, *GridJob, this);
    Browser->Options = options;
    Browser->Filter = filter;
    connect(Browser, &TBrowser::BusyChanged, this, [this](bool busy) { setBusy(Browser, busy); });
    connect(Browser, &TBrowser::ListingStarted, this, busyText);
    connect(Browser, &TBrowser::ListingFinished, this, [this] {
        if (StatusPanel0)
            StatusPanel0->setText(RowCountText(filesModel->rowCount(), false));
    });
    connect(Browser, &TBrowser::CommentChanged, memComment, &QTextEdit::setPlainText);
    connect(Browser, &TBrowser::CommentAppended, memComment, &QTextEdit::append);
    connect(Browser, &TBrowser::ActiveLayoutChanged, this,
            [this](const QString& name) { Settings.ActiveColumn = name; });
    // Called after the connections above, so that signals sent during Init() already reach the
    // window.
    Browser->Init();
    // A table of actions and member functions: a further browser command needs one more line here,
    // and the loop enables and connects it.
    const std::pair<QAction*, void (TBrowser::*)()> browsing[] = {
        {actions_.Down, &TBrowser::btnDownClick},
        {actions_.DownAll, &TBrowser::btnDownAllClick},
        {actions_.Clear, &TBrowser::btnClearClick},
        {actions_.UpdateFiles, &TBrowser::pmnUpdateFilesClick},
        {actions_.DesignColumns, &TBrowser::pmnDesignColumnsClick}};
    for (const auto& [action, slot] : browsing) {
        action->setEnabled(true);
        connect(action, &QAction::triggered, Browser, slot);
    }

    // Works on the browser's own templates, which SaveSettings() later writes, so the browser has
    // to exist first.
    fmFormats = new TfmFormats(Browser->Templates, treeModel, tree, this);
    for (QAction* formats : {actions_.Formats, actions_.FormatsButton}) {
        formats->setEnabled(true);
        connect(formats, &QAction::triggered, fmFormats, &QDialog::exec);
    }
}

// The source pointer serves only as a key to tell holders apart and is not dereferenced here. Each
// call with true needs one with false for the same source, or the catalogue stays held.
void Tfm::setBusy(const void* source, bool busy) {
    // The commands are off before the busy text lets the event loop run.
    owner_->SetHeld(source, busy);
    busy ? ShowBusy() : HideBusy();
}

// The counterpart of setBusy() for the background job. It shows the listing's own text and the
// stop button, and clears both when the job ends.
void Tfm::gridJobRunning(bool running) {
    owner_->SetHeld(GridJob, running);
    // The count of the list being replaced is no longer true.
    if (running && StatusPanel0)
        StatusPanel0->clear();
    // In place, without running the event loop: the window keeps painting on its own.
    Busy = running;
    if (StatusPanel1)
        StatusPanel1->setText(running ? gridBusyText_ : QString());
    if (btnStopListing)
        btnStopListing->setVisible(running);
}

void Tfm::connectStartCommands() {
    const TMainActions& a = actions_;
    connect(a.NewDatabase, &QAction::triggered, this, &Tfm::mnNewDatabaseClick);
    connect(a.LoadDatabase, &QAction::triggered, this, &Tfm::mnLoadDatabaseClick);
    connect(a.SaveDatabase, &QAction::triggered, this, &Tfm::mnSaveDatabaseClick);
    connect(a.CompactDatabase, &QAction::triggered, this, &Tfm::mnCompactDatabaseClick);
    connect(a.Exit, &QAction::triggered, this, &QWidget::close);
    connect(a.Options, &QAction::triggered, this, &Tfm::mnOptionsClick);
    connect(a.Help, &QAction::triggered, this, &Tfm::openHelp);
    connect(a.Url, &QAction::triggered, this, &Tfm::openMakerSite);
    // This connection is made before the about window is created, so the pointer is tested when
    // the command is used.
    connect(a.About, &QAction::triggered, this, [this] {
        if (fmAbout)
            fmAbout->exec();
    });
    connect(a.Home, &QAction::triggered, this, &Tfm::ShowStartPage);
    // SetBottomPanel() sets this action in turn. The nested call finds button and panel state
    // equal and does not set it again, which ends the recursion.
    connect(a.Minimize, &QAction::toggled, this, &Tfm::SetBottomPanel);

    // Placeholders of the file dialogs; the language table gives their filters.
    auto dialog = [this](const char* name) {
        auto* holder = new QObject(this);
        holder->setObjectName(QLatin1String(name));
        return holder;
    };
    OpenDialogDatabase = dialog("OpenDialogDatabase");
    SaveDialogDatabase = dialog("SaveDialogDatabase");
    SaveDialog = dialog("SaveDialog");
}

void Tfm::ShowBusy() {
    Busy = true;
    if (StatusPanel1)
        StatusPanel1->setText(LangText(ltBusy));
    // Lets the text be painted before the caller's work blocks the event loop. Other waiting
    // events are handled too, so code here can be entered again; setBusy() marks the catalogue as
    // held beforehand for that reason.
    QCoreApplication::processEvents();
}

void Tfm::HideBusy() {
    Busy = false;
    if (StatusPanel1)
        StatusPanel1->clear();
    QCoreApplication::processEvents();
}

// Must run after createPages(), since the stop button is connected to the GridJob made there.
void Tfm::createStatusBar() {
    StatusPanel0 = new QLabel;
    StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
    StatusPanel1 = new QLabel;
    StatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
    // A fixed width keeps the row count beside it from shifting each time the busy text comes and
    // goes.
    StatusPanel1->setFixedWidth(100);
    btnStopListing = new QToolButton;
    btnStopListing->setObjectName(QStringLiteral("btnStopListing"));
    btnStopListing->setIcon(QIcon::fromTheme(QStringLiteral("process-stop")));
    btnStopListing->setText(QStringLiteral("Stop"));
    btnStopListing->setToolTip(QStringLiteral("Stop (Esc)"));
    btnStopListing->setAutoRaise(true);
    btnStopListing->hide();
    connect(btnStopListing, &QToolButton::clicked, GridJob, &TBackgroundJob::Stop);
    statusBar()->addWidget(StatusPanel0, 1);
    statusBar()->addPermanentWidget(StatusPanel1);
    statusBar()->addPermanentWidget(btnStopListing);
}

// Applies the stored layout to the widgets. For a maximised window the stored position is not
// used; the design size only gives the splitters a width to work from.
void Tfm::applySettings() {
    const TWindowGeometry& g = Settings.Geometry;
    if (!Settings.Maximize)
        setGeometry(g.Left, g.Top, g.Width, g.Height);
    else
        resize(DesignGeometry.Width, DesignGeometry.Height);

    const int treeLeft = qMax(0, Settings.SplitterTreeLeft);
    // The flag means the left pane was collapsed, and its stored width is kept apart from it. In a
    // window 1100 wide a stored 250 gives 250 and 850; a stored 1000 gives the right side 200
    // instead of 100. Negative stored widths count as 0.
    SplitterTree->setSizes({Settings.SplitterTree ? 0 : treeLeft, qMax(200, width() - treeLeft)});
    const int tempLeft = qMax(0, Settings.SplitterTempLeft);
    SplitterTemp->setSizes({Settings.SplitterTemp ? 0 : tempLeft, qMax(200, width() - tempLeft)});
    SetBottomPanel(Settings.SplitterOut);
    applyColumnWidths();
}

void Tfm::applyColumnWidths() {
    for (int i = 0; i < FileColumnCount; ++i) {
        const int w = Settings.Column[static_cast<size_t>(i)];
        // A width of 0 or below, or one as wide as the window or wider, is ignored, and the column
        // keeps the width it has.
        if (w > 0 && w < width())
            treeFiles->header()->resizeSection(i, w);
    }
}

// Keeps the setting, the button and the panel in step, whichever of them started the change. A
// panel shown again with no more height than its tool bar gets a third of the space: 600 is split
// into 400 and 200. A taller one keeps its size.
void Tfm::SetBottomPanel(bool shown) {
    Settings.SplitterOut = shown;
    if (actions_.Minimize->isChecked() != shown)
        actions_.Minimize->setChecked(shown);
    SplitterTemp->setVisible(shown);
    // A collapsed panel keeps only its tool bar.
    if (!shown)
        SplitterBottom->setSizes({SplitterBottom->height(), 0});
    else if (SplitterBottom->sizes().value(1) <= ToolBarOut->sizeHint().height())
        SplitterBottom->setSizes({SplitterBottom->height() * 2 / 3, SplitterBottom->height() / 3});
}

void Tfm::BuildLanguageMenu() {
    // The old entries are deleted first, so the method can run again without listing a language
    // twice.
    for (QAction* a : languageGroup->actions()) {
        languageGroup->removeAction(a);
        delete a;
    }
    for (const QString& name : AvailableLanguages(ProgramFolder())) {
        QAction* a = mnLanguage->addAction(name);
        a->setCheckable(true);
        a->setChecked(name == Settings.Language);
        languageGroup->addAction(a);
        connect(a, &QAction::triggered, this, [this, a] {
            QString name = a->text();
            // The action text can carry a mnemonic mark, so "&English" has to be reduced to
            // "English" before it is used as a language name.
            name.remove(QLatin1Char('&'));
            const bool ok = LoadLanguage(name);
            if (ok)
                Settings.Language = name;
            // Clicking has already changed the tick, so all ticks are set again from the stored
            // language. If loading failed, the setting is unchanged and the former language is
            // ticked again; the clicked entry itself stays unticked even if it is that language.
            for (QAction* other : languageGroup->actions()) {
                QString n = other->text();
                other->setChecked(n.remove(QLatin1Char('&')) == Settings.Language &&
                                  (ok || other != a));
            }
        });
    }
}

// Returns false after telling the user, and then the windows are not relabelled. Storing the new
// name in the settings is left to the caller.
bool Tfm::LoadLanguage(const QString& name) {
    if (!Language().LoadFile(LanguageFilePath(name))) {
        ShowError(QStringLiteral("Can't set the language"), this);
        return false;
    }
    relabelAll();
    return true;
}

// When the stored language cannot be loaded, no entry stays ticked, since none of them is in use.
void Tfm::LoadStartLanguage() {
    if (!LoadLanguage(Settings.Language))
        for (QAction* item : languageGroup->actions())
            item->setChecked(false);
}

// Gives every window that exists the texts of the loaded language. The windows are created at
// different times, some after the first call, hence the null tests; a new window needs its own
// entry here.
void Tfm::relabelAll() {
    RelabelWindow(this, "Tfm");
    // The grids' headers come from their column table.
    filesModel->SetHeaderTexts(Language());
    outModel->SetHeaderTexts(Language());
    if (fmAbout)
        RelabelWindow(fmAbout, "TfmAbout");
    if (fmWait)
        RelabelWindow(fmWait, "TfmWait");
    if (fmOptions)
        RelabelWindow(fmOptions, "TfmOptions");
    if (fmDisks)
        fmDisks->Relabel();
    if (fmFormats)
        RelabelWindow(fmFormats, "TfmFormats");
    if (fmLyrics)
        RelabelWindow(fmLyrics, "TfmLyrics");
    if (fmImage)
        RelabelWindow(fmImage, "TfmImage");
    if (fmSprav)
        RelabelWindow(fmSprav, "TfmSprav");
    if (fmPlaylist)
        RelabelWindow(fmPlaylist, "TfmPlaylist");
    if (fmStatistic)
        RelabelWindow(fmStatistic, "TfmStatistic");
    if (fmReport)
        RelabelWindow(fmReport, "TfmReport");
    actions_.Help->setEnabled(!HelpFilePath(Settings.Language).isEmpty());
}

void Tfm::openHelp() {
    const QString path = HelpFilePath(Settings.Language);
    if (!path.isEmpty())
        openOrSay(QUrl::fromLocalFile(path), path);
}

void Tfm::openMakerSite() {
    openOrSay(QUrl(MakerUrl()), MakerUrl());
}

// Takes the address twice: as a URL to open, and as text the user can read and copy if opening
// fails. For the help file the text is the plain path.
void Tfm::openOrSay(const QUrl& url, const QString& shown) {
    // Without a browser or a handler for the file nothing would happen at all.
    if (!OpenUrl(url))
        MessageDlg(QStringLiteral("No program to open it was found. Open it by hand:\n") + shown,
                   TMsgKind::Information, TMsgButtons::Ok, this);
}

// Reads the layout back from the widgets into Settings, the reverse of applySettings(). Values
// that cannot be measured now keep what they had.
void Tfm::collectSettings() {
    if (FileOps) {
        Settings.CopyTo = FileOps->CopyTo;
        Settings.MoveTo = FileOps->MoveTo;
    }
    // A maximised or full-screen window would report the size of the screen, so the last normal
    // geometry is kept instead.
    if (!isMaximized() && !isFullScreen()) {
        const QRect g = geometry();
        Settings.Geometry = {g.left(), g.top(), g.width(), g.height()};
    }
    const QList<int> tree = SplitterTree->sizes();
    // A width of 0 means the pane is collapsed. Then only the flag changes: with sizes 0 and 1100
    // after a stored 250, the 250 remains for when the pane is opened again.
    Settings.SplitterTree = tree.value(0) == 0;
    if (!Settings.SplitterTree)
        Settings.SplitterTreeLeft = tree.value(0);
    const QList<int> temp = SplitterTemp->sizes();
    Settings.SplitterTemp = temp.value(0) == 0;
    if (!Settings.SplitterTemp)
        Settings.SplitterTempLeft = temp.value(0);
    // A hidden column reports no width; it keeps the one it had for when it is shown again.
    for (int i = 0; i < FileColumnCount; ++i)
        if (!treeFiles->header()->isSectionHidden(i))
            Settings.Column[static_cast<size_t>(i)] = treeFiles->header()->sectionSize(i);
}

// Writes everything once per run; further calls return at once, so changes made after the first
// call are not stored.
void Tfm::SaveSettings() {
    if (settingsSaved_)
        return;
    settingsSaved_ = true;
    collectSettings();
    // If no catalogue is open these are empty, and the path and name stored before are kept for
    // the next start.
    if (!Catalogue.DatabasePath.isEmpty())
        Settings.DatabasePath = Catalogue.DatabasePath;
    if (!Catalogue.database.isEmpty())
        Settings.database = Catalogue.database;
    TSettingsKey key;
    TMainSettings::TCloseState state;
    // Full screen is stored as maximised, in line with collectSettings(), which takes no geometry
    // in either state.
    state.WindowMaximized = isMaximized() || isFullScreen();
    state.ExecPath = QCoreApplication::applicationFilePath();
    state.ExplorerMenuCaption = LangText(ltExplorerMenuCaption);
    state.ExplorerMenuHint = LangText(ltExplorerMenuHint);
    Settings.Write(key, state);
    if (Browser)
        SaveTemplates(key, Browser->Templates);
    // Settings and templates go through the same key, so one Flush() after both reports a failure
    // of either.
    if (!key.Flush())
        ShowError(QStringLiteral("The settings could not be saved: ") + key.FileName(), this);
    if (fmOptions)
        fmOptions->SaveOptions();
}

void Tfm::closeEvent(QCloseEvent* event) {
    // A running scan stops after its current file; the progress dialog it shows again at its
    // end must not keep the program alive without its main window.
    if (fmDisks && fmDisks->Scanning()) {
        fmDisks->StopScan();
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    }
    // Saved while the window is still open, since the sizes and the maximised state are read from
    // the live widgets.
    SaveSettings();
    QMainWindow::closeEvent(event);
}

void Tfm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The zero timer puts the rest off until the event loop is running again, after this show
    // event has been handled. The window can be shown more than once before that, so
    // firstActivation() tests the flag again.
    if (!FirstActivated)
        QTimer::singleShot(0, this, &Tfm::firstActivation);
}

void Tfm::firstActivation() {
    if (FirstActivated)
        return;
    StartPageWelcome = true;
    html->setHtml(StartPageHtml(true, CatalogueHasNoFiles(Catalogue), StartPageCommands));
    Notebook->setCurrentWidget(html);
    // Has to be set before the two calls below, because setSideWindowShown() returns at once while
    // it is false.
    FirstActivated = true;
    // The side windows the options switch on come up beside the main window.
    setSideWindowShown(fmLyrics, actions_.Lyrics->isChecked());
    setSideWindowShown(fmImage, actions_.Pictures->isChecked());
    // The progress dialog may have been open already and would now lie behind the windows just
    // shown.
    if (fmWait && fmWait->isVisible()) {
        fmWait->raise();
        QCoreApplication::processEvents();
    }
    // Folders from the command line wait until here, so that a scan starts with the main window
    // already on screen.
    for (const QString& folder : CommandLine.AddFolders)
        Q_EMIT FolderScanRequested(folder);
}

// Applies a command line to a window that already exists. The catalogue is opened before the
// folder scans are requested, so they follow the change, and the window is then brought to the
// front.
void Tfm::HandleCommandLine(const QStringList& args) {
    const TCommandLine cmd = ParseCommandLine(args);
    if (!cmd.CataloguePath.isEmpty())
        OpenCatalogue(cmd.CataloguePath);
    for (const QString& folder : cmd.AddFolders)
        Q_EMIT FolderScanRequested(folder);
    // raise() does not restore a minimised window, so this has to come first.
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

bool Tfm::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        // Esc anywhere in the main window stops a running scan, import or listing.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && fmWait)
            if (auto* w = qobject_cast<QWidget*>(watched); w && w->window() == this) {
                // Only flags are set here; the running work has to notice them and stop by itself.
                // The key event is passed on, so Esc keeps its usual effect in the focused widget.
                // Dialogs are top-level windows of their own, so Esc pressed in one does not get
                // here.
                fmWait->Running = false;
                if (GridJob)
                    GridJob->Stop();
            }
        break;
    case QEvent::ToolTip:
        // Returning true drops the event, which suppresses tool tips in the whole program while
        // the option is off.
        if (fmOptions && !fmOptions->PopupHintsShown())
            return true;
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void Tfm::mnOptionsClick() {
    if (fmOptions)
        fmOptions->exec();
}

void Tfm::ShowStartPage() {
    StartPageWelcome = false;
    // Built anew at each call, because both the emptiness of the catalogue and the list of
    // commands can have changed since the page was last shown.
    html->setHtml(StartPageHtml(false, CatalogueHasNoFiles(Catalogue), StartPageCommands));
    Notebook->setCurrentWidget(html);
}
