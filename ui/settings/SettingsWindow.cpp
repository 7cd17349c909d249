/*
 * Builds the settings window from QML on demand and keeps it between uses. Opening it and fitting
 * it both pass through create(), so either may come first. The model hears that its current tab
 * appeared from open(), and that it disappeared from the window's visibility signal. The free
 * screen area, less the frame, reaches the QML as its "room" property.
 */
#include "ui/settings/SettingsWindow.h"

#include "ui/settings/SettingsModel.h"
#include "ui/shell/ShellWindow.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QScreen>
#include <QtQml/qqmlextensionplugin.h>

// Stands at global scope because the macro declares the static plugin's global symbol.
Q_IMPORT_QML_PLUGIN(Talvo_SettingsPlugin)

namespace talvo {

SettingsWindow::SettingsWindow(QQmlEngine& engine, SettingsModel& model, QObject* parent)
    : QObject(parent), m_engine(engine), m_model(model) {
    // "Allow" on speech recognition, from the Permissions tab, leads to the model picker.
    connect(&model, &SettingsModel::speechModelsRequested, this, &SettingsWindow::open);
}

// The window has no QObject parent, so it is deleted here; the QPointer is null if it is already
// gone.
SettingsWindow::~SettingsWindow() { delete m_window.data(); }

bool SettingsWindow::create() {
    if (m_window)
        return true;
    QQmlComponent component(&m_engine, QUrl(QStringLiteral("qrc:/qt/qml/Talvo/Settings/SettingsWindow.qml")));
    QObject* object =
        component.isError()
            ? nullptr
            : component.createWithInitialProperties({{QStringLiteral("settings"), QVariant::fromValue(&m_model)}});
    // Set before the fitting below, since fitInto() calls create() again and must find the window
    // there. A QML root that is not a window casts to null and is deleted as a failure.
    m_window = qobject_cast<QQuickWindow*>(object);
    if (!m_window) {
        qWarning().noquote() << "settings window:" << component.errorString();
        delete object;
        return false;
    }
    m_window->setObjectName(QStringLiteral("settings"));
    // The offscreen platform's screen (tests, gallery) stands for no real one: the designed size stays.
    if (QGuiApplication::platformName() != u"offscreen") {
        fitToScreen(assumedWindowFrame);
        whenFramed(*m_window, this, [this](const QMargins& frame) { fitToScreen(frame); });
        connect(m_window, &QWindow::screenChanged, this, [this] { fitToScreen(m_window->frameMargins()); });
    }
    // Closing only hides the window: what its tab follows while shown stops with it.
    connect(m_window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible)
            m_model.currentTabDisappeared();
    });
    return true;
}

void SettingsWindow::fitToScreen(const QMargins& frame) {
    if (const QScreen* screen = m_window->screen())
        fitInto(screen->availableGeometry().marginsRemoved(frame).size());
}

void SettingsWindow::fitInto(QSize room) {
    if (create())
        m_window->setProperty("room", room);
}

void SettingsWindow::open() {
    if (!create())
        return;
    // Read before show(), which would make it true every time and keep currentTabAppeared() from
    // running.
    const bool wasVisible = m_window->isVisible();
    m_window->show();
    if (QGuiApplication::platformName() != u"offscreen")
        m_window->raise();
    m_window->requestActivate();
    if (!wasVisible)
        m_model.currentTabAppeared();
}

void SettingsWindow::openTab(int tab) {
    // The tab changes first, so that a hidden window reports the new tab as appeared.
    m_model.setCurrentTab(tab);
    open();
}

} // namespace talvo
