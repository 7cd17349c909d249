#pragma once

// Where the mini recorder's bar goes when it is shown: at its saved top-left corner when the whole bar
// fits inside the free area (without panels and docks) of a screen, else 20 points in from the
// bottom-right corner of the primary screen's free area: the top-right corner is where the title-bar
// buttons of a window that fills the screen are, which the bar would cover. The saved corner is kept as "{x, y}" in the
// settings; text that is no point reads as {0, 0}.

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

namespace talvo::mini {

inline constexpr QSize barSize{292, 52};
inline constexpr int edgeInset = 20;

/// "{12, 34}".
QString originText(QPoint origin);
/// The point of an "{x, y}" text; nothing for anything else (no text included).
std::optional<QPoint> parseOrigin(const QString& text);

/// The bar's top-left corner. `screens` are the screens' free areas in the screens' order, `primary`
/// the primary screen's (none: no screen, the bar stays at `current`).
QPoint barOrigin(const std::optional<QString>& saved, const QList<QRect>& screens,
                 const std::optional<QRect>& primary, QPoint current, QSize bar = barSize);

} // namespace talvo::mini
