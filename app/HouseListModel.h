#pragma once
// The houses of the street last asked for, as the house list shows them: the
// Windows-1251 lines of the answer, decoded only for the rows a view shows, so a
// street of 100,000 houses is replaced in one reset.
#include <QAbstractListModel>

#include "protocol/Answers.h"

class HouseListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit HouseListModel(QObject* parent = nullptr);

    // Replaces every house in one reset.
    void setHouses(protocol::HouseList houses);
    const protocol::HouseList& houses() const { return houses_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    protocol::HouseList houses_;
};
