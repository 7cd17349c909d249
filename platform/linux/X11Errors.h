#pragma once

// Xlib's default error handler ends the process. Our connections expect refusals (a key another
// client has grabbed, a window closed between two requests) and ignore them; errors on any other
// connection of the process still go to the handler that was there before.

struct _XDisplay;

namespace talvo {

void ignoreErrors(_XDisplay* display);
/// Call before closing the connection.
void stopIgnoringErrors(_XDisplay* display);
/// The code of the last error ignored on `display` since the last call (0: none); forgets it.
int takeLastError(_XDisplay* display);

} // namespace talvo
