// A window covered whole by another on the test X server is told as covered, and uncovered again when
// the other goes; one covered in part is not.

#include "platform/WindowCoverage.h"
#include "platform/linux/X11WindowCoverage.h"

#include <QGuiApplication>
#include <QRasterWindow>
#include <QTest>

using namespace talvo;

// Each row shows a plain window, lays a second one over or next to it, and reads the verdict from
// a dynamic property on the first, since the coverage object is never queried directly.
class TestWindowCoverage : public QObject {
    Q_OBJECT

private slots:
    void coveredWholeOrInPart_data() {
        QTest::addColumn<QRect>("other");
        QTest::addColumn<bool>("covered");
        QTest::newRow("the whole screen over it") << QRect(0, 0, 1280, 800) << true;
        // The window under test spans x 300 to 599 and y 300 to 499, so this one hides only its
        // 150 by 100 top left part.
        QTest::newRow("a corner over it") << QRect(250, 250, 200, 150) << false;
        QTest::newRow("beside it") << QRect(800, 300, 300, 200) << false;
    }
    void coveredWholeOrInPart() {
        QFETCH(QRect, other);
        QFETCH(bool, covered);
        // Declared before both windows, so it exists when they are shown and outlives them.
        X11WindowCoverage coverage;
        QRasterWindow window;
        window.setGeometry(300, 300, 300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(200);
        QVERIFY(!window.property(fullyCoveredProperty).toBool());

        QRasterWindow over;
        over.setGeometry(other);
        over.show();
        over.raise();
        QVERIFY(QTest::qWaitForWindowExposed(&over));
        if (covered) {
            QTRY_VERIFY(window.property(fullyCoveredProperty).toBool());
            over.hide();
            QTRY_VERIFY(!window.property(fullyCoveredProperty).toBool());
        } else {
            // The property is already false here, so QTRY_VERIFY would pass at once; the fixed
            // wait gives a wrong report time to show up.
            QTest::qWait(500);
            QVERIFY(!window.property(fullyCoveredProperty).toBool());
        }
    }
};

QTEST_MAIN(TestWindowCoverage)
#include "tst_windowcoverage.moc"
