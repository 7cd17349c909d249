#include "ui/kit/Shadows.h"

#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <vector>

namespace talvo {

namespace {

constexpr int maxCorner = 200;
constexpr int maxBlur = 64;
constexpr int maxSide = 8192;
constexpr double minScale = 0.5;
constexpr double maxScale = 4;

// A separable Gaussian blur of the alpha channel, with sigma half the spread, so the shadow has faded
// to about 2 % where it ends.
void blurAlpha(QImage& image, int spread) {
    if (spread <= 0)
        return;
    const double sigma = spread / 2.0;
    std::vector<float> kernel(2 * spread + 1);
    float sum = 0;
    for (int i = -spread; i <= spread; ++i)
        sum += kernel[i + spread] = float(std::exp(-(i * i) / (2 * sigma * sigma)));
    for (float& k : kernel)
        k /= sum;

    const int w = image.width(), h = image.height();
    std::vector<float> alpha(size_t(w) * h), pass(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            alpha[size_t(y) * w + x] = float(qAlpha(line[x]));
    }
    // One pass along rows (step 1) or along columns (step w): `lines` lines of `length` values each.
    const auto convolve = [&](const std::vector<float>& from, std::vector<float>& to, int lines, int length,
                              size_t along, size_t across) {
        for (int l = 0; l < lines; ++l)
            for (int p = 0; p < length; ++p) {
                float v = 0;
                for (int i = std::max(-spread, -p); i <= spread && p + i < length; ++i)
                    v += kernel[i + spread] * from[l * across + (p + i) * along];
                to[l * across + p * along] = v;
            }
    };
    convolve(alpha, pass, h, w, 1, size_t(w));
    convolve(pass, alpha, w, h, size_t(w), 1);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int a = qBound(0, int(std::lround(alpha[size_t(y) * w + x])), 255);
            line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), a);
        }
    }
}

} // namespace

int shadowBorder(const ShadowShape& shape) { return shape.corner + 2 * shape.blur; }

namespace {

// The shape in device pixels, at scale 1. Corner and blur round down, so that what varies along a side
// ends within the border the item reads in points.
ShadowShape inPixels(const ShadowShape& shape) {
    const auto down = [&shape](int points) { return int(std::floor(points * shape.scale + 1e-9)); };
    const auto near = [&shape](int points) { return int(std::lround(points * shape.scale)); };
    ShadowShape pixels = shape;
    pixels.corner = down(shape.corner);
    pixels.blur = down(shape.blur);
    pixels.width = near(shape.width);
    pixels.height = near(shape.height);
    pixels.scale = 1;
    return pixels;
}

} // namespace

QSize shadowImageSize(const ShadowShape& shape) {
    const ShadowShape pixels = inPixels(shape);
    // Along a stretching side the corners lie far enough from the middle that the blur leaves it
    // uniform along the stretch; the border, in points, is as many device pixels as the scale says.
    const int stretching = 2 * int(std::ceil(shadowBorder(shape) * shape.scale - 1e-9)) + 2;
    return {pixels.width > 0 ? pixels.width + 2 * pixels.blur : stretching,
            pixels.height > 0 ? pixels.height + 2 * pixels.blur : stretching};
}

QImage shadowImage(const ShadowShape& points) {
    const ShadowShape shape = inPixels(points);
    const int width = shadowImageSize(points).width();
    const int height = shadowImageSize(points).height();
    QImage image(width, height, QImage::Format_ARGB32);
    const QColor opaque(shape.color.red(), shape.color.green(), shape.color.blue());
    image.fill(QColor(opaque.red(), opaque.green(), opaque.blue(), 0));
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        QPainterPath path;
        const QRectF rect(shape.blur, shape.blur, width - 2 * shape.blur, height - 2 * shape.blur);
        const qreal corner = std::min<qreal>(shape.corner, std::min(rect.width(), rect.height()) / 2);
        path.addRoundedRect(rect, corner, corner);
        painter.fillPath(path, opaque);
    }
    blurAlpha(image, shape.blur);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

std::optional<ShadowShape> parseShadowId(const QString& id) {
    const QStringList parts = id.split(u'/');
    if (parts.size() != 5 && parts.size() != 6)
        return std::nullopt;
    bool ok[4] = {};
    ShadowShape shape;
    shape.corner = parts[0].toInt(&ok[0]);
    shape.blur = parts[1].toInt(&ok[1]);
    shape.width = parts[3].toInt(&ok[2]);
    shape.height = parts[4].toInt(&ok[3]);
    if (!ok[0] || !ok[1] || !ok[2] || !ok[3] || shape.corner < 0 || shape.corner > maxCorner || shape.blur < 0
        || shape.blur > maxBlur || shape.width < 0 || shape.width > maxSide || shape.height < 0
        || shape.height > maxSide || parts[2].size() != 6)
        return std::nullopt;
    shape.color = QColor(u'#' + parts[2]);
    if (!shape.color.isValid())
        return std::nullopt;
    if (parts.size() == 6) {
        bool scaleOk = false;
        shape.scale = parts[5].toDouble(&scaleOk);
        if (!scaleOk || !(shape.scale >= minScale && shape.scale <= maxScale))
            return std::nullopt;
    }
    return shape;
}

ShadowProvider::ShadowProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage ShadowProvider::requestImage(const QString& id, QSize* size, const QSize&) {
    const auto shape = parseShadowId(id);
    const QImage image = shape ? shadowImage(*shape) : QImage();
    if (size)
        *size = image.size();
    return image;
}

} // namespace talvo
