#pragma once
// The address tree as Qt's item views see it: a thin model over protocol::AddressTree,
// which keeps the nodes in flat arrays and their texts as Windows-1251 bytes. A node's
// parent is found at once, its children, their count and its row by a binary search
// over the flat arrays (O(log n), no index kept per node), and a text is decoded only
// when a view asks for that node, so a tree of millions of nodes loads in one reset
// and costs the view nothing until shown.
#include "protocol/AddressTree.h"

#include <QAbstractItemModel>

class AddressTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit AddressTreeModel(QObject* parent = nullptr);

    // Replaces every node in one reset.
    void setTree(protocol::AddressTree tree);
    // The same, handing back the tree it replaced, for freeing elsewhere: a national
    // tree's arrays take a while to give back.
    protocol::AddressTree replaceTree(protocol::AddressTree tree);
    // The nodes with their texts as the user sees them, edits in place included.
    const protocol::AddressTree& tree() const { return tree_; }

    // protocol::noNode for an invalid index.
    protocol::NodeId node(const QModelIndex& index) const;
    QModelIndex indexOf(protocol::NodeId node) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    // The display text is cut to cp1251::boundInRow characters; the edit text is whole.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // An edit in place: the text is encoded into the tree, so requests send it.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // Editable only where the row shows the whole text (cp1251::boundInRow).
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool editable(const QModelIndex& index) const;
    // The tree has no column caption (the view hides its header); without this,
    // accessibility tools would read the header's default "1".
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    protocol::NodeId parentNode(const QModelIndex& parent) const;

    protocol::AddressTree tree_;
};
