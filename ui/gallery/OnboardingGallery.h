#pragma once

// The first-run sheet's pictures for the gallery, over the main window.

#include <QImage>
#include <QString>

#include <functional>

namespace talvo {

/// Renders every onboarding picture and hands each to `save` with its name ("onboarding-…").
void renderOnboarding(const std::function<void(const QImage&, const QString&)>& save);

} // namespace talvo
