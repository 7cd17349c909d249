#pragma once

// Where the Words page's QML is, for the main window's section "vocabulary". Linking this makes the
// Talvo.Vocabulary module available to every engine.

#include <QUrl>

namespace talvo::vocabulary {

QUrl pageUrl();

} // namespace talvo::vocabulary
