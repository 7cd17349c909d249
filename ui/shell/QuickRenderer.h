#pragma once

// Which scene graph draws the windows. Where OpenGL is only a rasteriser on the CPU (Mesa's llvmpipe on
// a machine without a GPU driver), Qt Quick's OpenGL renderer redraws the whole window for every change,
// so the small idle waves cost most of a core; Qt Quick's software renderer redraws only what changed.

#include <QByteArray>
#include <QString>

namespace talvo {

/// Whether GL_RENDERER text `renderer` names a rasteriser that runs on the CPU; empty (no OpenGL) counts
/// as one.
bool isSoftwareRasterizer(const QByteArray& renderer);

/// The GL_RENDERER of a default OpenGL context, or empty when none can be made.
QByteArray openGLRenderer();

/// Picks Qt Quick's software renderer where OpenGL runs on the CPU, unless the user chose a backend
/// (QT_QUICK_BACKEND, QSG_RHI_BACKEND). Call after the application object is made and before the first
/// Quick window. Returns the renderer picked: "software", or empty for Qt's default.
QString chooseQuickRenderer();

} // namespace talvo
