#pragma once

// Where the Ask page's QML is, for the main window's section "ask". Linking this makes the Talvo.Ask
// module available to every engine.

#include <QUrl>

namespace talvo::ask {

QUrl pageUrl();

} // namespace talvo::ask
