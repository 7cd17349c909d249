// The main window on the test X server under its window manager: closing and bringing it back, the
// title following the section, the page rebuilt only on a change and its animation, the settings
// shortcut, and Tab reaching every control with an accessible name.

#include "fakes/Slowdown.h"
#include "model/AppState.h"
#include "ui/gallery/Render.h"
#include "ui/gallery/ShellRig.h"
#include "ui/kit/Toast.h"
#include "ui/shell/ShellModel.h"
#include "ui/shell/ShellWindow.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

using namespace talvo;

namespace {

QQuickItem* page(QQuickWindow& window) {
    auto* loader = window.findChild<QQuickItem*>(QStringLiteral("page"));
    return loader ? loader->property("item").value<QQuickItem*>() : nullptr;
}

} // namespace

class TestShellWindow : public QObject {
    Q_OBJECT

private slots:
    void showMainWindowBringsAClosedWindowBack() {
        ShellRig rig(fixture::typical);
        QVERIFY(!rig.window->hasVisibleWindow());
        rig.appState->showMainWindow();
        QQuickWindow* window = rig.window->window();
        QVERIFY(window);
        QVERIFY(waitForFirstFrame(*window, test::scaledMs(10000)));
        QCOMPARE(window->objectName(), u"main"_qs);
        QCOMPARE(window->width(), 1240);
        QCOMPARE(window->minimumSize(), QSize(1040, 620));
        QVERIFY(rig.window->hasVisibleWindow());
        rig.appState->setSidebar(SidebarItem::notes);
        QCOMPARE(window->title(), u"Voice Notes"_qs);

        window->close();
        QTRY_VERIFY(!window->isVisible());
        QVERIFY(!rig.window->hasVisibleWindow());
        rig.appState->reopen();
        QTRY_VERIFY(window->isVisible());
        QCOMPARE(rig.window->window(), window); // the same window, on the section it showed
        QCOMPARE(window->title(), u"Voice Notes"_qs);
        QTRY_VERIFY(window->isActive());
        // The same through showMainWindow, as the tray's "Open Talvo" asks.
        window->close();
        QTRY_VERIFY(!window->isVisible());
        rig.appState->showMainWindow();
        QTRY_VERIFY(window->isVisible());
        QTRY_VERIFY(window->isActive());
        QCOMPARE(rig.window->window(), window);
    }

    void theFirstSizeFitsTheScreenWithItsFrame() {
        ShellRig rig(fixture::empty);
        rig.appState->showMainWindow();
        QQuickWindow& window = *rig.window->window();
        QVERIFY(waitForFirstFrame(window));
        // The test screen is 1280x800: the designed 1240x800 fits across, but not with the title bar.
        const QRect available = window.screen()->availableGeometry();
        QCOMPARE(available.size(), QSize(1280, 800));
        QTRY_VERIFY(!window.frameMargins().isNull());
        QVERIFY(window.frameMargins().top() > 0);
        const auto frameText = [&] {
            const QRect f = window.frameGeometry();
            return QStringLiteral("frame at %1,%2 %3x%4").arg(f.x()).arg(f.y()).arg(f.width()).arg(f.height());
        };
        const bool fitsInHeight =
            QTest::qWaitFor([&] { return window.frameGeometry().height() <= available.height(); }, 2000);
        QVERIFY2(fitsInHeight, qPrintable(frameText()));
        QVERIFY(window.frameGeometry().width() <= available.width());
        QCOMPARE(window.width(), 1240);
        QVERIFY(window.height() >= window.minimumHeight());
        // Placed by the window manager, all of it is on the screen.
        const bool onScreen = QTest::qWaitFor([&] { return available.contains(window.frameGeometry()); }, 2000);
        QVERIFY2(onScreen, qPrintable(frameText()));
    }

    void thePageIsRebuiltOnlyOnASectionChange() {
        ShellRig rig(fixture::empty);
        rig.appState->showMainWindow();
        QQuickWindow& window = *rig.window->window();
        QVERIFY(waitForFirstFrame(window, test::scaledMs(10000)));
        QPointer<QQuickItem> first = page(window);
        QVERIFY(first);
        rig.appState->setSidebar(SidebarItem::overview);
        QCOMPARE(page(window), first.data());
        rig.appState->setSidebar(SidebarItem::meetings);
        QTRY_VERIFY(!first); // the old page is gone
        QPointer<QQuickItem> meetings = page(window);
        rig.appState->setSidebar(SidebarItem::notes);
        QTRY_VERIFY(!meetings); // a list of another kind is a new page too
        QCOMPARE(page(window)->property("title").toString(), u"Voice Notes"_qs);
    }

    void theLeavingPageFadesOutAndSinksWhileTheNewOneComesIn() {
        ShellRig rig(fixture::empty);
        rig.appState->showMainWindow();
        QQuickWindow& window = *rig.window->window();
        QVERIFY(waitForFirstFrame(window, test::scaledMs(10000)));
        QPointer<QQuickItem> overview = page(window);
        QVERIFY(overview);
        QQuickItem* overviewSlot = overview->parentItem();
        QTRY_COMPARE(overviewSlot->opacity(), 1.0);
        QCOMPARE(overviewSlot->y(), 0.0);

        rig.appState->setSidebar(SidebarItem::history);
        // Both are there at once: the new page on top, the old one leaving, no longer taking input.
        QCOMPARE(overviewSlot->property("item").value<QQuickItem*>(), overview.data());
        QQuickItem* history = page(window);
        QVERIFY(history && history != overview);
        QCOMPARE(window.findChild<QQuickItem*>(u"leavingPage"_qs), overviewSlot);
        QVERIFY(!overviewSlot->isEnabled());
        QVERIFY(history->parentItem()->z() > overviewSlot->z());
        // Followed frame by frame, the old page only fades and sinks, by 6 points at most, until it is gone.
        double opacity = overviewSlot->opacity(), y = overviewSlot->y();
        while (overview) {
            QVERIFY(overviewSlot->opacity() <= opacity && overviewSlot->y() >= y && overviewSlot->y() <= 6.0);
            opacity = overviewSlot->opacity();
            y = overviewSlot->y();
            QVERIFY(QTest::qWaitFor([&] { return !overview || overviewSlot->y() != y; }, 2000));
        }
        QCOMPARE(overviewSlot->y(), 6.0);
        // The new page has risen into place.
        QTRY_COMPARE(history->parentItem()->opacity(), 1.0);
        QCOMPARE(history->parentItem()->y(), 0.0);
    }

    void quickChangesLeaveOnlyTheLastPage() {
        ShellRig rig(fixture::empty);
        rig.appState->showMainWindow();
        QQuickWindow& window = *rig.window->window();
        QVERIFY(waitForFirstFrame(window, test::scaledMs(10000)));
        QPointer<QQuickItem> overview = page(window);
        QQuickItem* firstSlot = overview->parentItem();
        rig.appState->setSidebar(SidebarItem::history);
        QPointer<QQuickItem> history = page(window);
        rig.appState->setSidebar(SidebarItem::meetings);
        // The first page had not finished leaving; its place is taken at once by the newest page, and
        // the second page leaves in its turn.
        QCOMPARE(page(window)->parentItem(), firstSlot);
        QVERIFY(history && history->parentItem() != firstSlot);
        QTRY_VERIFY(!overview);
        QTRY_VERIFY(!history);
        QCOMPARE(page(window)->property("title").toString(), u"Meetings"_qs);
        QTRY_COMPARE(page(window)->parentItem()->opacity(), 1.0);
        const auto shown = window.findChildren<QQuickItem*>(u"leavingPage"_qs);
        QCOMPARE(shown.size(), 1);
        QVERIFY(!shown.first()->property("item").value<QQuickItem*>());
    }

    void settingsShortcutAsksForTheSettings() {
        ShellRig rig(fixture::empty);
        rig.appState->showMainWindow();
        QQuickWindow& window = *rig.window->window();
        QVERIFY(waitForFirstFrame(window, test::scaledMs(10000)));
        window.requestActivate();
        QTRY_VERIFY(window.isActive());
        QTest::keyClick(&window, Qt::Key_Comma, Qt::ControlModifier);
        QTRY_COMPARE(rig.settingsOpened, 1);
        QCOMPARE(rig.appState->sidebar(), SidebarItem::overview);
    }

    void showMainWindowRaisesItOverAnotherWindow() {
        ShellRig rig(fixture::empty);
        rig.appState->showMainWindow();
        QQuickWindow& window = *rig.window->window();
        QVERIFY(waitForFirstFrame(window, test::scaledMs(10000)));
        QTRY_VERIFY(window.isActive());
        QQuickWindow other;
        other.setTitle(u"Other"_qs);
        other.resize(400, 300);
        other.show();
        other.requestActivate();
        QTRY_VERIFY(other.isActive());
        QVERIFY(!window.isActive());
        rig.appState->showMainWindow();
        QTRY_VERIFY(window.isActive());
    }

    void onboardingSheetFollowsTheFlag() {
        ShellRig rig(fixture::empty);
        rig.appState->showMainWindow();
        QQuickWindow& window = *rig.window->window();
        QVERIFY(waitForFirstFrame(window, test::scaledMs(10000)));
        QObject* sheet = window.findChild<QObject*>(QStringLiteral("onboardingSheet"));
        QVERIFY(sheet);
        const auto sheetShown = [&] {
            auto* content = window.findChild<QQuickItem*>(QStringLiteral("onboardingContent"));
            return sheet->property("visible").toBool() && content && content->isVisible();
        };

        // Without an onboarding view the flag opens nothing: no empty sheet over the window.
        rig.appState->setShowOnboarding(true);
        QTest::qWait(100);
        QVERIFY(!sheet->property("visible").toBool());
        QVERIFY(rig.appState->showOnboarding());
        rig.appState->setShowOnboarding(false);

        QQmlComponent view(qmlEngine(&window));
        view.setData("import QtQuick\nItem { objectName: \"onboardingContent\" }", QUrl());
        QVERIFY2(view.isReady(), qPrintable(view.errorString()));
        window.setProperty("onboarding", QVariant::fromValue(&view));

        // With one, the flag opens the sheet; Escape closes it and clears the flag; it opens again.
        for (int round = 0; round < 2; ++round) {
            rig.appState->setShowOnboarding(true);
            QTRY_VERIFY(sheetShown());
            QTest::keyClick(&window, Qt::Key_Escape);
            QTRY_VERIFY(!rig.appState->showOnboarding());
            QTRY_VERIFY(!sheetShown());
        }
    }

    void tabReachesEveryControlWithAName() {
        ShellRig rig(fixture::typical);
        rig.appState->showMainWindow();
        QQuickWindow& window = *rig.window->window();
        QVERIFY(waitForFirstFrame(window, test::scaledMs(10000)));
        window.requestActivate();
        QTRY_VERIFY(window.isActive());
        QStringList names;
        QQuickItem* first = nullptr;
        for (int i = 0; i < 60; ++i) {
            QTest::keyClick(&window, Qt::Key_Tab);
            QQuickItem* item = window.activeFocusItem();
            QVERIFY(item);
            if (item == first)
                break;
            if (!first)
                first = item;
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
            QVERIFY(accessible);
            const QString name = accessible->text(QAccessible::Name);
            QVERIFY2(!name.isEmpty(), qPrintable(item->metaObject()->className()));
            names << name;
        }
        // The rail, then the overview's banner button, tiles and statistics cards, then each card's header
        // followed by its rows.
        QCOMPARE(names.mid(0, 13),
                 (QStringList{u"Overview"_qs, u"Meetings"_qs, u"Notes"_qs, u"Files"_qs, u"History"_qs, u"Ask"_qs,
                              u"Words"_qs, u"Settings"_qs, u"Download (1.6 GB)"_qs, u"Ask Talvo"_qs,
                              u"Record meeting"_qs, u"Voice note"_qs, u"Transcribe"_qs}));
        QVERIFY(names[13].startsWith(u"Words today: "_qs));
        QVERIFY(names[15].startsWith(u"Streak: "_qs));
        QVERIFY(names[16].startsWith(u"Audio transcribed: "_qs));
        QStringList headers;
        for (const QString& card : {u"Meetings"_qs, u"Notes"_qs, u"Files"_qs, u"History"_qs})
            headers << names.mid(17).filter(QRegularExpression(u"^"_qs + card + u"$"_qs)).mid(0, 1);
        QCOMPARE(headers, (QStringList{u"Meetings"_qs, u"Notes"_qs, u"Files"_qs, u"History"_qs}));
        QCOMPARE(names.size(), 17 + 4 + 4 * 3); // three rows under each header of the typical library
    }
};

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    TestShellWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shellwindow.moc"
