// The main window, the settings window and the soft shadows at the scale factor of QT_SCALE_FACTOR, on
// the test X server's 1280x800 screen; CTest runs it at 1, 1.25, 1.5 and 2.

#include "fakes/Slowdown.h"
#include "model/AppState.h"
#include "ui/gallery/Render.h"
#include "ui/gallery/SettingsRig.h"
#include "ui/gallery/ShellRig.h"
#include "model/Library.h"
#include "ui/recordings/RecordingPages.h"
#include "ui/settings/SettingsModel.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/kit/Shadows.h"
#include "ui/shell/ShellWindow.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

#include <cmath>
#include <functional>
#include <memory>

using namespace talvo;

class TestShellScale : public QObject {
    Q_OBJECT

private slots:
    // A stretched shadow looks as the same shape's shadow drawn whole at the device's pixels.
    void stretchedShadowMatchesOneDrawnWhole() {
        ShellRig rig(fixture::empty);
        QQmlComponent component(rig.engine.get());
        component.setData("import QtQuick\nimport Talvo.Kit\n"
                          "Window { width: 400; height: 300; color: 'white'\n"
                          "  Shadow { x: 50; y: 50; width: 300; height: 200; corner: 14; blur: 10;"
                          " color: Qt.rgba(0, 0, 0, 0.5) } }",
                          QUrl());
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
        QVERIFY2(window, qPrintable(component.errorString()));
        const QImage shot = renderWindow(*window).convertToFormat(QImage::Format_ARGB32);
        const double f = window->devicePixelRatio();
        QCOMPARE(f, qgetenv("QT_SCALE_FACTOR").isEmpty() ? 1.0 : qgetenv("QT_SCALE_FACTOR").toDouble());

        ShadowShape whole;
        whole.corner = int(std::lround(14 * f));
        whole.blur = int(std::lround(10 * f));
        whole.width = int(std::lround(300 * f));
        whole.height = int(std::lround(200 * f));
        whole.color = Qt::black;
        const QImage reference = shadowImage(whole).convertToFormat(QImage::Format_ARGB32);
        const int left = int(std::lround(40 * f)), top = int(std::lround(40 * f));
        double sum = 0;
        int worst = 0, worstX = 0, worstY = 0;
        for (int y = 0; y < reference.height(); ++y)
            for (int x = 0; x < reference.width(); ++x) {
                const int expected = 255 - int(std::lround(0.5 * qAlpha(reference.pixel(x, y))));
                const int got = qGray(shot.pixel(left + x, top + y));
                const int diff = std::abs(expected - got);
                sum += diff;
                if (diff > worst) {
                    worst = diff;
                    worstX = x;
                    worstY = y;
                }
            }
        const double mean = sum / (reference.width() * reference.height());
        const QString where = u"mean %1, worst %2 at %3,%4"_qs.arg(mean).arg(worst).arg(worstX).arg(worstY);
        QVERIFY2(mean < 2.0 && worst <= 24, qPrintable(where));
    }

    // The window never asks for more than the screen holds; the page and the rail scroll for the rest.
    void windowFitsTheScreenAndEverythingStaysReachable() {
        ShellRig rig(fixture::typical);
        rig.appState->showMainWindow();
        QQuickWindow& window = *rig.window->window();
        QVERIFY(waitForFirstFrame(window, test::scaledMs(10000)));
        const QRect available = window.screen()->availableGeometry();
        QTRY_VERIFY(!window.frameMargins().isNull());
        const QMargins frame = window.frameMargins();
        const QSize room = available.marginsRemoved(frame).size();
        QTRY_VERIFY2(window.minimumWidth() <= room.width() && window.minimumHeight() <= room.height(),
                     qPrintable(u"minimum %1x%2, room %3x%4"_qs.arg(window.minimumWidth())
                                    .arg(window.minimumHeight()).arg(room.width()).arg(room.height())));
        const auto frameText = [&] {
            const QRect f = window.frameGeometry();
            return u"frame %1,%2 %3x%4 in %5x%6"_qs.arg(f.x()).arg(f.y()).arg(f.width()).arg(f.height())
                .arg(available.width()).arg(available.height());
        };
        // Within a point: at 2 a frame of odd device pixels rounds by half a point either way.
        QTRY_VERIFY2(available.adjusted(-1, -1, 1, 1).contains(window.frameGeometry()), qPrintable(frameText()));

        // Made as small as it may be, the rail's last control and the page's last card can still be
        // scrolled to.
        window.resize(window.minimumSize());
        QTRY_COMPARE(window.size(), window.minimumSize());
        for (const auto& [scrollName, lastName] :
             {std::pair{"railScroll", "settingsLink"}, std::pair{"pageScroll", "historyCard"}}) {
            auto* scroll = window.findChild<QQuickItem*>(QLatin1String(scrollName));
            auto* last = window.findChild<QQuickItem*>(QLatin1String(lastName));
            QVERIFY(scroll && last);
            auto* content = scroll->property("contentItem").value<QQuickItem*>();
            QTRY_VERIFY(scroll->height() > 0 && scroll->height() <= window.height());
            const QRectF place = last->mapRectToItem(content, QRectF(0, 0, last->width(), last->height()));
            QVERIFY2(place.bottom() <= scroll->property("contentHeight").toReal(), scrollName);
            QVERIFY2(place.right() <= scroll->width(), scrollName);
        }
        // The tiles show their shortcuts all, or none.
        QList<bool> shown;
        const std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
            if (item->objectName() == u"tileShortcut"_qs)
                shown << item->isVisible();
            for (QQuickItem* child : item->childItems())
                collect(child);
        };
        collect(window.contentItem());
        QCOMPARE(shown.size(), 4);
        QVERIFY2(shown.count(true) == 0 || shown.count(true) == 4, qPrintable(QString::number(shown.count(true))));
    }

    // The overview at this scale: the tiles and statistics cards show their texts whole (two to a row
    // where four would cut them), and a library row's preview stays inside its card and leaves the title
    // at least as much room as it takes.
    void overviewShowsItsTitlesWhole() {
        ShellRig rig(fixture::typical);
        // The newest meeting and note, with long titles and write-ups whose first sentence is the preview.
        for (const RecordingKind kind : {RecordingKind::meeting, RecordingKind::note}) {
            Recording r;
            r.id = QUuid::createUuid();
            r.kind = kind;
            r.status = Recording::Status::ready;
            r.date = rig.clock.now();
            r.title = u"Quarterly planning with the design and research teams"_qs;
            r.summary = u"The team agreed to ship the release next week after a last round of testing."_qs;
            rig.library->upsertRecording(r);
        }
        rig.appState->showMainWindow();
        QQuickWindow& window = *rig.window->window();
        QVERIFY(waitForFirstFrame(window, test::scaledMs(10000)));
        const auto box = [](QQuickItem* item) {
            return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        };
        const auto texts = [](QQuickItem* under) {
            return findItems(
                under, [](QQuickItem* item) { return item->inherits("QQuickText") && item->isVisible(); });
        };
        for (const char* rowName : {"tiles", "stats"}) {
            QQuickItem* row = findItem(window.contentItem(), QString::fromLatin1(rowName));
            QVERIFY(row);
            QTRY_VERIFY(row->width() > 0);
            for (QQuickItem* text : texts(row))
                QVERIFY2(!text->property("truncated").toBool(),
                         qPrintable(u"%1: \"%2\" is cut to %3 of %4"_qs.arg(QString::fromLatin1(rowName))
                                        .arg(text->property("text").toString())
                                        .arg(text->width())
                                        .arg(text->implicitWidth())));
        }
        int previews = 0;
        for (const char* cardName : {"meetingsCard", "notesCard", "filesCard", "historyCard"}) {
            QQuickItem* card = findItem(window.contentItem(), QString::fromLatin1(cardName));
            QVERIFY(card);
            for (QQuickItem* preview : findItems(card, u"rowPreview"_qs)) {
                if (!preview->isVisible() || preview->property("text").toString().isEmpty())
                    continue;
                ++previews;
                QVERIFY2(box(card).adjusted(-0.5, -0.5, 0.5, 0.5).contains(box(preview)), cardName);
                QQuickItem* title = findItem(preview->parentItem(), u"rowTitle"_qs);
                QVERIFY(title);
                QVERIFY2(!title->property("truncated").toBool() || title->width() >= preview->width(),
                         qPrintable(u"%1: the title %2 wide beside a preview %3 wide"_qs
                                        .arg(QString::fromLatin1(cardName))
                                        .arg(title->width())
                                        .arg(preview->width())));
            }
        }
        if (window.width() >= 1000)
            QCOMPARE(previews, 2); // cards wide enough to show them
    }

    // The settings window fits the screen whatever the scale, and each tab's form scrolls to its end
    // within it.
    void settingsWindowFitsTheScreen() {
        SettingsRig rig;
        rig.window->open();
        QQuickWindow& window = *rig.window->window();
        QVERIFY(waitForFirstFrame(window, test::scaledMs(10000)));
        const QRect available = window.screen()->availableGeometry();
        QTRY_VERIFY(!window.frameMargins().isNull());
        QTRY_VERIFY2(available.adjusted(-1, -1, 1, 1).contains(window.frameGeometry()),
                     qPrintable(u"frame %1,%2 %3x%4 in %5x%6"_qs.arg(window.frameGeometry().x())
                                    .arg(window.frameGeometry().y()).arg(window.frameGeometry().width())
                                    .arg(window.frameGeometry().height()).arg(available.width())
                                    .arg(available.height())));
        for (int tab = 0; tab < SettingsModel::tabCount; ++tab) {
            rig.model->setCurrentTab(tab);
            QQuickItem* form = nullptr;
            QTRY_VERIFY((form = findItem(window.contentItem(), u"form-"_qs + rig.model->tab(tab)->title())) &&
                        form->isVisible() && form->height() > 0);
            const QRectF box = form->mapRectToScene(QRectF(0, 0, form->width(), form->height()));
            QVERIFY2(box.bottom() <= window.height() + 0.5, qPrintable(rig.model->tab(tab)->title()));
            const bool scrolls = form->property("contentHeight").toReal() > form->height();
            QCOMPARE(form->property("interactive").toBool(), scrolls);
        }
    }

    // A ready meeting's details open at every scale: beside the page where there is room, else over it,
    // and the toggle hides and shows them; their last action can be reached.
    void inspectorOpensWhateverTheRoom() {
        ShellRig rig(fixture::typical);
        QUuid ready;
        for (const Recording& r : rig.library->recordings())
            if (r.kind == RecordingKind::meeting && r.status == Recording::Status::ready && ready.isNull())
                ready = r.id;
        QVERIFY(!ready.isNull());
        rig.appState->setSidebar(SidebarItem::meetings);
        rig.appState->setSelectedRecording(ready);
        rig.appState->showMainWindow();
        QQuickWindow& window = *rig.window->window();
        QVERIFY(waitForFirstFrame(window, test::scaledMs(10000)));
        RecordingsPageModel& page = rig.recordings->page(RecordingKind::meeting);
        const auto shownInWindow = [&](const char* name) {
            QQuickItem* item = findItem(window.contentItem(), QString::fromLatin1(name));
            if (!item || !item->isVisible() || item->width() <= 0)
                return false;
            const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            return QRectF(0, 0, window.width(), window.height()).intersects(box);
        };
        // Where they would cover the page, the details come when asked for.
        QQuickItem* toggle = nullptr;
        QTRY_VERIFY((toggle = findItem(window.contentItem(), u"inspectorButton"_qs)) && toggle->isVisible());
        if (!page.showInspector()) {
            QCOMPARE(toggle->property("text").toString(), u"Show details"_qs);
            QVERIFY(QMetaObject::invokeMethod(toggle, "clicked"));
        }
        QVERIFY(page.showInspector());
        QTRY_VERIFY(shownInWindow("inspector"));
        // Its actions are made, at the end of its scrolling column.
        QTRY_VERIFY(findItem(window.contentItem(), u"export"_qs) && findItem(window.contentItem(), u"export"_qs)->isVisible());
        const bool over = findItem(window.contentItem(), u"inspectorOverlay"_qs)->isVisible();
        QQuickItem* hide = findItem(window.contentItem(), over ? u"hideInspector"_qs : u"inspectorButton"_qs);
        QVERIFY(hide && hide->isVisible());
        QVERIFY(QMetaObject::invokeMethod(hide, "clicked"));
        QVERIFY(!page.showInspector());
        QTRY_VERIFY(!shownInWindow("inspector"));
        QVERIFY(toggle->isVisible());
        QCOMPARE(toggle->property("text").toString(), u"Show details"_qs);
        QVERIFY(QMetaObject::invokeMethod(toggle, "clicked"));
        QTRY_VERIFY(shownInWindow("inspector"));
    }
};

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    TestShellScale test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shellscale.moc"
