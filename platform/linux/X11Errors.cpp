#include "platform/linux/X11Errors.h"

#include <QList>

#include <X11/Xlib.h>

namespace talvo {

namespace {

QList<Display*> quietDisplays;
XErrorHandler previousHandler = nullptr;

int handleError(Display* display, XErrorEvent* error) {
    if (quietDisplays.contains(display) || !previousHandler)
        return 0;
    return previousHandler(display, error);
}

} // namespace

void ignoreErrors(Display* display) {
    if (quietDisplays.isEmpty())
        previousHandler = XSetErrorHandler(handleError);
    quietDisplays << display;
}

void stopIgnoringErrors(Display* display) {
    quietDisplays.removeAll(display);
    if (quietDisplays.isEmpty())
        XSetErrorHandler(previousHandler);
}

} // namespace talvo
