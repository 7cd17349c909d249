#pragma once

// Colours of the shared visual kit.

#include <QColor>

namespace talvo {

/// The accent colour: Ask, the speaker "You", prominent buttons.
inline const QColor& tintBlue() {
    static const QColor color = QColor::fromRgbF(0.18f, 0.48f, 0.98f, 1.0f);
    return color;
}

} // namespace talvo
