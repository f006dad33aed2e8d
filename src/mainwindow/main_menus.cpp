/*
 * Lays out the main window's menus, pop-up menus and tool bars from the actions already held in
 * actions_, and turns the format buttons into a filter. The same action objects are placed in
 * menus and tool bars, so enabling or checking one shows wherever it appears. The format buttons
 * themselves store the filter's state: setFormatButtons changes them and CurrentFilter reads them
 * back. Captions under the tool bar icons depend on one checkable action, whose state is kept in
 * the settings and applied by applyToolBarText.
 */
#include "mainwindow/main_window.h"

#include "platform/settings.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

// actions_ must be filled first. Run this once only, because it appends to the menu bar and to
// propertyMenus_.
void Tfm::createMenus() {
    const TMainActions& a = actions_;
    // Sets an object name but no title, so the name is what a menu can be found and labelled by.
    // mnLanguage is given its title in the code.
    auto menu = [this](const char* name, QWidget* parent) {
        auto* m = new QMenu(parent);
        m->setObjectName(QLatin1String(name));
        return m;
    };

    mnFile = menu("mnFile", this);
    mnFile->addActions({a.NewDatabase, a.LoadDatabase, a.SaveDatabase, a.CompactDatabase});
    mnFile->addSeparator();
    mnFile->addActions({a.ScanDisks, a.ScanFolder, a.UpdateDisks});
    mnFile->addSeparator();
    mnFile->addAction(a.Exit);
    menuBar()->addMenu(mnFile);

    mnEdit = menu("mnEdit", this);
    mnEdit->addActions({a.TagEditor, a.Playlists, a.Sprav, a.Formats});
    mnEdit->addSeparator();
    mnEdit->addAction(a.Options);
    menuBar()->addMenu(mnEdit);

    mnReports = menu("mnReports", this);
    mnReports->addActions({a.Statistic, a.Report});
    menuBar()->addMenu(mnReports);

    mnLanguage = menu("mnLanguage", this);
    mnLanguage->setTitle(QStringLiteral("&Language"));
    languageGroup = new QActionGroup(this);
    // Radio items; none is checked while the chosen language could not be loaded.
    languageGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    menuBar()->addMenu(mnLanguage);

    mnHelp = menu("mnHelp", this);
    mnHelp->addAction(a.Help);
    mnHelp->addAction(a.Url);
    mnHelp->addSeparator();
    mnHelp->addAction(a.About);
    menuBar()->addMenu(mnHelp);

    PopupFiles = menu("PopupFiles", this);
    PopupFiles->addAction(a.PlayFiles);
    PopupFiles->addAction(a.TagEditorItem);
    PopupFiles->addAction(a.PlaylistManager);
    PopupFiles->addSeparator();
    // These submenus start empty and disabled. propertyMenus_ receives them in this order: rating,
    // mood, tempo, category.
    for (const char* n : {"pmnRating", "pmnMood", "pmnTempo", "pmnCategory"}) {
        QMenu* sub = menu(n, PopupFiles);
        sub->setEnabled(false);
        PopupFiles->addMenu(sub);
        propertyMenus_ << sub;
    }
    PopupFiles->addSeparator();
    // Owned by the window, not by PopupFiles: addMenu shows a menu as a submenu without taking
    // ownership.
    pmnCopyFiles = menu("pmnCopyFiles", this);
    pmnMoveFiles = menu("pmnMoveFiles", this);
    PopupFiles->addMenu(pmnCopyFiles);
    PopupFiles->addMenu(pmnMoveFiles);
    PopupFiles->addSeparator();
    PopupFiles->addActions({a.UpdateFiles, a.DeleteFilesFromDatabase, a.DeleteFiles});

    PopupFilesHeader = menu("PopupFilesHeader", this);
    PopupFilesHeader->addAction(a.DesignColumns);

    PopupFormats = menu("PopupFormats", this);
    PopupFormats->addActions({a.ShowVideo, a.ShowAudio, a.HideVideo, a.HideAudio});
    // The lambdas read the button lists from actions_ when triggered, so no copy of a list is kept
    // in the connection.
    connect(a.ShowVideo, &QAction::triggered, this,
            [this] { setFormatButtons(actions_.VideoFormats, true); });
    connect(a.HideVideo, &QAction::triggered, this,
            [this] { setFormatButtons(actions_.VideoFormats, false); });
    connect(a.ShowAudio, &QAction::triggered, this,
            [this] { setFormatButtons(actions_.AudioFormats, true); });
    connect(a.HideAudio, &QAction::triggered, this,
            [this] { setFormatButtons(actions_.AudioFormats, false); });

    PopupExport = menu("PopupExport", this);
    PopupExport->addActions({a.ExportExcel, a.ExportCsv, a.ExportTsv, a.ExportM3U, a.ExportPls});
    // Attaching the menu makes Export's tool button offer the five export formats. The window
    // still owns the menu.
    a.Export->setMenu(PopupExport);
}

// setChecked emits toggled for each button that really changes, and never triggered. If AVI is
// already up, hiding video gives two signals, for MPEG and WMV. Code that follows the filter must
// therefore listen to toggled.
void Tfm::setFormatButtons(const QList<QAction*>& buttons, bool down) {
    for (QAction* b : buttons)
        b->setChecked(down);
}

// Collects object names, not captions, so the result does not depend on the chosen language. With
// only MP3 and FLAC down the list is btnMP3, btnFLAC. "Absent" is passed along like any other
// button.
TFormatFilter Tfm::CurrentFilter() const {
    QStringList down;
    for (const QAction* b : actions_.FormatButtons)
        if (b->isChecked())
            down << b->objectName();
    return TFormatFilter::FromNames(down);
}

void Tfm::createToolBars() {
    const TMainActions& a = actions_;
    ToolBarMain = addToolBar(QStringLiteral("Main"));
    // QMainWindow's saveState and restoreState recognise tool bars by object name, so changing one
    // loses its stored position.
    ToolBarMain->setObjectName(QStringLiteral("ToolBarMain"));
    ToolBarMain->setIconSize(QSize(24, 24));
    ToolBarMain->addActions({a.AddDrive, a.AddFolder, a.FormatsButton});
    // The two buttons whose captions the language table gives show them.
    for (QAction* captioned : {a.AddDrive, a.FormatsButton})
        if (auto* b = qobject_cast<QToolButton*>(ToolBarMain->widgetForAction(captioned)))
            b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolBarMain->addSeparator();
    ToolBarMain->addActions({a.TagEditorButton, a.Tagwell, a.Sonvera});
    ToolBarMain->addSeparator();
    ToolBarMain->addActions({a.StatisticButton, a.PlaylistsButton, a.ReportButton});
    ToolBarMain->addSeparator();
    ToolBarMain->addActions({a.Lyrics, a.Pictures, a.Home});

    addToolBarBreak();
    ToolBarFormats = addToolBar(QStringLiteral("Formats"));
    ToolBarFormats->setObjectName(QStringLiteral("ToolBarFormats"));
    // The format buttons made from the table have captions and no icons.
    ToolBarFormats->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolBarFormats->addActions(a.FormatButtons);
    ToolBarFormats->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in the tool bar's own coordinates, while popup expects screen
    // coordinates. PopupFormats is looked up only on a right click, so it must exist by then.
    connect(ToolBarFormats, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupFormats->popup(ToolBarFormats->mapToGlobal(pos)); });
    // Tool bars take the window's context menu otherwise.
    setContextMenuPolicy(Qt::NoContextMenu);
}

// Call it after the tool bars have been created: a bar that is still null is skipped and gets
// neither the pop-up nor the caption style.
void Tfm::createToolBarChoice() {
    const TMainActions& a = actions_;
    // The tool bars' usual choice: icons alone, or each with its caption under it.
    auto* toolBarMenu = new QMenu(this);
    toolBarMenu->setObjectName(QStringLiteral("PopupToolBars"));
    toolBarMenu->addAction(a.TextUnderIcons);
    for (QToolBar* bar : {ToolBarMain, ToolBarOut}) {
        if (!bar)
            continue;
        bar->setContextMenuPolicy(Qt::CustomContextMenu);
        // bar is captured by value because the loop variable is gone by the time the user clicks.
        connect(
            bar, &QWidget::customContextMenuRequested, this,
            [bar, toolBarMenu](const QPoint& pos) { toolBarMenu->popup(bar->mapToGlobal(pos)); });
    }
    // Restored before toggled is connected, so reading the setting does not write it straight
    // back.
    a.TextUnderIcons->setChecked(
        TSettingsKey().ReadBool(QStringLiteral("ToolBarTextUnderIcons"), false));
    connect(a.TextUnderIcons, &QAction::toggled, this, [this](bool on) {
        TSettingsKey().WriteBool(QStringLiteral("ToolBarTextUnderIcons"), on);
        applyToolBarText();
    });
    // Needed at start because the connection above came after the restored state and so has not
    // applied it.
    applyToolBarText();
}

void Tfm::applyToolBarText() {
    const bool under = actions_.TextUnderIcons->isChecked();
    for (QToolBar* bar : {ToolBarMain, ToolBarOut}) {
        if (!bar)
            continue;
        // Sets the style for the whole bar, which passes it on to its buttons. The two exceptions
        // must come after this line or they would be overwritten. With the choice off, AddDrive
        // and FormatsButton show text beside the icon and the rest icons alone; with it on, all
        // have text below. A bar without these two actions gives a null widget, and the cast then
        // skips it.
        bar->setToolButtonStyle(under ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
        // Without the choice the two buttons whose captions the language table gives keep them.
        for (QAction* captioned : {actions_.AddDrive, actions_.FormatsButton})
            if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(captioned)))
                b->setToolButtonStyle(under ? Qt::ToolButtonTextUnderIcon
                                            : Qt::ToolButtonTextBesideIcon);
    }
}
