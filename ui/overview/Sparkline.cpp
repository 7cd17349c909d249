/*
 * Paints a series of numbers as a smooth line over a fading area. The setters ignore an equal
 * value, which spares repaints and change signals; otherwise they store it, emit the shared
 * changed() and schedule a repaint. paint() scales the values to points, gets the line from
 * curve(), and draws area, line and highlight in that order, so the mark lies on top.
 */
#include "ui/overview/Sparkline.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace talvo {

Sparkline::Sparkline(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void Sparkline::setValues(const QVariantList& values) {
    if (values == m_values)
        return;
    m_values = values;
    emit changed();
    update();
}

void Sparkline::setCeiling(double ceiling) {
    if (ceiling == m_ceiling)
        return;
    m_ceiling = ceiling;
    emit changed();
    update();
}

void Sparkline::setColor(const QColor& color) {
    if (color == m_color)
        return;
    m_color = color;
    emit changed();
    update();
}

void Sparkline::setHighlighted(int index) {
    if (index == m_highlighted)
        return;
    m_highlighted = index;
    emit changed();
    update();
}

// The curve passes through every given point. No points give an empty path, and a single one only
// a start position without a segment.
QPainterPath Sparkline::curve(const QList<QPointF>& points) {
    QPainterPath path;
    if (points.isEmpty())
        return path;
    path.moveTo(points[0]);
    const qsizetype n = points.size();
    // Catmull-Rom: the tangent at a point is half the chord between its neighbours (one-sided at the
    // ends); a segment's Bézier handles lie a third of the tangent away from its ends.
    auto tangent = [&](qsizetype i) {
        // Clamping the neighbours makes an end point its own neighbour, which gives the one-sided
        // tangent. For x at 0, 10 and 20 the middle tangent is 10 long, so its handles lie 3.33 to
        // either side.
        const QPointF before = points[std::max<qsizetype>(0, i - 1)];
        const QPointF after = points[std::min(n - 1, i + 1)];
        return (after - before) * 0.5;
    };
    for (qsizetype i = 0; i + 1 < n; ++i) {
        const QPointF c1 = points[i] + tangent(i) / 3.0;
        const QPointF c2 = points[i + 1] - tangent(i + 1) / 3.0;
        path.cubicTo(c1, c2, points[i + 1]);
    }
    return path;
}

void Sparkline::paint(QPainter* painter) {
    const double w = width();
    const double h = height();
    const qsizetype n = m_values.size();
    if (n == 0 || w <= 0 || h <= 0)
        return;
    // A ceiling of 0 or less would divide by zero below and give the clamp reversed bounds.
    const double top = m_ceiling > 0 ? m_ceiling : 1;
    const double line = 1.6;
    // The line's half width stays inside the item at the top and bottom edges.
    const double usable = h - line;
    QList<QPointF> points;
    points.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        // A lone value sits in the middle, since the spacing formula would divide by zero.
        const double x = n == 1 ? w / 2 : w * double(i) / double(n - 1);
        const double value = std::clamp(m_values[i].toDouble(), 0.0, top);
        // y grows downwards, so the value is inverted: at a height of 40, usable is 38.4, the top
        // value lies at 0.8, half of it at 20 and 0 at 39.2.
        points << QPointF(x, line / 2 + usable * (1 - value / top));
    }
    painter->setRenderHint(QPainter::Antialiasing);
    const QPainterPath stroke = curve(points);
    // Only this copy is closed along the bottom edge; the stroke stays open, so no line is drawn
    // down the sides or along the bottom.
    QPainterPath area = stroke;
    area.lineTo(points.constLast().x(), h);
    area.lineTo(points.constFirst().x(), h);
    area.closeSubpath();
    QLinearGradient fill(0, 0, 0, h);
    QColor upper = m_color, lower = m_color;
    upper.setAlphaF(0.25);
    lower.setAlphaF(0.02);
    fill.setColorAt(0, upper);
    fill.setColorAt(1, lower);
    painter->fillPath(area, fill);
    painter->strokePath(stroke, QPen(m_color, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));

    // The index is set separately from the values, so it may lie beyond a series that has become
    // shorter; then nothing is marked.
    if (m_highlighted >= 0 && m_highlighted < n) {
        const QPointF p = points[m_highlighted];
        QColor rule = m_color;
        rule.setAlphaF(0.35);
        painter->fillRect(QRectF(p.x() - 0.5, 0, 1, h), rule);
        // A dot of 40 square points.
        const double radius = std::sqrt(40.0 / M_PI);
        // Without this the painter's current pen would outline the dot and enlarge it.
        painter->setPen(Qt::NoPen);
        painter->setBrush(m_color);
        painter->drawEllipse(p, radius, radius);
    }
}

} // namespace talvo
