#pragma once

// The pictures the tray draws: symbols by name (glyphs of the Material Icons font) and the brand mark.
// Every lookup goes through symbolGlyph() and drawBrandMark() here, so the tray draws from the same
// table and the same mark as the rest of the application.

#include <QColor>
#include <QIcon>
#include <QString>

#include <optional>

class QPainter;

namespace talvo {

/// The font family that holds the symbol glyphs.
QString symbolFontFamily();

/// The glyph that stands for the symbol `name` ("waveform", "record.circle.fill", …); empty for a name
/// the table does not hold.
QString symbolGlyph(const QString& name);

/// Draws the brand mark in black into the square (0, 0, size, size) of `painter`.
void drawBrandMark(QPainter& painter, qreal size);

/// The symbol as an icon. With `tint` it is drawn in that colour; without, in the application palette's
/// text colour at the time it is drawn, so it follows a light or a dark palette (disabled: the
/// disabled text colour).
QIcon symbolIcon(const QString& name, std::optional<QColor> tint = std::nullopt);

} // namespace talvo
