#include "mainwindow/main_window.h"

#include "browse/browse_window.h"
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
#include "mainwindow/mpris.h"
#include "mainwindow/options_window.h"
#include "mainwindow/player_panel.h"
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

struct TFormatButton {
    const char* name;
    const char* caption;
    const char* hint; // for buttons the language table gives no hint
    bool video;
};

constexpr TFormatButton FormatButtons[] = {
    {"btnMP3", "MP3", "", false},
    {"btnWMA", "WMA", "", false},
    {"btnMP4", "MP4", "", false},
    {"btnOgg", "OGG", "", false},
    {"btnAPE", "APE", "", false},
    {"btnMPC", "MPC", "", false},
    {"btnAAC", "AAC", "", false},
    {"btnFLAC", "FLAC", "", false},
    {"btnWavPack", "WV", "", false},
    {"btnWAV", "WAV", "", false},
    {"btnCDTrack", "CDA", "", false},
    {"btnAVI", "AVI", "", true},
    {"btnMPEG", "MPEG", "Show MPEG video files", true},
    {"btnWMV", "WMV", "Show WMV and ASF files", true},
    {"btnPLS", "PLS", "Show PLS playlists", false},
    {"btnM3U", "M3U", "Show M3U playlists", false},
};

QTreeView* fileGrid(const char* name, TFileListModel* model, QWidget* parent) {
    auto* grid = new QTreeView(parent);
    grid->setObjectName(QLatin1String(name));
    grid->setModel(model);
    grid->setRootIsDecorated(false);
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
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    grid->header()->setContextMenuPolicy(Qt::CustomContextMenu);
    return grid;
}

} // namespace

QStringList FormatButtonNames() {
    QStringList names{QStringLiteral("btnAbsent")};
    for (const TFormatButton& b : FormatButtons)
        names << QLatin1String(b.name);
    return names;
}

Tfm::Tfm(const TCommandLine& commandLine, QWidget* parent)
    : QMainWindow(parent), CommandLine(commandLine) {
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
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    }
    // Without an output the program runs on; the status bar says so (no box at start).
    SoundAvailable = BASS_Init(1, 44100, 0, this, nullptr);

    // The browser works on the session's disks and readers from the first node it opens.
    Session = std::make_unique<TCatalogueSession>(Catalogue, TSessionSetup::FromSettings());

    // The browser and the search pages report long fills to the progress dialog.
    fmWait = new TfmWait(this);
    createActions();
    createMenus();
    createToolBars();
    // Commands that cannot be used yet must look so in the tool bars and the menus alike.
    for (QAction* a : findChildren<QAction*>())
        if (!a->icon().isNull())
            a->setIcon(FadedWhenDisabled(a->icon()));
    createPages();
    createStatusBar();

    const TSettingsKey key;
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
    fmOptions = new TfmOptions(this);
    connect(fmOptions, &TfmOptions::Applied, this, &Tfm::optionsApplied);
    connect(fmOptions, &TfmOptions::Closing, this, &Tfm::optionsClosing);
    createSideWindows();
    createPlayback();
    optionsApplied();
    createCataloguing();

    qApp->installEventFilter(this);
}

Tfm::~Tfm() {
    qApp->removeEventFilter(this);
    // The disks window works on the scanner and the disks, which go before the child windows.
    delete fmDisks;
    fmDisks = nullptr;
    // The stream goes before the audio output it plays on.
    delete Player;
    Player = nullptr;
    BASS_Free();
}

QAction* Tfm::addAction(const char* name, const QString& text, bool enabled) {
    auto* action = new QAction(text, this);
    action->setObjectName(QLatin1String(name));
    action->setEnabled(enabled);
    return action;
}

void Tfm::createActions() {
    QStyle* s = style();
    auto icon = [s](QStyle::StandardPixmap sp) { return s->standardIcon(sp); };

    // File
    QAction* newDb = addAction("mnNewDatabase", QString());
    newDb->setIcon(icon(QStyle::SP_FileIcon));
    newDb->setShortcut(QKeySequence::New);
    connect(newDb, &QAction::triggered, this, &Tfm::mnNewDatabaseClick);
    QAction* loadDb = addAction("mnLoadDatabase", QString());
    loadDb->setIcon(icon(QStyle::SP_DialogOpenButton));
    loadDb->setShortcut(QKeySequence::Open);
    connect(loadDb, &QAction::triggered, this, &Tfm::mnLoadDatabaseClick);
    QAction* saveDb = addAction("mnSaveDatabase", QString());
    saveDb->setIcon(icon(QStyle::SP_DialogSaveButton));
    saveDb->setShortcut(QKeySequence::SaveAs);
    connect(saveDb, &QAction::triggered, this, &Tfm::mnSaveDatabaseClick);
    connect(addAction("mnCompactDatabase", QString()), &QAction::triggered, this,
            &Tfm::mnCompactDatabaseClick);
    addAction("mnScanDisks", QString(), false)->setIcon(icon(QStyle::SP_DriveHDIcon));
    addAction("mnScanFolder", QString(), false)->setIcon(icon(QStyle::SP_DirIcon));
    addAction("mnUpdateDisks", QString(), false);
    QAction* exit = addAction("mnExit", QString());
    exit->setShortcut(QKeySequence::Quit);
    connect(exit, &QAction::triggered, this, &QWidget::close);

    // Edit
    addAction("mnTagEditor", QString(), false);
    addAction("mnPlaylists", QString(), false);
    addAction("mnSprav", QString(), false);
    addAction("mnFormats", QString(), false);
    connect(addAction("mnOptions", QString()), &QAction::triggered, this, &Tfm::mnOptionsClick);

    // Reports
    addAction("mnStatistic", QString(), false);
    addAction("mnReport", QString(), false);

    // Help
    QAction* help = addAction("actHelp", QString());
    help->setShortcut(QKeySequence(Qt::Key_F1));
    help->setShortcutContext(Qt::ApplicationShortcut);
    help->setIcon(icon(QStyle::SP_DialogHelpButton));
    connect(help, &QAction::triggered, this, &Tfm::openHelp);
    QAction* url = addAction("mnURL", QStringLiteral("Corvalis on the &web"));
    connect(url, &QAction::triggered, this, &Tfm::openMakerSite);
    QAction* about = addAction("mnAbout", QString());
    connect(about, &QAction::triggered, this, [this] {
        if (fmAbout)
            fmAbout->exec();
    });

    // Main tool bar
    addAction("btnAddDrive", QString(), false)->setIcon(icon(QStyle::SP_DriveHDIcon));
    addAction("btnAddFolder", QStringLiteral("Scan folder"), false)
        ->setIcon(icon(QStyle::SP_DirOpenIcon));
    addAction("btnFormats", QString(), false)->setIcon(icon(QStyle::SP_FileDialogListView));
    addAction("btnTagEditor", QStringLiteral("Tag editor"), false)
        ->setIcon(icon(QStyle::SP_FileDialogContentsView));
    addAction("btnTagwell", QStringLiteral("Tagwell"), false)
        ->setIcon(icon(QStyle::SP_FileDialogInfoView));
    addAction("btnSonvera", QStringLiteral("Sonvera Studio"), false)
        ->setIcon(icon(QStyle::SP_MediaVolume));
    addAction("btnStatistic", QStringLiteral("Statistic"), false)
        ->setIcon(icon(QStyle::SP_FileDialogDetailedView));
    addAction("btnPlaylists", QStringLiteral("Playlists"), false)
        ->setIcon(icon(QStyle::SP_FileDialogStart));
    addAction("btnReport", QStringLiteral("Reports"), false)
        ->setIcon(icon(QStyle::SP_DialogApplyButton));
    QAction* lyrics = addAction("btnLyrics", QStringLiteral("Lyrics"), false);
    lyrics->setCheckable(true);
    lyrics->setIcon(icon(QStyle::SP_FileDialogContentsView));
    QAction* pictures = addAction("btnPictures", QStringLiteral("Pictures"), false);
    pictures->setCheckable(true);
    pictures->setIcon(icon(QStyle::SP_DesktopIcon));
    QAction* home = addAction("btnHome", QStringLiteral("Start page"));
    home->setIcon(icon(QStyle::SP_ArrowBack));
    connect(home, &QAction::triggered, this, &Tfm::ShowStartPage);

    // Format tool bar: every button down at start, not saved.
    QAction* absent = addAction("btnAbsent", QStringLiteral("Absent"));
    absent->setCheckable(true);
    absent->setChecked(true);
    absent->setIcon(icon(QStyle::SP_MessageBoxWarning));
    for (const TFormatButton& b : FormatButtons) {
        QAction* a = addAction(b.name, QLatin1String(b.caption));
        a->setCheckable(true);
        a->setChecked(true);
        if (*b.hint)
            a->setToolTip(QLatin1String(b.hint));
    }

    // Lower tool bar
    addAction("btnQuickPlay", QStringLiteral("Play"), false)->setIcon(icon(QStyle::SP_MediaPlay));
    addAction("btnStop", QStringLiteral("Stop"), false)->setIcon(icon(QStyle::SP_MediaStop));
    addAction("btnDown", QStringLiteral("Down"), false)->setIcon(icon(QStyle::SP_ArrowDown));
    addAction("btnDownAll", QStringLiteral("All down"), false)
        ->setIcon(icon(QStyle::SP_ToolBarVerticalExtensionButton));
    addAction("btnPlay", QStringLiteral("Play list"), false)
        ->setIcon(icon(QStyle::SP_MediaSeekForward));
    addAction("btnClear", QStringLiteral("Clear"), false)
        ->setIcon(icon(QStyle::SP_DialogResetButton));
    addAction("btnExport", QStringLiteral("Export"), false)
        ->setIcon(icon(QStyle::SP_DialogSaveButton));
    QAction* minimize = addAction("btnMinimize", QStringLiteral("Lower panel"));
    minimize->setCheckable(true);
    minimize->setIcon(icon(QStyle::SP_TitleBarShadeButton));
    connect(minimize, &QAction::toggled, this, &Tfm::SetBottomPanel);

    // Popup menus of the file grids, the header and the format tool bar.
    for (const char* n :
         {"pmnPlayFiles", "pmnTagEditor", "pmnPlaylistManager", "pmnUpdateFiles",
          "pmnDeleteFilesfromDatabase", "pmnDeleteFiles", "pmnDesignColumns", "pmnExport2Excel",
          "pmnExport2CSV", "pmnExport2TSV", "pmnExport2M3U", "pmnExport2PLS", "pmnClearCopyList",
          "pmnCopyToNew", "pmnClearMoveList", "pmnMoveToNew"})
        addAction(n, QString(), false);
    const QStringList video{QStringLiteral("btnAVI"), QStringLiteral("btnMPEG"),
                            QStringLiteral("btnWMV")};
    QStringList audio;
    for (const TFormatButton& b : FormatButtons)
        if (!b.video && std::string_view(b.name) != "btnPLS" &&
            std::string_view(b.name) != "btnM3U")
            audio << QLatin1String(b.name);
    connect(addAction("pmnShowVideo", QString()), &QAction::triggered, this,
            [this, video] { setFormatButtons(video, true); });
    connect(addAction("pmnHideVideo", QString()), &QAction::triggered, this,
            [this, video] { setFormatButtons(video, false); });
    connect(addAction("pmnShowAudio", QString()), &QAction::triggered, this,
            [this, audio] { setFormatButtons(audio, true); });
    connect(addAction("pmnHideAudio", QString()), &QAction::triggered, this,
            [this, audio] { setFormatButtons(audio, false); });

    // Placeholders of the file dialogs; the language table gives their filters.
    for (const char* n : {"OpenDialogDatabase", "SaveDialogDatabase", "SaveDialog"}) {
        auto* holder = new QObject(this);
        holder->setObjectName(QLatin1String(n));
    }
}

void Tfm::setFormatButtons(const QStringList& names, bool down) {
    for (const QString& n : names)
        if (QAction* a = findChild<QAction*>(n))
            a->setChecked(down);
}

void Tfm::createMenus() {
    auto act = [this](const char* name) { return findChild<QAction*>(QLatin1String(name)); };
    auto menu = [this](const char* name, QWidget* parent) {
        auto* m = new QMenu(parent);
        m->setObjectName(QLatin1String(name));
        return m;
    };

    mnFile = menu("mnFile", this);
    mnFile->addActions({act("mnNewDatabase"), act("mnLoadDatabase"), act("mnSaveDatabase"),
                        act("mnCompactDatabase")});
    mnFile->addSeparator();
    mnFile->addActions({act("mnScanDisks"), act("mnScanFolder"), act("mnUpdateDisks")});
    mnFile->addSeparator();
    mnFile->addAction(act("mnExit"));
    menuBar()->addMenu(mnFile);

    mnEdit = menu("mnEdit", this);
    mnEdit->addActions({act("mnTagEditor"), act("mnPlaylists"), act("mnSprav"), act("mnFormats")});
    mnEdit->addSeparator();
    mnEdit->addAction(act("mnOptions"));
    menuBar()->addMenu(mnEdit);

    mnReports = menu("mnReports", this);
    mnReports->addActions({act("mnStatistic"), act("mnReport")});
    menuBar()->addMenu(mnReports);

    mnLanguage = menu("mnLanguage", this);
    mnLanguage->setTitle(QStringLiteral("&Language"));
    languageGroup = new QActionGroup(this);
    // Radio items; none is checked while the chosen language could not be loaded.
    languageGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    menuBar()->addMenu(mnLanguage);

    mnHelp = menu("mnHelp", this);
    mnHelp->addAction(act("actHelp"));
    mnHelp->addAction(act("mnURL"));
    mnHelp->addSeparator();
    mnHelp->addAction(act("mnAbout"));
    menuBar()->addMenu(mnHelp);

    PopupFiles = menu("PopupFiles", this);
    PopupFiles->addAction(act("pmnPlayFiles"));
    PopupFiles->addAction(act("pmnTagEditor"));
    PopupFiles->addAction(act("pmnPlaylistManager"));
    PopupFiles->addSeparator();
    for (const char* n : {"pmnRating", "pmnMood", "pmnTempo", "pmnCategory"}) {
        QMenu* sub = menu(n, PopupFiles);
        sub->setEnabled(false);
        PopupFiles->addMenu(sub);
    }
    PopupFiles->addSeparator();
    pmnCopyFiles = menu("pmnCopyFiles", this);
    pmnMoveFiles = menu("pmnMoveFiles", this);
    PopupFiles->addMenu(pmnCopyFiles);
    PopupFiles->addMenu(pmnMoveFiles);
    PopupFiles->addSeparator();
    PopupFiles->addActions(
        {act("pmnUpdateFiles"), act("pmnDeleteFilesfromDatabase"), act("pmnDeleteFiles")});

    PopupFilesHeader = menu("PopupFilesHeader", this);
    PopupFilesHeader->addAction(act("pmnDesignColumns"));

    PopupFormats = menu("PopupFormats", this);
    PopupFormats->addActions(
        {act("pmnShowVideo"), act("pmnShowAudio"), act("pmnHideVideo"), act("pmnHideAudio")});

    PopupExport = menu("PopupExport", this);
    PopupExport->addActions({act("pmnExport2Excel"), act("pmnExport2CSV"), act("pmnExport2TSV"),
                             act("pmnExport2M3U"), act("pmnExport2PLS")});
    act("btnExport")->setMenu(PopupExport);
}

void Tfm::createToolBars() {
    auto act = [this](const char* name) { return findChild<QAction*>(QLatin1String(name)); };

    ToolBarMain = addToolBar(QStringLiteral("Main"));
    ToolBarMain->setObjectName(QStringLiteral("ToolBarMain"));
    ToolBarMain->setIconSize(QSize(24, 24));
    ToolBarMain->addAction(act("btnAddDrive"));
    ToolBarMain->addAction(act("btnAddFolder"));
    ToolBarMain->addAction(act("btnFormats"));
    // The two buttons whose captions the language table gives show them.
    for (const char* n : {"btnAddDrive", "btnFormats"})
        if (auto* b = qobject_cast<QToolButton*>(ToolBarMain->widgetForAction(act(n))))
            b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolBarMain->addSeparator();
    ToolBarMain->addActions({act("btnTagEditor"), act("btnTagwell"), act("btnSonvera")});
    ToolBarMain->addSeparator();
    ToolBarMain->addActions({act("btnStatistic"), act("btnPlaylists"), act("btnReport")});
    ToolBarMain->addSeparator();
    ToolBarMain->addActions({act("btnLyrics"), act("btnPictures"), act("btnHome")});

    addToolBarBreak();
    ToolBarFormats = addToolBar(QStringLiteral("Formats"));
    ToolBarFormats->setObjectName(QStringLiteral("ToolBarFormats"));
    ToolBarFormats->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const QString& n : FormatButtonNames())
        ToolBarFormats->addAction(findChild<QAction*>(n));
    ToolBarFormats->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ToolBarFormats, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupFormats->popup(ToolBarFormats->mapToGlobal(pos)); });
    // Tool bars take the window's context menu otherwise.
    setContextMenuPolicy(Qt::NoContextMenu);
}

void Tfm::createPages() {
    auto act = [this](const char* name) { return findChild<QAction*>(QLatin1String(name)); };

    // Left: collection, search, duplicates.
    pc = new QTabWidget;
    pc->setObjectName(QStringLiteral("pc"));
    // All three page captions stay readable; the pane is no narrower than its tabs.
    pc->tabBar()->setUsesScrollButtons(false);
    pc->tabBar()->setElideMode(Qt::ElideNone);

    auto* tsCollection = new QWidget;
    tsCollection->setObjectName(QStringLiteral("tsCollection"));
    treeModel = new TCollectionModel(this);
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
    treeFiles = fileGrid("treeFiles", filesModel, Notebook);
    Notebook->addWidget(treeFiles);
    html = new QTextBrowser;
    html->setObjectName(QStringLiteral("html"));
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
    ToolBarOut->addActions({act("btnQuickPlay"), act("btnStop")});
    trkPos = new QScrollBar(Qt::Horizontal);
    trkPos->setObjectName(QStringLiteral("trkPos"));
    trkPos->setRange(0, 0);
    trkPos->setMinimumWidth(220);
    trkPosAction = ToolBarOut->addWidget(trkPos);
    ToolBarOut->addSeparator();
    ToolBarOut->addActions(
        {act("btnDown"), act("btnDownAll"), act("btnPlay"), act("btnClear"), act("btnExport")});
    if (auto* b = qobject_cast<QToolButton*>(ToolBarOut->widgetForAction(act("btnExport"))))
        b->setPopupMode(QToolButton::MenuButtonPopup);
    auto* spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    ToolBarOut->addWidget(spacer);
    ToolBarOut->addAction(act("btnMinimize"));
    outLayout->addWidget(ToolBarOut);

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
    treeOut = fileGrid("treeOut", outModel, tsFiles);
    filesLayout->addWidget(treeOut);
    pcOut->addTab(tsFiles, QString());
    SplitterTemp->addWidget(pcOut);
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

    createBrowsing();
}

void Tfm::createBrowsing() {
    auto options = [this] { return fmOptions ? fmOptions->Values() : TOptions(); };
    auto filter = [this] { return CurrentFilter(); };

    Search = new TSearchPages(treeFiles, filesModel, *Session, *fmWait, this);
    Search->Options = options;
    Search->Filter = filter;
    pc->addTab(Search->SearchPage, QString());
    pc->addTab(Search->DuplicatesPage, QString());
    connect(Search, &TSearchPages::ListingStarted, this, [this] {
        if (Notebook->currentWidget() == html)
            Notebook->setCurrentWidget(treeFiles);
    });
    connect(Search, &TSearchPages::BusyChanged, this,
            [this](bool busy) { busy ? ShowBusy() : HideBusy(); });

    TBrowserViews views;
    views.Tree = tree;
    views.TreeModel = treeModel;
    views.Files = treeFiles;
    views.FilesModel = filesModel;
    views.Out = treeOut;
    views.OutModel = outModel;
    views.HeaderMenu = PopupFilesHeader;
    Browser = new TBrowser(views, *Session, *fmWait, this);
    Browser->Options = options;
    Browser->Filter = filter;
    connect(Browser, &TBrowser::BusyChanged, this,
            [this](bool busy) { busy ? ShowBusy() : HideBusy(); });
    connect(Browser, &TBrowser::CommentChanged, memComment, &QTextEdit::setPlainText);
    connect(Browser, &TBrowser::CommentAppended, memComment, &QTextEdit::append);
    connect(Browser, &TBrowser::ActiveLayoutChanged, this,
            [this](const QString& name) { Settings.ActiveColumn = name; });
    Browser->Init();
    auto wire = [this](const char* name, void (TBrowser::*slot)()) {
        if (QAction* a = findChild<QAction*>(QLatin1String(name))) {
            a->setEnabled(true);
            connect(a, &QAction::triggered, Browser, slot);
        }
    };
    wire("btnDown", &TBrowser::btnDownClick);
    wire("btnDownAll", &TBrowser::btnDownAllClick);
    wire("btnClear", &TBrowser::btnClearClick);
    wire("pmnUpdateFiles", &TBrowser::pmnUpdateFilesClick);
    wire("pmnDesignColumns", &TBrowser::pmnDesignColumnsClick);

    fmFormats = new TfmFormats(Browser->Templates, treeModel, tree, this);
    for (const char* name : {"mnFormats", "btnFormats"})
        if (QAction* a = findChild<QAction*>(QLatin1String(name))) {
            a->setEnabled(true);
            connect(a, &QAction::triggered, fmFormats, &QDialog::exec);
        }
}

TFormatFilter Tfm::CurrentFilter() const {
    QStringList down;
    for (const QString& n : FormatButtonNames())
        if (QAction* a = findChild<QAction*>(n); a && a->isChecked())
            down << n;
    return TFormatFilter::FromNames(down);
}

void Tfm::ShowBusy() {
    Busy = true;
    if (StatusPanel1)
        StatusPanel1->setText(LangText(ltBusy));
    QCoreApplication::processEvents();
}

void Tfm::HideBusy() {
    Busy = false;
    if (StatusPanel1)
        StatusPanel1->clear();
    QCoreApplication::processEvents();
}

void Tfm::createStatusBar() {
    StatusPanel0 = new QLabel;
    StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
    StatusPanel1 = new QLabel;
    StatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
    StatusPanel1->setFixedWidth(100);
    statusBar()->addWidget(StatusPanel0, 1);
    statusBar()->addPermanentWidget(StatusPanel1);
}

void Tfm::applySettings() {
    const TWindowGeometry& g = Settings.Geometry;
    if (!Settings.Maximize)
        setGeometry(g.Left, g.Top, g.Width, g.Height);
    else
        resize(DesignGeometry.Width, DesignGeometry.Height);

    const int treeLeft = qMax(0, Settings.SplitterTreeLeft);
    SplitterTree->setSizes({Settings.SplitterTree ? 0 : treeLeft, qMax(200, width() - treeLeft)});
    const int tempLeft = qMax(0, Settings.SplitterTempLeft);
    SplitterTemp->setSizes({Settings.SplitterTemp ? 0 : tempLeft, qMax(200, width() - tempLeft)});
    SetBottomPanel(Settings.SplitterOut);
    applyColumnWidths();
}

void Tfm::applyColumnWidths() {
    for (int i = 0; i < FileColumnCount; ++i) {
        const int w = Settings.Column[static_cast<size_t>(i)];
        if (w > 0 && w < width())
            treeFiles->header()->resizeSection(i, w);
    }
}

void Tfm::SetBottomPanel(bool shown) {
    Settings.SplitterOut = shown;
    if (QAction* a = findChild<QAction*>(QStringLiteral("btnMinimize"));
        a && a->isChecked() != shown)
        a->setChecked(shown);
    SplitterTemp->setVisible(shown);
    // A collapsed panel keeps only its tool bar.
    if (!shown)
        SplitterBottom->setSizes({SplitterBottom->height(), 0});
    else if (SplitterBottom->sizes().value(1) <= ToolBarOut->sizeHint().height())
        SplitterBottom->setSizes({SplitterBottom->height() * 2 / 3, SplitterBottom->height() / 3});
}

void Tfm::BuildLanguageMenu() {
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
            name.remove(QLatin1Char('&'));
            const bool ok = LoadLanguage(name);
            if (ok)
                Settings.Language = name;
            for (QAction* other : languageGroup->actions()) {
                QString n = other->text();
                other->setChecked(n.remove(QLatin1Char('&')) == Settings.Language &&
                                  (ok || other != a));
            }
        });
    }
}

bool Tfm::LoadLanguage(const QString& name) {
    if (!Language().LoadFile(LanguageFilePath(name))) {
        ShowError(QStringLiteral("Can't set the language"), this);
        return false;
    }
    relabelAll();
    return true;
}

void Tfm::LoadStartLanguage() {
    if (!LoadLanguage(Settings.Language))
        for (QAction* item : languageGroup->actions())
            item->setChecked(false);
}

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
    if (fmDisks) {
        RelabelWindow(fmDisks, "TfmDisks");
        RelabelWindow(fmDisks->fmHistory, "TfmHistory");
    }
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
    if (QAction* help = findChild<QAction*>(QStringLiteral("actHelp")))
        help->setEnabled(!HelpFilePath(Settings.Language).isEmpty());
}

void Tfm::openHelp() {
    const QString path = HelpFilePath(Settings.Language);
    if (!path.isEmpty())
        openOrSay(QUrl::fromLocalFile(path), path);
}

void Tfm::openMakerSite() {
    openOrSay(QUrl(MakerUrl()), MakerUrl());
}

void Tfm::openOrSay(const QUrl& url, const QString& shown) {
    // Without a browser or a handler for the file nothing would happen at all.
    if (!OpenUrl(url))
        MessageDlg(QStringLiteral("No program to open it was found. Open it by hand:\n") + shown,
                   TMsgKind::Information, TMsgButtons::Ok, this);
}

void Tfm::collectSettings() {
    if (FileOps) {
        Settings.CopyTo = FileOps->CopyTo;
        Settings.MoveTo = FileOps->MoveTo;
    }
    if (!isMaximized() && !isFullScreen()) {
        const QRect g = geometry();
        Settings.Geometry = {g.left(), g.top(), g.width(), g.height()};
    }
    const QList<int> tree = SplitterTree->sizes();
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

void Tfm::SaveSettings() {
    if (settingsSaved_)
        return;
    settingsSaved_ = true;
    collectSettings();
    if (!Catalogue.DatabasePath.isEmpty())
        Settings.DatabasePath = Catalogue.DatabasePath;
    if (!Catalogue.database.isEmpty())
        Settings.database = Catalogue.database;
    TSettingsKey key;
    TMainSettings::TCloseState state;
    state.WindowMaximized = isMaximized() || isFullScreen();
    state.ExecPath = QCoreApplication::applicationFilePath();
    state.ExplorerMenuCaption = LangText(ltExplorerMenuCaption);
    state.ExplorerMenuHint = LangText(ltExplorerMenuHint);
    Settings.Write(key, state);
    if (Browser)
        SaveTemplates(key, Browser->Templates);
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
    SaveSettings();
    QMainWindow::closeEvent(event);
}

void Tfm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!FirstActivated)
        QTimer::singleShot(0, this, &Tfm::firstActivation);
}

void Tfm::firstActivation() {
    if (FirstActivated)
        return;
    StartPageWelcome = true;
    html->setHtml(StartPageHtml(true, CatalogueHasNoFiles(Catalogue), StartPageCommands));
    Notebook->setCurrentWidget(html);
    FirstActivated = true;
    // The side windows the options switch on come up beside the main window.
    setLyricsShown(findChild<QAction*>(QStringLiteral("btnLyrics"))->isChecked());
    setPicturesShown(findChild<QAction*>(QStringLiteral("btnPictures"))->isChecked());
    if (fmWait && fmWait->isVisible()) {
        fmWait->raise();
        QCoreApplication::processEvents();
    }
    for (const QString& folder : CommandLine.AddFolders)
        Q_EMIT FolderScanRequested(folder);
}

void Tfm::HandleCommandLine(const QStringList& args) {
    const TCommandLine cmd = ParseCommandLine(args);
    if (!cmd.CataloguePath.isEmpty())
        OpenCatalogue(cmd.CataloguePath);
    for (const QString& folder : cmd.AddFolders)
        Q_EMIT FolderScanRequested(folder);
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

bool Tfm::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        // Esc anywhere in the main window stops a running scan or import.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && fmWait)
            if (auto* w = qobject_cast<QWidget*>(watched); w && w->window() == this)
                fmWait->Running = false;
        break;
    case QEvent::ToolTip:
        if (fmOptions && !fmOptions->cbShowPopupHints->isChecked())
            return true;
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void Tfm::updateCaption() {
    setWindowTitle(QStringLiteral("%1 %2 %3 - %4")
                       .arg(QLatin1String(ProductName), QLatin1String(ProductEdition),
                            QLatin1String(ProductVersion),
                            Catalogue.DatabasePath.isEmpty() ? Settings.DatabasePath
                                                             : Catalogue.DatabasePath));
}

bool Tfm::OpenCatalogue(const QString& path) {
    // The running scan writes to the open catalogue until it ends.
    if (fmDisks && fmDisks->Scanning())
        return false;
    const TCatalogueResult result = Catalogue.OpenCatalogue(path);
    if (result == TCatalogueResult::MissingTemplate) {
        ShowError(CatalogueResultText(result), this);
        return false;
    }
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

QString Tfm::dialogFilter(const char* name) const {
    const QObject* holder = findChild<QObject*>(QLatin1String(name));
    const QString filter = holder ? holder->property("filter").toString() : QString();
    return filter.isEmpty() ? DialogFilterFromLanguage(QStringLiteral("*.qvr|*.qvr")) : filter;
}

void Tfm::catalogueReplaced() {
    updateCaption();
    // The menu items carry the codes of this catalogue's lists.
    if (PropertyMenus)
        PropertyMenus->Rebuild();
    if (!Browser)
        return;
    Browser->CatalogueReplaced();
    if (Notebook->currentWidget() == html)
        ShowStartPage();
}

void Tfm::mnNewDatabaseClick() {
    if (fmDisks && fmDisks->Scanning())
        return;
    const QString name = Messenger().ChooseFile(this, TFileDialogKind::Save,
                                                StripAccelerators(LangText(ltNewCatalogue)),
                                                dialogFilter("SaveDialogDatabase"), DataFolder());
    const TCatalogueResult result = Catalogue.NewCatalogue(name);
    if (result == TCatalogueResult::MissingTemplate)
        ShowError(CatalogueResultText(result), this);
    else if (result == TCatalogueResult::EngineError)
        ShowError(CatalogueResultText(result) + QStringLiteral(": ") + Catalogue.LastError, this);
    if (result == TCatalogueResult::Cancelled)
        return;
    Settings.DatabasePath = Catalogue.DatabasePath;
    Settings.database = Catalogue.database;
    catalogueReplaced();
}

void Tfm::mnLoadDatabaseClick() {
    const QString name = Messenger().ChooseFile(
        this, TFileDialogKind::Open, StripAccelerators(LangText(ltLoadCatalogue)),
        dialogFilter("OpenDialogDatabase"), QFileInfo(Catalogue.DatabasePath).absolutePath());
    if (!name.isEmpty())
        OpenCatalogue(name);
}

void Tfm::mnSaveDatabaseClick() {
    const QString name = Messenger().ChooseFile(
        this, TFileDialogKind::Save, StripAccelerators(LangText(ltSaveCatalogueAs)),
        dialogFilter("SaveDialogDatabase"), QFileInfo(Catalogue.DatabasePath).absolutePath());
    const TCatalogueResult result = Catalogue.SaveCatalogueAs(name);
    if (result == TCatalogueResult::CopyFailed)
        ShowError(CatalogueResultText(result) + QStringLiteral(": ") + Catalogue.LastError, this);
}

void Tfm::mnCompactDatabaseClick() {
    if (Catalogue.CompactCatalogue() != TCatalogueResult::Ok)
        ShowError(Catalogue.LastError, this);
}

void Tfm::mnOptionsClick() {
    if (fmOptions)
        fmOptions->exec();
}

void Tfm::ShowStartPage() {
    StartPageWelcome = false;
    html->setHtml(StartPageHtml(false, CatalogueHasNoFiles(Catalogue), StartPageCommands));
    Notebook->setCurrentWidget(html);
}

void Tfm::optionsApplied() {
    const TOptions o = fmOptions->Values();
    // The position bar belongs to the internal player.
    trkPosAction->setVisible(o.rgPlay == InternalPlayer);
    Player->SetChoice(o.rgPlay, o.ExternalPlayer, o.ExternalPlayerCommand);
    if (QAction* a = findChild<QAction*>(QStringLiteral("btnLyrics")))
        a->setChecked(o.ShowLyrics);
    if (QAction* a = findChild<QAction*>(QStringLiteral("btnPictures")))
        a->setChecked(o.ShowPictures);
    fmLyrics->SetOnTop(o.LyricsOnTop);
    fmImage->SetOnTop(o.PicturesTop);
    Session->SetCodePage(TCodePage(o.LegacyCodePage));
}

void Tfm::optionsClosing() {
    if (QAction* a = findChild<QAction*>(QStringLiteral("btnLyrics")))
        fmOptions->cbShowLyrics->setChecked(a->isChecked());
    if (QAction* a = findChild<QAction*>(QStringLiteral("btnPictures")))
        fmOptions->cbShowPictures->setChecked(a->isChecked());
}

namespace {
TDiskOptions diskOptions(const TOptions& o) {
    TDiskOptions d;
    d.GetDataFromRemove = o.RemoveData;
    d.AutoCheck = o.AutoCheck;
    d.CheckCDDrives = o.CheckCD;
    d.ShowLocationDialog = o.ShowLocation;
    return d;
}
} // namespace

void Tfm::createCataloguing() {
    TScanner& scanner = Session->AttachProgress(*fmWait);
    scanner.OnDescription = [this](const QString& text) { fmWait->labDescription->setText(text); };

    fmDisks = new TfmDisks(Session->Disks, scanner, *fmWait, fmWait, this);
    fmDisks->CurrentOptions = [this] { return diskOptions(fmOptions->Values()); };
    connect(fmDisks, &TfmDisks::SessionStarted, this, [this] { setScanCommandsEnabled(false); });
    connect(fmDisks, &TfmDisks::SessionFinished, this, [this] {
        setScanCommandsEnabled(true);
        RefreshCollection();
    });
    connect(this, &Tfm::FolderScanRequested, fmDisks, &TfmDisks::ScanFolder);
    connect(fmDisks, &TfmDisks::CatalogueChanged, this, &Tfm::RefreshCollection);
    fmDisks->fmHistory->ReadShowOption = [this] { return fmOptions->Values().ShowLocation; };
    fmDisks->fmHistory->WriteShowOption = [this](bool on) {
        TOptions o = fmOptions->Values();
        o.ShowLocation = on;
        fmOptions->SetValues(o);
        fmOptions->SaveOptions();
    };

    auto wire = [this](const char* name, auto handler) {
        if (QAction* a = findChild<QAction*>(QLatin1String(name))) {
            a->setEnabled(true);
            connect(a, &QAction::triggered, this, handler);
        }
    };
    wire("mnScanDisks", &Tfm::mnScanDisksClick);
    wire("btnAddDrive", [this] {
        QCoreApplication::processEvents();
        mnScanDisksClick();
    });
    wire("mnScanFolder", &Tfm::mnScanFolderClick);
    wire("btnAddFolder", &Tfm::mnScanFolderClick);
    wire("mnUpdateDisks", &Tfm::mnUpdateDisksClick);

    mnUpdateDisksClick();
}

void Tfm::setScanCommandsEnabled(bool enabled) {
    // One scan at a time, and the catalogue stays the one it writes to.
    for (const char* name :
         {"mnScanDisks", "btnAddDrive", "mnScanFolder", "btnAddFolder", "mnUpdateDisks",
          "mnNewDatabase", "mnLoadDatabase", "mnSaveDatabase", "mnCompactDatabase"})
        if (QAction* a = findChild<QAction*>(QLatin1String(name)))
            a->setEnabled(enabled);
}

void Tfm::mnScanDisksClick() {
    if (fmDisks && !fmDisks->Scanning())
        fmDisks->exec();
}

void Tfm::mnScanFolderClick() {
    if (fmDisks)
        fmDisks->btnAddFolderClick();
}

void Tfm::mnUpdateDisksClick() {
    Session->Disks.BuildDriveLetterMap(fmOptions ? fmOptions->Values().RemoveData : false);
}

void Tfm::RefreshCollection() {
    if (Browser)
        Browser->RefreshCollection();
    // The start page's hint about an empty catalogue must follow the scan that just filled it.
    if (html && Notebook && Notebook->currentWidget() == html)
        html->setHtml(
            StartPageHtml(StartPageWelcome, CatalogueHasNoFiles(Catalogue), StartPageCommands));
}

void Tfm::createSideWindows() {
    fmLyrics = new TfmLyrics(this);
    fmImage = new TfmImage(this);
    fmSprav = new TfmSprav(Catalogue.Query, this);
    RelabelWindow(fmLyrics, "TfmLyrics", DesignTexts());
    RelabelWindow(fmImage, "TfmImage", DesignTexts());
    RelabelWindow(fmSprav, "TfmSprav", DesignTexts());
    fmTag = new TfmTag(*Session, *fmWait, this);
    RelabelWindow(fmTag, "TfmTag", DesignTexts());
    for (const char* name : {"btnTagEditor", "mnTagEditor", "pmnTagEditor"})
        if (QAction* a = findChild<QAction*>(QLatin1String(name))) {
            a->setEnabled(true);
            connect(a, &QAction::triggered, this, &Tfm::btnTagEditorClick);
        }
    connect(treeFiles, &QTreeView::doubleClicked, this, [this] {
        if (fmOptions->Values().rgFilesClick == 0)
            btnTagEditorClick();
        else if (fmOptions->Values().rgFilesClick == 1)
            playRows(treeFiles);
    });
    connect(fmTag, &TfmTag::RowSaved, this, &Tfm::showSavedRow);

    auto sub = [this](const char* name) { return PopupFiles->findChild<QMenu*>(name); };
    PropertyMenus = new TPropertyMenus(sub("pmnRating"), sub("pmnMood"), sub("pmnTempo"),
                                       sub("pmnCategory"), Catalogue.Query, *fmWait, this);
    PropertyMenus->ActiveGrid = [this] { return Browser->LastGrid(); };
    PropertyMenus->Rebuild();
    connect(fmSprav, &TfmSprav::Closed, PropertyMenus, &TPropertyMenus::Rebuild);

    fmPlaylist = new TfmPlaylist(*Session, *fmWait, this);
    RelabelWindow(fmPlaylist, "TfmPlaylist", DesignTexts());
    connect(fmPlaylist, &TfmPlaylist::BusyChanged, this,
            [this](bool busy) { busy ? ShowBusy() : HideBusy(); });
    for (const char* name : {"btnPlaylists", "mnPlaylists", "pmnPlaylistManager"})
        if (QAction* a = findChild<QAction*>(QLatin1String(name))) {
            a->setEnabled(true);
            const bool withSelection = std::string_view(name) == "pmnPlaylistManager";
            connect(a, &QAction::triggered, this,
                    [this, withSelection] { btnPlaylistsClick(withSelection); });
        }
    StartPageCommands << QStringLiteral("playlists");

    fmStatistic = new TfmStatistic(
        Catalogue.Query, [this] { return windowTitle(); }, this);
    RelabelWindow(fmStatistic, "TfmStatistic", DesignTexts());
    fmReport = new TfmReport(*Session, *fmWait, this);
    RelabelWindow(fmReport, "TfmReport", DesignTexts());
    connect(fmReport, &TfmReport::BusyChanged, this,
            [this](bool busy) { busy ? ShowBusy() : HideBusy(); });
    const std::pair<const char*, void (Tfm::*)()> reportCommands[] = {
        {"mnStatistic", &Tfm::mnStatisticClick},
        {"btnStatistic", &Tfm::btnStatisticClick},
        {"mnReport", &Tfm::btnReportClick},
        {"btnReport", &Tfm::btnReportClick}};
    for (const auto& [name, handler] : reportCommands)
        if (QAction* a = findChild<QAction*>(QLatin1String(name))) {
            a->setEnabled(true);
            connect(a, &QAction::triggered, this, handler);
        }
    StartPageCommands << QStringLiteral("statistics") << QStringLiteral("reports");

    auto act = [this](const char* name) { return findChild<QAction*>(QLatin1String(name)); };
    TFileOpsMenus::TActions fileActions;
    fileActions.CopyMenu = pmnCopyFiles;
    fileActions.MoveMenu = pmnMoveFiles;
    fileActions.ClearCopyList = act("pmnClearCopyList");
    fileActions.CopyToNew = act("pmnCopyToNew");
    fileActions.ClearMoveList = act("pmnClearMoveList");
    fileActions.MoveToNew = act("pmnMoveToNew");
    fileActions.DeleteFromDatabase = act("pmnDeleteFilesfromDatabase");
    fileActions.DeleteFiles = act("pmnDeleteFiles");
    FileOps = new TFileOpsMenus(fileActions, *Session, *fmWait, this);
    FileOps->ActiveGrid = [this] { return Browser->LastGrid(); };
    FileOps->PermanentDelete = [this] { return fmOptions->Values().RecycleBin; };
    // A file being played is let go before it is moved or deleted.
    FileOps->StopPlayback = [this] {
        if (Player)
            Player->Stop();
    };
    FileOps->CopyTo = Settings.CopyTo;
    FileOps->MoveTo = Settings.MoveTo;
    FileOps->Rebuild();
    connect(FileOps, &TFileOpsMenus::BusyChanged, this,
            [this](bool busy) { busy ? ShowBusy() : HideBusy(); });

    const std::pair<const char*, TExportKind> exports[] = {
        {"btnExport", TExportKind::Excel},   {"pmnExport2Excel", TExportKind::Excel},
        {"pmnExport2CSV", TExportKind::Csv}, {"pmnExport2TSV", TExportKind::Tsv},
        {"pmnExport2M3U", TExportKind::M3U}, {"pmnExport2PLS", TExportKind::Pls}};
    for (const auto& [name, kind] : exports) {
        QAction* a = act(name);
        a->setEnabled(true);
        connect(a, &QAction::triggered, this, [this, kind] {
            ExportTemporaryList(this, treeOut, Session->Importer, kind, dialogFilter("SaveDialog"));
        });
    }
    if (QAction* a = findChild<QAction*>(QStringLiteral("mnSprav"))) {
        a->setEnabled(true);
        connect(a, &QAction::triggered, this, &Tfm::mnSpravClick);
    }

    QAction* lyrics = findChild<QAction*>(QStringLiteral("btnLyrics"));
    QAction* pictures = findChild<QAction*>(QStringLiteral("btnPictures"));
    lyrics->setEnabled(true);
    pictures->setEnabled(true);
    // The option follows the button, so the windows shown at the end are shown at the next start.
    connect(lyrics, &QAction::toggled, this, [this](bool on) {
        fmOptions->cbShowLyrics->setChecked(on);
        setLyricsShown(on);
    });
    connect(pictures, &QAction::toggled, this, [this](bool on) {
        fmOptions->cbShowPictures->setChecked(on);
        setPicturesShown(on);
    });
    // Closed with its close box: the button is released and the option unticked.
    connect(fmLyrics, &TSideWindow::ClosedByUser, this, [this, lyrics] {
        lyrics->setChecked(false);
        fmOptions->cbShowLyrics->setChecked(false);
    });
    connect(fmImage, &TSideWindow::ClosedByUser, this, [this, pictures] {
        pictures->setChecked(false);
        fmOptions->cbShowPictures->setChecked(false);
    });
    connect(Browser, &TBrowser::FocusedRowChanged, this, &Tfm::showFocusedRow);
}

void Tfm::setLyricsShown(bool shown) {
    if (!FirstActivated)
        return;
    if (shown && !fmLyrics->isVisible()) {
        fmLyrics->ShowRow(focusedRow_);
        fmLyrics->show();
    } else if (!shown) {
        fmLyrics->hide();
    }
}

void Tfm::setPicturesShown(bool shown) {
    if (!FirstActivated)
        return;
    if (shown && !fmImage->isVisible()) {
        fmImage->ShowRow(focusedRow_);
        fmImage->show();
    } else if (!shown) {
        fmImage->hide();
    }
}

void Tfm::showFocusedRow(const TShellObjectData& row) {
    focusedRow_ = row;
    // A hidden window reads no file; it shows the row when it is switched on.
    if (fmLyrics->isVisible())
        fmLyrics->ShowRow(row);
    if (fmImage->isVisible())
        fmImage->ShowRow(row);
}

void Tfm::mnSpravClick() {
    fmSprav->exec();
}

void Tfm::btnPlaylistsClick(bool withSelection) {
    fmPlaylist->Open(withSelection ? Browser->SelectedRows(Browser->LastGrid())
                                   : QList<TShellObjectData>());
    fmPlaylist->exec();
}

void Tfm::mnStatisticClick() {
    fmStatistic->setModal(false);
    fmStatistic->show();
    fmStatistic->raise();
    fmStatistic->activateWindow();
}

void Tfm::btnStatisticClick() {
    fmStatistic->hide();
    fmStatistic->exec();
}

void Tfm::btnReportClick() {
    fmReport->showMaximized();
    fmReport->Open();
    fmReport->exec();
}

void Tfm::btnTagEditorClick() {
    if (filesModel->rowCount() == 0) {
        MessageDlg(Language().Text(269), TMsgKind::Information, TMsgButtons::Ok, this);
        return;
    }
    if (!treeFiles->currentIndex().isValid())
        treeFiles->setCurrentIndex(filesModel->index(0, 0));
    const int focused = treeFiles->currentIndex().row();
    // A file of a live folder listing is only in the catalogue once written: the tick stays.
    if (filesModel->Row(focused).Code < 0)
        fmTag->cbSaveToFile->setChecked(true);
    QList<TShellObjectData> rows;
    rows.reserve(filesModel->rowCount());
    for (int i = 0; i < filesModel->rowCount(); ++i)
        rows << filesModel->Row(i);
    fmTag->Open(rows, focused);
    fmTag->exec();
}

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
    fmLyrics->SetText(saved.Lyrics);
}

void Tfm::createPlayback() {
    Player = new TPlayerPanel(Catalogue.Query, trkPos, this);
    Player->SetSoundAvailable(SoundAvailable);
    fmOptions->OwnMprisService = Player->Service->ServiceName();
    Player->Say = [this](const QString& text, bool warning) {
        if (warning)
            MessageDlg(text, TMsgKind::Warning, TMsgButtons::Ok, this);
        else
            ShowError(text, this);
    };
    connect(Player, &TPlayerPanel::RowsPlayed, this, &Tfm::showPlayedRows);
    connect(Player, &TPlayerPanel::NoSound, this, &Tfm::sayNoSound);
    if (!SoundAvailable)
        sayNoSound();
    auto enable = [this](const char* name, auto slot) {
        if (QAction* a = findChild<QAction*>(QLatin1String(name))) {
            a->setEnabled(true);
            connect(a, &QAction::triggered, this, slot);
        }
    };
    enable("btnQuickPlay", [this] { playRows(treeFiles); });
    enable("btnPlay", [this] {
        treeOut->selectAll();
        playRows(treeOut);
    });
    enable("pmnPlayFiles",
           [this] { playRows(Browser->LastGrid() ? Browser->LastGrid() : treeFiles); });
    enable("btnStop", [this] { Player->Stop(); });
    enable("btnTagwell", [this] { startSibling(0); });
    enable("btnSonvera", [this] { startSibling(2); });
}

void Tfm::sayNoSound() {
    StatusPanel0->setText(QStringLiteral("Error initializing audio!"));
}

void Tfm::playRows(QTreeView* grid) {
    QList<TShellObjectData> rows = Browser->SelectedRows(grid);
    Player->Play(rows);
}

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
        return;
    }
    OpenUrl(QUrl(MakerUrl()));
    ShowError(LangText(product == 0 ? 238 : 239), this);
}
