// Quick Test of the settings window: the keyboard walks every tab and reaches each control by its
// accessible name, on the real QML over the settings rig. Each test file gets a fresh rig through the
// `rig` context object.

#include "speechmodels/ModelManager.h"
#include "ui/gallery/SettingsRig.h"
#include "ui/settings/SettingsModel.h"
#include "ui/settings/SettingsWindow.h"

#include <QAccessible>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQuickTest>

using namespace talvo;

/// What a QML test may ask of the rig.
class RigAccess : public QObject {
    Q_OBJECT
public:
    explicit RigAccess(SettingsRig& rig) : m_rig(rig) {
        connect(rig.models.get(), &ModelManager::statesChanged, this, [this] {
            for (const ModelManager::Model& model : ModelManager::catalog()) {
                if (m_rig.models->state(model).kind() == ModelManager::State::Case::downloading)
                    ++m_downloads;
            }
        });
    }
    /// How often a model was seen downloading.
    Q_INVOKABLE int downloadsSeen() const { return m_downloads; }

    /// Opens the settings window on `tab` and gives it the keyboard.
    Q_INVOKABLE QQuickWindow* open(int tab) {
        m_rig.window->openTab(tab);
        QQuickWindow* window = m_rig.window->window();
        window->requestActivate();
        return window;
    }
    Q_INVOKABLE int currentTab() const { return m_rig.model->currentTab(); }
    /// The accessible name and role of what has the keyboard focus, as a screen reader reads them.
    Q_INVOKABLE QString focused() const {
        QQuickWindow* window = m_rig.window->window();
        QQuickItem* item = window ? window->activeFocusItem() : nullptr;
        QAccessibleInterface* a = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
        if (!a)
            return {};
        return a->text(QAccessible::Name) + QStringLiteral(" (") + roleName(a->role()) + u')';
    }
    Q_INVOKABLE bool prefsRemoveFillers() const;

private:
    static QString roleName(QAccessible::Role role) {
        switch (role) {
        case QAccessible::CheckBox:
            return QStringLiteral("check box");
        case QAccessible::ComboBox:
            return QStringLiteral("combo box");
        case QAccessible::Button:
            return QStringLiteral("button");
        case QAccessible::PageTab:
            return QStringLiteral("tab");
        case QAccessible::EditableText:
            return QStringLiteral("text");
        default:
            return QString::number(int(role));
        }
    }
    SettingsRig& m_rig;
    int m_downloads = 0;
};

#include "model/Prefs.h"

bool RigAccess::prefsRemoveFillers() const { return m_rig.shell.prefs->removeFillers(); }

class Setup : public QObject {
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine* engine) {
        // Quick Test gives each file a new engine: the rig lives as long as the engine.
        auto* rig = new SettingsRig(fixture::empty);
        connect(engine, &QObject::destroyed, [rig] { delete rig; });
        auto* access = new RigAccess(*rig);
        access->setParent(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("rig"), access);
        // The program's own modules, for the tests that make their parts alone.
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(tst_settingswindow, Setup)

#include "tst_settingswindow.moc"
