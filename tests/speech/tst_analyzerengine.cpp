// The speech-analyser engine's logic over a scripted analyser: start, asset installation, context,
// finished and volatile results, the finish race and cancel; and the join of transcript pieces.

#include "speech/AnalyzerLiveTranscriber.h"
#include "speech/SpeechError.h"

#include "speech/SpeechSupport.h"
#include "fakes/FakeSpeechAnalyzer.h"

#include <QElapsedTimer>
#include <QTest>

#include <mutex>

using namespace talvo;
using namespace std::chrono_literals;

namespace {} // namespace

// Drives the engine through a fake port whose single session the tests script by hand. Each test
// sets its faults on the port or session, builds an engine over them, runs its start to the end,
// and then delivers results as the analyser would. What comes out is checked in two places: the
// partial texts gathered by the collector and the text returned by finish(). Switches that affect
// start must be set before start() is called. Elapsed times tell an immediate finish from one that
// waited for the limit.
class TestAnalyzerEngine : public QObject {
    Q_OBJECT

    std::shared_ptr<FakeSpeechAnalyzer> m_port;
    // Not owned here. It dies with the engine that took it, so it must not be touched after that
    // engine is released.
    FakeAnalyzerSession* m_session = nullptr;
    std::shared_ptr<test::PartialTexts> m_partials;

    // The 200 ms finish limit keeps tests short, and the time checks are built around it: under
    // 150 ms means finish() did not wait, 190 ms or more means it did.
    std::shared_ptr<AnalyzerLiveTranscriber> engine(const QStringList& vocabulary = {}) {
        auto e = std::make_shared<AnalyzerLiveTranscriber>(m_port, QStringLiteral("en_GB"), vocabulary);
        e->setFinishTimeout(200ms);
        return e;
    }

    // Returns the error that start threw, or null on success, so tests write QVERIFY(!start(*e))
    // for a good start.
    std::exception_ptr start(LiveTranscriber& e, AudioFormat format = {16000, 1}) {
        auto partials = m_partials;
        return test::startEngine(e, format, test::PartialTexts::recorder(partials));
    }

private slots:
    // Qt Test calls this before each test and each data row, so a fault set on one port or session
    // cannot leak into the next row.
    void init() {
        m_port = std::make_shared<FakeSpeechAnalyzer>();
        m_session = m_port->session;
        m_partials = std::make_shared<test::PartialTexts>();
    }

    void joinTranscript_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("joined");
        QTest::newRow("first empty") << ""
                                     << "b c"
                                     << "b c";
        QTest::newRow("second empty") << "a b"
                                      << ""
                                      << "a b";
        QTest::newRow("both empty") << ""
                                    << ""
                                    << "";
        QTest::newRow("a space between") << "Hello."
                                         << "How are you"
                                         << "Hello. How are you";
        QTest::newRow("first ends in whitespace") << "Hello. "
                                                  << "How"
                                                  << "Hello. How";
        QTest::newRow("second starts with a newline") << "Hello."
                                                      << "\nHow"
                                                      << "Hello.\nHow";
        // The no-break space is kept as it is and no ordinary space is added after it.
        QTest::newRow("no-break space counts as whitespace") << "Hello.\u00A0"
                                                             << "How"
                                                             << "Hello.\u00A0How";
    }
    void joinTranscript() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        // The qualifier is needed: inside this class the plain name finds the test slot, which
        // hides the free function.
        QTEST(talvo::joinTranscript(first, second), "joined");
    }

    void contextDropsBlankEntriesBeforeTheCut() {
        // 123 entries, two of them blank. Dropping blanks first and then cutting to 100 leaves
        // Talvo and word0 to word98. Cutting first would leave 98 entries ending in word96.
        QStringList vocabulary{QStringLiteral("   "), QStringLiteral("Talvo"), QString()};
        for (int i = 0; i < 120; ++i)
            vocabulary.append(QStringLiteral("word%1").arg(i));
        auto e = engine(vocabulary);
        QVERIFY(!start(*e));
        QVERIFY(m_session->contextSet);
        QCOMPARE(m_session->context.size(), 100);
        QCOMPARE(m_session->context.first(), QStringLiteral("Talvo"));
        QCOMPARE(m_session->context.last(), QStringLiteral("word98"));
        // The engine was given en_GB, so the session is opened with the locale settled on during
        // start rather than the one asked for.
        QCOMPARE(m_port->sessionLocale, QStringLiteral("en_US"));
    }

    // Trimming decides only whether an entry is blank. An entry that stays keeps its outer spaces.
    void contextKeepsEntriesUntrimmed() {
        const QStringList kept = AnalyzerLiveTranscriber::contextualStrings(
            {QStringLiteral(" sign off "), QStringLiteral("\n\t")});
        QCOMPARE(kept, QStringList{QStringLiteral(" sign off ")});
    }

    void noContextForBlankVocabulary_data() {
        QTest::addColumn<QStringList>("vocabulary");
        QTest::newRow("empty") << QStringList();
        QTest::newRow("all blank") << QStringList{QStringLiteral(" "), QStringLiteral("\n"), QString()};
    }
    void noContextForBlankVocabulary() {
        QFETCH(QStringList, vocabulary);
        auto e = engine(vocabulary);
        QVERIFY(!start(*e));
        // With nothing left after the blanks are dropped, the context call is skipped altogether
        // instead of being made with an empty list.
        QVERIFY(!m_session->contextSet);
    }

    // Vocabulary is only a hint, so an analyser that refuses it must not turn into a failed start.
    void refusedContextOnlyLosesTheHint() {
        m_session->refuseContext = true;
        auto e = engine({QStringLiteral("Talvo")});
        QVERIFY(!start(*e));
        QVERIFY(m_session->started);
    }

    void missingAssetsAreInstalledFirst() {
        m_port->assetsMissing = true;
        auto e = engine();
        QVERIFY(!start(*e));
        QCOMPARE(m_port->installs, 1);
        QVERIFY(m_session->started);
    }

    void startFailures_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");
        QTest::newRow("no equivalent locale")
            << "locale"
            << "On-device speech recognition doesn't support English (United Kingdom). Pick another "
               "language in Settings \u203A Dictation.";
        QTest::newRow("no audio format")
            << "format"
            << "Speech recognition isn't available right now. Try again in a moment.";
        QTest::newRow("asset installation fails, passed on unchanged") << "install"
                                                                       << "disk full";
        QTest::newRow("the analyser does not start, passed on unchanged") << "start"
                                                                          << "analyser busy";
    }
    // Each row sets up one fault. The engine's own errors give a message for the user, while
    // errors from the port or session keep their text.
    void startFailures() {
        QFETCH(QString, failure);
        QFETCH(QString, message);
        if (failure == QLatin1String("locale"))
            m_port->supported.reset();
        if (failure == QLatin1String("format"))
            m_session->format.reset();
        if (failure == QLatin1String("install")) {
            // Without missing assets no installation would be tried and the error below would
            // never be thrown.
            m_port->assetsMissing = true;
            m_port->installError = std::make_exception_ptr(std::runtime_error("disk full"));
        }
        if (failure == QLatin1String("start"))
            m_session->startError = std::make_exception_ptr(std::runtime_error("analyser busy"));
        // The language name in the message follows the default locale, so it is fixed here to get
        // the English wording on every machine.
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        auto e = engine();
        const auto error = start(*e);
        // Must come before the rethrow, because rethrowing a null exception_ptr is undefined.
        QVERIFY(error);
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& caught) {
            QCOMPARE(describe(caught), message);
        }
        // Finishing a failed engine does not wait.
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(QCoro::waitFor(e->finish()), QString());
        QVERIFY(clock.elapsed() < 150);
    }

    // Final text is trimmed and added to the settled part; volatile text is shown after it and
    // replaced by the next result. So "how are" gives way to "how are you" instead of being
    // followed by it.
    void finalThenVolatileResults() {
        auto e = engine();
        QVERIFY(!start(*e));
        m_session->deliver(QStringLiteral(" Hello there. "), true);
        m_session->deliver(QStringLiteral("how are\n"), false);
        m_session->deliver(QStringLiteral("how are you"), false);
        QCOMPARE(m_partials->all(),
                 (QStringList{QStringLiteral("Hello there."), QStringLiteral("Hello there. how are"),
                              QStringLiteral("Hello there. how are you")}));
        // This final result takes the place of the volatile "how are you", so the words appear
        // once in the finished text.
        m_session->finalResult = AnalyzerSession::Result{QStringLiteral("How are you?"), true};
        QCOMPARE(QCoro::waitFor(e->finish()), QStringLiteral("Hello there. How are you?"));
        QCOMPARE(m_session->finalizes, 1);
        QVERIFY(m_session->input->isFinished());
    }

    void finishDeliversVolatileTextWhenResultsRunOn() {
        // Results stay open after finalizing, which leaves the time limit as the way for finish()
        // to end.
        m_session->finalizeEndsResults = false;
        auto e = engine();
        QVERIFY(!start(*e));
        m_session->deliver(QStringLiteral("Send it"), true);
        m_session->deliver(QStringLiteral("to the team"), false);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(QCoro::waitFor(e->finish()), QStringLiteral("Send it to the team"));
        // 10 ms below the limit, to allow for a timer that fires slightly early.
        QVERIFY(clock.elapsed() >= 190);
        // Results after the limit still count until the results end.
        m_session->deliver(QStringLiteral("to the team now"), true);
        QCOMPARE(m_partials->all().last(), QStringLiteral("Send it to the team now"));
        // Once the results have ended, a further delivery must change nothing.
        m_session->end();
        m_session->deliver(QStringLiteral("ignored"), true);
        QCOMPARE(m_partials->all().last(), QStringLiteral("Send it to the team now"));
    }

    void finishBeforeStartReturnsAtOnce() {
        auto e = engine();
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(QCoro::waitFor(e->finish()), QString());
        QVERIFY(clock.elapsed() < 150);
    }

    void cancelThenFinish() {
        // If cancel did not end the wait, finish() would run to the 200 ms limit and fail the time
        // check below.
        m_session->finalizeEndsResults = false;
        auto e = engine();
        QVERIFY(!start(*e));
        m_session->deliver(QStringLiteral("Half a"), false);
        e->cancel();
        QCOMPARE(m_session->cancels, 1);
        QVERIFY(m_session->input->isFinished());
        QElapsedTimer clock;
        clock.start();
        // Cancelling keeps the text heard so far, even though it was still volatile.
        QCOMPARE(QCoro::waitFor(e->finish()), QStringLiteral("Half a"));
        QVERIFY(clock.elapsed() < 150);
        m_session->deliver(QStringLiteral("Half a sentence"), true);
        QCOMPARE(m_partials->all(), QStringList{QStringLiteral("Half a")});
    }

    // Each block is 4800 frames at 48 kHz, or 100 ms, which becomes 1600 frames at 16 kHz. Five
    // blocks give at most 8000 frames; had the early block been kept, there would be six buffers.
    void blocksAreConvertedToTheAnalyserFormat() {
        auto e = engine();
        e->append(AudioBlock(AudioFormat{48000, 2}, 4800)); // before start: dropped
        QVERIFY(!start(*e, AudioFormat{48000, 2}));
        for (int i = 0; i < 5; ++i)
            e->append(AudioBlock(AudioFormat{48000, 2}, 4800));
        std::size_t frames = 0;
        int buffers = 0;
        // No event loop runs between append() and this read, so the converted buffers must already
        // be queued.
        while (auto buffer = m_session->input->tryNext()) {
            QCOMPARE(buffer->sampleRate, 16000.0);
            QCOMPARE(buffer->channels.size(), std::size_t(1));
            frames += buffer->channels.front().size();
            ++buffers;
        }
        QCOMPARE(buffers, 5);
        // The lower bound leaves room for fewer than 200 frames held back by the resampler.
        QVERIFY2(frames > 7800 && frames <= 8000, QByteArray::number(qulonglong(frames)));
    }

    void releasedEngineIgnoresResults() {
        auto e = engine();
        QVERIFY(!start(*e));
        auto onResult = m_session->onResult; // the session goes with the engine; its handler stays here
        e.reset();
        // The handler outlives the engine here, so it has to notice that the engine is gone and
        // report nothing.
        onResult(AnalyzerSession::Result{QStringLiteral("late"), true});
        QVERIFY(m_partials->all().isEmpty());
    }
};

// Runs under a QCoreApplication, which gives waitFor its event loop without needing a display.
QTEST_GUILESS_MAIN(TestAnalyzerEngine)
#include "tst_analyzerengine.moc"
