// The three widget views over one statistics record: what they show, which URL each button opens, the
// running time of a recording and the notice when the desktop cannot open a URL.

#include "fakes/ManualClock.h"
#include "widgets/OrvikProvider.h"
#include "widgets/WidgetContent.h"
#include "widgets/WidgetKinds.h"
#include "widgets/WidgetViews.h"

#include <QLocale>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

using namespace talvo;

namespace {

// Kind and start are set independently, so a caller can build the odd pairs too, such as a start
// without a kind. Everything else stays as in the sample.
SharedStats withRecording(std::optional<QString> kind, std::optional<QDateTime> started) {
    SharedStats s = OrvikProvider::sampleStats();
    s.recordingKind = std::move(kind);
    s.recordingStarted = std::move(started);
    return s;
}

/// The visible items named `name` under `item`, in the order they are drawn.
QList<QQuickItem*> itemsNamed(QQuickItem* item, const QString& name) {
    QList<QQuickItem*> found;
    // Follows the visual tree, which is what gets drawn, and not the QObject one.
    for (QQuickItem* child : item->childItems()) {
        // A hidden child is skipped with everything below it, so a button inside a hidden group is
        // not counted.
        if (!child->isVisible())
            continue;
        if (child->objectName() == name)
            found << child;
        // Goes on below an item that matched as well, and puts a parent ahead of its descendants.
        // `item` itself is not tested.
        found << itemsNamed(child, name);
    }
    return found;
}

QStringList urls(const QList<RecordButton>& buttons) {
    QStringList list;
    for (const RecordButton& b : buttons)
        list << b.title + u' ' + b.url.toString();
    return list;
}

} // namespace

// Most tests feed a record to a view object and read its properties back, with no window; only the
// placement test loads the real QML. The clock is shared by all tests and starts at 09:00 UTC, so
// a test that moves it has to move it back.
class WidgetViewsTest : public QObject {
    Q_OBJECT

    ManualClock clock{QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC)};

private slots:
    // Runs before the other tests. The expected texts group digits the American way, "1,240";
    // under a German locale the same number would read "1.240".
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void recordingStates_data() {
        QTest::addColumn<std::optional<QString>>("kind");
        QTest::addColumn<int>("startedSecondsAgo"); // -1: no start
        QTest::addColumn<QString>("quickText");
        QTest::addColumn<QString>("elapsed");
        QTest::addColumn<QStringList>("quickButtons");
        QTest::addColumn<QStringList>("weekButtons");

        // The two idle views offer the same links, but the first button is titled "Voice Note" in
        // one and "Note" in the other.
        const QStringList idleQuick{"Voice Note talvo://note", "Meeting talvo://meeting"};
        const QStringList idleWeek{"Note talvo://note", "Meeting talvo://meeting"};
        const QStringList stop{"Stop talvo://stop"};
        QTest::newRow("no recording") << std::optional<QString>() << -1 << "" << "" << idleQuick << idleWeek;
        // The kind alone decides whether something is being recorded; a start without one shows
        // neither timer nor stop button.
        QTest::newRow("start without kind is no recording")
            << std::optional<QString>() << 30 << "" << "" << idleQuick << idleWeek;
        // 3725 = 3600 + 2 × 60 + 5, so 1:02:05. Once there are hours, minutes are padded to two
        // digits.
        QTest::newRow("meeting running an hour")
            << std::optional<QString>("meeting") << 3725 << "Recording meeting" << "1:02:05" << QStringList() << stop;
        // Under an hour the hours are left out and the minutes are not padded: 0:05.
        QTest::newRow("note running seconds")
            << std::optional<QString>("note") << 5 << "Recording note" << "0:05" << QStringList() << stop;
        // 754 = 12 × 60 + 34. A kind other than "meeting" is worded as a note.
        QTest::newRow("file reads as a note")
            << std::optional<QString>("file") << 754 << "Recording note" << "12:34" << QStringList() << stop;
        // Still a recording, with its text and its stop button; only the running time is missing
        // because there is nothing to count from.
        QTest::newRow("kind without start: no timer")
            << std::optional<QString>("meeting") << -1 << "Recording meeting" << "" << QStringList() << stop;
        // -30 puts the start thirty seconds ahead of the clock. The time is held at zero instead
        // of going negative, and the timer still shows.
        QTest::newRow("start in the future reads 0:00")
            << std::optional<QString>("note") << -30 << "Recording note" << "0:00" << QStringList() << stop;
    }
    void recordingStates() {
        QFETCH(std::optional<QString>, kind);
        QFETCH(int, startedSecondsAgo);
        QFETCH(QString, quickText);
        QFETCH(QString, elapsed);
        QFETCH(QStringList, quickButtons);
        QFETCH(QStringList, weekButtons);
        std::optional<QDateTime> started;
        // -1 is taken as the mark for "no start", so a row cannot use it for a start one second
        // ahead.
        if (startedSecondsAgo != -1)
            started = clock.now().addSecs(-startedSecondsAgo);
        const SharedStats stats = withRecording(kind, started);

        // No opener is passed, since no button is pressed in this test.
        QuickRecordView quick(nullptr, clock);
        WeekView week(nullptr, clock);
        quick.setStats(stats);
        week.setStats(stats);
        QCOMPARE(quick.recording(), kind.has_value());
        QCOMPARE(quick.recordingText(), quickText);
        QCOMPARE(quick.elapsedText(), elapsed);
        QCOMPARE(quick.showsTimer(), !elapsed.isEmpty());
        // The clock ticks only while a running time shows.
        QCOMPARE(quick.ticking(), !elapsed.isEmpty());
        // While recording, the quick view's list is empty and its stop link comes from stopURL();
        // the week view puts Stop into the list itself.
        QCOMPARE(urls(quick.buttonList()), quickButtons);
        QCOMPARE(urls(week.buttonList()), weekButtons);
        QCOMPARE(quick.stopURL(), QUrl("talvo://stop"));
    }

    void tickerStopsWhenTheRecordingEnds() {
        QuickRecordView quick(nullptr, clock);
        quick.setStats(withRecording(QStringLiteral("note"), clock.now()));
        QVERIFY(quick.ticking());
        QSignalSpy ticks(&quick, &QuickRecordView::elapsedChanged);
        // Two seconds pass on the manual clock while the ticker runs in real time. One tick then
        // reads 0:02, which shows that the time is worked out from the start and not by counting
        // ticks.
        clock.setNow(clock.now().addSecs(2));
        QVERIFY(ticks.wait(1500));
        QCOMPARE(quick.elapsedText(), QStringLiteral("0:02"));
        // The sample has no recording kind, so handing it over ends the recording.
        quick.setStats(OrvikProvider::sampleStats());
        QVERIFY(!quick.ticking());
        // Puts the shared clock back for the tests that follow.
        clock.setNow(clock.now().addSecs(-2));
    }

    void texts_data() {
        QTest::addColumn<qint64>("words");
        QTest::addColumn<qint64>("streak");
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<QString>("wordsText");
        QTest::addColumn<bool>("badge");
        QTest::addColumn<QString>("footer");
        QTest::addColumn<QString>("weekStreak");
        QTest::addColumn<QString>("weekMinutes");
        QTest::newRow("sample") << qint64(1240) << qint64(6) << qint64(312) << "1,240" << true
                                << "312 min saved in total" << "6d" << "312m saved";
        QTest::newRow("zeros: no badge, 0d") << qint64(0) << qint64(0) << qint64(0) << "0" << false
                                             << "0 min saved in total" << "0d" << "0m saved";
        // Only the words are grouped, as 123,456; streak and minutes stay plain, as 1200d and
        // 98765m.
        QTest::newRow("large: grouped words, plain streak")
            << qint64(123456) << qint64(1200) << qint64(98765) << "123,456" << true << "98765 min saved in total"
            << "1200d" << "98765m saved";
    }
    void texts() {
        QFETCH(qint64, words);
        QFETCH(qint64, streak);
        QFETCH(qint64, minutes);
        // Starts from zeros so that each text depends only on the three numbers of the row.
        SharedStats s = OrvikProvider::emptyStats();
        s.wordsToday = words;
        s.streak = streak;
        s.minutesSaved = minutes;
        TodayView today(nullptr);
        WeekView week(nullptr, clock);
        today.setStats(s);
        week.setStats(s);
        // QTEST compares with the named column of the current row, so these columns need no
        // QFETCH.
        QTEST(today.wordsText(), "wordsText");
        QTEST(week.wordsText(), "wordsText");
        // The badge goes away at a streak of 0, while the week view goes on to show "0d".
        QTEST(today.showsStreak(), "badge");
        QTEST(today.footerText(), "footer");
        QTEST(week.streakText(), "weekStreak");
        QTEST(week.minutesText(), "weekMinutes");
    }

    void barHeights_data() {
        QTest::addColumn<QList<qint64>>("week");
        QTest::addColumn<QList<double>>("heights");
        // The longest day gets the full height of 30 and the others their share: 820 × 30 / 1900
        // is about 12.95. A day with no words gets a stub of 3 instead of vanishing.
        QTest::newRow("sample week") << QList<qint64>{820, 1400, 600, 0, 1900, 1100, 1240}
                                     << QList<double>{820 * 30 / 1900.0, 1400 * 30 / 1900.0, 600 * 30 / 1900.0, 3, 30,
                                                      1100 * 30 / 1900.0, 1240 * 30 / 1900.0};
        // With no words at all the largest day is 0; the scale of at least one keeps the division
        // defined, and each day is a stub.
        QTest::newRow("all zeros: stubs") << QList<qint64>(7, 0) << QList<double>(7, 3.0);
        QTest::newRow("empty week") << QList<qint64>() << QList<double>();
        // A negative day is drawn as a stub, like a zero, and does not disturb the scale: 10 is
        // the largest and gets 30.
        QTest::newRow("negative and single") << QList<qint64>{-50, 10} << QList<double>{3, 30};
        QTest::newRow("one word: scale of at least one") << QList<qint64>{0, 1} << QList<double>{3, 30};
    }
    void barHeights() {
        QFETCH(QList<qint64>, week);
        QFETCH(QList<double>, heights);
        SharedStats s = OrvikProvider::emptyStats();
        s.lastWeek = week;
        WeekView view(nullptr, clock);
        view.setStats(s);
        const QList<double> got = view.barHeights();
        // Checked before the loop, since a failed comparison leaves the test and so keeps the
        // index within both lists.
        QCOMPARE(got.size(), heights.size());
        for (qsizetype i = 0; i < got.size(); ++i)
            QVERIFY2(qAbs(got[i] - heights[i]) < 1e-9, qPrintable(QString::number(got[i])));
        // A number written out by hand, 1240 × 30 / 1900 ≈ 19.58, so the row does not rest only on
        // the same formula as its expected values.
        if (QTest::currentDataTag() == QByteArray("sample week"))
            QVERIFY(qAbs(got.last() - 19.58) < 0.01);
    }

    void appURL_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("url");
        QTest::newRow("note") << "note" << "talvo://note";
        QTest::newRow("meeting") << "meeting" << "talvo://meeting";
        QTest::newRow("stop") << "stop" << "talvo://stop";
        QTest::newRow("open") << "open" << "talvo://open";
        // A space and a lone percent sign cannot stand in a host name. The result is the link that
        // just opens the application, not an invalid URL.
        QTest::newRow("not a URL falls back to open") << "bad host%" << "talvo://open";
    }
    void appURL() {
        QFETCH(QString, action);
        // Qualified because this test method has the same name and would otherwise be found first.
        QTEST(talvo::appURL(action).toString(), "url");
    }

    void opening_data() {
        QTest::addColumn<bool>("opens");
        QTest::newRow("desktop opens the URL") << true;
        QTest::newRow("nobody answers") << false;
    }
    void opening() {
        QFETCH(bool, opens);
        QList<QUrl> opened;
        // Stands in for the desktop: it records each URL and answers with the row's value, and
        // that answer decides whether a notice appears.
        TodayView today([&](const QUrl& url) {
            opened << url;
            return opens;
        });
        today.open(today.url());
        QCOMPARE(opened, QList<QUrl>{QUrl("talvo://open")});
        // The notice is there as soon as open() returns, with no event loop in between.
        QCOMPARE(today.notice(), opens ? QString() : QStringLiteral("Talvo didn't respond"));
        if (!opens) {
            // The notice leaves by itself after three seconds.
            QTRY_COMPARE_WITH_TIMEOUT(today.notice(), QString(), int(WidgetView::noticeTime.count()) + 1000);
        }
    }

    // The buttons sit where a user can press them: inside the widget, apart from each other and, on This
    // Week, in their own column clear of the words and the bars.
    void buttonsKeepTheirPlace_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<int>("buttons");
        QTest::newRow("quick record") << "OrvikQuickRecord" << false << 2;
        QTest::newRow("this week") << "OrvikWeek" << false << 2;
        QTest::newRow("this week, recording") << "OrvikWeek" << true << 1;
    }
    void buttonsKeepTheirPlace() {
        QFETCH(QString, kind);
        QFETCH(bool, recording);
        QFETCH(int, buttons);
        // Order matters at the end too: locals are destroyed in reverse, so the window goes first,
        // then the view it shows, then the engine.
        QQmlEngine engine;
        prepareWidgetEngine(engine);
        auto view = makeWidgetView(kind, nullptr, clock);
        // The recording has no start, so no timer ticks while places are measured.
        view->setStats(withRecording(recording ? std::optional(QStringLiteral("meeting")) : std::nullopt, {}));
        auto window = makeWidgetWindow(engine, kind, *view);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const QRectF widget(QPointF(0, 0), window->size());
        // Maps to window coordinates, so that items at different depths can be compared with each
        // other and with the widget's own rectangle, which starts at 0,0.
        const auto rect = [](const QQuickItem* item) { return item->mapRectToScene(item->boundingRect()); };
        QList<QRectF> placed;
        for (QQuickItem* b : itemsNamed(window->rootObject(), QStringLiteral("recordButton"))) {
            const QRectF r = rect(b);
            // A least size for pressing, checked apart from the exact width that This Week asks
            // for below.
            QVERIFY2(r.width() >= 100 && r.height() >= 28, qPrintable(kind));
            QVERIFY(widget.contains(r));
            // Each button is compared with those before it, which covers each pair once.
            for (const QRectF& other : placed)
                QVERIFY(!r.intersects(other));
            placed << r;
        }
        // Needed because the loop above would also pass if no button were found.
        QCOMPARE(placed.size(), buttons);
        if (kind == u"OrvikWeek") {
            const QList<QQuickItem*> bars = itemsNamed(window->rootObject(), QStringLiteral("bars"));
            QCOMPARE(bars.size(), 1);
            for (const QRectF& r : placed) {
                // A button has to begin to the right of where the bars end, not merely avoid
                // overlapping them.
                QVERIFY(r.left() > rect(bars[0]).right());
                // The lone Stop button is as wide as the idle pair, so the column keeps its width
                // when a recording starts.
                QCOMPARE(r.width(), 118.0);
            }
        }
    }

    void kinds() {
        QStringList rows;
        // Puts each kind on one line so that identifiers, texts, sizes and their order are checked
        // in a single comparison. The identifiers are what the placements file stores as "kind".
        for (const WidgetKind& k : WidgetKind::all())
            rows << k.kind + u'|' + k.name + u'|' + k.description + u'|' + QString::number(k.size().width()) + u'x'
                        + QString::number(k.size().height());
        QCOMPARE(rows, (QStringList{
                           "OrvikToday|Words Today|Words dictated today and your streak.|170x170",
                           "OrvikQuickRecord|Quick Record|Start a voice note or a meeting recording in one click.|170x170",
                           "OrvikWeek|This Week|Words per day, time saved, and quick record buttons.|356x170",
                       }));
        // An unknown identifier gives a result that tests false, which callers have to check
        // before using it.
        QVERIFY(!WidgetKind::find(QStringLiteral("OrvikClock")));
    }
};

// Windows and QML need a GUI application, so this test cannot use the guiless main.
QTEST_MAIN(WidgetViewsTest)
#include "tst_widgetviews.moc"
