#include "ui/kit/WindowShape.h"

#include <QBitmap>
#include <QImage>
#include <QPainter>

namespace talvo {

QRegion shapeMask(const QPainterPath& shape) {
    QRect bounds = shape.boundingRect().toAlignedRect();
    bounds.setTopLeft(QPoint(qMax(0, bounds.left()), qMax(0, bounds.top())));
    if (bounds.isEmpty())
        return {};
    // Drawn antialiased and kept where at least half of a pixel is covered: the closest a mask, all or
    // nothing per pixel, comes to the outline. A polygon of the curves would lie inside them and cut
    // into pixels that are mostly drawn.
    QImage coverage(bounds.size(), QImage::Format_ARGB32_Premultiplied);
    coverage.fill(Qt::transparent);
    QPainter p(&coverage);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(-bounds.topLeft());
    p.fillPath(shape, Qt::black);
    p.end();
    return QRegion(QBitmap::fromImage(coverage.createAlphaMask(Qt::ThresholdAlphaDither)))
        .translated(bounds.topLeft());
}

QRegion roundedMask(const QRectF& rect, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return shapeMask(path);
}

} // namespace talvo
