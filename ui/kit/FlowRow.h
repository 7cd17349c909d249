#pragma once

// A row that wraps: children in their own (implicit) sizes, left to right, a new line whenever the next
// child would run past the width. `flowLayout` is the arithmetic, `FlowRow` the QML item that applies it
// (Talvo.Kit's `FlowRow`, with `spacing` between neighbours and between lines). The item lays out its
// visible children that have a size, each in its implicit size, and takes the height of its lines as
// its implicit height; without a width of its own it measures the default width.

#include <QList>
#include <QPointF>
#include <QQuickItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace talvo {

struct FlowPlacement {
    /// Each child's top-left corner, in the order given.
    QList<QPointF> positions;
    /// The width limit itself (not the width used) by the height of all lines.
    QSizeF size;
};

/// The width a row measures when nobody gives it one.
inline constexpr double flowDefaultWidth = 280;

/// Places children of `sizes` within `width` (the default width when none): a line never starts with a
/// gap, a child at the start of a line stays there even when it alone is wider (it overflows), and one
/// that ends exactly at the limit stays on its line. Lines are as tall as their tallest child.
FlowPlacement flowLayout(const QList<QSizeF>& sizes, double spacing, std::optional<double> width);

class FlowRow : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double spacing READ spacing WRITE setSpacing NOTIFY spacingChanged FINAL)

public:
    explicit FlowRow(QQuickItem* parent = nullptr);

    double spacing() const { return m_spacing; }
    void setSpacing(double spacing);

signals:
    void spacingChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void updatePolish() override;

private:
    void watch(QQuickItem* child);

    double m_spacing = 0;
};

} // namespace talvo
