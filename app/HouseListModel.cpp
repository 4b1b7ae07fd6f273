/*
 * Serves the houses as a flat list, changing houses and street together inside one reset, so views
 * discard their old indexes before asking again.
 */
#include "HouseListModel.h"

#include "codepage/Windows1251.h"

HouseListModel::HouseListModel(QObject* parent) : QAbstractListModel(parent) {}

void HouseListModel::setHouses(protocol::HouseList houses, std::optional<routeaddress::Listed> listedFor)
{
    beginResetModel();
    houses_ = std::move(houses);
    listedFor_ = std::move(listedFor);
    endResetModel();
}

int HouseListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a house, which has no children; rows exist only under the root.
    return parent.isValid() ? 0 : int(houses_.size());
}

QVariant HouseListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    // A row shapes the whole text it is given; the route takes the house's bytes.
    return cp1251::decodeBounded(houses_[std::size_t(index.row())], cp1251::boundInRow);
}
