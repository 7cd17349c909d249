#include "ui/mini/MiniRecorderPlacement.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace talvo::mini {

QString originText(QPoint origin) {
    return QStringLiteral("{%1, %2}").arg(origin.x()).arg(origin.y());
}

std::optional<QPoint> parseOrigin(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral(R"(^\s*\{\s*(-?\d+(?:\.\d+)?)\s*,\s*(-?\d+(?:\.\d+)?)\s*\}\s*$)"));
    const auto match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // Coordinates far beyond any screen would overflow an int: they are held to a range no screen reaches.
    const auto coordinate = [&match](int group) {
        const double v = match.captured(group).toDouble();
        return int(std::clamp(std::round(v), -1.0e6, 1.0e6));
    };
    return QPoint(coordinate(1), coordinate(2));
}

QPoint barOrigin(const std::optional<QString>& saved, const QList<QRect>& screens,
                 const std::optional<QRect>& primary, QPoint current, QSize bar) {
    // A saved place that does not read is no place: the bar goes where it goes the first time.
    if (const std::optional<QPoint> origin = saved ? parseOrigin(*saved) : std::nullopt) {
        const QRect wanted(*origin, bar);
        for (const QRect& area : screens)
            if (area.contains(wanted))
                return wanted.topLeft();
    }
    if (!primary)
        return current;
    return {primary->x() + primary->width() - bar.width() - edgeInset,
            primary->y() + primary->height() - bar.height() - edgeInset};
}

} // namespace talvo::mini
