/*
 * Decides, before any window exists, whether Qt Quick should draw in software.
 * chooseQuickRenderer() makes its cheap checks first, then has openGLRenderer() create a throwaway
 * context and isSoftwareRasterizer() judge the name it reports. Failure to get a context yields an
 * empty name, which also leads to the software renderer.
 */
#include "ui/shell/QuickRenderer.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace talvo {

bool isSoftwareRasterizer(const QByteArray& renderer) {
    if (renderer.trimmed().isEmpty())
        return true;
    const QByteArray lower = renderer.toLower();
    // Matches a part of the lower-cased name, because drivers append details, as in "llvmpipe
    // (LLVM ...)".
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "lavapipe"})
        if (lower.contains(name))
            return true;
    return false;
}

QByteArray openGLRenderer() {
    QOpenGLContext context;
    if (!context.create())
        return {};
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return {};
    // Needs the context to be current; the text belongs to the driver, so it is copied before the
    // context is released.
    const auto* text = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    QByteArray renderer = text ? QByteArray(text) : QByteArray();
    context.doneCurrent();
    return renderer;
}

QString chooseQuickRenderer() {
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND"))
        return {};
    // Platforms without windows of their own (offscreen, minimal) draw with whatever Qt picks.
    const QString platform = QGuiApplication::platformName();
    // The prefix also covers variants such as "wayland-egl".
    if (platform != u"xcb" && !platform.startsWith(u"wayland"))
        return {};
    if (!isSoftwareRasterizer(openGLRenderer()))
        return {};
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return QStringLiteral("software");
}

} // namespace talvo
