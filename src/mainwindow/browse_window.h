#pragma once

#include "mainwindow/collection_model.h"
#include "mainwindow/filelist_model.h"
#include "readers/shellobject.h"
#include "store/statement.h"

#include <QObject>
#include <QPointer>
#include <QTreeView>
#include <memory>

class QTreeView;
class TCatalogueSession;
class Tfm;

// The collection tree and the two file grids of the main window: expanding nodes, listing the
// files a node stands for, sorting, the temporary list, the comment pane and column layouts.
// The statements and rows come from the core (collection.h, filelist.h); this only presents.
class TBrowser : public QObject {
    Q_OBJECT
public:
    explicit TBrowser(Tfm* fm);
    ~TBrowser() override;

    // Top nodes from the templates in the settings, handlers, the active column layout.
    void Init();
    // Applies the ActiveColumn layout to both grids (once the settings are read).
    void ApplyActiveLayout();

    // Rebuilds the catalogue and template nodes (after a scan or another catalogue).
    void RefreshCollection();
    // Fills the file list for the node at index (the selected node when invalid).
    void ShowFiles(const QModelIndex& index = QModelIndex());
    // Expands a node: its children are rebuilt.
    void treeExpanding(const QModelIndex& index);

    // The format tool bar as it stands now.
    TFormatFilter CurrentFilter() const;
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

private:
    void treeClick(const QModelIndex& index, bool doubleClick);
    void filesClick(QTreeView* grid);
    void filesDblClick();
    void headerClick(int column);
    void copyToOut(const QList<TShellObjectData>& rows);
    void rebuildLayoutMenu();
    void fillFromQuery(const TSqlStatement& sql, qint32 groupCode);
    TCatalogueSession& session();

    Tfm* fm_;
    QPointer<QTreeView> lastGrid_;
    // The last grouping statement run; an equal one leaves the list as it is.
    TSqlStatement lastGroupStatement_;
};
