#pragma once

// The settings window's pictures for the gallery: each tab as it opens, and the states worth seeing.

#include <QImage>
#include <QString>

#include <functional>

namespace talvo {

/// Renders every settings picture and hands each to `save` with its name ("settings-…").
void renderSettings(const std::function<void(const QImage&, const QString&)>& save);

} // namespace talvo
