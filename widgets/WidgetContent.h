#pragma once

// What a kind of widget is made of on screen: its QML file, the property its view-model goes into and
// the view-model itself; and the rows of the chooser. Shared by the program and the gallery.

#include "model/Clock.h"
#include "widgets/WidgetViews.h"

#include <QUrl>
#include <QVariantList>

#include <memory>
#include <vector>

class QQuickView;
class QQmlEngine;

namespace talvo {

/// Lets `engine` find the widgets' and the kit's QML modules.
void prepareWidgetEngine(QQmlEngine& engine);
QUrl widgetSource(const QString& kind);
QString widgetProperty(const QString& kind);
std::unique_ptr<WidgetView> makeWidgetView(const QString& kind, WidgetView::Opener opener, const Clock& clock);
/// A frameless view of one widget over `view`, sized to its kind.
std::unique_ptr<QQuickView> makeWidgetWindow(QQmlEngine& engine, const QString& kind, WidgetView& view);
/// The chooser's rows, each with a preview over the sample numbers; `previews` keeps their view-models.
QVariantList chooserKinds(const Clock& clock, std::vector<std::unique_ptr<WidgetView>>& previews);
/// The chooser window; its root item signals `chosen(kind)`.
std::unique_ptr<QQuickView> makeChooserWindow(QQmlEngine& engine, const QVariantList& kinds);

} // namespace talvo
