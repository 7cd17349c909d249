#pragma once

// Where the first-run sheet's QML is, for the main window's onboarding sheet. Linking this makes the
// Talvo.Onboarding module available to every engine.

#include <QUrl>

namespace talvo::onboarding {

QUrl viewUrl();

} // namespace talvo::onboarding
