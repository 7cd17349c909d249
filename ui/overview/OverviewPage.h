#pragma once

// Where the overview page's QML is, for the main window's section "overview". Linking this makes the
// Talvo.Overview module available to every engine.

#include <QUrl>

namespace talvo::overview {

QUrl pageUrl();

} // namespace talvo::overview
