/*
 * Serves the collection tree to Qt's views from heap-allocated nodes that hang below an invisible
 * root, each owned by its parent's child list. An index carries a raw pointer to its node, so it
 * is usable only while that node lives. Children are not produced here: a node is marked
 * expandable when it is made, and the caller later hands over its children through SetChildren.
 * Each change to a child list stands between the matching begin and end calls, which keep attached
 * views and persistent indexes in step.
 */
#include "browse/collection_model.h"

#include "store/schema.h"
#include "widgets/drive_icons.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

// The list is built on the first call and kept for the rest of the run, so the QApplication must
// exist by then and a later style change is not picked up.
QIcon TreeIcon(int index) {
    static QList<QIcon> icons;
    if (icons.isEmpty()) {
        QStyle* s = QApplication::style();
        // The position in this array is the icon number, so the first entries must stay in the
        // order of TTreeIcon. A list shorter than TreeIconCount would still compile, the rest
        // being filled with the enum's zero value.
        const QStyle::StandardPixmap map[TreeIconCount] = {QStyle::SP_ComputerIcon,
                                                           QStyle::SP_DriveNetIcon,
                                                           QStyle::SP_FileIcon,
                                                           QStyle::SP_DriveHDIcon,
                                                           QStyle::SP_DriveCDIcon,
                                                           QStyle::SP_DriveFDIcon,
                                                           QStyle::SP_DriveHDIcon,
                                                           QStyle::SP_DriveDVDIcon,
                                                           QStyle::SP_DriveNetIcon,
                                                           QStyle::SP_DirIcon,
                                                           QStyle::SP_DirOpenIcon,
                                                           QStyle::SP_FileDialogListView,
                                                           QStyle::SP_FileDialogDetailedView,
                                                           QStyle::SP_MediaVolume,
                                                           QStyle::SP_DirHomeIcon,
                                                           QStyle::SP_MediaSeekForward,
                                                           QStyle::SP_FileDialogContentsView,
                                                           QStyle::SP_DialogYesButton,
                                                           QStyle::SP_DesktopIcon,
                                                           QStyle::SP_DriveCDIcon,
                                                           QStyle::SP_MediaPlay,
                                                           QStyle::SP_DialogApplyButton,
                                                           QStyle::SP_MessageBoxInformation,
                                                           QStyle::SP_FileDialogInfoView,
                                                           QStyle::SP_FileDialogStart};
        for (QStyle::StandardPixmap p : map)
            icons << s->standardIcon(p);
        // The drive pictures the disk list shows.
        const std::pair<int, int> drives[] = {{tiCDs, dkAudioCD},
                                              {tiRemovable, dkRemovable},
                                              {tiFixed, dkFixed},
                                              {tiCDROM, dkCDROM},
                                              {tiNetworkDrive, dkNetwork}};
        // A drive type without a picture keeps the style's standard icon set above.
        for (const auto& [icon, type] : drives)
            if (const QIcon picture = DriveIcon(type); !picture.isNull())
                icons[icon] = picture;
    }
    // Numbers outside the list get the default picture: both -1 and 25 end up at icon 2.
    return icons.value(index < 0 || index >= TreeIconCount ? tiDefault : index);
}

TCollectionModel::TCollectionModel(QObject* parent) : QAbstractItemModel(parent) {}
TCollectionModel::~TCollectionModel() = default;

// An invalid index stands for the root, which lets the other methods treat top-level rows like any
// others. The const_cast is there because const methods such as index() and the changing ones
// share this lookup.
TCollectionModel::TNode* TCollectionModel::nodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<TNode*>(index.internalPointer())
                           : const_cast<TNode*>(&root_);
}

// A linear search, as nodes do not store their row and so need no renumbering after a removal. The
// node must have a parent; calling this for the root would dereference null.
int TCollectionModel::rowOf(const TNode* node) const {
    const TNode* p = node->Parent;
    for (std::size_t i = 0; i < p->Children.size(); ++i)
        if (p->Children[i].get() == node)
            return int(i);
    return -1;
}

// Expandable is worked out once here and kept, so hasChildren can answer repeated questions from
// the view without calling NodeExpandable again.
std::unique_ptr<TCollectionModel::TNode> TCollectionModel::make(const TTreeNodeData& data,
                                                                TNode* parent) const {
    auto n = std::make_unique<TNode>();
    n->Data = data;
    n->Parent = parent;
    n->Expandable = NodeExpandable(data);
    return n;
}

QModelIndex TCollectionModel::index(int row, int column, const QModelIndex& parent) const {
    const TNode* p = nodeOf(parent);
    if (column != 0 || row < 0 || row >= int(p->Children.size()))
        return {};
    // The pointer stays good when the child vector grows, because the vector holds unique_ptrs and
    // the nodes themselves do not move.
    return createIndex(row, column, p->Children[std::size_t(row)].get());
}

QModelIndex TCollectionModel::parent(const QModelIndex& child) const {
    if (!child.isValid())
        return {};
    TNode* p = nodeOf(child)->Parent;
    // Top-level nodes report an invalid parent, as the root has no index of its own. This check
    // also keeps the root away from rowOf.
    if (!p || p == &root_)
        return {};
    return createIndex(rowOf(p), 0, p);
}

int TCollectionModel::rowCount(const QModelIndex& parent) const {
    return parent.column() > 0 ? 0 : int(nodeOf(parent)->Children.size());
}

int TCollectionModel::columnCount(const QModelIndex&) const {
    return 1;
}

// An expandable node answers true while rowCount is still 0. That makes the view offer the expand
// button before the children have been supplied.
bool TCollectionModel::hasChildren(const QModelIndex& parent) const {
    const TNode* n = nodeOf(parent);
    return n == &root_ ? !n->Children.empty() : (n->Expandable || !n->Children.empty());
}

QVariant TCollectionModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const TTreeNodeData& d = nodeOf(index)->Data;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return d.FileName;
    case Qt::DecorationRole:
        return TreeIcon(NodeIcon(d));
    case Qt::ToolTipRole:
        return d.Code == nkComputer ? d.FilePath : QVariant();
    default:
        return {};
    }
}

// Changes the caption alone, so Expandable needs no new calculation. The root has no caption and
// is refused.
bool TCollectionModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || (role != Qt::EditRole && role != Qt::DisplayRole))
        return false;
    nodeOf(index)->Data.FileName = value.toString();
    Q_EMIT dataChanged(index, index);
    return true;
}

QVariant TCollectionModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return header_;
    return {};
}

bool TCollectionModel::setHeaderData(int section, Qt::Orientation orientation,
                                     const QVariant& value, int role) {
    if (section != 0 || orientation != Qt::Horizontal ||
        (role != Qt::EditRole && role != Qt::DisplayRole))
        return false;
    header_ = value.toString();
    Q_EMIT headerDataChanged(orientation, 0, 0);
    return true;
}

// Items are not marked editable, so a view opens no editor on them; captions change through
// setData called from code.
Qt::ItemFlags TCollectionModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// The pointer leads into the model's own record. It dangles once the node is removed, which also
// happens when the children of any node above it are replaced.
const TTreeNodeData* TCollectionModel::Node(const QModelIndex& index) const {
    return index.isValid() ? &nodeOf(index)->Data : nullptr;
}

void TCollectionModel::ClearChildren(const QModelIndex& parent) {
    TNode* p = nodeOf(parent);
    // With no children the last row would be -1, and beginRemoveRows needs a last row not below
    // the first.
    if (p->Children.empty())
        return;
    beginRemoveRows(parent, 0, int(p->Children.size()) - 1);
    // Destroys the whole subtree, since each node owns its children.
    p->Children.clear();
    endRemoveRows();
}

void TCollectionModel::SetChildren(const QModelIndex& parent,
                                   const QList<TTreeNodeData>& children) {
    // Old rows go first, so the new ones can be announced as 0 to n-1: three children are inserted
    // as rows 0 to 2. The parent's own node is untouched by this, so its index still holds.
    ClearChildren(parent);
    TNode* p = nodeOf(parent);
    if (children.isEmpty())
        return;
    beginInsertRows(parent, 0, int(children.size()) - 1);
    p->Children.reserve(std::size_t(children.size()));
    for (const TTreeNodeData& c : children)
        p->Children.push_back(make(c, p));
    endInsertRows();
}

// Uses a full reset, which also covers empty lists without special cases. Every index handed out
// before becomes invalid, and views drop their expansion and selection.
void TCollectionModel::SetTopLevel(const QList<TTreeNodeData>& nodes) {
    beginResetModel();
    root_.Children.clear();
    for (const TTreeNodeData& n : nodes)
        root_.Children.push_back(make(n, &root_));
    endResetModel();
}

// Appending leaves the existing rows and their subtrees alone: with four top nodes present, the
// new one becomes row 4.
void TCollectionModel::AddTopNode(const TTreeNodeData& node) {
    const int row = int(root_.Children.size());
    beginInsertRows(QModelIndex(), row, row);
    root_.Children.push_back(make(node, &root_));
    endInsertRows();
}

// A row out of range is ignored. The node's loaded children are destroyed with it.
void TCollectionModel::RemoveTopNode(int row) {
    if (row < 0 || row >= int(root_.Children.size()))
        return;
    beginRemoveRows(QModelIndex(), row, row);
    root_.Children.erase(root_.Children.begin() + row);
    endRemoveRows();
}

void TCollectionModel::SetNodeData(const QModelIndex& index, const TTreeNodeData& data) {
    if (!index.isValid())
        return;
    TNode* n = nodeOf(index);
    n->Data = data;
    // The new record may differ in whether it can be expanded, so the flag is renewed with it.
    // Children already loaded stay until SetChildren or ClearChildren is called.
    n->Expandable = NodeExpandable(data);
    Q_EMIT dataChanged(index, index);
}
