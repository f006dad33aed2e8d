#pragma once

#include "browse/collection.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <memory>
#include <vector>

// The tree's icon list (0 .. TreeIconCount-1); template pictures index into it too.
inline constexpr int TreeIconCount = 25;
QIcon TreeIcon(int index);

// The collection tree's nodes: the fixed top nodes and the templates, and below them the
// children made when a node is expanded (rebuilt on every expansion).
class TCollectionModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TCollectionModel(QObject* parent = nullptr);
    ~TCollectionModel() override;

    QModelIndex index(int row, int column,
                      const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The caption can be replaced (language texts).
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The node record behind an index; nullptr for the invisible root.
    const TTreeNodeData* Node(const QModelIndex& index) const;
    // Replaces the children of parent.
    void SetChildren(const QModelIndex& parent, const QList<TTreeNodeData>& children);
    void ClearChildren(const QModelIndex& parent);
    // Top-level nodes.
    void SetTopLevel(const QList<TTreeNodeData>& nodes);
    void AddTopNode(const TTreeNodeData& node);
    void RemoveTopNode(int row);
    void SetNodeData(const QModelIndex& index, const TTreeNodeData& data);

private:
    struct TNode {
        TTreeNodeData Data;
        TNode* Parent = nullptr;
        std::vector<std::unique_ptr<TNode>> Children;
        bool Expandable = false;
    };
    TNode* nodeOf(const QModelIndex& index) const;
    int rowOf(const TNode* node) const;
    std::unique_ptr<TNode> make(const TTreeNodeData& data, TNode* parent) const;

    TNode root_;
    QString header_ = QStringLiteral("My collection");
};
