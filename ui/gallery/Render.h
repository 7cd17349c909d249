#pragma once

// Showing a Quick window and taking its first complete frame, the same way for the gallery, the view
// tests and the benchmarks.

#include <QImage>

class QQuickWindow;

namespace talvo {

/// Shows `window` and waits, with the event loop running, until it has rendered a frame (at most
/// `timeoutMs`); true when it did.
bool waitForFirstFrame(QQuickWindow& window, int timeoutMs = 10000);
/// Shows `window`, waits for its first frame and grabs what it shows.
QImage renderWindow(QQuickWindow& window);

} // namespace talvo
