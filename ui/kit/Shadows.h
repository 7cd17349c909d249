#pragma once

// Soft shadows drawn from a cached nine-patch image: a rounded rectangle blurred once per corner radius,
// blur and colour, then stretched to any size by the QML `Shadow` component. Nothing is blurred per
// frame and an idle window costs nothing.

#include <QColor>
#include <QImage>
#include <QQuickImageProvider>
#include <QString>

#include <optional>

namespace talvo {

struct ShadowShape {
    int corner = 0; ///< corner radius of the shape casting the shadow
    int blur = 0;   ///< how far the shadow spreads beyond the shape's edge
    QColor color;   ///< opaque; the component sets the shadow's opacity
    /// The shape's exact width and height; 0 for a side long enough to stretch (at least
    /// 2 × (corner + blur)).
    int width = 0;
    int height = 0;
    /// Device pixels per point: the image is drawn this many times larger (the screen's scale factor),
    /// so that its nine-patch borders, given in points, fall where the image's pixels put them.
    double scale = 1;
};

/// The shadow image of `shape`, in device pixels: the shape's edge lies `blur` inside the image's edge.
/// Along a side that stretches it is a nine-patch whose borders are `shadowBorder(shape)` points wide,
/// so its middle row or column may be repeated; along an exact side it is drawn at that size.
QImage shadowImage(const ShadowShape& shape);
/// The size of that image, in device pixels.
QSize shadowImageSize(const ShadowShape& shape);
/// In points.
int shadowBorder(const ShadowShape& shape);

/// Parses "corner/blur/rrggbb/width/height[/scale]" (the part of an "image://shadow/" source after
/// the provider's name); none for anything else, and for sizes and scales beyond what a window uses.
std::optional<ShadowShape> parseShadowId(const QString& id);

/// Serves "image://shadow/<corner>/<blur>/<rrggbb>/<width>/<height>[/<scale>]".
class ShadowProvider : public QQuickImageProvider {
public:
    ShadowProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

} // namespace talvo
