#pragma once
// The address tree's view: a QTreeView that also draws the dotted lines connecting
// every node with its parent and its siblings, the root nodes included, which the
// usual Linux styles leave out.
#include <QTreeView>

class AddressTreeView : public QTreeView {
    Q_OBJECT
public:
    using QTreeView::QTreeView;

protected:
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
};
