#include "AddressTreeModel.h"

#include "codepage/Windows1251.h"

#include <utility>

using protocol::NodeId;
using protocol::noNode;

AddressTreeModel::AddressTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

void AddressTreeModel::setTree(protocol::AddressTree tree)
{
    replaceTree(std::move(tree));
}

protocol::AddressTree AddressTreeModel::replaceTree(protocol::AddressTree tree)
{
    beginResetModel();
    std::swap(tree_, tree);
    endResetModel();
    return tree;
}

NodeId AddressTreeModel::node(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return noNode;
    return NodeId(index.internalId());
}

QModelIndex AddressTreeModel::indexOf(NodeId node) const
{
    if (node == noNode || node >= tree_.size())
        return {};
    return createIndex(int(tree_.row(node)), 0, quintptr(node));
}

NodeId AddressTreeModel::parentNode(const QModelIndex& parent) const
{
    return parent.isValid() ? NodeId(parent.internalId()) : noNode;
}

QModelIndex AddressTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column != 0 || (parent.isValid() && parent.column() != 0))
        return {};
    const NodeId p = parentNode(parent);
    if (std::size_t(row) >= tree_.childCount(p))
        return {};
    return createIndex(row, 0, quintptr(tree_.child(p, std::size_t(row))));
}

QModelIndex AddressTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    return indexOf(tree_.parent(NodeId(child.internalId())));
}

int AddressTreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return int(tree_.childCount(parentNode(parent)));
}

int AddressTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool AddressTreeModel::hasChildren(const QModelIndex& parent) const
{
    return rowCount(parent) > 0;
}

QVariant AddressTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    // A row shapes the whole text it is given, so it is given the bound and one byte
    // more, which tells it to end in "…"; the editor, opened only on a text within
    // the bound, takes it whole so that an edit keeps every character.
    const auto node = NodeId(index.internalId());
    if (role == Qt::EditRole)
        return cp1251::decode(tree_.text(node));
    return cp1251::decodeBounded(tree_.text(node, cp1251::boundInRow + 1), cp1251::boundInRow);
}

bool AddressTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    tree_.setText(NodeId(index.internalId()), cp1251::encode(value.toString()));
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

Qt::ItemFlags AddressTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // A row shows only the start of a longer text: an editor would show it cut and
    // send the cut text back.
    if (!editable(index))
        return flags;
    return flags | Qt::ItemIsEditable;
}

bool AddressTreeModel::editable(const QModelIndex& index) const
{
    return index.isValid() &&
           tree_.text(NodeId(index.internalId()), cp1251::boundInRow + 1).size() <= cp1251::boundInRow;
}

QVariant AddressTreeModel::headerData(int, Qt::Orientation, int) const
{
    return {};
}
