#pragma once

#include "editing/properties.h"

#include <QObject>
#include <functional>

class QAction;
class QMenu;
class QTreeView;
class TFileListModel;
class TMySQLite;
class TProgress;

// The Rating, Mood, Tempo and Category submenus of the grids' pop-up menu: built from the
// reference lists, each item carrying its rating or entry code, and assigning it to the
// selected rows of the grid the mouse was last over.
class TPropertyMenus : public QObject {
    Q_OBJECT
public:
    // rating, mood, tempo, category: the four submenus.
    TPropertyMenus(QMenu* rating, QMenu* mood, QMenu* tempo, QMenu* category, TMySQLite& query,
                   TProgress& progress, QObject* parent = nullptr);

    // The grid to act on and its model, asked at the moment of the click.
    std::function<QTreeView*()> ActiveGrid;

    // Rebuilds the mood, tempo and category items from the catalogue (at start, after the
    // reference editor closed, and for another catalogue).
    void Rebuild();
    // Assigns a value to the selected rows of the active grid and shows them changed.
    TAssignResult Assign(const TPropertyValue& value);

    // Items per list submenu.
    static constexpr int MaxItems = 40;

Q_SIGNALS:
    // A value is being written to the catalogue and the files.
    void BusyChanged(bool busy);

private:
    QMenu* menuOf(TReferenceList list) const;
    QAction* addItem(QMenu* menu, const QString& name, const TPropertyValue& value);

    TMySQLite& query_;
    TProgress& progress_;

    QMenu* pmnRating;
    QMenu* pmnMood;
    QMenu* pmnTempo;
    QMenu* pmnCategory;
};
