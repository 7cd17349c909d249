#pragma once

// Where the history page's QML is, for the main window's section "history". Linking this makes the
// Talvo.History module available to every engine.

#include <QUrl>

namespace talvo::history {

QUrl pageUrl();

} // namespace talvo::history
