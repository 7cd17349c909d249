// The mini recorder on a real X server under openbox: it floats above and on every workspace without
// taking the focus from the window the user works in, comes back where it was dragged (also in a new
// process), goes back to its default place when its saved place is on no screen, and is cut to the
// shape of the bar on this desktop, which has no compositing manager.

#include "fakes/Slowdown.h"
#include "model/Library.h"
#include "model/Prefs.h"
#include "model/UserDefaults.h"
#include "platform/linux/X11Compositing.h"
#include "platform/linux/X11FloatingWindows.h"
#include "recordings/Recorder.h"
#include "ui/gallery/ShellRig.h"
#include "ui/mini/MiniRecorderPlacement.h"
#include "ui/mini/MiniRecorderWindow.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QRasterWindow>
#include <QScreen>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>

#include <memory>

using namespace talvo;

namespace {

// Reads what the window manager says about windows, on a connection of its own.
class XReader {
public:
    XReader() : m_display(XOpenDisplay(nullptr)) {}
    ~XReader() {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool ok() const { return m_display != nullptr; }

    Window activeWindow() const {
        const auto values = longs(DefaultRootWindow(m_display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
        return values.isEmpty() ? 0 : Window(values.first());
    }
    QStringList states(Window w) const {
        QStringList names;
        for (long atom : longs(w, "_NET_WM_STATE", XA_ATOM)) {
            char* name = XGetAtomName(m_display, Atom(atom));
            names << QString::fromLatin1(name);
            XFree(name);
        }
        return names;
    }
    qint64 desktop(Window w) const {
        const auto values = longs(w, "_NET_WM_DESKTOP", XA_CARDINAL);
        return values.isEmpty() ? -1 : qint64(quint32(values.first()));
    }
    /// Where the window really is on the screen.
    /// The window's outline as the X server has it, in the window's coordinates.
    QRegion shape(Window w) const {
        int count = 0, ordering = 0;
        XRectangle* rects = XShapeGetRectangles(m_display, w, ShapeBounding, &count, &ordering);
        QRegion region;
        for (int i = 0; i < count; ++i)
            region += QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
        if (rects)
            XFree(rects);
        return region;
    }

    QPoint position(Window w) const {
        int x = 0, y = 0;
        Window child = 0;
        XSync(m_display, False);
        XTranslateCoordinates(m_display, w, DefaultRootWindow(m_display), 0, 0, &x, &y, &child);
        return {x, y};
    }
    void click(QPoint at) { pressMoveRelease(at, at); }
    void drag(QPoint from, QPoint to) { pressMoveRelease(from, to); }

private:
    void pressMoveRelease(QPoint from, QPoint to) {
        XTestFakeMotionEvent(m_display, -1, from.x(), from.y(), CurrentTime);
        XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
        XSync(m_display, False);
        QTest::qWait(100);
        // Moved in steps, as a hand does, so the window manager follows.
        for (int step = 1; step <= 10 && from != to; ++step) {
            const QPoint p = from + (to - from) * step / 10;
            XTestFakeMotionEvent(m_display, -1, p.x(), p.y(), CurrentTime);
            XSync(m_display, False);
            QTest::qWait(20);
        }
        XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
        XSync(m_display, False);
    }
    QList<long> longs(Window w, const char* property, Atom type) const {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        QList<long> out;
        if (XGetWindowProperty(m_display, w, XInternAtom(m_display, property, False), 0, 64, False, type,
                               &actual, &format, &count, &after, &data) == Success &&
            data && format == 32) {
            const auto* values = reinterpret_cast<const long*>(data);
            for (unsigned long i = 0; i < count; ++i)
                out << values[i];
        }
        if (data)
            XFree(data);
        return out;
    }

    Display* m_display;
};

// The window the user works in.
class WorkWindow : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent*) override {}
};

QQuickItem* named(QQuickView& view, const char* name) {
    return view.rootObject()->findChild<QQuickItem*>(QString::fromLatin1(name));
}

QPoint centreOf(QQuickView& view, QQuickItem& item) {
    return view.mapToGlobal(item.mapToScene(QPointF(item.width() / 2, item.height() / 2)).toPoint());
}

} // namespace

class TestMiniRecorder : public QObject {
    Q_OBJECT

    struct Setup {
        ShellRig rig{fixture::empty};
        X11FloatingWindows floating;
        X11Compositing compositing;
        std::unique_ptr<MiniRecorderWindow> mini;
        Setup() { remake(); }
        ~Setup() {
            if (rig.recorder->isRecording())
                rig.stopRecording();
            rig.recorder->setMiniRecorder(rig.mini.get());
        }
        /// A new mini recorder, as a new process makes one.
        void remake() {
            rig.recorder->setMiniRecorder(nullptr);
            mini = std::make_unique<MiniRecorderWindow>(*rig.engine, *rig.recorder, *rig.prefs, &floating, nullptr,
                                                        &compositing);
            rig.recorder->setMiniRecorder(mini.get());
        }
        Window window() const { return Window(mini->window()->winId()); }
    };

private slots:
    void initTestCase() {
        if (QGuiApplication::platformName() != u"xcb")
            QSKIP("needs the test X server (scripts/test-env)");
        QVERIFY(XReader().ok());
    }

    void floatsWithoutTakingTheFocus() {
        Setup s;
        XReader x;
        WorkWindow work;
        work.setGeometry(100, 300, 400, 300);
        work.show();
        work.requestActivate();
        QTRY_COMPARE_WITH_TIMEOUT(x.activeWindow(), Window(work.winId()), test::scaledMs(5000));

        s.rig.startRecording(RecordingKind::meeting, {0.2f, 0.8f}, 0);
        QVERIFY(s.mini->window());
        QTRY_VERIFY_WITH_TIMEOUT(s.mini->window()->isExposed(), test::scaledMs(5000));
        const Window bar = s.window();
        // On every workspace: openbox keeps the window on all desktops (0xFFFFFFFF) rather than listing a
        // sticky state, which it has no viewports for.
        QTRY_COMPARE_WITH_TIMEOUT(x.desktop(bar), qint64(0xFFFFFFFF), test::scaledMs(5000));
        const QStringList states = x.states(bar);
        QVERIFY2(states.contains(u"_NET_WM_STATE_ABOVE"_qs), qPrintable(states.join(u' ')));
        QVERIFY(states.contains(u"_NET_WM_STATE_SKIP_TASKBAR"_qs));
        QVERIFY(states.contains(u"_NET_WM_STATE_SKIP_PAGER"_qs));
        QCOMPARE(x.activeWindow(), Window(work.winId()));

        // A click on "Mark this moment" bookmarks and shows the confirmation; the work window stays active.
        QQuickItem* mark = named(*s.mini->window(), "markButton");
        QVERIFY(mark);
        x.click(centreOf(*s.mini->window(), *mark));
        QTRY_COMPARE_WITH_TIMEOUT(s.mini->toast(), u"Marked 0:00"_qs, test::scaledMs(5000));
        QQuickItem* toast = named(*s.mini->window(), "toast");
        QVERIFY(toast->isVisible());
        // Whole, in the window above the bar: none of it drawn under the bar.
        QQuickItem* capsule = named(*s.mini->window(), "capsule");
        const QRectF note = toast->mapRectToScene(QRectF(0, 0, toast->width(), toast->height()));
        const QRectF drawn = capsule->mapRectToScene(QRectF(0, 0, capsule->width(), capsule->height()));
        QVERIFY2(note.top() >= 0 && note.bottom() <= drawn.top(),
                 qPrintable(u"the confirmation at %1..%2, the bar from %3"_qs.arg(note.top())
                                .arg(note.bottom())
                                .arg(drawn.top())));
        QTest::qWait(200);
        QCOMPARE(x.activeWindow(), Window(work.winId()));
        QCOMPARE(QGuiApplication::focusWindow(), &work);

        s.rig.stopRecording();
        QTRY_VERIFY(!s.mini->window()->isVisible());
    }

    void comesBackWhereItWasDragged() {
        Setup s;
        XReader x;
        s.rig.startRecording(RecordingKind::note, {}, 0);
        QTRY_VERIFY_WITH_TIMEOUT(s.mini->window()->isExposed(), test::scaledMs(5000));
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const QPoint first = s.mini->barOrigin();
        QCOMPARE(first, QPoint(area.right() + 1 - 292 - 20, area.bottom() + 1 - 52 - 20));
        QTRY_COMPARE(x.position(s.window()), first - QPoint(0, MiniRecorderWindow::toastRoom));

        // Dragged by the capsule's empty middle, left of the buttons.
        const QPoint moved(-400, -300);
        QQuickItem* capsule = named(*s.mini->window(), "capsule");
        const QPoint grab = s.mini->window()->mapToGlobal(capsule->mapToScene(QPointF(190, 26)).toPoint());
        x.drag(grab, grab + moved);
        QTRY_COMPARE_WITH_TIMEOUT(x.position(s.window()), first + moved - QPoint(0, MiniRecorderWindow::toastRoom),
                                  test::scaledMs(5000));
        QTRY_COMPARE(s.mini->barOrigin(), first + moved);
        s.rig.stopRecording();
        QCOMPARE(s.rig.prefs->miniRecorderOrigin().value_or(QString()), mini::originText(first + moved));

        s.rig.startRecording(RecordingKind::meeting, {}, 0);
        QTRY_VERIFY_WITH_TIMEOUT(s.mini->window()->isExposed(), test::scaledMs(5000));
        QTRY_COMPARE(x.position(s.window()), first + moved - QPoint(0, MiniRecorderWindow::toastRoom));
        s.rig.stopRecording();

        // A new process reads the place from the settings file.
        UserDefaults again(s.rig.defaults->filePath());
        QCOMPARE(again.string(QLatin1String(Prefs::miniRecorderOriginKey)).value_or(QString()),
                 mini::originText(first + moved));
        s.remake();
        s.rig.startRecording(RecordingKind::meeting, {}, 0);
        QTRY_VERIFY_WITH_TIMEOUT(s.mini->window()->isExposed(), test::scaledMs(5000));
        QTRY_COMPARE(x.position(s.window()), first + moved - QPoint(0, MiniRecorderWindow::toastRoom));
    }

    void aPlaceOnNoScreenGoesBackToTheDefault() {
        Setup s;
        XReader x;
        s.rig.prefs->setMiniRecorderOrigin(u"{5000, 5000}"_qs);
        s.rig.startRecording(RecordingKind::meeting, {}, 0);
        QTRY_VERIFY_WITH_TIMEOUT(s.mini->window()->isExposed(), test::scaledMs(5000));
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const QPoint expected(area.right() + 1 - 292 - 20, area.bottom() + 1 - 52 - 20);
        QTRY_COMPARE(x.position(s.window()), expected - QPoint(0, MiniRecorderWindow::toastRoom));
    }

    // No compositor runs here, so the room around the bar would show black: the window is cut to the
    // bar's capsule, and to the confirmation's while it shows.
    void cutToTheBarWithoutACompositor() {
        Setup s;
        XReader x;
        s.rig.startRecording(RecordingKind::meeting, {0.2f, 0.8f}, 0);
        QTRY_VERIFY_WITH_TIMEOUT(s.mini->window()->isExposed(), test::scaledMs(5000));
        QVERIFY(s.mini->isShapedToContent());
        QQuickView& view = *s.mini->window();
        QQuickItem* capsule = named(view, "capsule");
        QQuickItem* toast = named(view, "toast");
        const QRect bar = capsule->mapRectToScene(QRectF(0, 0, capsule->width(), capsule->height())).toRect();
        const QPoint aboveTheBar(bar.center().x(), MiniRecorderWindow::toastRoom / 2);
        QTRY_VERIFY(!x.shape(s.window()).isEmpty());
        QRegion shape = x.shape(s.window());
        QVERIFY(shape.contains(bar.center()));
        QVERIFY(shape.contains(QPoint(bar.left() + bar.height() / 2, bar.center().y())));
        for (const QPoint corner : {QPoint(0, 0), QPoint(view.width() - 1, 0), bar.bottomLeft(), bar.topRight(),
                                    aboveTheBar})
            QVERIFY2(!shape.contains(corner), qPrintable(QString("%1,%2").arg(corner.x()).arg(corner.y())));

        // The confirmation's capsule joins the outline while it shows.
        s.mini->bookmark();
        QTRY_VERIFY(toast->isVisible());
        const QRect note = toast->mapRectToScene(QRectF(0, 0, toast->width(), toast->height())).toRect();
        QTRY_VERIFY(x.shape(s.window()).contains(note.center()));
        shape = x.shape(s.window());
        QVERIFY(!shape.contains(note.topLeft()));
        QVERIFY(!shape.contains(QPoint(0, note.center().y())));
        s.rig.stopRecording();
    }

    // With a compositor the window keeps its antialiased edges: no mask.
    void noMaskWithACompositor() {
        Setup s;
        s.rig.startRecording(RecordingKind::note, {}, 0);
        QTRY_VERIFY_WITH_TIMEOUT(s.mini->window()->isExposed(), test::scaledMs(5000));
        QVERIFY(!s.mini->window()->mask().isEmpty());
        s.mini->setShapedToContent(false);
        QVERIFY(!s.mini->isShapedToContent());
        QVERIFY(s.mini->window()->mask().isEmpty());
        s.rig.stopRecording();
    }

    void switchedOff() {
        Setup s;
        s.rig.prefs->setShowMiniRecorder(false);
        s.rig.startRecording(RecordingKind::meeting, {}, 0);
        QVERIFY(!s.mini->window() || !s.mini->window()->isVisible());
        s.rig.stopRecording();

        // Shown while on, then switched off during the recording: the stop still hides it.
        s.rig.prefs->setShowMiniRecorder(true);
        s.rig.startRecording(RecordingKind::note, {}, 0);
        QTRY_VERIFY_WITH_TIMEOUT(s.mini->window()->isExposed(), test::scaledMs(5000));
        s.rig.prefs->setShowMiniRecorder(false);
        s.rig.stopRecording();
        QTRY_VERIFY(!s.mini->window()->isVisible());
    }
};

QTEST_MAIN(TestMiniRecorder)
#include "tst_minirecorder.moc"
