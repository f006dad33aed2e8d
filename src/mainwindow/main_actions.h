#pragma once

#include <QList>
#include <QStringList>

class QAction;
class QIcon;
class QWidget;

// The icon theme's names for a command (by its object name), best first; empty when no name
// says what it does.
QStringList ThemeIconNames(const QString& command);
// The first of the names the desktop's icon theme has, else the fallback.
QIcon ThemedIcon(const QStringList& names, const QIcon& fallback);

// Every command of the main window, created in one place. The object names are the ones the
// language table relabels; the program itself reaches each command through its member, so a
// renamed command cannot leave a caller without one.
struct TMainActions {
    // File
    QAction* NewDatabase = nullptr;
    QAction* LoadDatabase = nullptr;
    QAction* SaveDatabase = nullptr;
    QAction* CompactDatabase = nullptr;
    QAction* ScanDisks = nullptr;
    QAction* ScanFolder = nullptr;
    QAction* UpdateDisks = nullptr;
    QAction* Exit = nullptr;
    // Edit
    QAction* TagEditor = nullptr;
    QAction* Playlists = nullptr;
    QAction* Sprav = nullptr;
    QAction* Formats = nullptr;
    QAction* Options = nullptr;
    // Reports
    QAction* Statistic = nullptr;
    QAction* Report = nullptr;
    // Help
    QAction* Help = nullptr;
    QAction* Url = nullptr;
    QAction* About = nullptr;
    // Main tool bar
    QAction* AddDrive = nullptr;
    QAction* AddFolder = nullptr;
    QAction* FormatsButton = nullptr;
    QAction* TagEditorButton = nullptr;
    QAction* Tagwell = nullptr;
    QAction* Sonvera = nullptr;
    QAction* StatisticButton = nullptr;
    QAction* PlaylistsButton = nullptr;
    QAction* ReportButton = nullptr;
    QAction* Lyrics = nullptr;
    QAction* Pictures = nullptr;
    QAction* Home = nullptr;
    // The tool bars' "Text under icons" choice.
    QAction* TextUnderIcons = nullptr;
    // Format tool bar, in tool bar order: "Absent" first, then one button per format.
    QList<QAction*> FormatButtons;
    QAction* ShowVideo = nullptr;
    QAction* HideVideo = nullptr;
    QAction* ShowAudio = nullptr;
    QAction* HideAudio = nullptr;
    // Lower tool bar
    QAction* QuickPlay = nullptr;
    QAction* Stop = nullptr;
    QAction* Down = nullptr;
    QAction* DownAll = nullptr;
    QAction* Play = nullptr;
    QAction* Clear = nullptr;
    QAction* Export = nullptr;
    QAction* Minimize = nullptr;
    // Pop-up menus of the file grids and their header
    QAction* PlayFiles = nullptr;
    QAction* TagEditorItem = nullptr;
    QAction* PlaylistManager = nullptr;
    QAction* UpdateFiles = nullptr;
    QAction* DeleteFilesFromDatabase = nullptr;
    QAction* DeleteFiles = nullptr;
    QAction* DesignColumns = nullptr;
    QAction* ExportExcel = nullptr;
    QAction* ExportCsv = nullptr;
    QAction* ExportTsv = nullptr;
    QAction* ExportM3U = nullptr;
    QAction* ExportPls = nullptr;
    QAction* ClearCopyList = nullptr;
    QAction* CopyToNew = nullptr;
    QAction* ClearMoveList = nullptr;
    QAction* MoveToNew = nullptr;

    // The format buttons of video files and of audio files, for the format tool bar's pop-up.
    QList<QAction*> VideoFormats;
    QList<QAction*> AudioFormats;

    // Commands that read or write the catalogue: none of them may start while another
    // operation holds the catalogue's connections.
    QList<QAction*> CatalogueCommands() const;
};

// Creates every command as a child of window, with its icon, shortcut and check state; the
// commands that need a part built later start disabled.
TMainActions CreateMainActions(QWidget* window);

// Names of the format buttons of the format tool bar, in tool bar order.
QStringList FormatButtonNames();
