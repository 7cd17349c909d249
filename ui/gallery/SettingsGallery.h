#pragma once

// The settings window's pictures for the gallery: each tab as it opens, and the states worth seeing.

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

namespace talvo {

/// Renders every settings picture and hands each to `save` with its name ("settings-…").
void renderSettings(const std::function<void(const QImage&, const QString&)>& save);

/// Each tab in a window held within `room` (a small screen, or a large scale factor), named
/// "settings-`label`-…"; the languages and integrations tabs also scrolled to their ends.
void renderSettingsInRoom(const std::function<void(const QImage&, const QString&)>& save, QSize room,
                          const QString& label);

} // namespace talvo
