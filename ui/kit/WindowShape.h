#pragma once

// Window masks that cut a frameless window to the shape it draws. A mask is all or nothing per pixel, so
// it is for desktops without a compositing manager, where a translucent window's see-through pixels
// would show dark; with a compositor the antialiased edges blend by themselves and no mask is wanted.

#include <QPainterPath>
#include <QRegion>

namespace talvo {

/// The pixels `shape` covers at least half (its filled sub-paths together), in a window's coordinates:
/// what lies left of or above the origin is left out. Empty for an empty shape.
QRegion shapeMask(const QPainterPath& shape);
/// A rectangle with corners rounded to `radius`, as a mask.
QRegion roundedMask(const QRectF& rect, qreal radius);

} // namespace talvo
