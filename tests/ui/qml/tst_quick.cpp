// Quick Test of the kit and the shell: clicks, hover and keys on the real QML over the gallery's rig.
// Each test file gets a fresh rig; the tests reach it through the `rig` context object.

#include "model/AppState.h"
#include "ui/gallery/ShellRig.h"
#include "ui/kit/Toast.h"
#include "ui/overview/OverviewModel.h"
#include "ui/shell/ShellModel.h"
#include "ui/shell/ShellWindow.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include <memory>

using namespace talvo;

/// What a QML test may ask of the rig.
class RigAccess : public QObject {
    Q_OBJECT
    Q_PROPERTY(talvo::ShellModel* shell READ shell CONSTANT)
    Q_PROPERTY(QString clipboard READ clipboard)
    Q_PROPERTY(int settingsOpened READ settingsOpened)
    Q_PROPERTY(talvo::OverviewModel* overview READ overview CONSTANT)
    Q_PROPERTY(int filesChosen READ filesChosen)
public:
    explicit RigAccess(ShellRig& rig) : m_rig(rig) {}
    ShellModel* shell() const { return m_rig.shell.get(); }
    QString clipboard() const {
        return m_rig.pasteboard.content.isEmpty()
                   ? QString()
                   : QString::fromUtf8(m_rig.pasteboard.content[0].value(QStringLiteral("text/plain")));
    }
    int settingsOpened() const { return m_rig.settingsOpened; }
    OverviewModel* overview() const { return m_rig.overview.get(); }
    int filesChosen() const { return m_rig.filesChosen; }
    Q_INVOKABLE QString focusedDictation() const {
        return m_rig.appState->focusedDictation().toString(QUuid::WithoutBraces);
    }
    Q_INVOKABLE QString toastMessage() const { return m_rig.toast->message(); }
    Q_INVOKABLE void advanceToastClock(int ms) { m_rig.timers.advance(std::chrono::milliseconds(ms)); }
    Q_INVOKABLE QString section() const { return rawValue(m_rig.appState->sidebar()); }

private:
    ShellRig& m_rig;
};

class Setup : public QObject {
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine* engine) {
        // Quick Test gives each file a new engine: the rig lives as long as the engine.
        auto* rig = new ShellRig(fixture::typical);
        connect(engine, &QObject::destroyed, [rig] { delete rig; });
        // The rig's own engine is not the one under test: attach the kit to Quick Test's.
        attachQml(*engine, *rig->kit);
        auto* access = new RigAccess(*rig);
        access->setParent(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("rig"), access);
    }
};

QUICK_TEST_MAIN_WITH_SETUP(tst_quick, Setup)

#include "tst_quick.moc"
