#include "ui/gallery/Render.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QQuickWindow>
#include <QTimer>

namespace talvo {

bool waitForFirstFrame(QQuickWindow& window, int timeoutMs) {
    bool swapped = false;
    const auto connection =
        QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&swapped] { swapped = true; });
    window.show();
    window.update();
    const QDeadlineTimer deadline(timeoutMs);
    while (!swapped && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QObject::disconnect(connection);
    return swapped;
}

QImage renderWindow(QQuickWindow& window) {
    waitForFirstFrame(window);
    // Let bindings that settle after the first frame (images, text layout) reach the picture.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    return window.grabWindow();
}

} // namespace talvo
