#pragma once
// The address tree's view: a QTreeView that also draws the dotted lines connecting
// every node with its parent and its siblings, the root nodes included, which the
// usual Linux styles leave out, and that keeps a strip free at its bottom edge for
// its find field, and that tells when F2 finds a node it may not edit.
#include <QTreeView>

class AddressTreeView : public QTreeView {
    Q_OBJECT
public:
    using QTreeView::QTreeView;

    // Keeps `height` pixels below the rows free (0: none), so that no row is hidden
    // under what sits there.
    void reserveBottom(int height);

signals:
    // F2 on a node the model does not let edit (a text longer than its row shows).
    void editRefused(const QModelIndex& index);

protected:
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
    void updateGeometries() override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    int reservedBottom_ = 0;
};
