#pragma once

#include "browse/collection.h"
#include "browse/filelist.h"
#include "config/options.h"

#include <QModelIndex>
#include <QObject>
#include <QPointer>
#include <QTreeView>
#include <functional>

class QMenu;
class TBackgroundJob;
class TCatalogueSession;
class TCollectionModel;
class TFileListModel;
class TProgress;

// What the browser drives: the collection tree and the two file grids with their models, and
// the grids' header menu, whose end lists the column layouts.
struct TBrowserViews {
    QTreeView* Tree = nullptr;
    TCollectionModel* TreeModel = nullptr;
    QTreeView* Files = nullptr;
    TFileListModel* FilesModel = nullptr;
    QTreeView* Out = nullptr; // the temporary list
    TFileListModel* OutModel = nullptr;
    QMenu* HeaderMenu = nullptr;
};

// The collection tree and the two file grids: expanding nodes, listing the files a node stands
// for, sorting, the temporary list, the comment pane's text and column layouts. It works on the
// views and the session it is given, runs every look-up through the core (browsing.h) and tells
// its window what to show by signals.
class TBrowser : public QObject {
    Q_OBJECT
public:
    // progress: the dialog of long work; while it runs (a scan, an import) nodes do not open.
    // gridJob: the worker that fills the file grid, shared with the search pages (a listing and
    // a search replace each other).
    TBrowser(const TBrowserViews& views, TCatalogueSession& session, TProgress& progress,
             TBackgroundJob& gridJob, QObject* parent = nullptr);
    ~TBrowser() override;

    // Asked at the moment they matter: the options, and the format tool bar.
    std::function<TOptions()> Options = [] { return TOptions(); };
    std::function<TFormatFilter()> Filter = [] { return TFormatFilter::AllDown(); };
    // Traces the statements' timing into the comment pane.
    bool Debug = false;

    // Top nodes from the templates in the settings, and the views' handlers.
    void Init();
    // Applies a layout to both grids (the stored active one, once the settings are read).
    void ApplyActiveLayout(const QString& name);

    // Rebuilds the catalogue and template nodes (after a scan or another catalogue).
    void RefreshCollection();
    // Another catalogue is open: the tree is rebuilt, and the grids and the comment pane, which
    // showed files of the old one, are emptied.
    void CatalogueReplaced();
    // Fills the file list for the node at index (the selected node when invalid); a catalogue
    // node's files are read on the grid's job.
    void ShowFiles(const QModelIndex& index = QModelIndex());
    // Expands a node: its children are rebuilt.
    void treeExpanding(const QModelIndex& index);

    // The selected rows of a grid, in grid order.
    QList<TShellObjectData> SelectedRows(QTreeView* grid) const;

    // Applies a ".clm" layout to a grid; a complete read makes it the active layout.
    void LoadColumnLayout(QTreeView* grid, const QString& name);
    // The grid the mouse last moved over.
    QTreeView* LastGrid() const { return lastGrid_; }

    // Temporary list.
    void btnDownClick();
    void btnDownAllClick();
    void btnClearClick();
    // "Update files": the selected files of the last grid imported again, forced.
    void pmnUpdateFilesClick();
    void pmnDesignColumnsClick();

    // The grouping templates shown as top nodes (the tree formats dialog keeps them).
    QList<TTreeTemplate> Templates;

    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    // Work that keeps the user waiting starts (true) and ends (false): the busy text.
    void BusyChanged(bool busy);
    // A listing started on the grid's job (with its busy text), and its rows are in the grid.
    void ListingStarted(const QString& busyText);
    void ListingFinished();
    // The comment pane's text, replaced; and a line added to it.
    void CommentChanged(const QString& text);
    void CommentAppended(const QString& line);
    // A layout read to its end, or chosen in the columns dialog, is the active one now.
    void ActiveLayoutChanged(const QString& name);
    // A row of a grid was clicked or reached by a key: the lyrics and pictures windows follow.
    void FocusedRowChanged(const TShellObjectData& row);

private:
    void treeClick(const QModelIndex& index, bool doubleClick);
    void filesClick(QTreeView* grid);
    void filesDblClick();
    void headerClick(int column);
    void copyToOut(const QList<TShellObjectData>& rows);
    void rebuildLayoutMenu();
    // then runs once the rows are in the grid (not when the listing was replaced).
    void fillFromQuery(const TSqlStatement& sql, qint32 groupCode, std::function<void()> then);
    QTreeView* lastGridOrFiles() const;

    TBrowserViews v_;
    TCatalogueSession& session_;
    TProgress& progress_;
    TBackgroundJob& job_;
    QPointer<QTreeView> lastGrid_;
    QString activeLayout_;
    // The last grouping statement run; an equal one leaves the list as it is.
    TSqlStatement lastGroupStatement_;
};
