#pragma once

#include "playlists/playlists.h"
#include "readers/shellobject.h"

#include <QDialog>
#include <QHash>
#include <QList>

class QAction;
class QGroupBox;
class QLabel;
class QToolButton;
class QTreeWidget;
class TCatalogueSession;
class TfmWait;

// The playlist manager: the catalogue's playlists, the entries of the current one, and the
// buttons that change them. Every change goes to the catalogue at once; the file only on Save.
class TfmPlaylist : public QDialog {
    Q_OBJECT
public:
    TfmPlaylist(TCatalogueSession& session, TfmWait& wait, QWidget* parent = nullptr);

    // Opens the window; rows (the grid's selection) can then be added with btnAddSelected.
    void Open(const QList<TShellObjectData>& rows = {});

    // Fills the playlist list and makes the first one current (or keeps code current).
    void LoadPlaylists(int code = 0);
    // Makes the playlist current and lists its entries.
    void ShowPlaylist(int code);
    int CurrentPlaylist() const { return current_; }
    // The entry ids of the list, in order (what the window shows).
    QList<qint64> ShownIds() const;

    void btnSongUpClick();
    void btnSongDownClick();
    void btnAddSongClick();
    void btnAddFolderClick();
    void btnAddSelectedClick();
    void btnDeleteSongClick();
    void btnSaveClick();
    void btnNewPlaylistClick();

Q_SIGNALS:
    void BusyChanged(bool busy);

private:
    // Needs a current playlist; says so otherwise.
    bool havePlaylist();
    // Where an added song goes: after the focused entry, else after the first.
    int insertIndex() const;
    void focusEntry(qint64 id);
    void moveFocused(int step);
    void fail(const QString& error);

    TCatalogueSession& session_;
    TfmWait& wait_;
    TPlaylistManager manager_;
    int current_ = 0;
    QList<TShellObjectData> pending_;
    QHash<QToolButton*, QAction*> actions_;

    QLabel* labCaption = nullptr;
    QLabel* labDesk = nullptr;
    QGroupBox* gbPlaylists = nullptr;
    QTreeWidget* treePlaylists = nullptr;
    QGroupBox* gb = nullptr;
    QTreeWidget* tree = nullptr;
    QToolButton* btnSongDown = nullptr;
    QToolButton* btnSongUp = nullptr;
    QToolButton* btnAddSong = nullptr;
    QToolButton* btnAddFolder = nullptr;
    QToolButton* btnAddSelected = nullptr;
    QToolButton* btnDeleteSong = nullptr;
    QToolButton* btnSave = nullptr;
    QToolButton* btnNewPlaylist = nullptr;
};
