/*
 * Shows the catalogued playlists on the left and the entries of the chosen one on the right, and
 * passes each button's work to manager_. Open() fills the window; from then on current_ holds the
 * code of the playlist shown, 0 for none. After an add, a move or a delete the entry tree is
 * rebuilt from the catalogue instead of being patched, so it shows what was stored. Tree items do
 * not survive this, so handlers keep an entry's row id and find it again with focusEntry.
 */
#include "playlists/playlists_window.h"

#include "browse/filelist.h"
#include "browse/filelist_model.h"
#include "cataloguing/session.h"
#include "cataloguing/wait_window.h"
#include "config/language.h"
#include "platform/filenames.h"
#include "readers/tagmodel.h"
#include "widgets/messages.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Both roles sit on column 0. CodeRole is the files code, of the playlist in the left tree and of
// the song in the right one.
constexpr int CodeRole = Qt::UserRole;
// The entry's own row id. A song that is in the playlist twice has the same CodeRole on both
// items, so only this one tells them apart.
constexpr int IdRole = Qt::UserRole + 1;
} // namespace

TfmPlaylist::TfmPlaylist(TCatalogueSession& session, TfmWait& wait, QWidget* parent)
    : QDialog(parent), session_(session), wait_(wait), manager_(session) {
    setObjectName(QStringLiteral("fmPlaylist"));
    setWindowTitle(QStringLiteral("Playlists manager"));
    setModal(true);

    // Widgets are created without a parent here; the layouts and the splitter they are put into
    // take them over.
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("PanelCaption"));
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::Base);
    labCaption = new QLabel(QStringLiteral("Working with playlists"));
    labCaption->setObjectName(QStringLiteral("labCaption"));
    QFont bold = labCaption->font();
    bold.setBold(true);
    labCaption->setFont(bold);
    labDesk = new QLabel(QStringLiteral(
        "Add or delete files from playlist, modify the sequence of songs in a playlist"));
    labDesk->setObjectName(QStringLiteral("labDesk"));
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->addWidget(labCaption);
    headerLayout->addWidget(labDesk);

    gbPlaylists = new QGroupBox(QStringLiteral("Playlists"));
    gbPlaylists->setObjectName(QStringLiteral("gbPlaylists"));
    treePlaylists = new QTreeWidget;
    treePlaylists->setObjectName(QStringLiteral("treePlaylists"));
    treePlaylists->setHeaderLabels({QStringLiteral("Playlist")});
    treePlaylists->setRootIsDecorated(false);
    treePlaylists->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* playlistsLayout = new QVBoxLayout(gbPlaylists);
    playlistsLayout->addWidget(treePlaylists);

    gb = new QGroupBox(QStringLiteral("Files of playlist"));
    gb->setObjectName(QStringLiteral("gb"));
    tree = new QTreeWidget;
    tree->setObjectName(QStringLiteral("tree"));
    tree->setHeaderLabels(
        {QStringLiteral("Filename"), QStringLiteral("Description"), QStringLiteral("Length")});
    tree->setRootIsDecorated(false);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The last column must not stretch, so that the description takes the spare width and the
    // length stays narrow.
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    tree->setColumnWidth(0, 220);

    auto* tools = new QToolBar;
    tools->setObjectName(QStringLiteral("ToolBarPlaylist"));
    tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Creates a button, puts it on the tool bar and records its action in actions_, which Open()
    // needs to show or hide it.
    auto button = [this, tools](const char* name, const char* text, QStyle::StandardPixmap icon,
                                const char* hint) {
        auto* b = new QToolButton;
        b->setObjectName(QLatin1String(name));
        b->setText(QLatin1String(text));
        b->setIcon(style()->standardIcon(icon));
        b->setToolTip(QLatin1String(hint));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // A tool bar shows and hides its widgets through their actions.
        actions_.insert(b, tools->addWidget(b));
        return b;
    };
    btnNewPlaylist = button("btnNewPlaylist", "New", QStyle::SP_FileIcon, "A new playlist file");
    tools->addSeparator();
    btnAddSong = button("btnAddSong", "Song", QStyle::SP_FileDialogNewFolder, "Add a song");
    btnAddFolder = button("btnAddFolder", "Folder", QStyle::SP_DirIcon, "Add a folder");
    btnAddSelected = button("btnAddSelected", "Selection", QStyle::SP_FileDialogContentsView,
                            "Add the files selected in the file list");
    btnDeleteSong =
        button("btnDeleteSong", "Delete", QStyle::SP_DialogDiscardButton, "Delete the song");
    tools->addSeparator();
    btnSongUp = button("btnSongUp", "Up", QStyle::SP_ArrowUp, "Move the song up");
    btnSongDown = button("btnSongDown", "Down", QStyle::SP_ArrowDown, "Move the song down");
    tools->addSeparator();
    btnSave = button("btnSave", "Save", QStyle::SP_DialogSaveButton, "Save the playlist");
    auto* songsLayout = new QVBoxLayout(gb);
    songsLayout->addWidget(tools);
    songsLayout->addWidget(tree);

    auto* split = new QSplitter;
    split->addWidget(gbPlaylists);
    split->addWidget(gb);
    // When the window is widened the extra width goes to the entries; the playlist column has no
    // stretch of its own.
    split->setStretchFactor(1, 3);
    split->setSizes({230, 690});
    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(0, 0, 0, 8);
    all->addWidget(header);
    auto* bodyHolder = new QVBoxLayout;
    bodyHolder->setContentsMargins(8, 0, 8, 0);
    bodyHolder->addWidget(split);
    all->addLayout(bodyHolder, 1);
    resize(1000, 560);

    // The current item becomes null when the tree is emptied; the entries are left as they are
    // then, and whoever emptied the tree updates them.
    connect(treePlaylists, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item)
            ShowPlaylist(item->data(0, CodeRole).toInt());
    });
    connect(btnSongUp, &QToolButton::clicked, this, &TfmPlaylist::btnSongUpClick);
    connect(btnSongDown, &QToolButton::clicked, this, &TfmPlaylist::btnSongDownClick);
    connect(btnAddSong, &QToolButton::clicked, this, &TfmPlaylist::btnAddSongClick);
    connect(btnAddFolder, &QToolButton::clicked, this, &TfmPlaylist::btnAddFolderClick);
    connect(btnAddSelected, &QToolButton::clicked, this, &TfmPlaylist::btnAddSelectedClick);
    connect(btnDeleteSong, &QToolButton::clicked, this, &TfmPlaylist::btnDeleteSongClick);
    connect(btnSave, &QToolButton::clicked, this, &TfmPlaylist::btnSaveClick);
    connect(btnNewPlaylist, &QToolButton::clicked, this, &TfmPlaylist::btnNewPlaylistClick);
}

// Rows without a file path cannot be added and are dropped, so the number on the button is that of
// the files it will try. The button is hidden when none are left.
void TfmPlaylist::Open(const QList<TShellObjectData>& rows) {
    pending_.clear();
    for (const TShellObjectData& r : rows)
        if (!r.FilePath.isEmpty())
            pending_ << r;
    actions_.value(btnAddSelected)->setVisible(!pending_.isEmpty());
    btnAddSelected->setText(QStringLiteral("Selection (%1)").arg(pending_.size()));
    // Must come before LoadPlaylists, whose paths and mounted states are worked out from these
    // roots.
    manager_.LoadRoots();
    LoadPlaylists();
}

void TfmPlaylist::LoadPlaylists(int code) {
    // Playlists() clears LastError first, so a message found here belongs to this call. The window
    // then goes on with an empty list.
    const QList<TPlaylistFileInfo> lists = manager_.Playlists();
    if (!manager_.LastError.isEmpty())
        fail(manager_.LastError);
    // Without the blocker, emptying the tree and setting the current item would each reach the
    // handler that shows a playlist. It is shown once, by the call at the end.
    const QSignalBlocker block(treePlaylists);
    treePlaylists->clear();
    QTreeWidgetItem* chosen = nullptr;
    for (const TPlaylistFileInfo& p : lists) {
        auto* item = new QTreeWidgetItem(treePlaylists, {ReadableFileName(p.Name)});
        item->setData(0, CodeRole, p.Code);
        item->setToolTip(0, ReadableFileName(p.Path));
        item->setIcon(0, FileStateIconImage(PlaylistFileIcon(p.Type)));
        // The first playlist is taken as a fallback and replaced when the wanted code turns up. A
        // code that is not listed therefore selects the first one.
        if (!chosen || p.Code == code)
            chosen = item;
    }
    if (chosen) {
        treePlaylists->setCurrentItem(chosen);
        chosen->setSelected(true);
    }
    // Code 0 empties the entry tree and resets current_, so that no entries stay on screen without
    // a playlist.
    ShowPlaylist(chosen ? chosen->data(0, CodeRole).toInt() : 0);
}

// Rebuilds the entry tree, which loses its focus and selection; callers that want an entry focused
// do so afterwards.
void TfmPlaylist::ShowPlaylist(int code) {
    // Set before the early return, so that the button handlers also see when no playlist is shown.
    current_ = code;
    tree->clear();
    if (code <= 0)
        return;
    const QList<TPlaylistItem> entries = manager_.Entries(code);
    if (!manager_.LastError.isEmpty())
        fail(manager_.LastError);
    // The items are collected without a parent and handed over in one call at the end, which makes
    // the tree their owner and spares it an update for each row.
    QList<QTreeWidgetItem*> items;
    items.reserve(entries.size());
    for (const TPlaylistItem& e : entries) {
        auto* item = new QTreeWidgetItem(
            {ReadableFileName(e.Name), e.Description, DurationShortText(e.Seconds)});
        item->setData(0, CodeRole, e.File);
        item->setData(0, IdRole, e.Id);
        item->setToolTip(0, ReadableFileName(e.Path));
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        // The ending is passed in upper case with its dot, ".MP3" for "song.mp3". A name without
        // an ending gives just ".".
        const QString ext = QLatin1Char('.') + QFileInfo(e.Name).suffix().toUpper();
        item->setIcon(0, FileStateIconImage(FormatStateIcon(
                             ext, e.Type, e.Absent ? TFileState::Absent : TFileState::Present)));
        // Entries whose file cannot be reached are greyed in all three columns but stay
        // selectable, so they can still be moved or deleted.
        if (e.Absent)
            for (int c = 0; c < 3; ++c)
                item->setForeground(c, palette().brush(QPalette::Disabled, QPalette::Text));
        items << item;
    }
    tree->addTopLevelItems(items);
}

// The row ids in the order shown, read from the tree and not from the catalogue.
QList<qint64> TfmPlaylist::ShownIds() const {
    QList<qint64> ids;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        ids << tree->topLevelItem(i)->data(0, IdRole).toLongLong();
    return ids;
}

// Shows the message itself, so callers simply return when it is false.
bool TfmPlaylist::havePlaylist() {
    if (current_ > 0 && treePlaylists->currentItem())
        return true;
    ShowError(LangText(ltSelectPlaylistFirst), this);
    return false;
}

// New songs go right after the focused entry: with row 2 focused the index is 3. Without a focused
// entry they go after the first one, or to 0 in an empty list.
int TfmPlaylist::insertIndex() const {
    const int focused = tree->indexOfTopLevelItem(tree->currentItem());
    if (focused >= 0)
        return focused + 1;
    return tree->topLevelItemCount() > 0 ? 1 : 0;
}

// Searches by row id because the items are new after each reload. An id that is no longer shown
// changes nothing.
void TfmPlaylist::focusEntry(qint64 id) {
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        if (item->data(0, IdRole).toLongLong() == id) {
            // The tree allows several selected rows, so the old selection is cleared to leave only
            // this entry marked.
            tree->clearSelection();
            tree->setCurrentItem(item);
            item->setSelected(true);
            tree->scrollToItem(item);
            return;
        }
    }
}

void TfmPlaylist::fail(const QString& error) {
    // A change that did not reach the catalogue or the file must not look done.
    ShowError(error, this);
}

void TfmPlaylist::moveFocused(int step) {
    QTreeWidgetItem* item = tree->currentItem();
    if (!item || current_ <= 0)
        return;
    // Taken before the reload below, which deletes the item.
    const qint64 id = item->data(0, IdRole).toLongLong();
    if (!manager_.MoveEntry(current_, id, step)) {
        // An entry already at the top or bottom fails without a message, and the click then does
        // nothing. Only a refused or failed write is reported.
        if (!manager_.LastError.isEmpty())
            fail(manager_.LastError);
        return;
    }
    ShowPlaylist(current_);
    focusEntry(id);
}

void TfmPlaylist::btnSongUpClick() {
    moveFocused(-1);
}

void TfmPlaylist::btnSongDownClick() {
    moveFocused(+1);
}

void TfmPlaylist::btnAddSongClick() {
    if (!havePlaylist())
        return;
    const QString path =
        Messenger().ChooseFile(this, TFileDialogKind::Open, QString(), QString(), QString());
    if (path.isEmpty())
        return;
    const qint64 id = manager_.AddFile(current_, path, insertIndex());
    // On failure the tree is not reloaded, so the focus stays where it was.
    if (id <= 0) {
        fail(manager_.LastError);
        return;
    }
    ShowPlaylist(current_);
    focusEntry(id);
}

void TfmPlaylist::btnAddFolderClick() {
    if (!havePlaylist())
        return;
    // Sent before the folder is chosen, so both ways out, the cancelled choice and the finished
    // adding, have to send false again.
    Q_EMIT BusyChanged(true);
    const QString folder =
        Messenger().ChooseFile(this, TFileDialogKind::Folder,
                               QStringLiteral("Please select folder"), QString(), QString());
    if (folder.isEmpty()) {
        Q_EMIT BusyChanged(false);
        return;
    }
    // The session's scanner is reused when there is one; otherwise one is created that reports to
    // wait_, the same progress AddFolder watches for a cancel.
    TScanner& scanner = session_.HasScanner() ? session_.Scanner() : session_.AttachProgress(wait_);
    const TPlaylistAddResult r =
        manager_.AddFolder(current_, folder, insertIndex(), scanner, &wait_);
    Q_EMIT BusyChanged(false);
    ShowPlaylist(current_);
    // The ids come in list order, so the last one is the lowest new entry.
    if (!r.Added.isEmpty())
        focusEntry(r.Added.last());
    // Both lists empty with a message set means that the adding was refused before it began. A
    // cancelled run or a folder without media leaves no message and is not reported as an error.
    if (!manager_.LastError.isEmpty() && r.Added.isEmpty() && r.Skipped.isEmpty())
        fail(manager_.LastError);
    else if (!r.Skipped.isEmpty())
        fail(QStringLiteral("These files could not be added:\n") +
             r.Skipped.mid(0, 20).join(QLatin1Char('\n')) +
             (r.Skipped.size() > 20 ? QStringLiteral("\n...") : QString()));
}

void TfmPlaylist::btnAddSelectedClick() {
    if (pending_.isEmpty() || !havePlaylist())
        return;
    // Read once before the loop, since the tree is not reloaded between files. It grows only with
    // successes: starting at 2, with the second of three files failing, the others get 2 and 3.
    int index = insertIndex();
    qint64 last = 0;
    QStringList failed;
    // The selection is not used up, so the same files can be added to another playlist while the
    // window is open.
    for (const TShellObjectData& r : std::as_const(pending_)) {
        const qint64 id = manager_.AddFile(current_, r.FilePath, index);
        if (id > 0) {
            last = id;
            ++index;
        } else {
            failed << ReadableFileName(r.FilePath);
        }
    }
    ShowPlaylist(current_);
    if (last > 0)
        focusEntry(last);
    // Names the first 20 files only, to keep the message box on the screen: 25 failures give 20
    // lines and "...", exactly 20 give no dots.
    if (!failed.isEmpty())
        fail(QStringLiteral("These files could not be added:\n") +
             failed.mid(0, 20).join(QLatin1Char('\n')) +
             (failed.size() > 20 ? QStringLiteral("\n...") : QString()));
}

void TfmPlaylist::btnDeleteSongClick() {
    if (current_ <= 0)
        return;
    QList<qint64> ids;
    for (QTreeWidgetItem* item : tree->selectedItems())
        ids << item->data(0, IdRole).toLongLong();
    if (ids.isEmpty())
        return;
    // The row is remembered as a number because the items are gone after the reload.
    const int row = tree->indexOfTopLevelItem(tree->currentItem());
    if (!manager_.RemoveEntries(current_, ids))
        fail(manager_.LastError);
    // Reloaded after a failure too, so the tree shows what the catalogue really holds.
    ShowPlaylist(current_);
    // The entry that moved up into the old row gets the focus. After deleting the last of five,
    // row 4 is limited to 3, the new last one; without a focused row, -1 becomes 0.
    if (tree->topLevelItemCount() > 0)
        focusEntry(tree->topLevelItem(qBound(0, row, tree->topLevelItemCount() - 1))
                       ->data(0, IdRole)
                       .toLongLong());
}

void TfmPlaylist::btnSaveClick() {
    if (!havePlaylist())
        return;
    // Save hands its message back in the result, so that is shown and not LastError. The entries
    // and their order are unchanged by it, and nothing is reloaded.
    if (const TResult saved = manager_.Save(current_); !saved)
        fail(saved.Message());
}

void TfmPlaylist::btnNewPlaylistClick() {
    // Needs no chosen playlist, unlike the other buttons that ask for a path. A name typed without
    // an ending gets ".m3u" from NewPlaylist, whichever filter is chosen.
    const QString path = Messenger().ChooseFile(
        this, TFileDialogKind::Save, QString(),
        QStringLiteral("M3U playlist (*.m3u *.m3u8);;PLS playlist (*.pls)"), QString());
    if (path.isEmpty())
        return;
    const int code = manager_.NewPlaylist(path);
    if (code <= 0) {
        fail(manager_.LastError);
        return;
    }
    // Loads the whole list again, as the new playlist has its place by name, and selects it by its
    // code.
    LoadPlaylists(code);
}
