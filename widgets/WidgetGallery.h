#pragma once

// The widgets' pictures for the gallery: each kind with the sample numbers, with zeros, during a meeting and
// with a six-digit day, and the chooser. Names begin with "widget-".

#include <QImage>
#include <QString>

#include <functional>

namespace talvo {

void renderWidgetGallery(const std::function<void(const QImage&, const QString&)>& save);

} // namespace talvo
