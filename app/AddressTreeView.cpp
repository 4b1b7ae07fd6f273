#include "AddressTreeView.h"

#include <QPainter>

namespace {

bool hasNextSibling(const QModelIndex& index)
{
    return index.row() + 1 < index.model()->rowCount(index.parent());
}

} // namespace

void AddressTreeView::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const
{
    // rect spans the indentation left of the node: one column of indentation() pixels
    // for each level above it, and one for the node's own expand button. Only the
    // node's few ancestors are visited, so a row costs the same in any size of tree.
    if (!isRightToLeft() && indentation() > 0) {
        const int indent = indentation();
        const int midY = rect.top() + rect.height() / 2;
        int x = rect.right() + 1 - indent / 2 - 1;

        painter->save();
        QPen pen(palette().color(QPalette::Dark), 0);
        pen.setDashPattern({1, 1});
        painter->setPen(pen);

        const bool first = !index.parent().isValid() && index.row() == 0;
        painter->drawLine(x, first ? midY : rect.top(), x, hasNextSibling(index) ? rect.bottom() : midY);
        painter->drawLine(x, midY, rect.right() - 1, midY);
        for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) {
            x -= indent;
            if (hasNextSibling(up))
                painter->drawLine(x, rect.top(), x, rect.bottom());
        }
        painter->restore();
    }
    // The expand buttons, drawn by the style over the lines.
    QTreeView::drawBranches(painter, rect, index);
}

void AddressTreeView::reserveBottom(int height)
{
    reservedBottom_ = height;
    QMargins margins = viewportMargins();
    margins.setBottom(height);
    setViewportMargins(margins);
}

void AddressTreeView::updateGeometries()
{
    // QTreeView sets the margins to its header's height alone whenever its geometry
    // changes. Setting the bottom one again resizes the viewport, which calls this
    // again while QTreeView still blocks its own part, so that the margins settle
    // at once.
    QTreeView::updateGeometries();
    if (viewportMargins().bottom() != reservedBottom_) {
        QMargins margins = viewportMargins();
        margins.setBottom(reservedBottom_);
        setViewportMargins(margins);
    }
}

bool AddressTreeView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (trigger == EditKeyPressed && index.isValid() && !(index.flags() & Qt::ItemIsEditable)) {
        emit editRefused(index);
        return false;
    }
    return QTreeView::edit(index, trigger, event);
}
