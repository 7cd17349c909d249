#pragma once

// Showing a Quick window and taking its first complete frame, the same way for the gallery, the view
// tests and the benchmarks.

#include <QImage>
#include <QList>

#include <functional>

class QQuickItem;
class QQuickWindow;
class QString;

namespace talvo {

/// Shows `window` and waits, with the event loop running, until it has rendered a frame (at most
/// `timeoutMs`); true when it did.
bool waitForFirstFrame(QQuickWindow& window, int timeoutMs = 10000);
/// Shows `window`, waits for its first frame and grabs what it shows.
QImage renderWindow(QQuickWindow& window);
/// The item named `name` at or under `root` in the visual tree, or null. Pages come through loaders and
/// popups sit on the window's overlay, outside the object tree findChild() searches.
QQuickItem* findItem(QQuickItem* root, const QString& name);
/// Every item named `name` at or under `root` in the visual tree, in tree order.
QList<QQuickItem*> findItems(QQuickItem* root, const QString& name);
/// The same by any test of an item (its type, its text): the first that `matches`, or every one in tree order.
QQuickItem* findItem(QQuickItem* root, const std::function<bool(QQuickItem*)>& matches);
QList<QQuickItem*> findItems(QQuickItem* root, const std::function<bool(QQuickItem*)>& matches);

} // namespace talvo
