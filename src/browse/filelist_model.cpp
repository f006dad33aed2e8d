/*
 * Serves a file grid from packed rows and paints the small format icons in its first column. Cell
 * text is made on request: data() unpacks a row into a one-entry cache, so code that replaces,
 * removes or reorders rows has to reset cachedRow_, or the view would show text of an earlier row.
 * The identity keys that keep AppendUnique free of duplicates are gathered on its first call and
 * then kept in step when rows are added, removed or moved. Sorting reorders the packed rows
 * themselves, so the view's persistent indexes are remapped along with them.
 */
#include "browse/filelist_model.h"

#include "config/language.h"
#include "widgets/relabel_window.h"

#include <QApplication>
#include <QColor>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QStyle>

namespace {

// Which format family and state an icon index stands for.
struct TIconKind {
    QChar letter;
    QColor colour;
    int state; // 0 present, 1 changed, 2 absent
};

// Finds the row holding index in one of its three numbers and fills kind from it. Index 13, for
// example, is the changed number of the first 'A' row and gives state 1. With no match it returns
// false and leaves kind untouched.
bool iconKind(int index, TIconKind& kind) {
    struct TRow {
        int present, changed, absent;
        char letter;
        QRgb colour;
    };
    // The numbers have to agree with the ones FormatStateIcon hands out; a number given there
    // without a row here would leave the cell without an icon.
    static const TRow rows[] = {
        {0, 10, 19, 'M', 0x2f6fb0},  {1, 11, 21, 'O', 0x2f9b5a},  {2, 12, 23, 'W', 0x7a5cb8},
        {3, 13, 20, 'A', 0xb8632f},  {8, 14, 22, 'E', 0x8a8a2f},  {17, 18, 24, 'C', 0x555555},
        {25, 26, 27, 'V', 0xa03030}, {30, 31, 32, 'P', 0x3a8a8a}, {33, 34, 35, 'P', 0x3a7a9a},
        {36, 37, 38, 'V', 0xa04070}, {39, 40, 41, 'V', 0x904020}, {42, 43, 44, '4', 0x2f6fb0},
        {45, 46, 47, 'C', 0x4a6fa0}, {48, 49, 50, 'A', 0x5a8f3a}, {51, 52, 53, 'F', 0x3a5aa0},
        {55, 56, 57, 'V', 0x6a4aa0}};
    for (const TRow& r : rows) {
        const int state = index == r.present   ? 0
                          : index == r.changed ? 1
                          : index == r.absent  ? 2
                                               : -1;
        if (state >= 0) {
            kind = {QLatin1Char(r.letter), QColor::fromRgb(r.colour), state};
            return true;
        }
    }
    return false;
}

} // namespace

// Paints an icon on first request and keeps it for the life of the process. An index without a
// format, such as -1 or StateUnknown, yields a null icon and is not cached. The cache has no lock
// and QPixmap belongs to the GUI thread, so calls must come from there.
QIcon FileStateIconImage(int index) {
    static QHash<int, QIcon> cache;
    if (auto it = cache.constFind(index); it != cache.cend())
        return *it;
    TIconKind kind;
    if (!iconKind(index, kind))
        return {};
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Absent files are drawn grey, changed ones with an amber corner.
    const QColor body = kind.state == 2 ? QColor(170, 170, 170) : kind.colour;
    p.setBrush(body);
    p.setPen(body.darker(130));
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
    p.setPen(Qt::white);
    QFont f = p.font();
    // A size in pixels keeps the letter inside the fixed 16-pixel image whatever the screen's font
    // resolution.
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(1, 1, 14, 14), Qt::AlignCenter, QString(kind.letter));
    if (kind.state == 1) {
        p.setBrush(QColor(240, 170, 20));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(9, 9, 7, 7));
    } else if (kind.state == 2) {
        p.setPen(QPen(QColor(200, 40, 40), 2));
        p.drawLine(QPointF(10, 10), QPointF(15, 15));
        p.drawLine(QPointF(15, 10), QPointF(10, 15));
    }
    // Painting ends before the pixmap is shared with the icon.
    p.end();
    const QIcon icon(pm);
    cache.insert(index, icon);
    return icon;
}

TFileListModel::TFileListModel(QObject* parent) : QAbstractTableModel(parent) {
    // The list gets its full length first because SetHeaderTexts assigns by index and does not
    // append.
    for (int c = 0; c < FileColumnCount; ++c)
        headers_ << QString();
    SetHeaderTexts(DesignTexts());
}

void TFileListModel::SetHeaderTexts(const TLanguageTable& texts) {
    for (int c = 0; c < FileColumnCount; ++c)
        headers_[c] = StripAccelerators(texts.Text(FileColumn(c)->HeaderText));
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, FileColumnCount - 1);
}

// A table has no child rows, so a valid parent reports none; Qt expects this of flat models.
int TFileListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.Count());
}

int TFileListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FileColumnCount;
}

// Saves unpacking the row again for its other cells. The reference points at the single cache
// slot, so the next call for a different row overwrites what it shows.
const TShellObjectData& TFileListModel::cached(int row) const {
    if (row != cachedRow_) {
        cache_ = rows_.Row(std::size_t(row));
        cachedRow_ = row;
    }
    return cache_;
}

QVariant TFileListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.Count()))
        return {};
    switch (role) {
    case Qt::DisplayRole: {
        // Rows are one line high: a comment's line breaks would make every row as tall as the
        // first (the grids keep uniform heights). The comment pane shows the whole text.
        QString text = FileCellText(cached(index.row()), index.column());
        // A run of breaks becomes one space, so "a\r\n\r\nb" reads "a b". The test beforehand
        // spares ordinary cells the regular expression.
        if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')))
            text = text.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts)
                       .join(QLatin1Char(' '));
        return text;
    }
    case Qt::DecorationRole:
        if (index.column() != 0)
            return {};
        // Judging the state is put off until the icon is asked for and changes the packed row,
        // hence the cast in a const method.
        return FileStateIconImage(
            const_cast<TFileRows&>(rows_).EnsureStateIcon(std::size_t(index.row())));
    case Qt::BackgroundRole:
        // With no sort column sortColumn_ is -1, which matches no cell, so nothing is shaded.
        if (index.column() == sortColumn_)
            return QColor::fromRgb(0xF7F7F7);
        return {};
    case Qt::TextAlignmentRole:
        if (FileColumn(index.column())->Numeric())
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

QVariant TFileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= FileColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return headers_.value(section);
    if (role == Qt::BackgroundRole && section == sortColumn_)
        return QColor::fromRgb(0xF7F7F7);
    return {};
}

// Accepts the display role as well as the edit role. The text lasts until the next SetHeaderTexts,
// which overwrites the whole list.
bool TFileListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                                   int role) {
    if (orientation != Qt::Horizontal || section < 0 || section >= FileColumnCount ||
        (role != Qt::EditRole && role != Qt::DisplayRole))
        return false;
    headers_[section] = value.toString();
    Q_EMIT headerDataChanged(orientation, section, section);
    return true;
}

void TFileListModel::Clear() {
    beginResetModel();
    rows_.Clear();
    keys_.clear();
    cachedRow_ = -1;
    endResetModel();
}

// Takes the rows over as they come: it neither reorders them by sortColumn_ nor clears that
// column. The keys are dropped because they describe the old rows; AppendUnique gathers them anew.
void TFileListModel::SetRows(TFileRows&& rows) {
    beginResetModel();
    rows_ = std::move(rows);
    keys_.clear();
    cachedRow_ = -1;
    endResetModel();
}

namespace {
// What makes a row one file: its code when catalogued; a live listing's rows number themselves
// afresh on every listing, so there the path is the file.
QString uniqueKey(qint32 code, const QString& path) {
    // The leading slash keeps a path from ever equalling a code: code 12 gives "12", while a path
    // of "12" would give "/12".
    return code > 0 ? QString::number(code) : QStringLiteral("/") + path;
}
} // namespace

int TFileListModel::AppendUnique(const QList<TShellObjectData>& rows) {
    if (keys_.isEmpty())
        for (std::size_t i = 0; i < rows_.Count(); ++i)
            keys_.insert(uniqueKey(rows_.Code(i), rows_.FilePath(i)));
    // New rows are collected first because beginInsertRows needs their number in advance. The
    // pointers stay good as the source list is not altered meanwhile. A file occurring twice in
    // that list is taken once, since its key is inserted at once.
    QList<const TShellObjectData*> fresh;
    for (const TShellObjectData& r : rows) {
        const QString key = uniqueKey(r.Code, r.FilePath);
        if (keys_.contains(key))
            continue;
        keys_.insert(key);
        fresh << &r;
    }
    if (fresh.isEmpty())
        return 0;
    const int first = int(rows_.Count());
    // The last row is inclusive: with 5 rows present and 2 new ones the range is 5 to 6.
    beginInsertRows(QModelIndex(), first, first + int(fresh.size()) - 1);
    for (const TShellObjectData* r : fresh)
        // Copies carry their judged state icon; the flag only serves rows still unjudged.
        rows_.Append(*r, true);
    endInsertRows();
    return int(fresh.size());
}

void TFileListModel::RemoveRows(const QList<int>& rows) {
    if (rows.isEmpty())
        return;
    // The rows may lie scattered, so the model is reset instead of announcing separate ranges;
    // views lose their selection by it.
    beginResetModel();
    QList<std::size_t> indexes;
    for (int r : rows) {
        if (r >= 0 && r < int(rows_.Count())) {
            indexes << std::size_t(r);
            // The key must be read before rows_.Remove, after which the same index would mean
            // another file.
            keys_.remove(uniqueKey(rows_.Code(std::size_t(r)), rows_.FilePath(std::size_t(r))));
        }
    }
    rows_.Remove(indexes);
    cachedRow_ = -1;
    endResetModel();
}

void TFileListModel::SetRow(int row, const TShellObjectData& data) {
    // The code identifies the row; a changed record of another file would break AppendUnique.
    if (row < 0 || row >= int(rows_.Count()) || rows_.Code(std::size_t(row)) != data.Code)
        return;
    rows_.Replace(std::size_t(row), data);
    cachedRow_ = -1;
    Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void TFileListModel::MoveRow(int row, const TShellObjectData& data) {
    if (row < 0 || row >= int(rows_.Count()))
        return;
    const QString from = uniqueKey(rows_.Code(std::size_t(row)), rows_.FilePath(std::size_t(row)));
    const QString to = uniqueKey(data.Code, data.FilePath);
    // An empty key set means not gathered yet. Inserting the new key alone would make AppendUnique
    // take the set for complete and list the other files a second time.
    if (!keys_.isEmpty() && from != to) {
        keys_.remove(from);
        keys_.insert(to);
    }
    rows_.Replace(std::size_t(row), data);
    cachedRow_ = -1;
    Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
}

TShellObjectData TFileListModel::RowWithState(int row) {
    if (row < 0 || row >= int(rows_.Count()))
        return TShellObjectData();
    rows_.EnsureStateIcon(std::size_t(row));
    return rows_.Row(std::size_t(row));
}

TShellObjectData TFileListModel::Row(int row) const {
    return (row >= 0 && row < int(rows_.Count())) ? rows_.Row(std::size_t(row))
                                                  : TShellObjectData();
}

void TFileListModel::SortBy(int column, bool descending) {
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const int previous = sortColumn_;
    sortColumn_ = column;
    descending_ = descending;
    // from[i] is the old position of the row now at i, and the loop below inverts it. With from
    // {2, 0, 1}, to becomes {1, 2, 0}: old row 2 now stands first.
    const std::vector<std::size_t> from = rows_.Sort(column, descending);
    cachedRow_ = -1;
    // The selection and the current row follow their rows.
    std::vector<int> to(from.size());
    for (std::size_t i = 0; i < from.size(); ++i)
        to[from[i]] = int(i);
    // Fetched after layoutAboutToBeChanged, because views may create persistent indexes in answer
    // to that signal.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    for (const QModelIndex& i : before)
        after << index(to[std::size_t(i.row())], i.column());
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    if (previous >= 0)
        Q_EMIT headerDataChanged(Qt::Horizontal, previous, previous);
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

// Takes away the shading and the sort mark but leaves the rows in their present order.
void TFileListModel::ClearSortColumn() {
    const int previous = sortColumn_;
    sortColumn_ = -1;
    descending_ = false;
    if (previous >= 0) {
        Q_EMIT headerDataChanged(Qt::Horizontal, previous, previous);
        // An empty grid has no last row to build an index from, so the signal is skipped.
        if (rowCount() > 0)
            Q_EMIT dataChanged(index(0, previous), index(rowCount() - 1, previous));
    }
}
