#pragma once
// The houses of the street last asked for, as the house list shows them: the
// Windows-1251 lines of the answer, decoded only for the rows a view shows, so a
// street of 100,000 houses is replaced in one reset.
#include <QAbstractListModel>

#include <string>
#include <vector>

class HouseListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit HouseListModel(QObject* parent = nullptr);

    // Replaces every house in one reset.
    void setHouses(std::vector<std::string> houses);
    const std::vector<std::string>& houses() const { return houses_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::vector<std::string> houses_;
};
