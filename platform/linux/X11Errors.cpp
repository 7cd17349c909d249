/*
 * Xlib has one error handler for the whole process, so this one is installed with the first quiet
 * display, sorts errors by connection, and gives way to the previous handler when the last quiet
 * display leaves.
 */
#include "platform/linux/X11Errors.h"

#include <QHash>
#include <QList>

#include <X11/Xlib.h>

namespace talvo {

namespace {

QList<Display*> quietDisplays;
QHash<Display*, int> lastErrors;
XErrorHandler previousHandler = nullptr;

int handleError(Display* display, XErrorEvent* error) {
    if (quietDisplays.contains(display)) {
        lastErrors.insert(display, error->error_code);
        return 0;
    }
    if (!previousHandler)
        return 0;
    return previousHandler(display, error);
}

} // namespace

void ignoreErrors(Display* display) {
    if (quietDisplays.isEmpty())
        previousHandler = XSetErrorHandler(handleError);
    quietDisplays << display;
}

int takeLastError(Display* display) {
    // Errors arrive asynchronously: XSync first, or the request's error may not be recorded yet.
    return lastErrors.take(display);
}

void stopIgnoringErrors(Display* display) {
    quietDisplays.removeAll(display);
    lastErrors.remove(display);
    if (quietDisplays.isEmpty())
        XSetErrorHandler(previousHandler);
}

} // namespace talvo
