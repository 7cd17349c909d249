// The first-run sheet's view-model and view over the gallery's onboarding rig: the final button's label,
// the key texts and the Menu-key row, the rows' texts and actions, finishing (written to the settings
// file and seen by the next start), a model hub that cannot be reached, and long text.

#include "app/Startup.h"
#include "model/AppState.h"
#include "model/Library.h"
#include "model/Permissions.h"
#include "model/Prefs.h"
#include "model/UserDefaults.h"
#include "speechmodels/ModelManager.h"
#include "ui/gallery/OnboardingRig.h"
#include "ui/gallery/Render.h"
#include "ui/kit/Theme.h"
#include "ui/onboarding/OnboardingModel.h"
#include "ui/shell/ShellWindow.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace talvo;

class TestOnboarding : public QObject {
    Q_OBJECT

    static QStringList column(const PermissionRowsModel& rows, int role) {
        QStringList out;
        for (int i = 0; i < rows.rowCount(); ++i)
            out << rows.data(rows.index(i), role).toString();
        return out;
    }

    /// Clicks `item` once the sheet's text has settled and the item lies whole in the window.
    static void click(QQuickItem* item) {
        QQuickWindow* window = item->window();
        const auto area = [item] { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
        QTRY_VERIFY(QRectF(0, 0, window->width(), window->height()).contains(area()));
        QTest::mouseClick(window, Qt::LeftButton, {}, area().center().toPoint());
    }

private slots:
    void finishButtonLabel_data() {
        QTest::addColumn<bool>("microphone");
        QTest::addColumn<bool>("accessibility");
        QTest::addColumn<bool>("speech");
        QTest::addColumn<QString>("label");
        QTest::newRow("both granted, speech missing") << true << true << false << "Start Dictating";
        QTest::newRow("everything granted") << true << true << true << "Start Dictating";
        QTest::newRow("microphone missing") << false << true << true << "Continue";
        QTest::newRow("accessibility missing") << true << false << true << "Continue";
        QTest::newRow("nothing granted") << false << false << false << "Continue";
    }
    void finishButtonLabel() {
        QFETCH(bool, microphone);
        QFETCH(bool, accessibility);
        QFETCH(bool, speech);
        QFETCH(QString, label);
        OnboardingRig rig;
        rig.setGranted(microphone, accessibility, speech, false);
        QCOMPARE(rig.model->finishText(), label);

        // Whatever it reads, it finishes.
        rig.shell.appState->setShowOnboarding(true);
        rig.model->finish();
        QVERIFY(rig.shell.prefs->onboarded());
        QVERIFY(!rig.shell.appState->showOnboarding());
    }

    void permissionsChangingWhileOpenUpdateInPlace() {
        OnboardingRig rig;
        rig.setGranted(true, false, false, false);
        PermissionRowsModel& rows = *rig.model->rows();
        QSignalSpy label(rig.model.get(), &OnboardingModel::changed);
        QSignalSpy rowChanged(&rows, &QAbstractItemModel::dataChanged);
        QVERIFY(!rows.data(rows.index(1), PermissionRowsModel::GrantedRole).toBool());

        // The user allows it elsewhere; the next poll tick finds it.
        rig.shell.probe.accessibility = true;
        rig.shell.permissions->pollTick();
        QCOMPARE(rig.model->finishText(), u"Start Dictating"_qs);
        QCOMPARE(label.count(), 1);
        QCOMPARE(rowChanged.count(), 1);
        QCOMPARE(rowChanged.first().at(0).value<QModelIndex>(), rows.index(1));
        QVERIFY(rows.data(rows.index(1), PermissionRowsModel::GrantedRole).toBool());
    }

    void keyTextAndMenuKeyRow_data() {
        QTest::addColumn<TriggerKey>("trigger");
        QTest::addColumn<QString>("bound");
        QTest::addColumn<QString>("howTo");
        QTest::addColumn<bool>("fnRow");
        QTest::newRow("fn") << TriggerKey::fn << QString()
                            << "Hold Menu, talk, let go. Your words appear wherever you're typing." << true;
        QTest::newRow("rightOption")
            << TriggerKey::rightOption << QString()
            << "Hold Right Alt, talk, let go. Your words appear wherever you're typing." << false;
        QTest::newRow("rightCommand")
            << TriggerKey::rightCommand << QString()
            << "Hold Right Super, talk, let go. Your words appear wherever you're typing." << false;
        // The desktop's shortcut service bound a key of its own: Menu is not taken over.
        QTest::newRow("fn, bound by the desktop")
            << TriggerKey::fn << u"Ctrl+Alt+D"_qs
            << "Hold Ctrl+Alt+D, talk, let go. Your words appear wherever you're typing." << false;
    }
    void keyTextAndMenuKeyRow() {
        QFETCH(TriggerKey, trigger);
        QFETCH(QString, bound);
        QFETCH(QString, howTo);
        QFETCH(bool, fnRow);
        OnboardingRig rig;
        rig.shell.prefs->setTrigger(trigger);
        rig.shell.prefs->setBoundTrigger(bound);
        // The desktop does something of its own with the key again since the trigger was chosen.
        rig.keyboard.value = qint64(2);
        rig.keyboard.writes.clear();
        QCOMPARE(rig.model->howTo(), howTo);
        QCOMPARE(rig.model->showsFnKeyRow(), fnRow);

        QVERIFY(rig.showSheet());
        QQuickItem* row = findItem(rig.view(), u"fnKeyRow"_qs);
        QVERIFY(row);
        QCOMPARE(row->isVisible(), fnRow);
        QCOMPARE(findItem(rig.view(), u"howTo"_qs)->property("text").toString(), howTo);
        // Showing the row takes the key over again; without the row nothing touches the setting.
        QCOMPARE(rig.keyboard.writes, fnRow ? QList<qint64>{0} : QList<qint64>{});
        if (fnRow)
            QVERIFY(!rig.model->fnKeyRow()->conflicts());
    }

    void rowsAndWhatAllowDoes() {
        OnboardingRig rig;
        rig.setGranted(false, false, false, false);
        PermissionRowsModel& rows = *rig.model->rows();
        QCOMPARE(column(rows, PermissionRowsModel::TitleRole),
                 (QStringList{"Microphone", "Accessibility", "Speech Recognition", "Notifications"}));
        QCOMPARE(column(rows, PermissionRowsModel::DetailRole),
                 (QStringList{"To hear you.", "To notice the key and type for you.", "The on-device speech engine.",
                              "Optional: offers to record calls."}));

        // Speech is allowed by a model: "Allow" shows where to get one.
        rows.request(2);
        QCOMPARE(rig.speechModelsShown, 1);
        // Accessibility opens the desktop's settings while keys cannot be watched.
        rig.shell.probe.opened.clear();
        rows.request(1);
        QCOMPARE(rig.shell.probe.opened, QStringList{Permissions::privacyPaneBase + "Privacy_Accessibility"});
        QCOMPARE(rig.speechModelsShown, 1);
    }

    void notificationsRowLooksAgainOnAllow() {
        OnboardingRig rig;
        rig.setGranted(true, true, true, false);
        PermissionRowsModel& rows = *rig.model->rows();
        const QModelIndex notifications = rows.index(3);
        QVERIFY(!rows.data(notifications, PermissionRowsModel::GrantedRole).toBool());
        const int checks = rig.notifications.serverChecks;

        // Nothing to allow, and nothing answers yet: still "Allow".
        rows.request(3);
        QCOMPARE(rig.notifications.serverChecks, checks + 1);
        QVERIFY(!rows.data(notifications, PermissionRowsModel::GrantedRole).toBool());
        // A server has started since.
        rig.notifications.serverAnswers = true;
        QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
        rows.request(3);
        QVERIFY(rows.data(notifications, PermissionRowsModel::GrantedRole).toBool());
        QCOMPARE(changed.count(), 1);
        // The optional row never holds the label up.
        QCOMPARE(rig.model->finishText(), u"Start Dictating"_qs);
    }

    void finishingIsWrittenAndTheNextStartShowsNoSheet() {
        OnboardingRig rig;
        rig.setGranted(false, false, false, false);
        QVERIFY(rig.showSheet());
        QQuickItem* finish = findItem(rig.view(), u"finishButton"_qs);
        QVERIFY(finish);
        QCOMPARE(finish->property("text").toString(), u"Continue"_qs);
        click(finish);
        QVERIFY(!rig.shell.appState->showOnboarding());
        QTRY_VERIFY(!rig.view());

        // A new run reads the same settings file.
        UserDefaults defaults(rig.shell.dir.filePath(u"Talvo.json"_qs));
        Prefs prefs(defaults, u"en_US"_qs);
        QVERIFY(prefs.onboarded());
        AppState state(*rig.shell.library);
        Startup::Services services;
        services.prefs = &prefs;
        services.library = rig.shell.library.get();
        services.appState = &state;
        Startup startup(services);
        startup.run();
        QVERIFY(!state.showOnboarding());

        // Until then, every start shows it.
        prefs.setOnboarded(false);
        Startup again(services);
        again.run();
        QVERIFY(state.showOnboarding());
    }

    // The caption under the picker follows the recommended model's install: nothing yet, installing by
    // itself, failed (nothing answers on the rig's hub), and a model installed.
    void modelCaptionFollowsTheInstall() {
        OnboardingRig rig;
        const ModelManager::Model& recommended = ModelManager::catalog().last();
        QVERIFY(rig.model->modelCaption().startsWith(u"Download a model for 99 languages."_qs));
        QSignalSpy changed(rig.model.get(), &OnboardingModel::modelCaptionChanged);
        rig.models->downloadModel(recommended);
        QVERIFY(!changed.isEmpty());
        QVERIFY(rig.model->modelCaption().startsWith(u"Large v3 Turbo is installing by itself."_qs));
        QTRY_VERIFY_WITH_TIMEOUT(rig.models->state(recommended).kind() == ModelManager::State::Case::failed, 10000);
        QVERIFY(rig.model->modelCaption().startsWith(u"Large v3 Turbo could not be installed."_qs));
        rig.installModel(ModelManager::catalog().first().id);
        QCOMPARE(rig.model->modelCaption(), u"Whisper is ready: Talvo dictates with it from now on."_qs);
    }

    void unreachableHubShowsTheFailureAndTheSheetStillWorks() {
        // Nothing answers on the rig's hub port.
        OnboardingRig rig;
        rig.setGranted(true, true, false, false);
        const ModelManager::Model& recommended = ModelManager::catalog().last();
        rig.models->downloadModel(recommended);
        QTRY_VERIFY_WITH_TIMEOUT(rig.models->state(recommended).kind() == ModelManager::State::Case::failed, 10000);
        QVERIFY(rig.showSheet());
        QQuickItem* failure = nullptr;
        for (QQuickItem* item : findItems(rig.view(), u"failure"_qs))
            if (item->isVisible())
                failure = item;
        QVERIFY(failure);
        QCOMPARE(failure->property("text").toString(), rig.models->state(recommended).message());
        QVERIFY(!failure->property("text").toString().isEmpty());
        // The caption under the picker says what happened, not that the model is installing.
        QQuickItem* caption = findItem(rig.view(), u"modelCaption"_qs);
        QVERIFY(caption);
        QVERIFY2(caption->property("text").toString().startsWith(u"Large v3 Turbo could not be installed"_qs),
                 qPrintable(caption->property("text").toString()));

        QQuickItem* finish = findItem(rig.view(), u"finishButton"_qs);
        click(finish);
        QVERIFY(rig.shell.prefs->onboarded());
    }

    void longTextWrapsWithinTheWidth_data() {
        QTest::addColumn<double>("desktopPoints");
        QTest::newRow("default text") << 0.0;
        QTest::newRow("larger desktop text") << 16.5;
    }
    void longTextWrapsWithinTheWidth() {
        QFETCH(double, desktopPoints);
        Theme::setDesktopFontPointsForTesting(desktopPoints);
        OnboardingRig rig;
        rig.setGranted(false, false, false, false);
        const bool shown = rig.showSheet();
        Theme::setDesktopFontPointsForTesting(0);
        QVERIFY(shown);
        QQuickItem* view = rig.view();
        QCOMPARE(view->width(), 520.0);
        // The text's own layout settles after the first frame.
        QTest::qWait(200);
        // Every text lies within the sheet's padding, whole.
        const std::function<void(QQuickItem*)> check = [&](QQuickItem* item) {
            if (item->isVisible() && item->inherits("QQuickText") && item->width() > 0) {
                const QRectF area = item->mapRectToItem(view, QRectF(0, 0, item->width(), item->height()));
                const QString text = item->property("text").toString();
                QVERIFY2(area.left() >= 27.5 && area.right() <= 520 - 27.5, qPrintable(text));
                QVERIFY2(!item->property("truncated").toBool(), qPrintable(text));
                QVERIFY2(item->property("contentWidth").toDouble() <= item->width() + 0.5, qPrintable(text));
            }
            for (QQuickItem* child : item->childItems())
                check(child);
        };
        check(view);
    }
};

QTEST_MAIN(TestOnboarding)
#include "tst_onboarding.moc"
