/*
 * Checks the widget statistics from both ends: the record as SharedStatsFile encodes, decodes and
 * writes it, and the path by which WidgetRefresher turns library and recorder state into that file
 * and a widget reload. The refresh tests build a RefreshFixture, call schedule(), then move a
 * hand-driven clock past the debounce and look at the signal, the file and the reload count. Two
 * clocks are in play: `timers` drives the debounce, while the library's own clock supplies the
 * dates, so advancing one leaves the other alone. A stats file appears only where the group folder
 * already exists, which is why the fixture makes that folder first.
 */
#include "fakes/FakeWidgetCenter.h"
#include "fakes/ManualMonotonicClock.h"
#include "model/LibraryFixture.h"

#include "model/SharedStats.h"
#include "model/WidgetRefresh.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace talvo;

namespace {

// Serves both as the identifier the supplier returns and as the folder name under the data
// directory.
const QString group = u"K7W2Q9XN5B.talvo.shared"_qs;

// `kind` answers both activeKind() and isRecording(), so the two cannot disagree. startedAt()
// keeps its last value after `kind` is reset, which lets a test show that a stale start time is
// not published.
class FakeRecorder : public RecorderStatus {
public:
    std::optional<RecordingKind> kind;
    QDateTime started;
    std::optional<RecordingKind> activeKind() const override { return kind; }
    bool isRecording() const override { return kind.has_value(); }
    QDateTime startedAt() const override { return started; }
};

// A library, a refresher writing into a temporary group container, and the fakes around them.
struct RefreshFixture {
    // The order of the members matters: `library` and `dataHome` are initialised from `lib`, and
    // `refresher` comes last so that it is destroyed before the library, fakes and clocks it was
    // given.
    LibraryFixture lib;
    std::unique_ptr<Library> library = lib.open();
    FakeWidgetCenter widgets;
    FakeRecorder recorder;
    ManualMonotonicClock timers;
    QString dataHome = lib.dir.path() + u"/share"_qs;
    std::unique_ptr<WidgetRefresher> refresher;

    // Passing false leaves the group folder out, and since writing creates no folder, no stats
    // file can appear.
    explicit RefreshFixture(bool withContainer = true) {
        if (withContainer)
            QDir().mkpath(dataHome + u'/' + group);
        // The library is reached through a function that captures `this`, so the fixture has to
        // stay at its address while the refresher lives.
        refresher = std::make_unique<WidgetRefresher>(
            [this]() -> const Library& { return *library; }, widgets,
            SharedStatsFile([] { return std::optional<QString>(group); }, dataHome), lib.clock, timers);
        refresher->setRecorder(recorder);
    }
    // No real time passes. The tests look at the result straight after this call without running
    // an event loop, so a refresh that falls due must be finished when advance() returns.
    void wait(int ms) { timers.advance(std::chrono::milliseconds(ms)); }
    void waitOutTheDebounce() { wait(WidgetRefresher::debounceMs); }
    QString statsPath() const { return dataHome + u'/' + group + u"/widget-stats.json"_qs; }
    // A missing file or broken JSON gives an empty object, so readers pass a default such as -1 to
    // tell an absent key from a stored 0.
    QJsonObject written() const {
        QFile f(statsPath());
        return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
    }
};

} // namespace

// Qt Test pairs a slot ending in _data with the slot of the same name and runs the latter once for
// each row.
class TestWidgetStats : public QObject {
    Q_OBJECT
private slots:
    // ---- the file -----------------------------------------------------------------------------------

    void groupIdentifier_data() {
        // `raw` is what the supplier returns. A build-setting reference is refused wherever it
        // stands in the text, and spaces are neither trimmed nor refused.
        QTest::addColumn<std::optional<QString>>("raw");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("team group") << std::optional<QString>(group) << true;
        QTest::newRow("spaces are kept") << std::optional<QString>(u" g "_qs) << true;
        QTest::newRow("none") << std::optional<QString>() << false;
        QTest::newRow("empty") << std::optional<QString>(QString()) << false;
        QTest::newRow("build-setting reference") << std::optional<QString>(u"$(TEAM_ID).talvo"_qs) << false;
        QTest::newRow("reference inside") << std::optional<QString>(u"talvo.$(GROUP)"_qs) << false;
        QTest::newRow("leading dot") << std::optional<QString>(u".talvo.shared"_qs) << false;
    }
    void groupIdentifier() {
        QFETCH(std::optional<QString>, raw);
        QFETCH(bool, accepted);
        QTemporaryDir dir;
        const SharedStatsFile file([raw] { return raw; }, dir.path());
        QCOMPARE(file.appGroupIdentifier(), accepted ? raw : std::nullopt);
        QCOMPARE(file.statsFilePath().has_value(), accepted);
        if (accepted) {
            QCOMPARE(*file.statsFilePath(), dir.path() + u'/' + *raw + u"/widget-stats.json"_qs);
            QDir().mkpath(dir.path() + u'/' + *raw);
        }
        // Writing under a refused identifier must leave the directory empty; under an accepted one
        // the group folder made above stays the single entry. Hidden entries are listed too, or a
        // folder made for the row with the leading dot would go unnoticed.
        file.write(SharedStats{});
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(),
                 accepted ? 1 : 0);
        if (accepted)
            QVERIFY(QFile::exists(*file.statsFilePath()));
    }

    // The identifier passes the first check and is returned as it is, but its slashes would lead
    // out of the data directory, so no file path is formed. Nothing is written here.
    void identifierThatIsNoFolderNameHasNoContainer() {
        const SharedStatsFile file([] { return std::optional<QString>(u"team/../../elsewhere"_qs); },
                                   u"/tmp/x"_qs);
        QCOMPARE(file.appGroupIdentifier(), u"team/../../elsewhere"_qs);
        QCOMPARE(file.statsFilePath(), std::nullopt);
    }

    void encodedForm() {
        SharedStats s;
        s.wordsToday = 3;
        s.totalWords = 40;
        s.streak = 2;
        s.minutesSaved = 1;
        s.lastWeek = {0, 1, 2, 3, 4, 5, 6};
        s.updated = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
        // Compared byte for byte: this fixes the key order, the absence of spaces and that unset
        // optionals are left out. Times count in seconds from the start of 2001 in UTC, hence 0.
        const QByteArray bare = s.encode();
        QCOMPARE(bare, QByteArray(R"({"wordsToday":3,"totalWords":40,"streak":2,"minutesSaved":1,)"
                                  R"("lastWeek":[0,1,2,3,4,5,6],"updated":0})"));

        // One day later is 86400 s, and 1 s 500 ms past the start is 1.5, so fractions of a second
        // survive. `bare` was encoded before these changes and still lacks the optional keys when
        // it is decoded at the end.
        s.updated = s.updated.addDays(1);
        s.recordingKind = u"meeting"_qs;
        s.recordingStarted = QDateTime(QDate(2001, 1, 1), QTime(0, 0, 1, 500), Qt::UTC);
        s.lastNoteTitle = u"Groceries"_qs;
        const QJsonObject o = QJsonDocument::fromJson(s.encode()).object();
        QCOMPARE(o.value(u"updated").toDouble(), 86400.0);
        QCOMPARE(o.value(u"recordingStarted").toDouble(), 1.5);
        QCOMPARE(o.value(u"recordingKind").toString(), u"meeting"_qs);

        const auto back = SharedStats::decode(s.encode());
        QVERIFY(back);
        QCOMPARE(back->updated, s.updated);
        QCOMPARE(back->recordingStarted, s.recordingStarted);
        QCOMPARE(back->lastWeek, s.lastWeek);
        QCOMPARE(back->lastNoteTitle, s.lastNoteTitle);
        QCOMPARE(SharedStats::decode(bare)->recordingKind, std::nullopt);
    }

    void decodingNeedsTheRequiredKeys_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");
        // Has neither the braces nor `wordsToday`, so that each row can leave that key out or
        // spoil it. One entry in `lastWeek` is enough to decode; seven are not demanded.
        const QByteArray base = R"("totalWords":1,"streak":0,"minutesSaved":0,"lastWeek":[1],"updated":5)";
        QTest::newRow("complete") << "{\"wordsToday\":1," + base + "}" << true;
        QTest::newRow("nulls for optionals")
            << "{\"wordsToday\":1,\"recordingKind\":null," + base + "}" << true;
        QTest::newRow("unknown key") << "{\"wordsToday\":1,\"extra\":[]," + base + "}" << true;
        QTest::newRow("wordsToday missing") << "{" + base + "}" << false;
        QTest::newRow("wordsToday as text") << "{\"wordsToday\":\"1\"," + base + "}" << false;
        QTest::newRow("updated as text") << QByteArray(R"({"wordsToday":1,"totalWords":1,"streak":0,)"
                                                       R"("minutesSaved":0,"lastWeek":[],"updated":"x"})")
                                         << false;
        QTest::newRow("not an object") << QByteArray("[]") << false;
        // The rows below probe the range of the dates. 8.8e12 s is 8.8e15 ms, below 2^53, so a
        // double still holds it exactly. 9223372036000000 s times 1000 just fits 64 bits, but
        // moving the start from 2001 to 1970 adds 978307200000 ms and overflows. A bad optional
        // date refuses the whole record instead of being dropped.
        const QByteArray counts =
            R"({"wordsToday":1,"totalWords":1,"streak":0,"minutesSaved":0,"lastWeek":[],)";
        QTest::newRow("updated 280,000 years on") << counts + R"("updated":8.8e12})" << true;
        QTest::newRow("updated beyond any date") << counts + R"("updated":7.9e37})" << false;
        QTest::newRow("updated where milliseconds overflow")
            << counts + R"("updated":9223372036000000})" << false;
        QTest::newRow("recording started beyond any date")
            << counts + R"("recordingStarted":-1e20,"updated":5})" << false;
    }
    void decodingNeedsTheRequiredKeys() {
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        const std::optional<SharedStats> read = SharedStats::decode(json);
        QCOMPARE(read.has_value(), decodes);
        // What reads writes back to the same record.
        if (read) {
            // Catches a date that decodes but could not be encoded again without a change.
            const std::optional<SharedStats> again = SharedStats::decode(read->encode());
            QVERIFY(again);
            QCOMPARE(again->updated, read->updated);
            QCOMPARE(again->recordingStarted, read->recordingStarted);
        }
    }

    void writeReplacesTheWholeFileAndCreatesNoFolder() {
        QTemporaryDir dir;
        const SharedStatsFile file([] { return std::optional<QString>(group); }, dir.path());
        // The first record encodes longer than the second, so overwriting without truncating would
        // leave its tail behind and break the byte comparison below.
        SharedStats first;
        first.totalWords = 11111;
        first.lastNoteTitle = u"a long title that the second record does not have"_qs;
        file.write(first);
        QVERIFY(!QFile::exists(dir.path() + u'/' + group)); // the container is not the writer's

        QDir().mkpath(dir.path() + u'/' + group);
        file.write(first);
        SharedStats second;
        second.totalWords = 2;
        file.write(second);
        QFile f(*file.statsFilePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QCOMPARE(bytes, second.encode());
        QVERIFY(!bytes.endsWith('\n'));
        // Hidden files are counted as well, so a temporary file left beside the target would show.
        QCOMPARE(QDir(dir.path() + u'/' + group).entryList(QDir::Files | QDir::Hidden).size(),
                 1); // no leftovers
    }

    // ---- the debounced refresh ------------------------------------------------------------------------

    void aBurstGivesOneRefreshAfterTheLastCall() {
        RefreshFixture fx;
        QSignalSpy spy(fx.refresher.get(), &WidgetRefresher::refreshed);
        // Calls fall at 0, 100 and 200 ms, which puts the refresh at 600 ms. At 599 ms the
        // deadlines of the first two calls, 400 and 500, have passed without effect, so each call
        // restarts the wait.
        fx.refresher->schedule();
        for (int call = 0; call < 2; ++call) {
            fx.wait(100);
            fx.refresher->schedule();
        }
        fx.wait(WidgetRefresher::debounceMs - 1);
        QCOMPARE(spy.size(), 0);
        QVERIFY(!QFile::exists(fx.statsPath()));
        fx.wait(1); // 0.4 s after the last call
        QCOMPARE(spy.size(), 1);
        QVERIFY(QFile::exists(fx.statsPath()));
        fx.wait(150);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(fx.widgets.reloads, 1);
    }

    void callsHalfASecondApartRefreshTwice() {
        RefreshFixture fx;
        QSignalSpy spy(fx.refresher.get(), &WidgetRefresher::refreshed);
        fx.refresher->schedule();
        // 500 ms is longer than the debounce, so the first refresh is done before the second call,
        // which then starts a wait of its own.
        fx.wait(500);
        QCOMPARE(spy.size(), 1);
        fx.refresher->schedule();
        fx.waitOutTheDebounce();
        QCOMPARE(spy.size(), 2);
        QCOMPARE(fx.widgets.reloads, 2);
    }

    void emptyLibraryWritesZeros() {
        RefreshFixture fx;
        fx.refresher->schedule();
        fx.waitOutTheDebounce();
        QCOMPARE(fx.widgets.reloads, 1);
        const QJsonObject o = fx.written();
        QCOMPARE(o.value(u"wordsToday").toInteger(-1), 0);
        QCOMPARE(o.value(u"totalWords").toInteger(-1), 0);
        QCOMPARE(o.value(u"streak").toInteger(-1), 0);
        QCOMPARE(o.value(u"minutesSaved").toInteger(-1), 0);
        QCOMPARE(QJsonDocument(o.value(u"lastWeek").toArray()).toJson(QJsonDocument::Compact),
                 QByteArray("[0,0,0,0,0,0,0]"));
        // Unset optionals have to be absent, not present as null.
        for (const char* key : {"lastNoteTitle", "recordingKind", "recordingStarted"})
            QVERIFY2(!o.contains(QLatin1StringView(key)), key);
        // The time stamp comes from the library's clock; the debounce moved only `timers`.
        QCOMPARE(o.value(u"updated").toDouble(), SharedStats::referenceSeconds(fx.lib.clock.now()));
    }

    void statsFollowTheLibraryAndTheRecorder() {
        RefreshFixture fx;
        const QDateTime now = fx.lib.clock.now();
        QStringList eighty(80, u"w"_qs);
        fx.library->addDictation(
            LibraryFixture::dictation(eighty.join(u' '), now.addDays(-1), std::nullopt, 1));
        fx.library->addDictation(LibraryFixture::dictation(u"a b"_qs, now, std::nullopt, 0));
        // 82 words are 123 s of typing; 1 s spoken leaves 122 s, which is 2 whole minutes.
        const auto add = [&](RecordingKind kind, const QString& title, int daysBack,
                             Recording::Status status) {
            Recording r = LibraryFixture::recording(title, now.addDays(-daysBack), status);
            r.kind = kind;
            fx.library->upsertRecording(r);
        };
        // The last title must come from a note: the meeting and the file are newer but of another
        // kind. Among notes the newest wins whatever its status, so the failed one from yesterday
        // beats the ready one from two days ago.
        add(RecordingKind::meeting, u"Standup"_qs, 0, Recording::Status::ready);
        add(RecordingKind::file, u"Podcast"_qs, 0, Recording::Status::ready);
        add(RecordingKind::note, u"Still transcribing"_qs, 1, Recording::Status::failed);
        add(RecordingKind::note, u"Older note"_qs, 2, Recording::Status::ready);
        fx.recorder.kind = RecordingKind::meeting;
        fx.recorder.started = now.addSecs(-30);

        // Computes the record at once, with no schedule and no wait. `lastWeek` runs from the
        // oldest day to today, so yesterday's 80 words come sixth and today's 2 last.
        SharedStats s = fx.refresher->currentStats();
        QCOMPARE(s.wordsToday, 2);
        QCOMPARE(s.totalWords, 82);
        QCOMPARE(s.streak, 2);
        QCOMPARE(s.minutesSaved, 2);
        QCOMPARE(s.lastWeek, (QList<qint64>{0, 0, 0, 0, 0, 80, 2}));
        QCOMPARE(s.lastNoteTitle, u"Still transcribing"_qs);
        QCOMPARE(s.recordingKind, u"meeting"_qs);
        QCOMPARE(s.recordingStarted, now.addSecs(-30));

        // `started` stays set on purpose: without an active kind the start time must vanish too.
        fx.recorder.kind.reset(); // stopped
        s = fx.refresher->currentStats();
        QCOMPARE(s.recordingKind, std::nullopt);
        QCOMPARE(s.recordingStarted, std::nullopt);
    }

    void minutesSavedDropsTheFraction() {
        RefreshFixture fx;
        QStringList eighty(80, u"w"_qs); // 120 s of typing
        fx.library->addDictation(
            LibraryFixture::dictation(eighty.join(u' '), fx.lib.clock.now(), std::nullopt, 1));
        // 120 s of typing less 1 s spoken is 119 s, or 1.98 minutes. Rounding to the nearest would
        // give 2.
        QCOMPARE(fx.library->timeSaved(), 119.0);
        QCOMPARE(fx.refresher->currentStats().minutesSaved, 1);
    }

    void withoutContainerTheWidgetsStillReload() {
        RefreshFixture fx(false);
        fx.refresher->schedule();
        fx.waitOutTheDebounce();
        // The reload does not depend on the write having found a place for the file.
        QCOMPARE(fx.widgets.reloads, 1);
        QVERIFY(!QFile::exists(fx.statsPath()));
    }

    void libraryChangesScheduleTheRefresh() {
        // The library's scheduler is the refresher here, as the application wires it.
        RefreshFixture fx;
        // A second library in its own folder, used for its callback alone; the refresher still
        // reads its figures from the fixture's library.
        Library library(
            fx.lib.dir.path() + u"/other"_qs, {}, [&] { fx.refresher->schedule(); }, fx.lib.clock);
        // Neither storing a recording nor deleting an empty list of dictations asks for a refresh,
        // while adding and clearing dictations do.
        library.upsertRecording(LibraryFixture::recording(u"r"_qs, fx.lib.clock.now()));
        library.deleteDictations({});
        QVERIFY(!fx.refresher->isPending());
        library.addDictation(LibraryFixture::dictation(u"a"_qs, fx.lib.clock.now()));
        QVERIFY(fx.refresher->isPending());
        fx.waitOutTheDebounce();
        QCOMPARE(fx.widgets.reloads, 1);
        library.clearDictations();
        QVERIFY(fx.refresher->isPending());
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestWidgetStats)
#include "tst_widgetstats.moc"
