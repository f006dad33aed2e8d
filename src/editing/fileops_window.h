#pragma once

#include "editing/fileops.h"

#include <QObject>
#include <QStringList>
#include <functional>

class QAction;
class QMenu;
class QTreeView;
class QWidget;
class TCatalogueSession;
class TProgress;

// The copy and move submenus of the grids' pop-up menu with their remembered folders, and the
// two delete commands. Each folder item carries its folder in its data; a caption is never read
// back as a path.
class TFileOpsMenus : public QObject {
    Q_OBJECT
public:
    struct TActions {
        QMenu* CopyMenu = nullptr;
        QMenu* MoveMenu = nullptr;
        QAction* ClearCopyList = nullptr;
        QAction* CopyToNew = nullptr;
        QAction* ClearMoveList = nullptr;
        QAction* MoveToNew = nullptr;
        QAction* DeleteFromDatabase = nullptr;
        QAction* DeleteFiles = nullptr;
    };
    TFileOpsMenus(const TActions& actions, TCatalogueSession& session, TProgress& progress,
                  QWidget* window);

    // Asked at the moment of a command: the grid to act on, whether deletes skip the trash.
    std::function<QTreeView*()> ActiveGrid;
    // Every grid that may list a moved file, so none keeps its old place.
    std::function<QList<QTreeView*>()> Grids;
    std::function<bool()> PermanentDelete = [] { return false; };
    // Stop of the player, so a playing file is released.
    std::function<void()> StopPlayback;

    // The remembered folders, oldest first (from and for the settings).
    QStringList CopyTo;
    QStringList MoveTo;
    void Rebuild();

    // The commands; folder empty asks for one with the folder browser.
    void CopyOrMove(bool move, const QString& folder);
    void ClearList(bool move);
    void DeleteFiles();
    void DeleteFromDatabase();

Q_SIGNALS:
    void BusyChanged(bool busy);

private:
    QList<int> selectedIndexes(QTreeView* grid) const;
    void removeDone(QTreeView* grid, const QList<int>& indexes, const TFileOpResult& result);
    // A move's rows show the files at their new place, in every grid that lists them.
    void showMoved(QTreeView* grid, const QList<int>& indexes, const QList<TShellObjectData>& rows,
                   const TFileOpResult& result);
    void report(const TFileOpResult& result);

    TActions a_;
    TCatalogueSession& session_;
    TProgress& progress_;
    QWidget* window_;
};
