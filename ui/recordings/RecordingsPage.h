#pragma once

// Where the recordings page's QML is, for the main window's sections "meetings", "notes" and "files".
// Linking this makes the Talvo.Recordings module available to every engine.

#include <QUrl>

namespace talvo::recordings {

QUrl pageUrl();

} // namespace talvo::recordings
