#pragma once

// The small chart of a statistics card: a smooth line through one value per day, evenly spaced from
// edge to edge, over an area fading down to the bottom edge; the range runs from 0 to `ceiling`. A
// highlighted day gets a vertical rule and a dot.
// Properties on the main thread; paint() may run on the render thread while the main thread waits.

#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace talvo {

class Sparkline : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList values READ values WRITE setValues NOTIFY changed FINAL)
    Q_PROPERTY(double ceiling READ ceiling WRITE setCeiling NOTIFY changed FINAL)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed FINAL)
    /// The index of the marked day; -1: none.
    Q_PROPERTY(int highlighted READ highlighted WRITE setHighlighted NOTIFY changed FINAL)

public:
    explicit Sparkline(QQuickItem* parent = nullptr);

    /// The curve through `points`: a Catmull-Rom spline as cubic Bézier segments.
    static QPainterPath curve(const QList<QPointF>& points);

    QVariantList values() const { return m_values; }
    void setValues(const QVariantList& values);
    double ceiling() const { return m_ceiling; }
    void setCeiling(double ceiling);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    int highlighted() const { return m_highlighted; }
    void setHighlighted(int index);

    void paint(QPainter* painter) override;

signals:
    void changed();

private:
    QVariantList m_values;
    double m_ceiling = 1;
    QColor m_color;
    int m_highlighted = -1;
};

} // namespace talvo
