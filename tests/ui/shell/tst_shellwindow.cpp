// The main window on the test X server under its window manager: closing and bringing it back, the
// title following the section, the page rebuilt only on a change and its animation, the settings
// shortcut, Tab reaching every control with an accessible name, and text following the desktop's font.

#include "fakes/DesktopText.h"
#include "fakes/QmlWarnings.h"
#include "fakes/Slowdown.h"
#include "model/AppState.h"
#include "model/Library.h"
#include "ui/gallery/Render.h"
#include "ui/gallery/ShellRig.h"
#include "ui/kit/Toast.h"
#include "ui/recordings/RecordingPages.h"
#include "ui/recordings/RecordingsPageModel.h"
#include "ui/shell/ShellModel.h"
#include "ui/shell/ShellWindow.h"

#include <QAccessible>
#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>

using namespace talvo;

Q_DECLARE_METATYPE(talvo::FixtureSize)

namespace {

QQuickItem* page(QQuickWindow& window) {
    auto* loader = window.findChild<QQuickItem*>(QStringLiteral("page"));
    return loader ? loader->property("item").value<QQuickItem*>() : nullptr;
}

/// Shows the rig's main window, then gives the desktop a font of `points` and the window `width`, as a
/// user with larger text who resizes it would. False if the window did not show or take the width.
bool showAtTextSize(ShellRig& rig, double points, int width) {
    rig.appState->showMainWindow();
    QQuickWindow& window = *rig.window->window();
    if (!waitForFirstFrame(window, test::scaledMs(10000)))
        return false;
    QFont larger = QGuiApplication::font();
    larger.setPointSizeF(points);
    QGuiApplication::setFont(larger);
    window.resize(width, 800);
    return QTest::qWaitFor([&] { return window.width() == width; }, test::scaledMs(5000));
}

/// Whether a scroll bar's handle is drawn: the bar itself stays opaque and the style fades its handle.
bool scrollBarShown(const QQuickItem* bar) {
    const auto* handle = bar->property("contentItem").value<QQuickItem*>();
    return bar->isVisible() && handle && handle->isVisible() && handle->opacity() > 0;
}

/// The first item of C++ type `type` at or under `from`.
QQuickItem* itemOfType(QQuickItem* from, const char* type) {
    return findItem(from, [&](QQuickItem* item) { return item->inherits(type); });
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
        // The brand icon, not the window manager's placeholder.
        const QImage icon = window->icon().pixmap(QSize(32, 32)).toImage();
        QVERIFY(!icon.isNull());
        QVERIFY(icon.pixelColor(16, 4).alpha() == 255 && icon.pixelColor(16, 4).red() > 200);
        QCOMPARE(window->width(), 1240);
        QCOMPARE(window->minimumSize(), QSize(1040, 620));
        QVERIFY(rig.window->hasVisibleWindow());
        rig.appState->setSidebar(SidebarItem::notes);
        QCOMPARE(window->title(), u"Voice Notes — Talvo"_qs);

        window->close();
        QTRY_VERIFY(!window->isVisible());
        QVERIFY(!rig.window->hasVisibleWindow());
        rig.appState->reopen();
        QTRY_VERIFY(window->isVisible());
        QCOMPARE(rig.window->window(), window); // the same window, on the section it showed
        QCOMPARE(window->title(), u"Voice Notes — Talvo"_qs);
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

    // Starting talvo again (reopen), like the tray's "Open Talvo" (showMainWindow), presents the window
    // wherever it went.
    void reopeningAndShowingPresentTheWindow_data() {
        QTest::addColumn<bool>("minimise");
        QTest::addColumn<bool>("reopen");
        QTest::newRow("covered, reopened") << false << true;
        QTest::newRow("minimised, reopened") << true << true;
        QTest::newRow("covered, shown") << false << false;
        QTest::newRow("minimised, shown") << true << false;
    }
    void reopeningAndShowingPresentTheWindow() {
        QFETCH(bool, minimise);
        QFETCH(bool, reopen);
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
        if (minimise) {
            window.showMinimized();
            QTRY_COMPARE(window.visibility(), QWindow::Minimized);
        }
        QVERIFY(!window.isActive());
        if (reopen)
            rig.appState->reopen();
        else
            rig.appState->showMainWindow();
        QTRY_VERIFY(window.isActive());
        QTRY_VERIFY(window.visibility() != QWindow::Minimized);
    }

    void onboardingSheetFollowsTheFlag() {
        const auto sheetOf = [](QQuickWindow& window) {
            return window.findChild<QObject*>(QStringLiteral("onboardingSheet"));
        };
        {
            // Without an onboarding view the flag opens nothing: no empty sheet over the window.
            ShellRig rig(fixture::empty);
            rig.appState->showMainWindow();
            QQuickWindow& window = *rig.window->window();
            QVERIFY(waitForFirstFrame(window, test::scaledMs(10000)));
            rig.appState->setShowOnboarding(true);
            QTest::qWait(100);
            QVERIFY(!sheetOf(window)->property("visible").toBool());
            QVERIFY(rig.appState->showOnboarding());
        }

        ShellRig rig(fixture::empty);
        QFile view(rig.dir.filePath(QStringLiteral("View.qml")));
        QVERIFY(view.open(QIODevice::WriteOnly));
        view.write("import QtQuick\nItem { objectName: \"onboardingContent\"; required property QtObject model;"
                   " implicitWidth: 300; implicitHeight: 2000 }\n");
        view.close();
        QObject viewModel;
        viewModel.setObjectName(QStringLiteral("viewModel"));
        rig.window->setOnboarding(QUrl::fromLocalFile(view.fileName()), &viewModel);
        rig.appState->showMainWindow();
        QQuickWindow& window = *rig.window->window();
        QVERIFY(waitForFirstFrame(window, test::scaledMs(10000)));
        QObject* sheet = sheetOf(window);
        const auto content = [&] { return window.findChild<QQuickItem*>(QStringLiteral("onboardingContent")); };

        // With one, the flag opens the sheet on a view made anew, given its model; Escape leaves it open.
        for (int round = 0; round < 2; ++round) {
            rig.appState->setShowOnboarding(true);
            QTRY_VERIFY(sheet->property("visible").toBool() && content() && content()->isVisible());
            QCOMPARE(content()->property("model").value<QObject*>(), &viewModel);
            // Taller than the window: the sheet keeps within it.
            QVERIFY(sheet->property("height").toDouble() < window.height());
            QCOMPARE(sheet->property("width").toDouble(), 300.0);
            QTest::keyClick(&window, Qt::Key_Escape);
            QTest::qWait(50);
            QVERIFY(rig.appState->showOnboarding());
            QVERIFY(sheet->property("visible").toBool());
            rig.appState->setShowOnboarding(false);
            QTRY_VERIFY(!sheet->property("visible").toBool());
            QTRY_VERIFY(!content());
        }

        // Closing the window clears the flag; the sheet is gone with it.
        rig.appState->setShowOnboarding(true);
        QTRY_VERIFY(sheet->property("visible").toBool());
        window.close();
        QVERIFY(!rig.appState->showOnboarding());
        QTRY_VERIFY(!sheet->property("visible").toBool());
    }

    void cardsOfOneRowAlignFromTheFirstFrame_data() {
        QTest::addColumn<FixtureSize>("library");
        QTest::newRow("uneven rows") << fixture::uneven;
        QTest::newRow("one card empty") << FixtureSize{0, 1};
        QTest::newRow("typical") << fixture::typical;
    }
    void cardsOfOneRowAlignFromTheFirstFrame() {
        QFETCH(FixtureSize, library);
        ShellRig rig(library);
        rig.window->create();
        QQuickWindow& window = *rig.window->window();
        // Read while the first frame is taken over by the renderer: the GUI thread waits then, so the
        // places are those the first frame shows.
        QList<QRectF> first;
        connect(
            &window, &QQuickWindow::afterSynchronizing, this,
            [&] {
                if (!first.isEmpty())
                    return;
                for (const char* name : {"meetingsCard", "notesCard", "filesCard", "historyCard"}) {
                    auto* card = window.findChild<QQuickItem*>(QLatin1String(name));
                    first << (card ? card->mapRectToScene(QRectF(0, 0, card->width(), card->height())) : QRectF());
                }
            },
            Qt::DirectConnection);
        rig.appState->showMainWindow();
        QVERIFY(waitForFirstFrame(window, test::scaledMs(10000)));
        QTRY_COMPARE(first.size(), 4);
        const auto text = [](const QRectF& r) { return u"%1,%2 %3x%4"_qs.arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); };
        for (int row = 0; row < 2; ++row) {
            const QRectF& left = first[2 * row];
            const QRectF& right = first[2 * row + 1];
            QVERIFY2(!left.isEmpty() && !right.isEmpty(), qPrintable(text(left) + u" / "_qs + text(right)));
            QVERIFY2(left.top() == right.top() && left.height() == right.height(),
                     qPrintable(text(left) + u" / "_qs + text(right)));
        }
    }

    // The desktop changes its font while the window shows: every text, the rail's symbols and its rows
    // follow at once, and return when the font does.
    void textFollowsTheDesktopsFontWhileShown_data() {
        QTest::addColumn<double>("points");
        QTest::addColumn<double>("scale");
        QTest::newRow("16.5 points: 1.5x") << 16.5 << 1.5;
        QTest::newRow("13.75 points: 1.25x") << 13.75 << 1.25;
        QTest::newRow("a usual 11 points: as designed") << 11.0 << 1.0;
    }
    void textFollowsTheDesktopsFontWhileShown() {
        QFETCH(double, points);
        QFETCH(double, scale);
        const QFont desktopFont = QGuiApplication::font();
        QVERIFY2(desktopFont.pointSizeF() <= 11, "the test X server's desktop asks for no larger text");
        ShellRig rig(fixture::typical);
        rig.appState->showMainWindow();
        QQuickWindow& window = *rig.window->window();
        QVERIFY(waitForFirstFrame(window, test::scaledMs(10000)));

        struct Sizes {
            // Keyed by address; the guard tells whether it is still the same item (a row made again may
            // reuse the address of one that went).
            QHash<QQuickItem*, std::pair<QPointer<QQuickItem>, double>> textPoints;
            double label = 0, symbol = 0, row = 0;
        };
        const auto measure = [&] {
            Sizes sizes;
            const QQuickItem* label = nullptr;
            const QQuickItem* symbol = nullptr;
            QList<QQuickItem*> items{window.contentItem()};
            while (!items.isEmpty()) {
                QQuickItem* item = items.takeLast();
                items << item->childItems();
                if (item->inherits("QQuickText") && item->property("font").value<QFont>().pointSizeF() > 0)
                    sizes.textPoints.insert(item, {item, item->property("font").value<QFont>().pointSizeF()});
                if (item->objectName() == u"railLabel")
                    label = item;
                else if (item->objectName() == u"railSymbol")
                    symbol = item;
            }
            if (label && symbol) {
                sizes.label = label->implicitHeight();
                sizes.symbol = symbol->width();
                sizes.row = symbol->parentItem()->parentItem()->height();
            }
            return sizes;
        };
        const Sizes before = measure();
        QVERIFY(before.textPoints.size() > 20);
        QVERIFY(before.label > 0 && before.symbol > 0 && before.row > 0);

        // What the platform theme does when the desktop's font changes.
        QFont larger = desktopFont;
        larger.setPointSizeF(points);
        QGuiApplication::setFont(larger);
        const auto restore = qScopeGuard([&] { QGuiApplication::setFont(desktopFont); });
        // The layouts follow on the next frame.
        QTRY_VERIFY2(qAbs(measure().row - 32 * scale) < 0.5, qPrintable(QString::number(measure().row)));
        // Every text still shown has its designed size times `scale`.
        const auto compareTexts = [](const Sizes& from, const Sizes& to, double scale) {
            int compared = 0;
            for (auto it = from.textPoints.cbegin(); it != from.textPoints.cend(); ++it) {
                const auto same = to.textPoints.constFind(it.key());
                if (same == to.textPoints.cend() || it->first.isNull() || same->first.isNull())
                    continue;
                if (qAbs(same->second - it->second * scale) > 1e-6)
                    return u"%1: %2 → %3"_qs.arg(it.key()->property("text").toString()).arg(it->second).arg(same->second);
                ++compared;
            }
            return compared > 20 ? QString() : u"only %1 texts in both"_qs.arg(compared);
        };
        const Sizes after = measure();
        QCOMPARE(compareTexts(before, after, scale), QString());
        QVERIFY2(qAbs(after.label / before.label - scale) < 0.15, qPrintable(QString::number(after.label)));
        QVERIFY2(qAbs(after.symbol / before.symbol - scale) < 0.15, qPrintable(QString::number(after.symbol)));

        // The desktop's font back: everything as designed again.
        QGuiApplication::setFont(desktopFont);
        QTRY_COMPARE(measure().row, before.row);
        const Sizes back = measure();
        QCOMPARE(compareTexts(before, back, 1), QString());
        QCOMPARE(back.symbol, before.symbol);
        QCOMPARE(back.row, before.row);
    }

    // The desktop's font changes while the permission banner shows or hides: the page lays out again
    // and settles, without Qt finding a polish loop (a layout that keeps asking for itself). Hidden, the
    // banner is given no size by the page; its row must not lay out its wrapped text at none.
    void fontChangeSettlesWithTheBannerShownOrHidden_data() {
        QTest::addColumn<bool>("shown");
        QTest::newRow("shown") << true;
        QTest::newRow("hidden") << false;
    }
    void fontChangeSettlesWithTheBannerShownOrHidden() {
        QFETCH(bool, shown);
        const QFont desktopFont = QGuiApplication::font();
        ShellRig rig(fixture::typical);
        rig.setPermissions(!shown, !shown);
        rig.appState->showMainWindow();
        QQuickWindow& window = *rig.window->window();
        QVERIFY(waitForFirstFrame(window, test::scaledMs(10000)));
        auto* allow = window.findChild<QQuickItem*>(u"allowAccessibility"_qs);
        QVERIFY(allow);
        QTRY_COMPARE(allow->isVisible(), shown);

        const test::QmlWarnings warnings;
        const auto restore = qScopeGuard([&] { QGuiApplication::setFont(desktopFont); });
        // Every half point from smaller than usual to twice the usual size, then back to the usual.
        QList<double> sizes;
        for (double points = 8; points <= 22; points += 0.5)
            sizes << points;
        sizes << 11;
        for (double points : sizes) {
            QFont font = desktopFont;
            font.setPointSizeF(points);
            QGuiApplication::setFont(font);
            // A few frames for the layouts to follow.
            for (int frame = 0; frame < 3; ++frame) {
                window.update();
                QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
                QVERIFY(swapped.wait(test::scaledMs(2000)));
            }
            QCOMPARE(allow->isVisible(), shown);
            // The button grows with its text, keeping room above and below it.
            auto* label = allow->property("contentItem").value<QQuickItem*>();
            QVERIFY(label);
            QVERIFY2(!shown || label->implicitHeight() + 6 <= allow->height(),
                     qPrintable(u"%1 points: text %2 high in %3"_qs.arg(points).arg(label->implicitHeight()).arg(allow->height())));
        }
        QCOMPARE(warnings.lines(), QStringList());

        // Shown at last (again, or for the first time), its buttons lie inside it.
        rig.setPermissions(false, false);
        QTRY_VERIFY(allow->isVisible());
        QQuickItem* banner = allow->parentItem()->parentItem();
        const auto inside = [&] {
            const QRectF button = allow->mapRectToItem(banner, QRectF(0, 0, allow->width(), allow->height()));
            return banner->width() > 0 && button.left() >= 0 && button.right() <= banner->width()
                   && button.top() >= 0 && button.bottom() <= banner->height();
        };
        QTRY_VERIFY(inside());
    }

    // The desktop's larger text at the window's least width and at a common one, on a meeting with its
    // inspector: no text runs past the window or out of what clips it (it elides or wraps instead),
    // the talk card's texts show whole, the title has room for each of its words so it wraps only between
    // them, and the inspector shows where there is room for it beside a readable page.
    void columnsShareTheWidthAtLargerText_data() {
        QTest::addColumn<double>("points");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("beside"); // the details beside the page, else over it
        QTest::newRow("1x at 1040") << 11.0 << 1040 << true;
        QTest::newRow("1.25x at 1040") << 13.75 << 1040 << true;
        QTest::newRow("1.25x at 1280") << 13.75 << 1280 << true;
        QTest::newRow("1.5x at 1040: details over the page") << 16.5 << 1040 << false;
        QTest::newRow("1.5x at 1280") << 16.5 << 1280 << true;
        QTest::newRow("2x at 1040: details over the page") << 22.0 << 1040 << false;
        QTest::newRow("2x at 1280") << 22.0 << 1280 << true;
    }
    void columnsShareTheWidthAtLargerText() {
        QFETCH(double, points);
        QFETCH(int, width);
        QFETCH(bool, beside);
        const test::DesktopText desktopText;
        ShellRig rig(fixture::typical);
        const auto meeting = std::find_if(rig.library->recordings().cbegin(), rig.library->recordings().cend(),
                                          [](const Recording& r) { return r.title.contains(u"planning"_qs); });
        QVERIFY(meeting != rig.library->recordings().cend());
        rig.appState->setSidebar(SidebarItem::meetings);
        rig.appState->setSelectedRecording(meeting->id);
        QVERIFY(showAtTextSize(rig, points, width));
        QQuickWindow& window = *rig.window->window();

        const auto find = [&](const QString& name) { return findItem(window.contentItem(), name); };
        // The first fault found, or nothing.
        const auto fault = [&]() -> QString {
            QList<QQuickItem*> items{window.contentItem()};
            while (!items.isEmpty()) {
                QQuickItem* item = items.takeLast();
                if (!item->isVisible() || item->opacity() == 0)
                    continue;
                items << item->childItems();
                const bool text = item->inherits("QQuickText");
                if (!text && !item->inherits("QQuickTextEdit"))
                    continue;
                // What the text paints: past its width unless it elides or wraps.
                const double painted = std::max(item->width(), item->property("contentWidth").toDouble());
                QRectF shown = item->mapRectToScene(QRectF(0, 0, painted, item->height()));
                const QString what = item->property("text").toString();
                for (QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
                    if (!up->clip())
                        continue;
                    const QRectF clip = up->mapRectToScene(up->boundingRect());
                    if (shown.bottom() <= clip.top() || shown.top() >= clip.bottom())
                        break; // scrolled out of sight
                    if (shown.left() < clip.left() - 0.5 || shown.right() > clip.right() + 0.5)
                        return u"\"%1\" at %2..%3 is cut by %4..%5"_qs.arg(what).arg(shown.left()).arg(shown.right())
                            .arg(clip.left()).arg(clip.right());
                }
                if (shown.left() < -0.5 || shown.right() > window.width() + 0.5)
                    return u"\"%1\" at %2..%3 runs out of the window"_qs.arg(what).arg(shown.left()).arg(shown.right());
                if (text && item->property("truncated").toBool() && find(u"talkCard"_qs)->isAncestorOf(item))
                    return u"the talk card's \"%1\" is shortened"_qs.arg(what);
            }
            return {};
        };
        QTRY_COMPARE(fault(), QString());

        QQuickItem* title = find(u"titleField"_qs);
        QVERIFY(title);
        const QFontMetricsF metrics(title->property("font").value<QFont>());
        for (const QString& word : meeting->title.split(u' '))
            QVERIFY2(metrics.horizontalAdvance(word) <= title->width(),
                     qPrintable(u"\"%1\" is %2 wide in %3"_qs.arg(word).arg(metrics.horizontalAdvance(word)).arg(title->width())));

        // The search box holds its line of text with room above and below, at every text size.
        QQuickItem* search = find(u"searchField"_qs);
        QVERIFY(search);
        QQuickItem* input = itemOfType(search, "QQuickTextInput");
        QVERIFY(input);
        QVERIFY2(input->implicitHeight() + 6 <= search->height(),
                 qPrintable(u"a line %1 high in a box %2 high"_qs.arg(input->implicitHeight()).arg(search->height())));
        if (points <= 11)
            QCOMPARE(search->height(), 28.0);

        // The empty tag field shows its whole prompt, not "Add …".
        QQuickItem* tags = find(u"tagField"_qs);
        QVERIFY(tags);
        const QFontMetricsF tagMetrics(tags->property("font").value<QFont>());
        const double prompt = tagMetrics.horizontalAdvance(tags->property("placeholderText").toString());
        QVERIFY2(prompt <= tags->width(), qPrintable(u"a prompt %1 wide in a field %2 wide"_qs.arg(prompt).arg(tags->width())));

        // Over the page, the details come when asked for.
        rig.recordings->page(RecordingKind::meeting).setShowInspector(true);
        QQuickItem* shownInspector = nullptr;
        QTRY_VERIFY((shownInspector = find(u"inspector"_qs)) && shownInspector->isVisible() &&
                    shownInspector->width() >= 240); // laid out at its least width or more
        QCOMPARE(find(u"inspectorOverlay"_qs)->isVisible(), !beside);
        {
            const QRectF box = shownInspector->mapRectToScene(shownInspector->boundingRect());
            QVERIFY2(box.right() <= window.width() + 0.5, qPrintable(QString::number(box.right())));
            // The details' names show whole: a row too narrow for name and value side by side puts the value
            // under its name (at twice the text "Recorded" read "R…"). A value wider than the whole column
            // still ends in "…".
            int details = 0;
            const auto texts = findItems(shownInspector, [](QQuickItem* item) {
                return item->inherits("QQuickText") && item->isVisible();
            });
            for (QQuickItem* item : texts) {
                const QString what = item->property("text").toString();
                if (what == u"Recorded" || what == u"Length" || what == u"Language" || what == u"Speech model") {
                    ++details;
                    QVERIFY2(!item->property("truncated").toBool(), qPrintable(u"\"%1\" is shortened (%2 of %3 wide, %4 lines)"_qs.arg(what).arg(item->width()).arg(item->implicitWidth()).arg(item->property("lineCount").toInt())));
                }
            }
            QCOMPARE(details, 4);
            // Every action button lies inside the inspector's column.
            for (const char* name : {"export", "showFiles", "delete"}) {
                QQuickItem* button = find(QString::fromLatin1(name));
                QVERIFY(button);
                const QRectF r = button->mapRectToScene(button->boundingRect());
                QVERIFY2(r.left() >= box.left() && r.right() <= box.right(), name);
            }
        }
    }

    // When the window narrows until the details no longer fit beside the page, the page shows first and
    // the details come with the toggle; over the page they take the pointer, so nothing beneath them
    // shows its hover or takes a click.
    void detailsOverThePageComeWhenAskedAndTakeThePointer() {
        const test::DesktopText desktopText;
        ShellRig rig(fixture::typical);
        const auto meeting =
            std::find_if(rig.library->recordings().cbegin(), rig.library->recordings().cend(),
                         [](const Recording& r) { return r.title.contains(u"planning"_qs); });
        QVERIFY(meeting != rig.library->recordings().cend());
        rig.appState->setSidebar(SidebarItem::meetings);
        rig.appState->setSelectedRecording(meeting->id);
        QVERIFY(showAtTextSize(rig, 16.5, 1280));
        QQuickWindow& window = *rig.window->window();
        const auto find = [&](const QString& name) { return findItem(window.contentItem(), name); };
        RecordingsPageModel& page = rig.recordings->page(RecordingKind::meeting);
        QTRY_VERIFY(find(u"inspector"_qs) && find(u"inspector"_qs)->isVisible());
        QVERIFY(page.showInspector());
        QVERIFY(!find(u"inspectorOverlay"_qs)->isVisible());

        window.resize(1040, 800);
        QTRY_COMPARE(window.width(), 1040);
        QTRY_VERIFY(!page.showInspector());
        QQuickItem* title = find(u"titleField"_qs);
        QVERIFY(title && title->isVisible());

        QQuickItem* toggle = find(u"inspectorButton"_qs);
        QVERIFY(toggle && toggle->isVisible());
        QTest::mouseClick(&window, Qt::LeftButton, {},
                          toggle->mapToScene(QPointF(toggle->width() / 2, toggle->height() / 2)).toPoint());
        QTRY_VERIFY(page.showInspector());
        QQuickItem* overlay = find(u"inspectorOverlay"_qs);
        QTRY_VERIFY(overlay->isVisible());
        // One set of details, the one over the page.
        const auto shownInspectors = [&] {
            return findItems(window.contentItem(), [](QQuickItem* item) {
                return item->objectName() == u"inspector"_qs && item->isVisible();
            });
        };
        QTRY_COMPARE(shownInspectors().size(), 1);
        QVERIFY(overlay->isAncestorOf(shownInspectors().first()));
        // The page's Delete button lies under the panel's top edge, beside the panel's own hide button.
        QQuickItem* trash = find(u"deleteButton"_qs);
        QQuickItem* hide = find(u"hideInspector"_qs);
        QVERIFY(trash && hide);
        const QRectF panel = overlay->mapRectToScene(overlay->boundingRect());
        const QPointF under = trash->mapToScene(QPointF(trash->width() / 2, trash->height() / 2));
        QVERIFY2(panel.contains(under) && !hide->mapRectToScene(hide->boundingRect()).contains(under),
                 qPrintable(u"panel from %1, Delete at %2"_qs.arg(panel.left()).arg(under.x())));
        // The pointer over it shows nothing of the page beneath (the Delete button's tooltip), and a click
        // there does not delete.
        QTest::mouseMove(&window, under.toPoint());
        QTest::qWait(100);
        QVERIFY(!trash->property("hovered").toBool());
        QSignalSpy deleteClicked(trash, SIGNAL(clicked()));
        QTest::mouseClick(&window, Qt::LeftButton, {}, under.toPoint());
        QTest::qWait(100);
        QCOMPARE(deleteClicked.count(), 0);
        QVERIFY(page.showInspector());
    }

    // The list's button for a new recording holds its whole title at every text size: the longest,
    // "Transcribe a File…", ran past the button and its column at twice the text.
    void newButtonHoldsItsTitleAtLargerText_data() {
        QTest::addColumn<double>("points");
        QTest::addColumn<SidebarItem>("section");
        QTest::newRow("1x files") << 11.0 << SidebarItem::files;
        QTest::newRow("1.5x files") << 16.5 << SidebarItem::files;
        QTest::newRow("2x files") << 22.0 << SidebarItem::files;
        QTest::newRow("2x meetings") << 22.0 << SidebarItem::meetings;
    }
    void newButtonHoldsItsTitleAtLargerText() {
        QFETCH(double, points);
        QFETCH(SidebarItem, section);
        const test::DesktopText desktopText;
        ShellRig rig(fixture::typical);
        rig.appState->setSidebar(section);
        QVERIFY(showAtTextSize(rig, points, 1040));
        QQuickWindow& window = *rig.window->window();
        QQuickItem* button = nullptr;
        QTRY_VERIFY((button = findItem(window.contentItem(), u"newButton"_qs)) && button->isVisible());
        QQuickItem* title = itemOfType(button, "QQuickText");
        QVERIFY(title);
        const auto fault = [&]() -> QString {
            const QRectF box = button->mapRectToScene(button->boundingRect());
            const QRectF shown = title->mapRectToScene(
                QRectF(0, 0, std::max(title->width(), title->property("contentWidth").toDouble()),
                       std::max(title->height(), title->property("contentHeight").toDouble())));
            if (!box.contains(shown))
                return u"\"%1\" at %2..%3 x %4..%5 in a button at %6..%7 x %8..%9"_qs
                    .arg(title->property("text").toString()).arg(shown.left()).arg(shown.right()).arg(shown.top())
                    .arg(shown.bottom()).arg(box.left()).arg(box.right()).arg(box.top()).arg(box.bottom());
            return {};
        };
        QTRY_COMPARE(fault(), QString());
        if (points <= 11)
            QCOMPARE(button->height(), 32.0);
    }

    // The sections column at the desktop's larger text, at the window's least and usual widths: every
    // row shows its name and count whole (nothing shortened with "…" or cut by the column), the column
    // keeps its designed width at the usual text and the page beside it keeps the rest of the window.
    void railRowsShowTheirWordsAtLargerText_data() {
        QTest::addColumn<double>("points");
        QTest::addColumn<int>("width");
        QTest::addColumn<SidebarItem>("selected");
        QTest::newRow("1x at 1040") << 11.0 << 1040 << SidebarItem::history;
        QTest::newRow("1x at 1240") << 11.0 << 1240 << SidebarItem::meetings;
        QTest::newRow("1.5x at 1040") << 16.5 << 1040 << SidebarItem::history;
        QTest::newRow("1.5x at 1240") << 16.5 << 1240 << SidebarItem::meetings;
        QTest::newRow("2x at 1040, History chosen") << 22.0 << 1040 << SidebarItem::history;
        QTest::newRow("2x at 1040, Meetings chosen") << 22.0 << 1040 << SidebarItem::meetings;
        QTest::newRow("2x at 1240") << 22.0 << 1240 << SidebarItem::overview;
    }
    void railRowsShowTheirWordsAtLargerText() {
        QFETCH(double, points);
        QFETCH(int, width);
        QFETCH(SidebarItem, selected);
        const test::DesktopText desktopText;
        ShellRig rig(fixture::typical);
        rig.appState->setSidebar(selected);
        QVERIFY(showAtTextSize(rig, points, width));
        QQuickWindow& window = *rig.window->window();
        auto* rail = window.findChild<QQuickItem*>(u"rail"_qs);
        auto* pageArea = window.findChild<QQuickItem*>(u"pageArea"_qs);
        QVERIFY(rail && pageArea);

        // The rows' names and counts, the headings and the settings link: every text of the column but the
        // talk card's, which wraps.
        const auto texts = [&] {
            QList<QQuickItem*> found;
            QList<QQuickItem*> items{rail};
            while (!items.isEmpty()) {
                QQuickItem* item = items.takeLast();
                if (!item->isVisible() || item->objectName() == u"talkCard")
                    continue;
                items << item->childItems();
                if (item->inherits("QQuickText") && !item->property("text").toString().isEmpty())
                    found << item;
            }
            return found;
        };
        const auto fault = [&]() -> QString {
            const QList<QQuickItem*> found = texts();
            if (found.size() < 12)
                return u"only %1 texts in the column"_qs.arg(found.size());
            const QRectF column = rail->mapRectToScene(rail->boundingRect());
            for (QQuickItem* text : found) {
                const QString what = text->property("text").toString();
                if (text->property("truncated").toBool())
                    return u"\"%1\" is shortened"_qs.arg(what);
                const QRectF shown =
                    text->mapRectToScene(QRectF(0, 0, std::max(text->width(), text->property("contentWidth").toDouble()),
                                                text->height()));
                // Inside the rows' margins: ten in from the rows, which lie ten in from the column.
                if (shown.left() < column.left() + 20 - 0.5 || shown.right() > column.right() - 20 + 0.5)
                    return u"\"%1\" at %2..%3 in a column at %4..%5"_qs.arg(what).arg(shown.left()).arg(shown.right())
                        .arg(column.left()).arg(column.right());
            }
            return {};
        };
        QTRY_COMPARE(fault(), QString());
        // Where the column is taller than the window (2x on an 800-high window) its scroll bar says so at rest.
        auto* scroll = findItem(rail, u"railScroll"_qs);
        auto* bar = findItem(rail, u"railScrollBar"_qs);
        QVERIFY(scroll && bar);
        const bool more = scroll->property("contentHeight").toReal() > scroll->height();
        QCOMPARE(more, points >= 22);
        QTRY_COMPARE(scrollBarShown(bar), more);
        if (points <= 11) {
            QCOMPARE(rail->width(), 214.0);
            // The settings link's shortcut shows where it has room.
            auto* shortcut = rail->findChild<QQuickItem*>(u"settingsShortcut"_qs);
            QVERIFY(shortcut && shortcut->isVisible());
        }
        QTRY_COMPARE(pageArea->x(), rail->width());
        QTRY_COMPARE(pageArea->x() + pageArea->width(), double(width));
        // The column grows only as far as its words need.
        QVERIFY2(rail->width() <= 214 || rail->width() == rail->implicitWidth(), qPrintable(QString::number(rail->width())));
    }

    // At the default size with the model banner shown the page is taller than the window: the scroll
    // bar says so at rest, and Tab into a row below the fold brings it, ring and all, into view.
    void focusStaysInViewAndTheScrollBarShowsThereIsMore() {
        ShellRig rig(fixture::typical);
        rig.appState->showMainWindow();
        QQuickWindow& window = *rig.window->window();
        QVERIFY(waitForFirstFrame(window, test::scaledMs(10000)));
        window.requestActivate();
        QTRY_VERIFY(window.isActive());
        auto* flick = window.findChild<QQuickItem*>(u"pageScroll"_qs);
        auto* bar = window.findChild<QQuickItem*>(u"pageScrollBar"_qs);
        QVERIFY(flick && bar);
        QTRY_VERIFY(flick->property("contentHeight").toReal() > flick->height());
        QTRY_VERIFY(scrollBarShown(bar));
        int below = 0;
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(&window, Qt::Key_Tab);
            QQuickItem* item = window.activeFocusItem();
            QVERIFY(item);
            if (!flick->isAncestorOf(item))
                continue;
            // The ring lies 3 outside the control.
            const QRectF ring = item->mapRectToItem(flick, QRectF(-3, -3, item->width() + 6, item->height() + 6));
            if (item->mapRectToItem(flick->property("contentItem").value<QQuickItem*>(), QRectF(0, 0, 1, 1)).y()
                > flick->height())
                ++below;
            QVERIFY2(ring.top() >= 0 && ring.bottom() <= flick->height(),
                     qPrintable(u"%1 at %2..%3 of %4"_qs.arg(QAccessible::queryAccessibleInterface(item)->text(QAccessible::Name))
                                    .arg(ring.top()).arg(ring.bottom()).arg(flick->height())));
        }
        QVERIFY(below > 0); // some controls did lie below the fold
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
