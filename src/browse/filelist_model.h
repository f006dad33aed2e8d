#pragma once

#include "browse/filelist.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QSet>
#include <QStringList>

// The state icon images of the grids (indices of the state icon table).
QIcon FileStateIconImage(int index);

class TLanguageTable;

// One of the two file grids: the columns of filecolumns.h over packed rows. Cells are made when the
// view asks for them, and a row's state icon is judged the first time the row is drawn.
class TFileListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TFileListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;

    // The headers in a language: each column's header text, without accelerator marks.
    void SetHeaderTexts(const TLanguageTable& texts);

    void Clear();
    // Takes the rows of a fill.
    void SetRows(TFileRows&& rows);
    // Appends the rows of files not listed yet (by code, or by path for rows of a live
    // listing); returns how many were added.
    int AppendUnique(const QList<TShellObjectData>& rows);
    void RemoveRows(const QList<int>& rows);
    TShellObjectData Row(int row) const;
    // Shows a changed record of the same file in place of row (its cells redrawn).
    void SetRow(int row, const TShellObjectData& data);
    // Shows the file of row at its new place (another path and code), after a move.
    void MoveRow(int row, const TShellObjectData& data);
    // The row with its state icon judged (for copies into the other grid).
    TShellObjectData RowWithState(int row);
    const TFileRows& Rows() const { return rows_; }

    // The sort column (-1: none) and its direction; sorting reorders the rows.
    int SortColumn() const { return sortColumn_; }
    bool SortDescending() const { return descending_; }
    void SortBy(int column, bool descending);
    void ClearSortColumn();

private:
    // One unpacked row kept for the cells of the row being drawn.
    const TShellObjectData& cached(int row) const;

    TFileRows rows_;
    QSet<QString> keys_;
    QStringList headers_;
    int sortColumn_ = -1;
    bool descending_ = false;
    mutable int cachedRow_ = -1;
    mutable TShellObjectData cache_;
};
