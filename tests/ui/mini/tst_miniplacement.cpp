// Where the mini recorder's bar goes: its saved corner read back, and used only where the whole bar fits
// a screen's free area.

#include "ui/mini/MiniRecorderPlacement.h"

#include <QTest>

using namespace talvo;
using namespace talvo::mini;

// Both functions under test work on plain values, with the screens passed in as rectangles, so
// screen layouts can be tried that the machine does not have.
class TestMiniPlacement : public QObject {
    Q_OBJECT

private slots:
    void parse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QPoint>>("expected");
        QTest::newRow("as written") << u"{12, 34}"_qs << std::optional(QPoint(12, 34));
        QTest::newRow("negative, on a screen to the left")
            << u"{-1200, 40}"_qs << std::optional(QPoint(-1200, 40));
        // Each coordinate goes to the nearest whole point, 10.6 to 11 and 20.4 to 20.
        QTest::newRow("fractions round") << u"{10.6, 20.4}"_qs << std::optional(QPoint(11, 20));
        QTest::newRow("without spaces") << u"{5,6}"_qs << std::optional(QPoint(5, 6));
        QTest::newRow("not a point") << u"somewhere"_qs << std::optional<QPoint>();
        QTest::newRow("one number") << u"{7}"_qs << std::optional<QPoint>();
        QTest::newRow("empty") << QString() << std::optional<QPoint>();
        QTest::newRow("beyond any screen") << u"{1e308, 5}"_qs << std::optional<QPoint>();
        // Long digits are readable and held at 1000000, which keeps the value inside the range of
        // int. Such a place is on no usual screen, so placement then decides. 1e308 above is
        // refused as a whole.
        QTest::newRow("huge digits held") << u"{99999999999999, 5}"_qs << std::optional(QPoint(1000000, 5));
    }
    void parse() {
        QFETCH(QString, text);
        QFETCH(std::optional<QPoint>, expected);
        QCOMPARE(parseOrigin(text), expected);
        // The point is written out and read back, not the input text compared, because several
        // spellings such as "{5,6}" give the same point.
        if (expected)
            QCOMPARE(parseOrigin(originText(*expected)), expected);
    }

    void place_data() {
        QTest::addColumn<std::optional<QString>>("saved");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<std::optional<QRect>>("primary");
        QTest::addColumn<QPoint>("expected");
        // A panel of 30 at the top of a 1280 × 800 screen, and a second screen to its right.
        const QRect left(0, 30, 1280, 770);
        const QRect right(1280, 0, 1920, 1080);
        const QList<QRect> both{left, right};
        // Bottom right: at the top right it would cover the close button of a window filling the screen.
        const QPoint fallback(1280 - 292 - 20, 800 - 52 - 20);
        QTest::newRow("first show: bottom right of the primary")
            << std::optional<QString>() << both << std::optional(left) << fallback;
        QTest::newRow("saved, inside")
            << std::optional(u"{100, 200}"_qs) << both << std::optional(left) << QPoint(100, 200);
        QTest::newRow("saved on the second screen")
            << std::optional(u"{2000, 900}"_qs) << both << std::optional(left) << QPoint(2000, 900);
        // 988 + 292 = 1280 and 748 + 52 = 800, so the bar touches both edges and still counts as
        // inside. One point lower it ends at 801 and is refused.
        QTest::newRow("exactly in the corner")
            << std::optional(u"{988, 748}"_qs) << both << std::optional(left) << QPoint(988, 748);
        QTest::newRow("one point past the bottom")
            << std::optional(u"{988, 749}"_qs) << QList<QRect>{left} << std::optional(left) << fallback;
        // The free area starts at y = 30, so a bar at 10 is on the screen but partly under the
        // panel.
        QTest::newRow("under the panel")
            << std::optional(u"{100, 10}"_qs) << both << std::optional(left) << fallback;
        // The bar would reach from 1200 to 1492, across the border at 1280. Each half is visible,
        // but no single screen holds it whole.
        QTest::newRow("astride two screens")
            << std::optional(u"{1200, 100}"_qs) << both << std::optional(left) << fallback;
        QTest::newRow("its screen is gone")
            << std::optional(u"{2000, 900}"_qs) << QList<QRect>{left} << std::optional(left) << fallback;
        // If unreadable text were taken for the point (0, 0), the bar would fit here and stay
        // there. With the panel of the other rows (0, 0) is refused anyway, so they could not show
        // the difference.
        QTest::newRow("unreadable, on a screen with room at 0,0: the first place all the same")
            << std::optional(u"garbage"_qs) << QList<QRect>{QRect(0, 0, 800, 600)}
            << std::optional(QRect(0, 0, 800, 600)) << QPoint(800 - 292 - 20, 600 - 52 - 20);
        QTest::newRow("unreadable: the first place")
            << std::optional(u"garbage"_qs) << both << std::optional(left) << fallback;
        // Without a primary screen there is no corner to compute, so the position handed in comes
        // back.
        QTest::newRow("no screen: stays")
            << std::optional(u"{100, 200}"_qs) << QList<QRect>{} << std::optional<QRect>() << QPoint(-7, -7);
    }
    void place() {
        QFETCH(std::optional<QString>, saved);
        QFETCH(QList<QRect>, screens);
        QFETCH(std::optional<QRect>, primary);
        QFETCH(QPoint, expected);
        // (−7, −7) stands for the bar's current position. No row with a screen expects it, so it
        // cannot pass for a computed place.
        QCOMPARE(barOrigin(saved, screens, primary, QPoint(-7, -7)), expected);
    }
};

// Runs without a GUI application and so needs no display: points and rectangles belong to QtCore.
QTEST_GUILESS_MAIN(TestMiniPlacement)
#include "tst_miniplacement.moc"
