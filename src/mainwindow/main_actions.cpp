/*
 * Builds the main window's QAction objects and hands them back together in one TMainActions
 * struct. A fixed table describes the format buttons, and a small maker object gives each action
 * its parent, object name and enabled state, with an icon where one is wanted. The object name
 * ties the pieces together: it selects the theme icon names, and FormatButtonNames lists the
 * format buttons' names in the order in which CreateMainActions adds them. Nothing is connected to
 * a slot here. CatalogueCommands only reads the members, so it needs a struct that
 * CreateMainActions has filled.
 */
#include "mainwindow/main_actions.h"

#include "widgets/artwork.h"

#include <QAction>
#include <QHash>
#include <QIcon>
#include <QStyle>
#include <QWidget>

namespace {

// One row of the format tool bar. The members point to string literals, which lets the whole table
// be constexpr; they become Qt strings only when an action or a name list is made.
struct TFormatButton {
    const char* name;
    const char* caption;
    // Use an empty string for no hint, not a null pointer, because CreateMainActions reads the
    // first character without a check.
    const char* hint; // for buttons the language table gives no hint
    // False does not mean audio: the two playlist rows carry false as well and are told apart by
    // isPlaylistButton.
    bool video;
};

// Row order is tool bar order, since both FormatButtonNames and CreateMainActions walk this table
// from the top. A new row therefore appears in both. A new playlist format must also be added to
// isPlaylistButton, otherwise it is sorted among the audio formats.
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

// The comparison goes through string_view because == on two const char pointers would compare
// addresses, not text.
bool isPlaylistButton(const TFormatButton& b) {
    return std::string_view(b.name) == "btnPLS" || std::string_view(b.name) == "btnM3U";
}

// Short-lived helper for CreateMainActions. It keeps nothing but the window pointer; the actions
// belong to the window through Qt's parent relation and outlive the maker.
class TActionMaker {
public:
    explicit TActionMaker(QWidget* window) : window_(window) {}

    // With the default arguments the action has an empty text and is enabled. The empty text is
    // meant to be filled later by object name, so the name must match the language table exactly.
    QAction* operator()(const char* name, const QString& text = QString(), bool enabled = true) {
        auto* action = new QAction(text, window_);
        action->setObjectName(QLatin1String(name));
        action->setEnabled(enabled);
        return action;
    }
    // Commands that cannot be used yet must look so in the tool bars and the menus alike. The
    // desktop's icon theme draws the command where it has an icon of that meaning (freedesktop
    // names, the first the theme has); the style's picture stands in otherwise.
    QAction* withIcon(QStyle::StandardPixmap icon, const char* name,
                      const QString& text = QString(), bool enabled = true) {
        // Going through operator() gives an action with an icon the same parent, name and state as
        // one without.
        QAction* action = (*this)(name, text, enabled);
        // The object name is looked up first. A command without an entry, such as btnMinimize,
        // yields an empty list, so ThemedIcon returns the style's picture straight away. Either
        // picture then passes through FadedWhenDisabled.
        action->setIcon(FadedWhenDisabled(
            ThemedIcon(ThemeIconNames(QLatin1String(name)), window_->style()->standardIcon(icon))));
        return action;
    }

private:
    // Not owned. It is the parent of the actions and also the source of the style that draws the
    // fallback icons.
    QWidget* window_;
};

} // namespace

// The table is built on the first call and kept for the rest of the run. Its keys are object
// names, so renaming an action without changing its key here makes it drop back to the style's
// picture.
QStringList ThemeIconNames(const QString& command) {
    // Only where the name says what the command does; a theme's picture of something else
    // would mislead as much as the style's.
    static const QHash<QString, QStringList> names{
        {QStringLiteral("mnNewDatabase"), {QStringLiteral("document-new")}},
        {QStringLiteral("mnLoadDatabase"), {QStringLiteral("document-open")}},
        {QStringLiteral("mnSaveDatabase"), {QStringLiteral("document-save-as")}},
        {QStringLiteral("mnScanDisks"), {QStringLiteral("drive-harddisk")}},
        {QStringLiteral("mnScanFolder"), {QStringLiteral("folder")}},
        {QStringLiteral("actHelp"), {QStringLiteral("help-contents")}},
        {QStringLiteral("btnAddDrive"), {QStringLiteral("drive-harddisk")}},
        {QStringLiteral("btnAddFolder"), {QStringLiteral("folder-open")}},
        {QStringLiteral("btnFormats"), {QStringLiteral("view-filter")}},
        {QStringLiteral("btnTagEditor"),
         {QStringLiteral("document-edit"), QStringLiteral("document-properties")}},
        {QStringLiteral("btnTagwell"), {QStringLiteral("accessories-text-editor")}},
        {QStringLiteral("btnSonvera"),
         {QStringLiteral("media-convert"), QStringLiteral("applications-multimedia")}},
        {QStringLiteral("btnStatistic"),
         {QStringLiteral("office-chart-bar"), QStringLiteral("x-office-spreadsheet")}},
        {QStringLiteral("btnPlaylists"),
         {QStringLiteral("view-media-playlist"), QStringLiteral("audio-x-generic")}},
        {QStringLiteral("btnReport"), {QStringLiteral("document-print")}},
        {QStringLiteral("btnLyrics"), {QStringLiteral("text-x-generic")}},
        {QStringLiteral("btnPictures"), {QStringLiteral("image-x-generic")}},
        {QStringLiteral("btnHome"), {QStringLiteral("go-home")}},
        {QStringLiteral("btnQuickPlay"), {QStringLiteral("media-playback-start")}},
        {QStringLiteral("btnStop"), {QStringLiteral("media-playback-stop")}},
        {QStringLiteral("btnDown"), {QStringLiteral("go-down")}},
        {QStringLiteral("btnDownAll"), {QStringLiteral("go-bottom")}},
        {QStringLiteral("btnPlay"), {QStringLiteral("media-skip-forward")}},
        {QStringLiteral("btnClear"), {QStringLiteral("edit-clear")}},
        {QStringLiteral("btnExport"),
         {QStringLiteral("document-export"), QStringLiteral("document-save-as")}},
    };
    // An unknown command gives an empty list, and the lookup adds nothing to the table.
    return names.value(command);
}

QIcon ThemedIcon(const QStringList& names, const QIcon& fallback) {
    // The order of the names is the preference. For btnTagEditor, document-edit is tried first and
    // document-properties only if the theme lacks it.
    for (const QString& name : names)
        if (QIcon::hasThemeIcon(name))
            return QIcon::fromTheme(name);
    return fallback;
}

// Works from the table alone, so it can be called before any window or action exists.
QStringList FormatButtonNames() {
    // The "Absent" button has no row in the table and is put first by hand, as in
    // CreateMainActions. With the 16 rows that makes 17 names; the two places must stay in step.
    QStringList names{QStringLiteral("btnAbsent")};
    for (const TFormatButton& b : FormatButtons)
        names << QLatin1String(b.name);
    return names;
}

// A menu item and its tool bar twin, such as Formats and FormatsButton, are separate actions, so
// both have to be listed. A new command that touches the catalogue must be added here by hand.
// Stop, Exit and the help commands are left out and so stay out of whatever the caller does with
// the list.
QList<QAction*> TMainActions::CatalogueCommands() const {
    return {NewDatabase,
            LoadDatabase,
            SaveDatabase,
            CompactDatabase,
            ScanDisks,
            ScanFolder,
            UpdateDisks,
            TagEditor,
            Playlists,
            Sprav,
            Formats,
            Options,
            Statistic,
            Report,
            AddDrive,
            AddFolder,
            FormatsButton,
            TagEditorButton,
            StatisticButton,
            PlaylistsButton,
            ReportButton,
            QuickPlay,
            Down,
            DownAll,
            Play,
            Clear,
            Export,
            PlayFiles,
            TagEditorItem,
            PlaylistManager,
            UpdateFiles,
            DeleteFilesFromDatabase,
            DeleteFiles,
            DesignColumns,
            ExportExcel,
            ExportCsv,
            ExportTsv,
            ExportM3U,
            ExportPls,
            CopyToNew,
            MoveToNew};
}

// The struct holds plain pointers, so copying it is cheap and copies refer to the same actions.
// They are valid as long as the window lives.
TMainActions CreateMainActions(QWidget* window) {
    TActionMaker make(window);
    TMainActions a;

    a.NewDatabase = make.withIcon(QStyle::SP_FileIcon, "mnNewDatabase");
    // The standard keys are resolved by Qt for the platform in use, so the real key combination
    // can differ between desktops.
    a.NewDatabase->setShortcut(QKeySequence::New);
    a.LoadDatabase = make.withIcon(QStyle::SP_DialogOpenButton, "mnLoadDatabase");
    a.LoadDatabase->setShortcut(QKeySequence::Open);
    a.SaveDatabase = make.withIcon(QStyle::SP_DialogSaveButton, "mnSaveDatabase");
    a.SaveDatabase->setShortcut(QKeySequence::SaveAs);
    a.CompactDatabase = make("mnCompactDatabase");
    // The scan commands start disabled here and on the tool bar; Tfm::createCataloguing enables
    // them once the disks window exists.
    a.ScanDisks = make.withIcon(QStyle::SP_DriveHDIcon, "mnScanDisks", QString(), false);
    a.ScanFolder = make.withIcon(QStyle::SP_DirIcon, "mnScanFolder", QString(), false);
    a.UpdateDisks = make("mnUpdateDisks", QString(), false);
    a.Exit = make("mnExit");
    a.Exit->setShortcut(QKeySequence::Quit);

    a.TagEditor = make("mnTagEditor", QString(), false);
    a.Playlists = make("mnPlaylists", QString(), false);
    a.Sprav = make("mnSprav", QString(), false);
    a.Formats = make("mnFormats", QString(), false);
    a.Options = make("mnOptions");

    a.Statistic = make("mnStatistic", QString(), false);
    a.Report = make("mnReport", QString(), false);

    a.Help = make.withIcon(QStyle::SP_DialogHelpButton, "actHelp");
    a.Help->setShortcut(QKeySequence(Qt::Key_F1));
    // With Qt's default context F1 would work only while the main window is the active one.
    a.Help->setShortcutContext(Qt::ApplicationShortcut);
    a.Url = make("mnURL", QStringLiteral("Corvalis on the &web"));
    a.About = make("mnAbout");

    // No caption is given here or for btnFormats. These are the two tool bar buttons that
    // createToolBars sets to show their text beside the icon.
    a.AddDrive = make.withIcon(QStyle::SP_DriveHDIcon, "btnAddDrive", QString(), false);
    a.AddFolder =
        make.withIcon(QStyle::SP_DirOpenIcon, "btnAddFolder", QStringLiteral("Scan folder"), false);
    a.FormatsButton = make.withIcon(QStyle::SP_FileDialogListView, "btnFormats", QString(), false);
    a.TagEditorButton = make.withIcon(QStyle::SP_FileDialogContentsView, "btnTagEditor",
                                      QStringLiteral("Tag editor"), false);
    a.Tagwell = make.withIcon(QStyle::SP_FileDialogInfoView, "btnTagwell",
                              QStringLiteral("Tagwell"), false);
    a.Sonvera = make.withIcon(QStyle::SP_MediaVolume, "btnSonvera",
                              QStringLiteral("Sonvera Studio"), false);
    a.StatisticButton = make.withIcon(QStyle::SP_FileDialogDetailedView, "btnStatistic",
                                      QStringLiteral("Statistic"), false);
    a.PlaylistsButton = make.withIcon(QStyle::SP_FileDialogStart, "btnPlaylists",
                                      QStringLiteral("Playlists"), false);
    a.ReportButton =
        make.withIcon(QStyle::SP_DialogApplyButton, "btnReport", QStringLiteral("Reports"), false);
    a.Lyrics = make.withIcon(QStyle::SP_FileDialogContentsView, "btnLyrics",
                             QStringLiteral("Lyrics"), false);
    a.Lyrics->setCheckable(true);
    a.Pictures =
        make.withIcon(QStyle::SP_DesktopIcon, "btnPictures", QStringLiteral("Pictures"), false);
    a.Pictures->setCheckable(true);
    a.Home = make.withIcon(QStyle::SP_ArrowBack, "btnHome", QStringLiteral("Start page"));
    a.TextUnderIcons = make("actTextUnderIcons", QStringLiteral("Text under icons"));
    a.TextUnderIcons->setCheckable(true);

    // Format tool bar: every button down at start, not saved.
    QAction* absent =
        make.withIcon(QStyle::SP_MessageBoxWarning, "btnAbsent", QStringLiteral("Absent"));
    absent->setCheckable(true);
    absent->setChecked(true);
    // Added to FormatButtons but to neither VideoFormats nor AudioFormats, so the show and hide
    // commands of the pop-up leave it as it is.
    a.FormatButtons << absent;
    for (const TFormatButton& b : FormatButtons) {
        QAction* button = make(b.name, QLatin1String(b.caption));
        button->setCheckable(true);
        button->setChecked(true);
        // Only four rows have a hint. The other buttons keep Qt's default tool tip, which is taken
        // from the action's text.
        if (*b.hint)
            button->setToolTip(QLatin1String(b.hint));
        a.FormatButtons << button;
        // Sorts the 16 rows into 3 video and 11 audio buttons. PLS and M3U go into neither list,
        // so hiding all audio leaves the playlist buttons down.
        if (b.video)
            a.VideoFormats << button;
        else if (!isPlaylistButton(b))
            a.AudioFormats << button;
    }
    a.ShowVideo = make("pmnShowVideo");
    a.HideVideo = make("pmnHideVideo");
    a.ShowAudio = make("pmnShowAudio");
    a.HideAudio = make("pmnHideAudio");

    a.QuickPlay =
        make.withIcon(QStyle::SP_MediaPlay, "btnQuickPlay", QStringLiteral("Play"), false);
    a.Stop = make.withIcon(QStyle::SP_MediaStop, "btnStop", QStringLiteral("Stop"), false);
    a.Down = make.withIcon(QStyle::SP_ArrowDown, "btnDown", QStringLiteral("Down"), false);
    a.DownAll = make.withIcon(QStyle::SP_ToolBarVerticalExtensionButton, "btnDownAll",
                              QStringLiteral("All down"), false);
    a.Play =
        make.withIcon(QStyle::SP_MediaSeekForward, "btnPlay", QStringLiteral("Play list"), false);
    a.Clear =
        make.withIcon(QStyle::SP_DialogResetButton, "btnClear", QStringLiteral("Clear"), false);
    a.Export =
        make.withIcon(QStyle::SP_DialogSaveButton, "btnExport", QStringLiteral("Export"), false);
    a.Minimize =
        make.withIcon(QStyle::SP_TitleBarShadeButton, "btnMinimize", QStringLiteral("Lower panel"));
    a.Minimize->setCheckable(true);

    // The pop-up commands for the file grids all start disabled, so a part that makes them usable
    // has to enable them itself.
    a.PlayFiles = make("pmnPlayFiles", QString(), false);
    a.TagEditorItem = make("pmnTagEditor", QString(), false);
    a.PlaylistManager = make("pmnPlaylistManager", QString(), false);
    a.UpdateFiles = make("pmnUpdateFiles", QString(), false);
    a.DeleteFilesFromDatabase = make("pmnDeleteFilesfromDatabase", QString(), false);
    a.DeleteFiles = make("pmnDeleteFiles", QString(), false);
    a.DesignColumns = make("pmnDesignColumns", QString(), false);
    a.ExportExcel = make("pmnExport2Excel", QString(), false);
    a.ExportCsv = make("pmnExport2CSV", QString(), false);
    a.ExportTsv = make("pmnExport2TSV", QString(), false);
    a.ExportM3U = make("pmnExport2M3U", QString(), false);
    a.ExportPls = make("pmnExport2PLS", QString(), false);
    a.ClearCopyList = make("pmnClearCopyList", QString(), false);
    a.CopyToNew = make("pmnCopyToNew", QString(), false);
    a.ClearMoveList = make("pmnClearMoveList", QString(), false);
    a.MoveToNew = make("pmnMoveToNew", QString(), false);
    return a;
}
