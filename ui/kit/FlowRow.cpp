/*
 * Wraps child items into lines and reports the height they need. Added or removed children, their
 * size or visibility changes, a new spacing and a new width do not lay anything out themselves;
 * they request a polish. The scene then calls updatePolish, which measures the children, has
 * flowLayout compute the positions and applies them.
 */
#include "ui/kit/FlowRow.h"

#include <algorithm>

namespace talvo {

FlowPlacement flowLayout(const QList<QSizeF>& sizes, double spacing, std::optional<double> width) {
    const double limit = width.value_or(flowDefaultWidth);
    FlowPlacement out;
    out.positions.reserve(sizes.size());
    double x = 0, y = 0, lineHeight = 0;
    for (const QSizeF& size : sizes) {
        // With limit 100 and spacing 10, widths 40 and 50 share a line, as 50 + 50 is not over
        // 100. A third of 30 would end at 110 + 30, so it wraps; if the first line is 24 tall, it
        // lands at (0, 34).
        if (x > 0 && x + size.width() > limit) {
            y += lineHeight + spacing;
            x = 0;
            lineHeight = 0;
        }
        out.positions << QPointF(x, y);
        x += size.width() + spacing;
        lineHeight = std::max(lineHeight, size.height());
    }
    out.size = QSizeF(limit, y + lineHeight);
    return out;
}

FlowRow::FlowRow(QQuickItem* parent) : QQuickItem(parent) {
    setImplicitWidth(flowDefaultWidth);
}

void FlowRow::setSpacing(double spacing) {
    if (spacing == m_spacing)
        return;
    m_spacing = spacing;
    emit spacingChanged();
    polish();
}

void FlowRow::watch(QQuickItem* child) {
    // A child's size or visibility changes the whole flow after it.
    connect(child, &QQuickItem::implicitWidthChanged, this, &QQuickItem::polish, Qt::UniqueConnection);
    connect(child, &QQuickItem::implicitHeightChanged, this, &QQuickItem::polish, Qt::UniqueConnection);
    connect(child, &QQuickItem::visibleChanged, this, &QQuickItem::polish, Qt::UniqueConnection);
}

void FlowRow::itemChange(ItemChange change, const ItemChangeData& data) {
    if (change == ItemChildAddedChange) {
        watch(data.item);
        polish();
    } else if (change == ItemChildRemovedChange) {
        // Without this, a child moved to another parent would go on scheduling layouts here.
        disconnect(data.item, nullptr, this, nullptr);
        polish();
    }
    QQuickItem::itemChange(change, data);
}

void FlowRow::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Height is ignored because positions depend on width alone, and the implicit height set by
    // updatePolish can itself change the height, which would request another pass.
    if (newGeometry.width() != oldGeometry.width())
        polish();
}

void FlowRow::updatePolish() {
    QList<QQuickItem*> children;
    QList<QSizeF> sizes;
    for (QQuickItem* child : childItems()) {
        // Hidden children and ones without a size (a Repeater) take no place and no spacing.
        if (!child->isVisible() || (child->implicitWidth() <= 0 && child->implicitHeight() <= 0))
            continue;
        children << child;
        sizes << QSizeF(child->implicitWidth(), child->implicitHeight());
    }
    // Until the item is given a width it measures as the default width.
    const FlowPlacement placed = flowLayout(sizes, m_spacing, width() > 0 ? std::optional(width()) : std::nullopt);
    for (qsizetype i = 0; i < children.size(); ++i) {
        children[i]->setPosition(placed.positions[i]);
        children[i]->setSize(sizes[i]);
    }
    // With no child to place this is 0, so the row collapses.
    setImplicitHeight(placed.size.height());
}

} // namespace talvo
