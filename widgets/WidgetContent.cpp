/*
 * Turns a kind's name into what shows it: a QML file, the property that file reads, and the
 * view-model put into it. makeWidgetWindow joins the three in one window, while chooserKinds packs
 * them as rows that makeChooserWindow hands to the chooser. Windows and rows hold plain pointers
 * to the view-models, so whoever owns a view-model has to keep it until the window using it is
 * gone.
 */
#include "widgets/WidgetContent.h"

#include "widgets/OrvikProvider.h"
#include "widgets/WidgetKinds.h"
#include "ui/kit/WindowShape.h"

#include <QQmlEngine>
#include <QQuickView>
#include <QtQml/qqmlextensionplugin.h>

// In a static build nothing else refers to the plugins, so without these imports the linker may
// drop them and the QML modules would fail to load at run time.
Q_IMPORT_QML_PLUGIN(Talvo_KitPlugin)
Q_IMPORT_QML_PLUGIN(Talvo_WidgetsPlugin)

namespace talvo {

namespace {

constexpr double cornerRadius = 22;

} // namespace

void prepareWidgetEngine(QQmlEngine& engine) {
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
}

QUrl widgetSource(const QString& kind) {
    // A kind that matches neither name falls through to the week widget. widgetProperty and
    // makeWidgetView branch the same way, and the three must change together, or a file would get
    // a property or view-model it does not declare.
    const QString file = kind == u"OrvikToday"         ? QStringLiteral("TodayWidget")
                         : kind == u"OrvikQuickRecord" ? QStringLiteral("QuickRecordWidget")
                                                       : QStringLiteral("WeekWidget");
    return QUrl(QStringLiteral("qrc:/qt/qml/Talvo/Widgets/") + file + QStringLiteral(".qml"));
}

QString widgetProperty(const QString& kind) {
    return kind == u"OrvikToday"         ? QStringLiteral("today")
           : kind == u"OrvikQuickRecord" ? QStringLiteral("quick")
                                         : QStringLiteral("week");
}

std::unique_ptr<WidgetView> makeWidgetView(const QString& kind, WidgetView::Opener opener, const Clock& clock) {
    if (kind == u"OrvikToday")
        return std::make_unique<TodayView>(std::move(opener));
    if (kind == u"OrvikQuickRecord")
        return std::make_unique<QuickRecordView>(std::move(opener), clock);
    return std::make_unique<WeekView>(std::move(opener), clock);
}

std::unique_ptr<QQuickView> makeWidgetWindow(QQmlEngine& engine, const QString& kind, WidgetView& view) {
    // A kind that is not found gets the size of a default WidgetKind rather than an error.
    const QSize size = WidgetKind::find(kind).value_or(WidgetKind{}).size();
    auto window = std::make_unique<QQuickView>(&engine, nullptr);
    window->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint);
    window->setColor(Qt::transparent);
    window->setResizeMode(QQuickView::SizeRootObjectToView);
    // Set before setSource, which creates the root item; the item then has its view-model from its
    // first binding on.
    window->setInitialProperties({{widgetProperty(kind), QVariant::fromValue(&view)}});
    window->setSource(widgetSource(kind));
    window->resize(size);
    // The corners are cut so that they show the desktop without a compositor too.
    window->setMask(roundedMask(QRectF(QPointF(0, 0), size), cornerRadius));
    return window;
}

QVariantList chooserKinds(const Clock& clock, std::vector<std::unique_ptr<WidgetView>>& previews) {
    QVariantList kinds;
    for (const WidgetKind& k : WidgetKind::all()) {
        // Previews show the sample numbers and open nothing.
        auto view = makeWidgetView(k.kind, [](const QUrl&) { return true; }, clock);
        view->setStats(OrvikProvider::placeholder(clock.now()).stats);
        // The row keeps the bare pointer taken before the move below. Moving the unique_ptr leaves
        // the object where it is, so the pointer holds as long as `previews` keeps the entry.
        kinds << QVariantMap{{"kind", k.kind},
                             {"name", k.name},
                             {"description", k.description},
                             {"medium", k.medium},
                             {"source", widgetSource(k.kind)},
                             {"property", widgetProperty(k.kind)},
                             {"view", QVariant::fromValue(view.get())}};
        previews.push_back(std::move(view));
    }
    return kinds;
}

std::unique_ptr<QQuickView> makeChooserWindow(QQmlEngine& engine, const QVariantList& kinds) {
    auto window = std::make_unique<QQuickView>(&engine, nullptr);
    window->setTitle(QStringLiteral("Add Widget"));
    // The other way round from a widget's window: here the QML root decides the size and the
    // window follows.
    window->setResizeMode(QQuickView::SizeViewToRootObject);
    window->setInitialProperties({{"kinds", kinds}});
    window->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Talvo/Widgets/Chooser.qml")));
    return window;
}

} // namespace talvo
