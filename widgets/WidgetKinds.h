#pragma once

// The kinds of widget a user can place: their names and descriptions as the chooser lists them, and
// their size (small is square, medium twice as wide).

#include <QList>
#include <QSize>
#include <QString>

#include <optional>

namespace talvo {

struct WidgetKind {
    QString kind;
    QString name;
    QString description;
    bool medium = false;

    /// The window size in points.
    QSize size() const { return medium ? QSize(2 * smallSide + gap, smallSide) : QSize(smallSide, smallSide); }

    static constexpr int smallSide = 170;
    static constexpr int gap = 16;

    /// Words Today, Quick Record, This Week, in this order.
    static const QList<WidgetKind>& all();
    static std::optional<WidgetKind> find(const QString& kind);
};

} // namespace talvo
