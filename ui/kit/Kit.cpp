/*
 * Connects QML to the application's toast, clipboard and icons. attach() stores the kit's address
 * as a property of the engine, and create() reads it back when QML asks for the singleton, so the
 * two must run in that order. Icons travel in two steps: appIconSource() builds a percent-encoded
 * source, and AppIconProvider decodes it and renders the pixmap.
 */
#include "ui/kit/Kit.h"

#include "platform/Pasteboard.h"
#include "ui/kit/AppIcons.h"
#include "ui/kit/Shadows.h"
#include "ui/kit/Toast.h"

#include <QQmlEngine>
#include <QUrl>

namespace talvo {

namespace {
constexpr char kitProperty[] = "talvoKit";
}

Kit::Kit(Toast& toast, Pasteboard& pasteboard, AppIcons& icons, QObject* parent)
    : QObject(parent), m_toast(toast), m_pasteboard(pasteboard), m_icons(icons) {}

void Kit::attach(QQmlEngine& engine, Kit& kit) {
    engine.setProperty(kitProperty, QVariant::fromValue(static_cast<QObject*>(&kit)));
    // The engine takes ownership of both providers, but the AppIcons behind the first one stays
    // with the application.
    engine.addImageProvider(QStringLiteral("appicon"), new AppIconProvider(kit.m_icons));
    engine.addImageProvider(QStringLiteral("shadow"), new ShadowProvider);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
}

Kit* Kit::create(QQmlEngine* engine, QJSEngine*) {
    auto* kit = qobject_cast<Kit*>(engine->property(kitProperty).value<QObject*>());
    Q_ASSERT_X(kit, "Kit", "Kit::attach() must run before QML uses the kit");
    // The engine must not delete what the application owns.
    QJSEngine::setObjectOwnership(kit, QJSEngine::CppOwnership);
    return kit;
}

void Kit::copy(const QString& text, const QString& label) {
    copyPlainText(m_pasteboard, text);
    m_toast.show(label);
}

QString Kit::appIconSource(const QString& desktopId) const {
    if (!m_icons.has(desktopId))
        return {};
    return QStringLiteral("image://appicon/") + QString::fromLatin1(QUrl::toPercentEncoding(desktopId));
}

AppIconProvider::AppIconProvider(AppIcons& icons)
    : QQuickImageProvider(QQuickImageProvider::Pixmap), m_icons(icons) {}

QPixmap AppIconProvider::requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) {
    // A default QSize is -1 × -1 and so invalid: a request without a size gets 64 × 64.
    const QSize want = requestedSize.isValid() ? requestedSize : QSize(64, 64);
    const QIcon icon = m_icons.icon(QUrl::fromPercentEncoding(id.toLatin1()));
    const QPixmap pixmap = icon.isNull() ? QPixmap() : icon.pixmap(want);
    // Reports the size really rendered, which QIcon may keep below the wanted one; a null pixmap
    // gives 0 × 0.
    if (size)
        *size = pixmap.size();
    return pixmap;
}

} // namespace talvo
