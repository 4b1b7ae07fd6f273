#pragma once
// The houses of the street last asked for, as the house list shows them: the
// Windows-1251 lines of the answer, decoded only for the rows a view shows, so a
// street of 100,000 houses is replaced in one reset. It remembers whose houses they
// are, so that a route is never given a house of another street.
#include <QAbstractListModel>

#include "RouteAddress.h"
#include "protocol/Answers.h"

#include <optional>

class HouseListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit HouseListModel(QObject* parent = nullptr);

    // Replaces every house in one reset; `listedFor` is the street of the request
    // the answer came for, nullopt when none was asked for from the tree shown.
    void setHouses(protocol::HouseList houses, std::optional<routeaddress::Listed> listedFor = std::nullopt);
    const protocol::HouseList& houses() const { return houses_; }
    const std::optional<routeaddress::Listed>& listedFor() const { return listedFor_; }
    // The tree the street was a node of is no longer shown: the houses stay, of the
    // names asked about but of no node now.
    void forgetNode()
    {
        if (listedFor_)
            listedFor_->node = protocol::noNode;
    }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    protocol::HouseList houses_;
    std::optional<routeaddress::Listed> listedFor_;
};
