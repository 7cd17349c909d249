#include "ui/gallery/Render.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

namespace talvo {

bool waitForFirstFrame(QQuickWindow& window, int timeoutMs) {
    bool swapped = false;
    // The render thread reports frames through queued calls, and a call already queued still runs
    // after a disconnect: it would set this flag after it has left the stack. Calls queued for a
    // receiver are dropped when the receiver goes, so one that lives here is the connection's context.
    QObject receiver;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &receiver, [&swapped] { swapped = true; });
    window.show();
    window.update();
    const QDeadlineTimer deadline(timeoutMs);
    while (!swapped && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return swapped;
}

QImage renderWindow(QQuickWindow& window) {
    waitForFirstFrame(window);
    // Let bindings that settle after the first frame (images, text layout) reach the picture.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    // Items a view let go of (a delegate replaced) go as the event loop turns, which it does not here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return window.grabWindow();
}

QQuickItem* findItem(QQuickItem* root, const std::function<bool(QQuickItem*)>& matches) {
    if (!root)
        return nullptr;
    if (matches(root))
        return root;
    const auto children = root->childItems();
    for (QQuickItem* child : children)
        if (QQuickItem* found = findItem(child, matches))
            return found;
    return nullptr;
}

QList<QQuickItem*> findItems(QQuickItem* root, const std::function<bool(QQuickItem*)>& matches) {
    QList<QQuickItem*> found;
    if (!root)
        return found;
    if (matches(root))
        found << root;
    const auto children = root->childItems();
    for (QQuickItem* child : children)
        found << findItems(child, matches);
    return found;
}

QQuickItem* findItem(QQuickItem* root, const QString& name) {
    return findItem(root, [&](QQuickItem* item) { return item->objectName() == name; });
}

QList<QQuickItem*> findItems(QQuickItem* root, const QString& name) {
    return findItems(root, [&](QQuickItem* item) { return item->objectName() == name; });
}

} // namespace talvo
