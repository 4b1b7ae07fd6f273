#include "HouseListModel.h"

#include "Windows1251.h"

HouseListModel::HouseListModel(QObject* parent) : QAbstractListModel(parent) {}

void HouseListModel::setHouses(protocol::HouseList houses)
{
    beginResetModel();
    houses_ = std::move(houses);
    endResetModel();
}

int HouseListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(houses_.size());
}

QVariant HouseListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return cp1251::decode(houses_[std::size_t(index.row())]);
}
