#include "ui/shell/ShellWindow.h"

#include "ui/kit/Kit.h"
#include "ui/shell/ShellModel.h"

#include <QAction>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Talvo_KitPlugin)
Q_IMPORT_QML_PLUGIN(Talvo_ShellPlugin)

namespace talvo {

QSize fittedMinimumSize(QSize minimum, const QRect& available, const QMargins& frame) {
    return minimum.boundedTo(available.marginsRemoved(frame).size());
}

QSize fittedWindowSize(QSize designed, QSize minimum, const QRect& available, const QMargins& frame) {
    return designed.boundedTo(available.marginsRemoved(frame).size())
        .expandedTo(fittedMinimumSize(minimum, available, frame));
}

void attachQml(QQmlEngine& engine, Kit& kit) { Kit::attach(engine, kit); }

QIcon talvoIcon() { return QIcon::fromTheme(QStringLiteral("talvo"), QIcon(QStringLiteral(":/talvo/talvo.svg"))); }

ShellWindow::ShellWindow(QQmlEngine& engine, ShellModel& shell, QObject* parent)
    : QObject(parent), m_engine(engine), m_shell(shell) {}

ShellWindow::~ShellWindow() { delete m_window.data(); }

bool ShellWindow::create() {
    if (m_window)
        return true;
    QQmlComponent component(&m_engine, QUrl(QStringLiteral("qrc:/qt/qml/Talvo/Shell/MainWindow.qml")));
    if (component.isError()) {
        qWarning().noquote() << "main window:" << component.errorString();
        return false;
    }
    QObject* object = component.createWithInitialProperties(
        {{QStringLiteral("shell"), QVariant::fromValue(&m_shell)}, {QStringLiteral("pageSources"), m_pages},
         {QStringLiteral("commands"), m_commands}, {QStringLiteral("onboarding"), m_onboarding}});
    m_window = qobject_cast<QQuickWindow*>(object);
    if (!m_window) {
        qWarning().noquote() << "main window:" << component.errorString();
        delete object;
        return false;
    }
    m_window->setObjectName(QStringLiteral("main"));
    m_window->setIcon(talvoIcon());
    // The designed size may be taller than a small screen once the window manager adds its title bar.
    // The offscreen platform's screen (tests, gallery) stands for no real one: the designed size stays.
    m_designedMinimum = m_window->minimumSize();
    const QScreen* screen = m_window->screen();
    if (screen && QGuiApplication::platformName() != u"offscreen") {
        fitMinimum(assumedWindowFrame);
        m_window->resize(fittedWindowSize(m_window->size(), m_window->minimumSize(), screen->availableGeometry(),
                                          assumedWindowFrame));
        fitToScreenOnceFramed();
        // On another screen, or when a panel takes room, the window may again be made as small as fits.
        connect(m_window, &QWindow::screenChanged, this, [this] { fitMinimum(m_window->frameMargins()); });
    }
    return true;
}

void ShellWindow::fitMinimum(const QMargins& frame) {
    if (const QScreen* screen = m_window->screen())
        m_window->setMinimumSize(fittedMinimumSize(m_designedMinimum, screen->availableGeometry(), frame));
}

void whenFramed(QQuickWindow& window, QObject* context, std::function<void(const QMargins& frame)> framed) {
    auto connection = std::make_shared<QMetaObject::Connection>();
    auto framesLeft = std::make_shared<int>(10);
    *connection = QObject::connect(&window, &QQuickWindow::frameSwapped, context,
                                   [&window, connection, framesLeft, framed = std::move(framed)] {
                                       const QMargins frame = window.frameMargins();
                                       // Some window managers tell the frame a little after the first
                                       // frame; none, or no window manager, gives no frame at all.
                                       if ((frame.isNull() || !window.screen()) && --*framesLeft > 0)
                                           return;
                                       QObject::disconnect(*connection);
                                       if (!frame.isNull() && window.screen())
                                           framed(frame);
                                   });
}

void ShellWindow::fitToScreenOnceFramed() {
    whenFramed(*m_window, this, [this](const QMargins& frame) {
        fitMinimum(frame);
        const QSize fitted = fittedWindowSize(m_window->size(), m_window->minimumSize(),
                                              m_window->screen()->availableGeometry(), frame);
        if (fitted != m_window->size())
            m_window->resize(fitted);
    });
}

void ShellWindow::setPage(const QString& section, const QUrl& source, QObject* model) {
    m_pages.insert(section, QVariantMap{{QStringLiteral("source"), source},
                                        {QStringLiteral("model"), QVariant::fromValue(model)}});
}

void ShellWindow::setOnboarding(const QUrl& source, QObject* model) {
    m_onboarding = QVariantMap{{QStringLiteral("source"), source}, {QStringLiteral("model"), QVariant::fromValue(model)}};
}

void ShellWindow::setCommands(const QList<QAction*>& commands) {
    m_commands.clear();
    // Actions that belong to no widget never see a key of a Quick window: the window's own shortcuts
    // trigger them instead.
    for (QAction* action : commands)
        if (!action->isSeparator() && !action->shortcut().isEmpty())
            m_commands << QVariantMap{
                {QStringLiteral("sequence"), action->shortcut().toString(QKeySequence::PortableText)},
                {QStringLiteral("action"), QVariant::fromValue<QObject*>(action)}};
}

void ShellWindow::showMainWindow() {
    if (!create())
        return;
    // A minimised window comes back as it was before; show() alone leaves it an icon.
    if (m_window->windowStates() & Qt::WindowMinimized)
        m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
    m_window->show();
    // The offscreen platform of the tests and the gallery has no stacking to change.
    if (QGuiApplication::platformName() != u"offscreen")
        m_window->raise();
    m_window->requestActivate();
}

bool ShellWindow::hasVisibleWindow() const {
    const auto windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.cbegin(), windows.cend(), [](const QWindow* w) {
        return w->isVisible() && (w->type() == Qt::Window || w->type() == Qt::Dialog);
    });
}

void ShellWindow::openSettings() { m_shell.openSettings(); }

} // namespace talvo
