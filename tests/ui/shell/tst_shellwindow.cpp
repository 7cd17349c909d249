// The main window on the test X server under its window manager: closing and bringing it back, the
// title following the section, the page rebuilt only on a change, and Tab reaching every control with
// an accessible name.

#include "model/AppState.h"
#include "ui/gallery/Render.h"
#include "ui/gallery/ShellRig.h"
#include "ui/kit/Toast.h"
#include "ui/shell/ShellModel.h"
#include "ui/shell/ShellWindow.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QRegularExpression>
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
        QVERIFY(waitForFirstFrame(*window));
        QCOMPARE(window->objectName(), u"main"_qs);
        QCOMPARE(window->size(), QSize(1240, 800));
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
    }

    void thePageIsRebuiltOnlyOnASectionChange() {
        ShellRig rig(fixture::empty);
        rig.appState->showMainWindow();
        QQuickWindow& window = *rig.window->window();
        QVERIFY(waitForFirstFrame(window));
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

    void onboardingSheetFollowsTheFlag() {
        ShellRig rig(fixture::empty);
        rig.appState->showMainWindow();
        QQuickWindow& window = *rig.window->window();
        QVERIFY(waitForFirstFrame(window));
        rig.appState->setShowOnboarding(true);
        QTRY_VERIFY(window.findChild<QObject*>(QStringLiteral("onboardingClose")));
        auto* close = qobject_cast<QQuickItem*>(window.findChild<QObject*>(QStringLiteral("onboardingClose")));
        QTRY_VERIFY(close && close->isVisible());
        QTest::keyClick(&window, Qt::Key_Escape);
        QTRY_VERIFY(!rig.appState->showOnboarding());
    }

    void tabReachesEveryControlWithAName() {
        ShellRig rig(fixture::typical);
        rig.appState->showMainWindow();
        QQuickWindow& window = *rig.window->window();
        QVERIFY(waitForFirstFrame(window));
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
