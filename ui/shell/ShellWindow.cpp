#include "ui/shell/ShellWindow.h"

#include "ui/kit/Kit.h"
#include "ui/shell/ShellModel.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Talvo_KitPlugin)
Q_IMPORT_QML_PLUGIN(Talvo_ShellPlugin)

namespace talvo {

void attachQml(QQmlEngine& engine, Kit& kit) { Kit::attach(engine, kit); }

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
        {{QStringLiteral("shell"), QVariant::fromValue(&m_shell)}, {QStringLiteral("pageSources"), m_pages}});
    m_window = qobject_cast<QQuickWindow*>(object);
    if (!m_window) {
        qWarning().noquote() << "main window:" << component.errorString();
        delete object;
        return false;
    }
    m_window->setObjectName(QStringLiteral("main"));
    return true;
}

void ShellWindow::setPage(const QString& section, const QUrl& source, QObject* model) {
    m_pages.insert(section, QVariantMap{{QStringLiteral("source"), source},
                                        {QStringLiteral("model"), QVariant::fromValue(model)}});
}

void ShellWindow::showMainWindow() {
    if (!create())
        return;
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
