/*
 * Checks the dictation display by driving a controller through its phases, drawing the display
 * into an image and reading the pixels back. Static helpers such as wrapping, placement and the
 * spring curve are called directly, while the picture tests build a fresh rig for each data row,
 * set the controller's state and render. Rendering first waits for the phase and preview
 * animations, so a test that looks at a half-way state has to grab the view itself. The panel
 * tests wrap the same view in its window controller and feed it a fake compositor. Many picture
 * tests also save what they drew for a person to look at.
 */
#include "dictation/DictationController.h"
#include "ui/hud/HUDController.h"
#include "ui/hud/HUDView.h"
#include "ui/hud/Palette.h"
#include "fakes/ControllerRig.h"
#include "model/TextUnits.h"
#include "platform/Compositing.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QTextEdit>

#include <cmath>

using namespace talvo;
using Phase = DictationController::Phase;

namespace {

// The controller with the display drawn from it.
struct Rig : ControllerRig {
    Rig() : ControllerRig(1) {}

    // Declared in the derived struct, so it is built after the base's controller and preferences
    // and destroyed before them, and its references stay valid for its whole life.
    HUDView view{controller, prefs};

    // The picture once the phase content has settled.
    QImage render() {
        // Delivers what is already queued before the first look at the animations.
        QCoreApplication::processEvents();
        // Waits up to 2 seconds for both the phase spring and the preview fade. Running out of
        // time only warns: the picture is then taken as it is, and the test's own checks decide.
        if (!QTest::qWaitFor([&] { return view.phaseTransition() >= 1.0 && !view.isPreviewFading(); }, 2000))
            qWarning("the phase animation did not settle");
        // The tests index this image with widget coordinates, which holds at a device pixel ratio
        // of 1. ARGB32 stores colours not multiplied by alpha, so a half-transparent pixel keeps
        // its own colour.
        return view.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    }
};

// A desktop whose compositing manager the test starts and stops.
struct FakeCompositing : Compositing {
    bool active = true;
    // The guarded pointer turns null when the context object is destroyed, so `set` skips that
    // entry instead of calling into a dead object.
    QList<std::pair<QPointer<QObject>, Handler>> watchers;

    bool isActive() override { return active; }
    void watch(QObject* context, Handler handler) override { watchers.append({context, std::move(handler)}); }
    // Stores the new state before calling the handlers, so one that asks `isActive` sees the same
    // value it was passed. Assigning `active` directly changes the answer without telling anyone,
    // which the panel test relies on.
    void set(bool now) {
        active = now;
        for (const auto& [context, handler] : watchers)
            if (context)
                handler(now);
    }
};

// Where screenshots go, for a person to look at.
QString shotPath(const QString& name) {
    const QString dir = QStringLiteral(TALVO_BINARY_DIR) + "/screenshots/hud";
    // Creates missing parents and is content if the directory exists. Neither this result nor that
    // of the saves is checked, so a screenshot that can't be written fails no test.
    QDir().mkpath(dir);
    return dir + "/" + name + ".png";
}

// Both ends of the area are inclusive, because `QRect::bottom()` is top + height - 1 and `right()`
// likewise. An empty rectangle therefore counts 0. The area has to lie inside the image.
int countPixels(const QImage& image, const QRect& area, const std::function<bool(QColor)>& test) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += test(image.pixelColor(x, y)) ? 1 : 0;
    return n;
}

// Accepts a pixel when each channel is less than 12 away from the tint, and demands an alpha above
// 200 so that soft edge pixels don't count.
bool isTintBlue(QColor c) {
    const QColor t = tintBlue();
    return c.alpha() > 200 && qAbs(c.red() - t.red()) < 12 && qAbs(c.green() - t.green()) < 12 &&
           qAbs(c.blue() - t.blue()) < 12;
}

// The height of the bar whose left edge is at `x`: the run of bright pixels in that column.
int brightRun(const QImage& image, int x, const QRect& area) {
    // Adds up the bright pixels of the column, gaps included, so it equals the bar's height only
    // where nothing else bright crosses that column.
    int run = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        run += image.pixelColor(x, y).lightness() > 110 ? 1 : 0;
    return run;
}

// How tall the ink is in the first and in the last `span` columns that hold any within `band`, one line
// of text. An ellipsis is a row of dots on the baseline, so the end of a line that carries one is low.
struct LineEnds {
    // Both ends stay 0 when the band holds no ink at all, which the caller's check for more than 0
    // turns into a failure.
    int left = 0;
    int right = 0;
};
LineEnds inkAtLineEnds(const QImage& image, const QRect& band, int span = 6) {
    const auto ink = [&](int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return c.alpha() > 200 && c.lightness() > 120;
    };
    const auto inkRows = [&](int x) {
        // Starts just outside the band, the wrong way round. A column without ink returns these
        // values unchanged: its low is above the band's top, which is how the scan below tells it
        // apart, and merging them by min and max never disturbs a real extent.
        int high = band.bottom() + 1, low = band.top() - 1;
        for (int y = band.top(); y <= band.bottom(); ++y)
            if (ink(x, y)) {
                high = qMin(high, y);
                low = qMax(low, y);
            }
        return std::pair{high, low};
    };
    // First and last column that hold ink. The margins between the band's edges and the text are
    // skipped this way, so the text needn't start at a known x.
    int first = -1, last = -1;
    for (int x = band.left(); x <= band.right(); ++x)
        if (inkRows(x).second >= band.top()) {
            if (first < 0)
                first = x;
            last = x;
        }
    if (first < 0)
        return {};
    // Joint height of the ink in a range of columns. Gaps between letters or dots don't matter:
    // ink in rows 14 and 15 gives 15 - 14 + 1 = 2, wherever in the range it sits. Each range
    // passed below contains a column with ink, so the result is at least 1.
    const auto height = [&](int from, int to) {
        int high = band.bottom() + 1, low = band.top() - 1;
        for (int x = from; x <= to; ++x) {
            const auto [h, l] = inkRows(x);
            high = qMin(high, h);
            low = qMax(low, l);
        }
        return low - high + 1;
    };
    // Both ranges include their ends: with a span of 6 and ink from column 20 to 300 they are 20
    // to 25 and 295 to 300.
    return {height(first, first + span - 1), height(last - span + 1, last)};
}

} // namespace

// Qt Test finds the private slots by name and runs a `_data` slot before the test of the same
// name, which then runs once for each row. A new test needs only a new slot here, and a table only
// the matching suffix.
class HUDTest : public QObject {
    Q_OBJECT

private slots:
    void previewText_data() {
        QTest::addColumn<QString>("partial");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("expected");
        // 60 of one letter and then 140 of another, so a cut in the right place drops exactly the
        // first kind; being off by one would leave an "a" or lose a "b".
        const QString longText = QString("a").repeated(60) + QString("b").repeated(140);
        QTest::newRow("short text as it is") << "hello" << true << "hello";
        // The limit is inclusive: at exactly 140 nothing is dropped and no ellipsis is added.
        QTest::newRow("exactly 140 kept") << QString("x").repeated(140) << true << QString("x").repeated(140);
        QTest::newRow("200 characters: ellipsis and the last 140")
            << longText << true << QString("…") + QString("b").repeated(140);
        QTest::newRow("preview off") << "hello" << false << "";
        QTest::newRow("empty partial") << "" << true << "";
        // Characters as a person counts them: an emoji is one, however many code units it takes.
        const QString grin = QString::fromUtf8("😀");
        // Three emoji of two code units each with two joiners between them: 8 code units for one
        // character. Twenty of them are 160 code units, so counting code units against the limit
        // of 140 would cut a text that must be kept.
        const QString family = QString::fromUtf8("👨‍👩‍👧");
        QTest::newRow("100 emoji are 100 characters, kept")
            << grin.repeated(100) << true << grin.repeated(100);
        QTest::newRow("20 joined family emoji are 20 characters, kept")
            << family.repeated(20) << true << family.repeated(20);
        QTest::newRow("150 emoji: ellipsis and the last 140 whole")
            << grin.repeated(150) << true << QString("…") + grin.repeated(140);
        // 141 characters, one too many. The cut removes a whole emoji, leaving 139 and the letter;
        // counted in code units it could fall in the middle of a pair.
        QTest::newRow("emoji then a letter: the cut splits no emoji")
            << grin.repeated(140) + "z" << true << QString("…") + grin.repeated(139) + "z";
    }
    void previewText() {
        QFETCH(QString, partial);
        QFETCH(bool, enabled);
        QFETCH(QString, expected);
        QCOMPARE(HUDView::previewText(partial, enabled), expected);
    }

    // Lines break at the last space that fits; a script written without spaces, or a run of emoji, breaks
    // between two characters: never inside one (a Thai tone mark stays on its consonant, a joined emoji
    // stays whole). Every line but an elided last one fits, and nothing is lost or repeated.
    void wrapLines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<bool>("spaced"); // lines are joined by the spaces they broke at
        // The text ends in a space, which belongs to no line; the test compares with the
        // simplified text, where it is gone as well.
        QTest::newRow("words") << QString("the quick brown fox jumps over the lazy dog ").repeated(3) << 150.0
                               << true;
        QTest::newRow("Thai with tone marks, no spaces")
            << QString::fromUtf8("ก่ข้ค๊ง๋จ่ฉ้ช๊ซ๋").repeated(4) << 77.0 << false;
        QTest::newRow("Japanese, no spaces")
            << QString::fromUtf8("今日は会議の議事録をまとめて送ります。") << 101.0 << false;
        QTest::newRow("joined family emoji")
            << QString::fromUtf8("👨‍👩‍👧‍👦").repeated(12) << 97.0 << false;
        QTest::newRow("letters with combining accents, no spaces")
            << QString::fromUtf8("e\u0301a\u0300o\u0302").repeated(12) << 63.0 << false;
    }
    void wrapLines() {
        QFETCH(QString, text);
        QFETCH(qreal, width);
        QFETCH(bool, spaced);
        QFont font;
        font.setPixelSize(13);
        const QStringList lines = HUDView::wrapLines(font, text, width, 50);
        // With a single line no break would have been tested, so each row's width has to be too
        // small for its text.
        QVERIFY2(lines.size() >= 2, qPrintable(lines.join('|')));
        // Putting the lines together again must give the text back, which catches lost, repeated
        // and elided characters alike. Spaced text gets back the one space each break used up.
        QCOMPARE(lines.join(spaced ? " " : ""), text.simplified());
        const QFontMetricsF m(font);
        // Boundaries are looked up in the joined text, not line by line. The start of a string is
        // a boundary in itself, so a line that began with a stray tone mark would pass on its own;
        // in the joined text the mark attaches to the character before it and the check fails.
        const QString whole = lines.join("");
        QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, whole);
        qsizetype at = 0;
        for (const QString& line : lines) {
            boundaries.setPosition(at);
            QVERIFY2(boundaries.isAtBoundary(), qPrintable(QString("line \"%1\" starts inside a character").arg(line)));
            // A single character may be wider than the line, because it can't be divided any
            // further.
            QVERIFY2(m.horizontalAdvance(line) <= width || text::graphemeCount(line) == 1,
                     qPrintable(QString("\"%1\" is %2 wide").arg(line).arg(m.horizontalAdvance(line))));
            at += line.size();
        }
    }

    void handsFreeHint_data() {
        QTest::addColumn<int>("trigger");
        QTest::addColumn<QString>("hint");
        // The trigger travels as an int and is cast back in the test. The expected texts cover
        // `keyName` and the hint together, so a change to either shows up here.
        QTest::newRow("fn is the Menu key") << int(TriggerKey::fn) << "Hands-free · Menu to stop";
        QTest::newRow("right option is right Alt")
            << int(TriggerKey::rightOption) << "Hands-free · Right Alt to stop";
        QTest::newRow("right command is right Super")
            << int(TriggerKey::rightCommand) << "Hands-free · Right Super to stop";
    }
    void handsFreeHint() {
        QFETCH(int, trigger);
        QFETCH(QString, hint);
        QCOMPARE(HUDView::handsFreeHint(keyName(TriggerKey(trigger))), hint);
    }

    void placement_data() {
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QList<QRect>>("available");
        QTest::addColumn<QList<QRect>>("frames");
        QTest::addColumn<int>("primary");
        QTest::addColumn<QPoint>("origin");
        // The first screen's available area ends at 760 while its frame ends at 800. The two lists
        // run in parallel, one entry for each screen, and `primary` is an index into them.
        const QList<QRect> two{QRect(0, 0, 1280, 760), QRect(1280, 0, 1920, 1080)};
        const QList<QRect> twoFrames{QRect(0, 0, 1280, 800), QRect(1280, 0, 1920, 1080)};
        // Centred across the screen and 24 above the bottom of the available area: x is 640 - 280
        // = 360 and y is 760 - 24 - 260 = 476. Measured from the frame, y would be 516 and the row
        // would fail.
        QTest::newRow("pointer on the first screen, above its panel")
            << QPoint(10, 10) << two << twoFrames << 0 << QPoint(640 - 280, 760 - 24 - 260);
        QTest::newRow("pointer on the second screen")
            << QPoint(2000, 500) << two << twoFrames << 0 << QPoint(1280 + 960 - 280, 1080 - 24 - 260);
        // No frame contains the pointer, so index 1 decides and the origin is that of the row
        // before: 1960, 796.
        QTest::newRow("pointer off every screen: the primary one")
            << QPoint(-50, -50) << two << twoFrames << 1 << QPoint(1280 + 960 - 280, 1080 - 24 - 260);
    }
    void placement() {
        QFETCH(QPoint, pointer);
        QFETCH(QList<QRect>, available);
        QFETCH(QList<QRect>, frames);
        QFETCH(int, primary);
        QFETCH(QPoint, origin);
        QCOMPARE(HUDController::placement(pointer, available, frames, primary), std::optional(origin));
    }

    void noScreenLeavesPanelWhereItIs() {
        // With no screens the primary index 0 points at nothing, so the function has to give up
        // before using it.
        QCOMPARE(HUDController::placement(QPoint(1, 1), {}, {}, 0), std::nullopt);
    }

    void springProgress_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::newRow("at the change") << 0.0 << 0.0 << 0.0;
        QTest::newRow("before the change") << -1.0 << 0.0 << 0.0;
        // The formula is 1 - (1 + wt) e^-wt with w = 1.005 / 0.04, about 25.1 per second, and
        // gives 0.266 here. The next row uses the same w, since 0.125 s times 25.1 is pi, and
        // gives 0.821.
        QTest::newRow("40 ms: still near the start") << 0.04 << 0.25 << 0.27; // 1 - (1 + 1.005) e^-1.005
        QTest::newRow("0.125 s: most of the way") << 0.125 << 0.82 << 0.83; // 1 - (1 + pi) e^-pi
        // wt is about 10.05 here, which gives about 0.9995. The upper limit of exactly 1 is what
        // rules out an overshoot.
        QTest::newRow("0.4 s: settled, no overshoot") << 0.4 << 0.999 << 1.0;
    }
    void springProgress() {
        QFETCH(double, seconds);
        QFETCH(double, low);
        QFETCH(double, high);
        const double x = HUDView::springProgress(seconds);
        QVERIFY2(x >= low && x <= high, qPrintable(QString::number(x)));
        // Critically damped: it only ever rises.
        QVERIFY(HUDView::springProgress(seconds + 0.01) >= x);
    }

    void phaseChangesSpringIn() {
        Rig rig;
        // A new view counts as settled; only a change of phase starts the spring.
        QCOMPARE(rig.view.phaseTransition(), 1.0);
        rig.controller.setPhase(Phase::message(u"Didn't catch that"_qs));
        // Read without running the event loop in between, so the view has to restart its spring
        // within `setPhase` itself.
        QCOMPARE(rig.view.phaseTransition(), 0.0);
        // Polls until the spring is under way. The limit of 300 ms is for catching a value
        // strictly between the ends, not for settling.
        QTRY_VERIFY_WITH_TIMEOUT(rig.view.phaseTransition() > 0.0 && rig.view.phaseTransition() < 1.0, 300);
        // Grabbed directly, because `render` would wait until the spring had ended. The settled
        // pill's rectangle then serves for both pictures, so the two counts cover the same area.
        const QImage early = rig.view.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage settled = rig.render();
        const QRect pill = rig.view.contentRect();
        const auto opaque = [](QColor c) { return c.alpha() > 200; };
        QVERIFY(countPixels(early, pill, opaque) < countPixels(settled, pill, opaque));
        // A change of the text alone springs in again; the same phase again does not.
        rig.controller.setPhase(Phase::message(u"Something else"_qs));
        QCOMPARE(rig.view.phaseTransition(), 0.0);
        rig.render();
        // The spring has settled by now, so reading 1 straight after this call shows that an equal
        // phase did not restart it.
        rig.controller.setPhase(Phase::message(u"Something else"_qs));
        QCOMPARE(rig.view.phaseTransition(), 1.0);
    }

    // The live preview fades in when text first arrives and out when it goes, while the phase stays
    // listening and its own spring is long settled.
    void previewFadesInAndOut() {
        Rig rig;
        rig.controller.setPhase(Phase::listening(false));
        // Settles the phase spring first, so that the 1.0 checked during the fade shows the
        // preview moving on its own.
        rig.render();
        const int pillOnly = rig.view.contentRect().height();
        QCOMPARE(rig.view.previewOpacity(), 0.0);

        rig.controller.setPartial(u"so this is what I was saying"_qs);
        // The fade starts within `setPartial`, before any event is processed.
        QVERIFY(rig.view.isPreviewFading());
        QTRY_VERIFY_WITH_TIMEOUT(rig.view.previewOpacity() > 0.0 && rig.view.previewOpacity() < 1.0, 300);
        QCOMPARE(rig.view.phaseTransition(), 1.0);
        rig.render();
        QCOMPARE(rig.view.previewOpacity(), 1.0);

        // New text while shown changes the words, not the opacity.
        rig.controller.setPartial(u"so this is what I was saying today"_qs);
        // From one non-empty text to another there is nothing to fade, so the view has to tell
        // "text arrived" from "text changed".
        QVERIFY(!rig.view.isPreviewFading());
        rig.render().save(shotPath("listening-preview"));
        const QRect withPreview = rig.view.contentRect();
        QVERIFY(withPreview.height() > pillOnly);

        // The controller's text is empty from here on, yet the content keeps its full size until
        // the fade ends. The view can't take the preview's size from the current text alone.
        rig.controller.setPartial(QString());
        QVERIFY(rig.view.isPreviewFading());
        rig.view.grab(); // still drawn while it fades
        QCOMPARE(rig.view.contentRect(), withPreview);
        rig.render();
        QCOMPARE(rig.view.previewOpacity(), 0.0);
        // The height drops back to the bare pill only now that the fade is over.
        QCOMPARE(rig.view.contentRect().height(), pillOnly);
    }

    // A pill pads its row 16 at the sides only and is at least 36 high: a one-row pill is exactly 36,
    // a three-line message exactly its three lines.
    void pillHeights_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("lines");
        QTest::newRow("listening") << "" << 0;
        QTest::newRow("one-line message") << "Didn't catch that" << 1;
        // The text is far longer than three lines hold, so this row also checks that the message
        // stops at three.
        QTest::newRow("three-line message")
            << QString("Speech recognition didn't start in time. Try again. ").repeated(4) << 3;
    }
    void pillHeights() {
        QFETCH(QString, message);
        QFETCH(int, lines);
        Rig rig;
        rig.controller.setPhase(lines == 0 ? Phase::listening(false) : Phase::message(message));
        rig.render();
        // Has to match the font the view uses for messages, or the expected line height is wrong.
        QFont font;
        font.setPixelSize(12);
        font.setWeight(QFont::Medium);
        const qreal linesHeight = lines * QFontMetricsF(font).lineSpacing();
        // No lines give 0 and so the minimum of 36, and a single line at this size stays below it
        // too. Only the three-line row is decided by the text.
        const int expected = qMax(36, int(std::ceil(linesHeight)));
        const int height = rig.view.contentRect().height();
        // One extra pixel is allowed for rounding the content out to whole pixels.
        QVERIFY2(height >= expected && height <= expected + 1,
                 qPrintable(QString("%1 for %2").arg(height).arg(expected)));
    }

    void idleDrawsNothing() {
        // No phase is set: the controller's initial one is what must stay invisible. Even a single
        // faint pixel counts, as the test is for any alpha other than 0.
        Rig rig;
        const QImage image = rig.render();
        QCOMPARE(countPixels(image, image.rect(), [](QColor c) { return c.alpha() != 0; }), 0);
        QVERIFY(rig.view.contentRect().isEmpty());
    }

    void barsFollowLevels() {
        Rig rig;
        rig.controller.setPhase(Phase::listening(false));
        // 28 levels, one for each bar, silent except for the last, so one picture shows both
        // extremes.
        QList<float> levels(28, 0.0f);
        levels[27] = 1.0f;
        rig.controller.setLevels(levels);
        // `render` waits for the phase and the preview but not for the bars, so their animation
        // needs a wait of its own.
        QTest::qWait(150); // the 0.08 s level animation
        const QImage image = rig.render();
        image.save(shotPath("listening-levels"));
        const QRect pill = rig.view.contentRect();
        QVERIFY(pill.height() >= 36);
        QVERIFY(pill.bottom() <= HUDView::panelHeight);
        // Bars sit 16 in from the pill's left edge, 5.5 apart; the last one is at full level.
        const int first = int(pill.left() + 16 + 1);
        // 27 steps of 5.5 make 148.5, so with the padding and the one pixel the column is 165 to
        // the right of the pill's edge.
        const int last = int(pill.left() + 16 + 27 * 5.5 + 1);
        // A silent bar is still drawn, 4 high; the bar at full level is 22. Either may be one
        // pixel off through rounding.
        QVERIFY2(qAbs(brightRun(image, first, pill) - 4) <= 1,
                 qPrintable(QString::number(brightRun(image, first, pill))));
        QVERIFY2(qAbs(brightRun(image, last, pill) - 22) <= 1,
                 qPrintable(QString::number(brightRun(image, last, pill))));
    }

    void listeningBadges_data() {
        QTest::addColumn<bool>("ask");
        QTest::addColumn<QStringList>("favourites");
        QTest::addColumn<bool>("handsFree");
        QTest::addColumn<QString>("partial");
        QTest::newRow("held, plain") << false << QStringList() << false << "";
        QTest::newRow("ask badge") << true << QStringList() << false << "";
        // One favourite is enough for the badge: it comes on top of the main language.
        QTest::newRow("language badge with two languages") << false << QStringList{"de_DE"} << false << "";
        QTest::newRow("hands-free hint") << false << QStringList() << true << "";
        QTest::newRow("everything with a long preview")
            << true << QStringList{"fr_FR"} << true << QString("so this is what I was saying ").repeated(8);
        QTest::newRow("hands-free with a long preview of words and emoji")
            << false << QStringList() << true
            << QString::fromUtf8("we did it \U0001F389\U0001F680 see you soon \U0001F44B\U0001F3FD ").repeated(8);
    }
    void listeningBadges() {
        QFETCH(bool, ask);
        QFETCH(QStringList, favourites);
        QFETCH(bool, handsFree);
        QFETCH(QString, partial);
        Rig rig;
        rig.prefs.setFavoriteLanguages(favourites);
        // Fixes the key named in the hint, and with it the hint's width.
        rig.prefs.setTrigger(TriggerKey::rightOption);
        rig.controller.setAskMode(ask);
        // Set before the phase: the rows with a preview hold only while entering the listening
        // phase keeps the text that is already there.
        rig.controller.setPartial(partial);
        rig.controller.setPhase(Phase::listening(handsFree));
        const QImage plainWidth = rig.render();
        const QRect pill = rig.view.contentRect();
        plainWidth.save(shotPath(QString("listening-%1").arg(QTest::currentDataTag()).replace(' ', '-')));
        // Blue pixels must be there exactly when ask mode is on. The margin of 30 keeps a few
        // stray matches from counting as a badge.
        QCOMPARE(countPixels(plainWidth, pill, isTintBlue) > 30, ask);
        // The hint and the badges widen the pill beyond the bare waveform (151.5 + 32).
        const bool wider = ask || !favourites.isEmpty() || handsFree;
        // The bare pill is 183.5 wide, so 190 lies just above it and anything added has to push
        // the width past that.
        QCOMPARE(pill.width() > 190, wider);
        // The content rectangle takes in the preview as well as the pill, so 60 separates a bare
        // pill of about 36 from one with text above it.
        QCOMPARE(pill.height() > 60, !partial.isEmpty());
    }

    void processingAndMessage_data() {
        QTest::addColumn<bool>("ask");
        QTest::addColumn<QString>("message");
        QTest::newRow("writing") << false << "";
        QTest::newRow("searching the library") << true << "";
        QTest::newRow("short message") << false << "Didn't catch that";
        QTest::newRow("long message wraps to three lines")
            << false << QString("Speech recognition didn't start in time. Try again. ").repeated(4);
    }
    void processingAndMessage() {
        QFETCH(bool, ask);
        QFETCH(QString, message);
        Rig rig;
        rig.controller.setAskMode(ask);
        // An empty message stands for the processing phase, where ask mode picks between the two
        // texts.
        rig.controller.setPhase(message.isEmpty() ? Phase::processing() : Phase::message(message));
        const QImage image = rig.render();
        image.save(shotPath(QString("phase-%1").arg(QTest::currentDataTag()).replace(' ', '-')));
        const QRect pill = rig.view.contentRect();
        QVERIFY(pill.height() >= 36);
        // Text up to 420 wide, 16 of padding on each side and one pixel for rounding.
        QVERIFY(pill.width() <= 420 + 32 + 1);
        // `QRect::center()` rounds down, so an odd width needs its own value. In a panel 560 wide,
        // a pill of 200 spans 180 to 379 with its centre at 279, and one of 201 spans 180 to 380
        // with its centre at 280.
        QCOMPARE(pill.center().x(), HUDView::panelWidth / 2 - 1 + (pill.width() % 2));
        if (message.size() > 100)
            QVERIFY(pill.height() > 36); // three lines, no padding above and below
    }

    // A message or live preview in a right-to-left language is laid out from the right: its words in their
    // reading order and each ellipsis at the end it belongs to: a message cut short ends at the left, a
    // preview that starts mid-speech begins at the right.
    void rightToLeftTextReadsFromTheRight_data() {
        QTest::addColumn<bool>("preview");
        QTest::addColumn<QString>("text");
        QTest::newRow("Hebrew message")
            << false << QString::fromUtf8("לא הצלחנו להתחיל את זיהוי הדיבור בזמן, נסו שוב בעוד רגע ").repeated(8);
        QTest::newRow("Arabic message")
            << false << QString::fromUtf8("لم يبدأ التعرف على الكلام في الوقت المحدد، حاول مرة أخرى ").repeated(8);
        QTest::newRow("Arabic preview")
            << true << QString::fromUtf8("سنناقش خطة الإطلاق للأسبوع القادم في الاجتماع ").repeated(4);
        // English words inside must not turn the line round: it still reads from the right.
        QTest::newRow("Hebrew preview with English words")
            << true << QString::fromUtf8("נדבר על ה-release של Talvo בשבוע הבא בפגישה ").repeated(5);
        QTest::newRow("English message")
            << false << QString("Speech recognition didn't start in time. Try again. ").repeated(8);
        QTest::newRow("English preview") << true << QString("so this is what I was saying ").repeated(8);
    }
    void rightToLeftTextReadsFromTheRight() {
        QFETCH(bool, preview);
        QFETCH(QString, text);
        Rig rig;
        if (preview) {
            rig.controller.setPartial(text);
            rig.controller.setPhase(Phase::listening(false));
        } else {
            rig.controller.setPhase(Phase::message(text));
        }
        const QImage image = rig.render();
        image.save(shotPath(QString("direction-%1").arg(QTest::currentDataTag()).replace(' ', '-')));
        QFont font;
        // The view draws previews and messages in different fonts, and the height of the band
        // depends on matching the right one.
        font.setPixelSize(preview ? 13 : 12);
        font.setWeight(preview ? QFont::Normal : QFont::Medium);
        const int lineHeight = int(QFontMetricsF(font).lineSpacing());
        const QRect content = rig.view.contentRect();
        // A preview's first line (it starts with an ellipsis), 8 below its box's top; a message's last
        // line (cut short), at the bottom of its pill.
        const int top = preview ? content.top() + 8 : content.bottom() - lineHeight + 1;
        // Moves 8 in at the sides to stay clear of the rounded corners and drops a row above and
        // below, so that neither an edge nor a neighbouring line counts as ink.
        const QRect band(content.left() + 8, top + 1, content.width() - 16, lineHeight - 2);
        const LineEnds ends = inkAtLineEnds(image, band);
        // A message is cut at its end and a preview at its beginning, so the side flips with
        // either the direction or the kind. English message: right. Arabic message: left. English
        // preview: left. Arabic preview: right.
        const bool ellipsisAtLeft = text.isRightToLeft() != preview;
        const int ellipsisEnd = ellipsisAtLeft ? ends.left : ends.right;
        const int otherEnd = ellipsisAtLeft ? ends.right : ends.left;
        // Dots are at most 3 high, while letters reach at least 5. Asking for more than 0 rejects
        // a band without ink.
        QVERIFY2(ellipsisEnd > 0 && ellipsisEnd <= 3 && otherEnd >= 5,
                 qPrintable(QString("ink at the left end %1 high, at the right end %2").arg(ends.left).arg(ends.right)));
    }

    void reviewCard_data() {
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("text");
        QTest::newRow("dictation into an app") << ""
                                               << "Hello world, see you tomorrow.";
        QTest::newRow("ask answer") << "What did we decide about the launch?"
                                    << "We moved it to May [1].";
        QTest::newRow("long text scrolls") << "" << QString("A long line of dictated text. ").repeated(40);
        QTest::newRow("four lines, no gap below")
            << "" << QString("We agreed to ship the release next week after the review. ").repeated(4);
        QTest::newRow("right-to-left text")
            << QString::fromUtf8("متى موعد الإطلاق؟")
            << QString::fromUtf8("سنناقش خطة الإطلاق للأسبوع القادم في الاجتماع ").repeated(5);
        QTest::newRow("a link without spaces")
            << "" << QString("https://example.com/") + QString("averyveryverylongpath/").repeated(10);
    }
    void reviewCard() {
        QFETCH(QString, heading);
        QFETCH(QString, text);
        Rig rig;
        rig.watcher.front = RunningApplication{77, "Notes", std::nullopt};
        rig.controller.start(false);
        if (!heading.isEmpty())
            rig.controller.setReviewHeading(heading);
        rig.controller.setPhase(Phase::review(text));
        const QImage image = rig.render();
        image.save(shotPath(QString("review-%1").arg(QTest::currentDataTag()).replace(' ', '-')));
        QCOMPARE(rig.view.contentRect().width(), HUDView::reviewCardWidth);
        QTextEdit* edit = rig.view.reviewText();
        // Nothing here shows the view's window, so `isVisible` would be false in any case.
        // `isHidden` tells only whether the editor itself was hidden.
        QVERIFY(!edit->isHidden());
        QCOMPARE(edit->toPlainText(), text);
        QVERIFY(edit->height() <= HUDView::reviewTextMaxHeight);
        // Tells the one long row apart by length: it has 1200 characters, the link row 240. A new
        // row between the two needs a look at whether it really scrolls.
        const bool scrolls = text.size() > 400;
        QCOMPARE(edit->verticalScrollBar()->maximum() > 0, scrolls);
        // Text that fits gets a box as tall as its lines: no empty band between it and the key hints.
        if (!scrolls)
            QCOMPARE(edit->height(), qMax(18, int(std::ceil(edit->document()->size().height()))));
        // The heading starts on the side its language reads from: the band of the card's other quarter
        // stays empty.
        if (!heading.isEmpty()) {
            // Compares the outer quarters of the heading's band, 16 inside the card and 14 high.
            // One has to hold ink and the other none at all, so a heading in this table must be
            // short enough to leave a quarter of the card free.
            const QRect card = rig.view.contentRect();
            const QRect band(card.left() + 16, card.top() + 16, card.width() - 32, 14);
            const QRect leftQuarter(band.left(), band.top(), band.width() / 4, band.height());
            const QRect rightQuarter(band.right() - band.width() / 4, band.top(), band.width() / 4, band.height());
            const auto ink = [](QColor c) { return c.alpha() > 200 && c.lightness() > 90; };
            const bool rightToLeft = heading.isRightToLeft();
            QVERIFY(countPixels(image, rightToLeft ? rightQuarter : leftQuarter, ink) > 10);
            QCOMPARE(countPixels(image, rightToLeft ? leftQuarter : rightQuarter, ink), 0);
        }
    }

    // Without a compositor the window is cut to what it draws: every pixel the composited picture
    // covers is kept, the room around it (the window's corners, the pill's own) is cut away. The outline
    // is the same whether it was set before the content changed (then each paint keeps it in step) or
    // taken from the content as it stands.
    void maskFollowsTheContent_data() {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<bool>("shapedFirst");
        // Two orders times five phases make ten rows. The suffix keeps their names apart.
        for (const bool first : {false, true}) {
            const char* when = first ? " (shaped before)" : "";
            for (const char* phase : {"listening", "hands-free with preview", "processing", "message", "review"})
                QTest::newRow(qPrintable(QString(phase) + when)) << QString(phase) << first;
        }
    }
    void maskFollowsTheContent() {
        QFETCH(QString, phase);
        QFETCH(bool, shapedFirst);
        Rig rig;
        if (shapedFirst)
            rig.view.setShapedToContent(true);
        if (phase == u"listening") {
            rig.controller.setPhase(Phase::listening(false));
        } else if (phase == u"hands-free with preview") {
            rig.controller.setPartial("so this is what I was saying about the launch");
            rig.controller.setPhase(Phase::listening(true));
        } else if (phase == u"processing") {
            rig.controller.setPhase(Phase::processing());
        } else if (phase == u"message") {
            rig.controller.setPhase(Phase::message(QString("Didn't catch that. ").repeated(8)));
        } else {
            rig.controller.setPhase(Phase::review("Hello world, see you tomorrow."));
        }
        // Painting brings the outline in step with the new content when the view was shaped
        // beforehand.
        rig.render();
        // Compared only in the rows shaped first; in the others the view has not been shaped yet.
        const QRegion kept = rig.view.mask();
        rig.view.setShapedToContent(false);
        // An empty region is Qt's way of saying that the widget has no mask.
        QVERIFY(rig.view.mask().isEmpty());
        const QImage composited = rig.render();
        // No paint comes between this call and reading the mask, so the outline has to be worked
        // out from the content at once.
        rig.view.setShapedToContent(true);
        const QRegion mask = rig.view.mask();
        if (shapedFirst)
            QCOMPARE(kept, mask);

        const QRect content = rig.view.contentRect();
        QVERIFY(!mask.isEmpty());
        // The middle of the top and of the bottom: the preview's and the pill's when both show.
        QVERIFY(mask.contains(QPoint(content.center().x(), content.top() + 10)));
        QVERIFY(mask.contains(QPoint(content.center().x(), content.bottom() - 10)));
        // The outline may not reach outside the content, and the corners below show that it is
        // rounded rather than a plain box.
        QVERIFY(content.contains(mask.boundingRect()));
        const QRect window = rig.view.rect();
        for (const QPoint corner : {window.topLeft(), window.topRight(), window.bottomLeft(), window.bottomRight(),
                                    content.topLeft(), content.topRight(), content.bottomLeft(), content.bottomRight()})
            QVERIFY2(!mask.contains(corner), qPrintable(QString("%1,%2").arg(corner.x()).arg(corner.y())));
        int covered = 0, cut = 0;
        for (int y = 0; y < composited.height(); ++y)
            for (int x = 0; x < composited.width(); ++x) {
                const int alpha = composited.pixelColor(x, y).alpha();
                // A mask keeps or drops whole pixels, so soft edge pixels with an alpha of 180 or
                // less are left out of the comparison.
                covered += alpha > 180 ? 1 : 0;
                cut += alpha > 180 && !mask.contains(QPoint(x, y)) ? 1 : 0;
            }
        // Without this an empty picture would pass, as nothing in it could be cut.
        QVERIFY(covered > 1000);
        QCOMPARE(cut, 0);
    }

    // The controller cuts the panel only while no compositor runs, following it as it starts and stops,
    // and asks again at each show; without the port the desktop is taken to composite.
    void panelFollowsTheCompositor() {
        Rig rig;
        // Declared before the controller and so destroyed after it: the controller may use the
        // port until its own end.
        FakeCompositing compositing;
        compositing.active = false;
        HUDController controller(rig.prefs, &compositing);
        controller.attach(rig.controller);
        rig.controller.setPhase(Phase::listening(false));
        controller.show();
        HUDView* panel = controller.panel();
        QVERIFY(panel->isShapedToContent());
        // Half the minimum pill height of 36 above the panel's lower edge, in the middle: a point
        // inside the pill, which sits at the bottom.
        QVERIFY(panel->mask().contains(QPoint(HUDView::panelWidth / 2, HUDView::panelHeight - 18)));
        QVERIFY(!panel->mask().contains(QPoint(0, 0)));

        // Calls the handlers directly, so the panel has to follow without the event loop running.
        compositing.set(true);
        QVERIFY(!panel->isShapedToContent());
        QVERIFY(panel->mask().isEmpty());
        compositing.set(false);
        QVERIFY(!panel->mask().isEmpty());

        controller.hide();
        // Assigned without `set`, so no handler runs. Only a fresh question in `show` can notice
        // it.
        compositing.active = true; // unnoticed while hidden
        controller.show();
        QVERIFY(panel->mask().isEmpty());

        HUDController withoutPort(rig.prefs);
        withoutPort.attach(rig.controller);
        withoutPort.show();
        QVERIFY(!withoutPort.panel()->isShapedToContent());
        QVERIFY(withoutPort.panel()->mask().isEmpty());
    }

    void panelNeverTakesInputOrFocus() {
        Rig rig;
        HUDController controller(rig.prefs);
        controller.attach(rig.controller);
        controller.show();
        QWidget* panel = controller.panel();
        QVERIFY(panel);
        // This flag lets clicks pass through to what lies beneath; the next two checks keep the
        // keyboard focus and the active window where they were.
        QVERIFY(panel->windowFlags().testFlag(Qt::WindowTransparentForInput));
        QVERIFY(panel->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
        QVERIFY(panel->testAttribute(Qt::WA_ShowWithoutActivating));
        // The fixed size that the placement test counts on with its half width of 280 and its
        // height of 260.
        QCOMPARE(panel->size(), QSize(560, 260));
        controller.hide();
        QVERIFY(!panel->isVisible());
        controller.show();
        // Hiding keeps the panel rather than destroying it, so a pointer to it stays good over a
        // hide and a show.
        QCOMPARE(controller.panel(), panel);
    }
};

int main(int argc, char** argv) {
    // The platform is chosen when the application object is built, so this has to come first. A
    // value set from outside wins, which allows a run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Comes after the application object, as the widgets its tests create need one.
    HUDTest test;
    // Returns the number of failed tests, so the process ends with 0 only when none failed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hud.moc"
