/*
 * Checks on a real X server that X11Compositing knows whether a compositing manager is running,
 * both when asked once and by following changes. The tests play the compositor themselves: a
 * helper takes and gives up the selection _NET_WM_CM_S0 on the connection Qt has open. The news
 * comes back as X events, so the tests turn the event loop with QTRY checks before they look at
 * the watcher's state. Without an X connection they are skipped.
 */
#include "platform/linux/X11Compositing.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

using namespace talvo;

namespace {

xcb_connection_t* connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// A window of the test's own that takes the compositing manager's selection, as a compositor does when
// it starts.
struct StandInCompositor {
    // Members are initialised in this order, and the window id is generated from c, so c has to
    // stay first.
    xcb_connection_t* c = connection();
    xcb_window_t window = xcb_generate_id(c);
    xcb_atom_t selection = XCB_ATOM_NONE;

    StandInCompositor() {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        // 13 is the length of the name, which xcb takes as a count; S0 stands for screen 0, the
        // number the tests pass to compositorRunning.
        auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 13, "_NET_WM_CM_S0"), nullptr);
        selection = reply->atom;
        std::free(reply);
    }
    ~StandInCompositor() {
        if (window != XCB_WINDOW_NONE)
            xcb_destroy_window(c, window);
        xcb_flush(c);
    }
    void start() {
        xcb_set_selection_owner(c, window, selection, XCB_CURRENT_TIME);
        xcb_flush(c);
    }
    void release() {
        xcb_set_selection_owner(c, XCB_WINDOW_NONE, selection, XCB_CURRENT_TIME);
        xcb_flush(c);
    }
    void quit() {
        // The server drops a selection whose owner window is destroyed, so no request to give it
        // up is sent.
        xcb_destroy_window(c, window);
        window = XCB_WINDOW_NONE;
        xcb_flush(c);
    }
};

} // namespace

class TestCompositing : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (QGuiApplication::platformName() != u"xcb" || !connection())
            QSKIP("needs the test X server (scripts/test-env)");
    }

    void noneOnTheTestServer() {
        QVERIFY(!X11Compositing::compositorRunning(connection(), 0));
        X11Compositing compositing;
        QVERIFY(!compositing.isActive());
    }

    void noConnectionMeansNone() { QVERIFY(!X11Compositing::compositorRunning(nullptr, 0)); }

    // A compositor that starts is seen, and so is its end, whether it gives the selection up or its
    // window goes away with it.
    void followsACompositorStartingAndStopping_data() {
        QTest::addColumn<bool>("destroysWindow");
        QTest::newRow("selection given up") << false;
        QTest::newRow("compositor quits") << true;
    }
    void followsACompositorStartingAndStopping() {
        QFETCH(bool, destroysWindow);
        X11Compositing compositing;
        QSignalSpy changes(&compositing, &X11Compositing::activeChanged);
        StandInCompositor compositor;

        compositor.start();
        // The server handles one connection's requests in order, so this query already sees the
        // new owner; the object's own state needs the event loop first.
        QVERIFY(X11Compositing::compositorRunning(connection(), 0));
        // Reported without being asked, from the X server's notice of the new owner.
        QTRY_COMPARE(changes.size(), 1);
        QCOMPARE(changes.at(0).at(0).toBool(), true);
        QVERIFY(compositing.isActive());

        if (destroysWindow)
            compositor.quit();
        else
            compositor.release();
        QTRY_COMPARE(changes.size(), 2);
        QCOMPARE(changes.at(1).at(0).toBool(), false);
        QVERIFY(!compositing.isActive());
        QVERIFY(!X11Compositing::compositorRunning(connection(), 0));
    }

    // A watcher hears each change for as long as its context lives.
    void watchersHearChangesWhileTheirContextLives() {
        X11Compositing compositing;
        QList<bool> heard;
        auto context = std::make_unique<QObject>();
        compositing.watch(context.get(), [&heard](bool active) { heard << active; });
        StandInCompositor compositor;
        compositor.start();
        QTRY_COMPARE(heard, QList<bool>{true});
        context.reset();
        compositor.release();
        // Waits on the state, not on `heard`: once it is off, the change has been noticed, and a
        // list still holding one entry shows the watcher was dropped with its context.
        QTRY_VERIFY(!compositing.isActive());
        QCOMPARE(heard, QList<bool>{true});
    }
};

QTEST_MAIN(TestCompositing)
#include "tst_compositing.moc"
