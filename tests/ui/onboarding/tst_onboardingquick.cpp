// Quick Test of the first-run sheet's view: the focus when it opens, the Tab order, Return and Escape,
// and what a screen reader hears of the rows, on the real QML over the gallery's onboarding rig. The
// tests reach the rig through the `rig` context object.

#include "model/Prefs.h"
#include "ui/gallery/OnboardingRig.h"
#include "ui/kit/Kit.h"
#include "ui/onboarding/OnboardingModel.h"
#include "ui/shell/ShellWindow.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

using namespace talvo;

/// What a QML test may ask of the rig.
class OnboardingAccess : public QObject {
    Q_OBJECT
    Q_PROPERTY(talvo::OnboardingModel* onboarding READ onboarding CONSTANT)
public:
    explicit OnboardingAccess(OnboardingRig& rig) : m_rig(rig) {}
    OnboardingModel* onboarding() const { return m_rig.model.get(); }

    /// Sets the permissions and the key, and marks the user not onboarded.
    Q_INVOKABLE void reset(bool microphone, bool accessibility, bool speech, const QString& trigger) {
        m_rig.shell.prefs->setOnboarded(false);
        m_rig.shell.prefs->setTrigger(triggerKeyFromRaw(trigger).value_or(TriggerKey::fn));
        m_rig.setGranted(microphone, accessibility, speech, false);
    }
    Q_INVOKABLE bool onboarded() const { return m_rig.shell.prefs->onboarded(); }

private:
    OnboardingRig& m_rig;
};

class Setup : public QObject {
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine* engine) {
        auto* rig = new OnboardingRig;
        connect(engine, &QObject::destroyed, [rig] { delete rig; });
        attachQml(*engine, *rig->shell.kit);
        auto* access = new OnboardingAccess(*rig);
        access->setParent(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("rig"), access);
    }
};

QUICK_TEST_MAIN_WITH_SETUP(tst_onboardingquick, Setup)

#include "tst_onboardingquick.moc"
