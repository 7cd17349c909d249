/*
 * Takes dictation sessions from key press to their end, be it pasted text, a history entry, a
 * message or a silent cancel, with the microphone, recogniser, assistant, inserter and time under
 * the test's control. A test closes a gate to hold one stage, moves time with clock.advance and
 * lets queued work run with settle, then compares the phase with the insertions, history entries
 * and clip files left behind. The order matters: a gate has to be closed before the press or
 * dictate call that reaches it, and results that arrive later are read after settle or after the
 * gate has opened. Tests with a _data twin run once per row of its table.
 */
#include "dictation/SessionRig.h"

#include "audio/AudioError.h"
#include "fakes/PhaseText.h"
#include "fakes/ScriptedEncoder.h"

#include <QFile>
#include <QTest>
#include <thread>

using namespace talvo;
using namespace std::chrono_literals;
using Phase = DictationController::Phase;

// QTest keeps table cells in QVariant, so these types must be registered before addColumn and
// QFETCH can use them.
Q_DECLARE_METATYPE(std::chrono::milliseconds)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<std::chrono::milliseconds>)

class TestDictationSession : public QObject {
    Q_OBJECT

private slots:
    // Follows one plain dictation to the saved entry. The start gate is closed first, so that
    // blocks spoken before and after the recogniser connects can be told apart.
    void deliversCleanedTextAndKeepsTheClip() {
        SessionRig rig;
        // Both lists feed the recogniser's vocabulary, but from different sides: the dictionary
        // gives its replacement, "Kubernetes", while the snippet gives its spoken trigger, "my
        // sig", and not the text it expands to.
        rig.library.setDictionary({{QUuid::createUuid(), "cube ernest", "Kubernetes"}});
        rig.library.setSnippets({{QUuid::createUuid(), "my sig", "Best, Ana"}});
        rig.engine->startGate.close();

        rig.controller.handlePress(false);
        rig.settle();
        QCOMPARE(rig.vocabulary, QStringList({"Kubernetes", "my sig"}));
        QCOMPARE(rig.askedLocale, rig.prefs.localeID());
        QCOMPARE(rig.sounds.played, QStringList{"Pop"});
        // The microphone already runs although the recogniser is still held at its gate; without
        // that, the first words would be lost.
        QVERIFY(rig.server->streamAlive);

        // Blocks captured while the engine starts are kept and replayed in order on connect.
        rig.speak(3);
        QVERIFY(rig.engineBlocks().isEmpty());
        QCOMPARE(rig.session.router().pendingCount(), 3u);
        rig.engine->startGate.open();
        QCOMPARE(rig.engineBlocks(), QList<int>({1, 2, 3}));
        QCOMPARE(rig.engine->format, (AudioFormat{48000, 1}));
        // Block numbers run on across the connection: 4 and 5 come straight after the replayed 1
        // to 3, which shows that none was lost, repeated or overtaken.
        rig.speak(2);
        QCOMPARE(rig.engineBlocks(), QList<int>({1, 2, 3, 4, 5}));

        // Levels and partial text cross to the main thread.
        std::thread([&] { rig.engine->onPartial("hello"); }).join();
        // The partial text was raised on a thread that has ended by now, but it still has to be
        // handed to the main thread, which happens here.
        rig.settle();
        QCOMPARE(rig.controller.partial(), "hello");
        QVERIFY(rig.controller.levels().last() > 0.0f);
        QCOMPARE(rig.controller.levels().size(), DictationController::levelCount);

        // Time between press and release becomes the saved duration: 1500 ms here gives the 1.5
        // compared below.
        rig.clock.advance(1500ms);
        rig.controller.handleRelease();
        // Read before settle on purpose: the release itself changes the phase, stops the
        // microphone and plays the stop sound, without waiting for the final text.
        QCOMPARE(phaseText(rig.controller.phase()), "processing");
        QVERIFY(!rig.server->streamAlive);
        QCOMPARE(rig.sounds.played, QStringList({"Pop", "Tink"}));
        rig.settle();

        QCOMPARE(phaseText(rig.controller.phase()), "idle");
        QCOMPARE(rig.inserter.insertions.size(), 1);
        const auto& insertion = rig.inserter.insertions.first();
        // The recogniser's "um hello world" loses its filler and gains a capital. The entry keeps
        // both forms, the cleaned one in text and the original in rawText.
        QCOMPARE(insertion.text, "Hello world");
        QCOMPARE(insertion.target, std::optional(rigMail));
        QVERIFY(insertion.smartSpacing);
        QVERIFY(!insertion.restoreClipboard);

        QCOMPARE(rig.library.dictations().size(), 1);
        const Dictation saved = rig.library.dictations().first();
        // The entry has an id of its own, while the clip is named after the session. audioFile is
        // therefore the link between the two; the file name can't be worked out from the entry's
        // id.
        QVERIFY(saved.id != rig.controller.sessionID());
        QCOMPARE(saved.date, rig.wallClock.now());
        QCOMPARE(saved.text, "Hello world");
        QCOMPARE(saved.rawText, "um hello world");
        QCOMPARE(saved.appName, std::optional<QString>("Thunderbird"));
        QCOMPARE(saved.bundleID, std::optional<QString>("org.mozilla.thunderbird"));
        QCOMPARE(saved.duration, 1.5);
        QCOMPARE(saved.audioFile, std::optional(uuidText(rig.controller.sessionID()) + ".m4a"));
        QCOMPARE(rig.clipFiles(), QStringList{*saved.audioFile});
        // The session has let go of the clip, which now belongs to the history entry.
        QVERIFY(!rig.session.clip());

        // Flushing first brings the file up to date, so the read below tests what is on disk and
        // not just the list in memory.
        rig.library.flush();
        QFile json(rig.library.baseFolder() + "/dictations.json");
        QVERIFY(json.open(QIODevice::ReadOnly));
        QVERIFY(json.readAll().contains(uuidText(saved.id).toUtf8()));
    }

    // When the queue is full the newest block is refused; the oldest ones are not pushed out. Of
    // 801 blocks the first 800 wait, and block 802 arrives after the connection, so 801 are
    // received: index 799 holds block 800 and the next one is 802.
    void routerKeepsAtMost800BlocksWhileTheEngineStarts() {
        SessionRig rig;
        rig.engine->startGate.close();
        rig.controller.handlePress(false);
        rig.settle();
        rig.speak(801);
        QCOMPARE(rig.session.router().pendingCount(), BufferRouter::maxPending);
        rig.engine->startGate.open();
        rig.speak(1);
        const QList<int> received = rig.engineBlocks();
        QCOMPARE(received.size(), 801);
        QCOMPARE(received.at(799), 800);
        QCOMPARE(received.last(), 802); // block 801 was not kept
    }

    // Whatever the session was waiting for when it was cancelled, its result is dropped.
    void staleResultsAreDropped_data() {
        // Names the stage at which the session is held when Escape comes. The test picks the gate
        // and the way to reach that stage from this text.
        QTest::addColumn<QString>("waitingFor");
        QTest::newRow("the recogniser's start") << "start";
        QTest::newRow("a recogniser to connect") << "connect";
        QTest::newRow("the final text") << "finish";
        QTest::newRow("the polish") << "polish";
        QTest::newRow("the answer") << "answer";
    }
    // Holds the session at the named stage, cancels it, and then lets the stage finish. Nothing
    // that stage delivers may change the phase, paste, save or leave a clip behind.
    void staleResultsAreDropped() {
        QFETCH(QString, waitingFor);
        SessionRig rig;
        // Polish is switched on for its own row alone, so the other rows don't pass through that
        // stage.
        rig.prefs.setAiPolish(waitingFor == "polish");
        rig.assistant.sources = {{"Budget", "The budget is ten."}};
        rig.assistant.answerText = "Ten. [1]";
        // "start" and "connect" share a gate and differ in when Escape comes: the first is
        // cancelled while the key is still held, the second after the release, when the session is
        // waiting for the recogniser to connect.
        Gate* gate = waitingFor == "start"     ? &rig.engine->startGate
                     : waitingFor == "connect" ? &rig.engine->startGate
                     : waitingFor == "finish"  ? &rig.engine->finishGate
                     : waitingFor == "polish"  ? &rig.assistant.polishGate
                                               : &rig.assistant.answerGate;
        gate->close();

        rig.controller.handlePress(waitingFor == "answer");
        rig.settle();
        rig.speak(2);
        if (waitingFor == "start") {
            QVERIFY(rig.controller.handleEscape()); // cancelled while the engine is starting
        } else {
            rig.clock.advance(1s);
            rig.controller.handleRelease();
            rig.settle();
            // Half a second puts the cancel in the middle of the wait for the recogniser, far from
            // its 20 s limit.
            if (waitingFor == "connect")
                rig.clock.advance(500ms);
            QCOMPARE(phaseText(rig.controller.phase()), "processing");
            QVERIFY(rig.controller.handleEscape());
        }
        QCOMPARE(phaseText(rig.controller.phase()), "idle");

        // The held stage now delivers its late result. The 30 s then pass the recogniser's 20 s
        // limit, so a timeout still running after the cancel would show up as a message.
        gate->open();
        rig.clock.advance(30s);
        rig.settle();

        QCOMPARE(phaseText(rig.controller.phase()), "idle");
        QVERIFY(rig.inserter.insertions.isEmpty());
        QVERIFY(rig.library.dictations().isEmpty());
        QVERIFY(rig.clipFiles().isEmpty());
        // An empty router matters for the next session: a leftover sink or waiting block would mix
        // this session's audio into it.
        QVERIFY(!rig.session.router().sink());
        QCOMPARE(rig.session.router().pendingCount(), 0u);
        if (waitingFor == "start" || waitingFor == "connect")
            QCOMPARE(rig.engine->cancels.load(), 1); // started too late: cancelled, never connected
    }

    // The final text of a cancelled session arrives while the next session records.
    void lateFinalTextLeavesTheNextSessionAlone() {
        SessionRig rig;
        // A second owner keeps the first recogniser reachable, because rig.engine is replaced
        // below while this one still has a final text to deliver.
        const auto cancelled = rig.engine;
        cancelled->finishGate.close();
        rig.dictate();
        QCOMPARE(phaseText(rig.controller.phase()), "processing");
        QVERIFY(rig.controller.handleEscape());

        // The new recogniser must be in place before the press, which is when the session picks
        // one up. Its different text shows which session's words get pasted.
        rig.engine = std::make_shared<ScriptedLiveTranscriber>();
        rig.engine->finalText = "next one";
        rig.controller.handlePress(false);
        rig.settle();
        QCOMPARE(rig.session.router().sink(), std::shared_ptr<LiveTranscriber>(rig.engine));

        cancelled->finishGate.open();
        rig.settle();
        // Ending the old session must not clear the router, or the new recogniser would stop
        // receiving audio in mid-sentence.
        QCOMPARE(rig.session.router().sink(), std::shared_ptr<LiveTranscriber>(rig.engine));
        rig.speak(2);
        // dictate spoke blocks 1 to 3 to the first recogniser and the numbering runs on, so the
        // second one receives 4 and 5 and nothing from before.
        QCOMPARE(rig.engineBlocks(), QList<int>({4, 5}));

        rig.clock.advance(1s);
        rig.controller.handleRelease();
        rig.settle();
        QCOMPARE(rig.inserter.insertions.size(), 1);
        QCOMPARE(rig.inserter.insertions.first().text, "Next one");
    }

    // A session that goes while it waits for its recogniser's start or final text lets go of the
    // recogniser once that is done: what waited ends without touching the session.
    void aSessionGoneWhileWaitingLetsGoOfTheRecogniser_data() {
        QTest::addColumn<QString>("waitingFor");
        QTest::newRow("the start") << "start";
        QTest::newRow("the final text") << "finish";
    }
    void aSessionGoneWhileWaitingLetsGoOfTheRecogniser() {
        QFETCH(QString, waitingFor);
        // A weak pointer watches the recogniser without keeping it alive, and it outlives the rig
        // so that it can be asked afterwards.
        std::weak_ptr<ScriptedLiveTranscriber> engine;
        {
            SessionRig rig;
            engine = rig.engine;
            (waitingFor == "start" ? rig.engine->startGate : rig.engine->finishGate).close();
            rig.dictate();
            QCOMPARE(phaseText(rig.controller.phase()), "processing");
            // Makes sure something really is waiting at a gate. Otherwise the rig would be
            // destroyed with nothing pending and the test would prove nothing.
            QVERIFY(rig.engine->startGate.hasWaiters() || rig.engine->finishGate.hasWaiters());
        }
        // The rig is gone, so the recogniser can still exist only if the interrupted wait, or
        // something it captured, holds on to it.
        QVERIFY(engine.expired());
    }

    void waitsUpTo20SecondsForTheRecogniser_data() {
        // Counted from the release. It has to be a multiple of 100 ms, because the loop in the
        // test compares it for equality at each step.
        QTest::addColumn<std::chrono::milliseconds>("connectAfter");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<int>("insertions");
        QTest::newRow("connects after 5 s: finished normally") << 5000ms << "idle" << 1;
        QTest::newRow("connects at 19.9 s: finished normally") << 19900ms << "idle" << 1;
        QTest::newRow("never connects: message")
            << 60000ms << "message:Speech recognition didn't start in time. Try again." << 0;
    }
    // Releases the key before the recogniser has started and moves time on by 20 s in 200 steps,
    // opening the start gate at the given moment.
    void waitsUpTo20SecondsForTheRecogniser() {
        QFETCH(std::chrono::milliseconds, connectAfter);
        QFETCH(QString, phase);
        QFETCH(int, insertions);
        SessionRig rig;
        rig.engine->startGate.close();
        rig.dictate();
        QCOMPARE(phaseText(rig.controller.phase()), "processing");
        // The last step begins at 19900 ms, so a recogniser connecting then is still in time.
        // 60000 ms is never reached, which leaves the gate closed for good.
        for (auto waited = 0ms; waited < 20s; waited += 100ms) {
            if (waited == connectAfter)
                rig.engine->startGate.open();
            rig.clock.advance(100ms);
            rig.settle();
        }
        QCOMPARE(phaseText(rig.controller.phase()), phase);
        QCOMPARE(rig.inserter.insertions.size(), insertions);
        // A clip of a session that ended in a message stays until the next start or cancel.
        QCOMPARE(rig.clipFiles().size(), 1);
        // After the message the clip is still there, and the next press is what deletes it.
        if (insertions == 0) {
            rig.controller.handlePress(false);
            QCOMPARE(rig.clipFiles().size(), 0);
        }
    }

    // Time the recogniser spends loading its model does not count against the 20 s, up to two minutes:
    // the dictation, kept meanwhile, still arrives. A recogniser that never starts still ends in the message.
    void waitWhileTheModelLoads_data() {
        // How long the recogniser reports that it is loading, from the release. In the last row it
        // is an hour, longer than the loop runs, so the flag is never cleared.
        QTest::addColumn<std::chrono::milliseconds>("loadingFor");
        QTest::addColumn<std::optional<std::chrono::milliseconds>>("connectAt");
        QTest::addColumn<std::chrono::milliseconds>("messageAt"); // 0: no message
        // An empty optional stands for a gate that is never opened.
        const std::optional<std::chrono::milliseconds> never;
        QTest::newRow("loads for 45 s, then starts") << 45000ms << std::optional(45100ms) << 0ms;
        QTest::newRow("loads for 45 s, starts 19 s later") << 45000ms << std::optional(64000ms) << 0ms;
        QTest::newRow("loads for 45 s, then never starts: 20 s later") << 45000ms << never << 65000ms;
        QTest::newRow("loads for ever: 2 minutes and 20 s") << 3600000ms << never << 140000ms;
    }
    // Runs the clock until the session leaves processing, and takes the time that needed as the
    // moment of the message. The limit is the loading time, capped at 120 s, plus 20 s: 45 + 20 =
    // 65 s, or 120 + 20 = 140 s.
    void waitWhileTheModelLoads() {
        QFETCH(std::chrono::milliseconds, loadingFor);
        QFETCH(std::optional<std::chrono::milliseconds>, connectAt);
        QFETCH(std::chrono::milliseconds, messageAt);
        SessionRig rig;
        rig.engine->startGate.close();
        rig.engine->loadingModel = true;
        rig.dictate(); // speaks three blocks
        auto waited = 0ms;
        // 200 s lies well past the latest expected message at 140 s, so a session that never gives
        // up fails the test and doesn't hang it.
        for (; waited < 200s && phaseText(rig.controller.phase()) == "processing"; waited += 100ms) {
            if (waited == loadingFor)
                rig.engine->loadingModel = false;
            if (connectAt && waited == *connectAt)
                rig.engine->startGate.open();
            rig.clock.advance(100ms);
            rig.settle();
        }
        if (messageAt > 0ms) {
            QCOMPARE(phaseText(rig.controller.phase()), "message:Speech recognition didn't start in time. Try again.");
            // Leaves room for a few steps of delay either way: for 65000 ms, the steps from 64800
            // to 65300 pass. The measured time is printed on failure.
            QVERIFY2(waited > messageAt - 300ms && waited <= messageAt + 300ms,
                     qPrintable(QString::number(waited.count())));
            QCOMPARE(rig.inserter.insertions.size(), 0);
        } else {
            QCOMPARE(phaseText(rig.controller.phase()), "idle");
            QCOMPARE(rig.inserter.insertions.size(), 1);
            // The blocks spoken before the recogniser was ready have waited through the whole load
            // and arrive complete and in order.
            QCOMPARE(rig.engineBlocks(), QList<int>({1, 2, 3}));
        }
    }

    // Each row changes one condition of an otherwise normal dictation and lists its outcome: the
    // closing phase, what was pasted or copied, and what stays in history and on disk.
    void endings_data() {
        QTest::addColumn<QString>("finalText");
        QTest::addColumn<bool>("keepHistory");
        QTest::addColumn<bool>("accessibility");
        QTest::addColumn<int>("blocks");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QStringList>("pasted");
        QTest::addColumn<QStringList>("copied");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("savedWithAudio");
        QTest::addColumn<int>("clipFiles");

        // Text that is blank after trimming counts as nothing heard, so neither an entry nor a
        // clip is kept.
        QTest::newRow("spaces and line breaks only: didn't catch that, clip deleted")
            << " \n \t" << true << true << 3 << "message:Didn't catch that" << QStringList() << QStringList()
            << false << false << 0;
        QTest::newRow("history off: pasted, nothing kept")
            << "hello world" << false << true << 3 << "idle" << QStringList{"Hello world"} << QStringList()
            << false << false << 0;
        // Without the permission the text goes to the clipboard and isn't lost. The message
        // replaces the idle ending, yet saving goes on as usual.
        QTest::newRow("no accessibility: copied with a message, still saved with audio")
            << "hello world" << true << false << 3
            << "message:Copied — allow Accessibility so Talvo can type for you" << QStringList()
            << QStringList{"Hello world"} << true << true << 1;
        // The scripted recogniser returns text even when no block was spoken, which is how an
        // entry without audio comes about.
        QTest::newRow("no audio captured: saved without a clip")
            << "hello world" << true << true << 0 << "idle" << QStringList{"Hello world"} << QStringList()
            << true << false << 0;
    }
    // Settings are applied before dictate, which runs the whole session from press to result.
    void endings() {
        QFETCH(QString, finalText);
        QFETCH(bool, keepHistory);
        QFETCH(bool, accessibility);
        QFETCH(int, blocks);
        QFETCH(QString, phase);
        QFETCH(QStringList, pasted);
        QFETCH(QStringList, copied);
        QFETCH(bool, saved);
        QFETCH(bool, savedWithAudio);
        QFETCH(int, clipFiles);
        SessionRig rig;
        rig.engine->finalText = finalText;
        rig.prefs.setKeepHistory(keepHistory);
        rig.accessibility = accessibility;

        rig.dictate(1000ms, blocks);

        QCOMPARE(phaseText(rig.controller.phase()), phase);
        QStringList inserted;
        for (const auto& insertion : rig.inserter.insertions)
            inserted << insertion.text;
        QCOMPARE(inserted, pasted);
        QCOMPARE(rig.inserter.copies, copied);
        QCOMPARE(rig.library.dictations().size(), saved ? 1 : 0);
        // The guard is needed because first() must not be called on an empty list.
        if (saved)
            QCOMPARE(rig.library.dictations().first().audioFile.has_value(), savedWithAudio);
        QCOMPARE(rig.clipFiles().size(), clipFiles);
    }

    // An encoder that fails leaves no history entry pointing at an empty or missing file: the dictation
    // is saved without audio and its clip file is removed.
    void failedEncoderSavesWithoutAudio_data() {
        // How many blocks the encoder takes before it refuses more; completes tells whether
        // closing the file succeeds.
        QTest::addColumn<int>("accepted");
        QTest::addColumn<bool>("completes");
        QTest::newRow("fails after the first block") << 1 << false;
        // The encoder reports success at the end but has taken nothing. Success alone must not be
        // enough to attach a clip, as the file would hold no sound.
        QTest::newRow("refuses every block") << 0 << true;
    }
    void failedEncoderSavesWithoutAudio() {
        QFETCH(int, accepted);
        QFETCH(bool, completes);
        SessionRig rig;
        // The opener has to be replaced before dictate, because the clip file is opened during the
        // session.
        rig.openClipFile = ScriptedEncoder::opener(accepted, completes);
        rig.dictate(1000ms, 3);
        QCOMPARE(rig.library.dictations().size(), 1);
        QCOMPARE(rig.library.dictations().first().audioFile, std::nullopt);
        QCOMPARE(rig.clipFiles(), QStringList());
    }

    // Checks both sides of the end: the message is still there at 3.9 s and gone at exactly 4.0 s.
    // Missing permission is just a simple way to get a message of known length.
    void messagesStayByLength() {
        SessionRig rig;
        rig.accessibility = false;
        rig.dictate();
        // "Copied — …" has 55 characters: it stays 4.0 s.
        rig.clock.advance(3900ms);
        QVERIFY(rig.controller.phase().kind() == Phase::Kind::message);
        rig.clock.advance(100ms);
        QCOMPARE(phaseText(rig.controller.phase()), "idle");
    }

    void reviewWaitsForReturnOrEscape_data() {
        QTest::addColumn<QString>("key");
        // One number serves three checks, since the insertion, the history entry and the clip file
        // stand or fall together: 1 each after Return, 0 each after Escape.
        QTest::addColumn<int>("saved");
        QTest::newRow("Return pastes and saves") << "return" << 1;
        QTest::newRow("Escape deletes the clip and saves nothing") << "escape" << 0;
    }
    void reviewWaitsForReturnOrEscape() {
        QFETCH(QString, key);
        QFETCH(int, saved);
        SessionRig rig;
        rig.prefs.setReviewBeforeInsert(true);
        rig.dictate();
        // The text is already cleaned when it is shown for review, and nothing is pasted until a
        // key decides.
        QCOMPARE(phaseText(rig.controller.phase()), "review:Hello world");
        QVERIFY(rig.hud.visible);
        QVERIFY(rig.inserter.insertions.isEmpty());
        if (key == "return")
            QVERIFY(rig.controller.handleReturn());
        else
            QVERIFY(rig.controller.handleEscape());
        rig.settle();
        QCOMPARE(phaseText(rig.controller.phase()), "idle");
        QCOMPARE(rig.inserter.insertions.size(), saved);
        QCOMPARE(rig.library.dictations().size(), saved);
        QCOMPARE(rig.clipFiles().size(), saved);
    }

    // The same editor is in front in both rows, so the setting alone decides which category
    // reaches the assistant.
    void polishUsesTheTargetsCategory_data() {
        QTest::addColumn<bool>("appAware");
        QTest::addColumn<AppCategory>("category");
        QTest::newRow("app-aware formatting on: the editor's category") << true << AppCategory::code;
        QTest::newRow("app-aware formatting off: general") << false << AppCategory::general;
    }
    void polishUsesTheTargetsCategory() {
        QFETCH(bool, appAware);
        QFETCH(AppCategory, category);
        SessionRig rig;
        rig.watcher.front = rigEditor;
        rig.prefs.setAiPolish(true);
        rig.prefs.setAppAwareFormatting(appAware);
        rig.engine->finalText = "hello world";
        rig.dictate();
        // Comparing the whole list also proves that the assistant was asked to polish exactly
        // once.
        QCOMPARE(rig.assistant.polishCategories, QList<AppCategory>{category});
        QCOMPARE(rig.inserter.insertions.size(), 1);
        QVERIFY(rig.inserter.insertions.first().text.startsWith("Polished: "));
        // History stores the polished text as it was pasted, while rawText keeps the recogniser's
        // words from before polish and clean-up.
        QCOMPARE(rig.library.dictations().first().text, rig.inserter.insertions.first().text);
        QCOMPARE(rig.library.dictations().first().rawText, "hello world");
    }

    // The language the recogniser detected decides the clean-up over the settings' language.
    void detectedLanguageDecidesTheCleanUp_data() {
        QTest::addColumn<std::optional<QString>>("detected");
        QTest::addColumn<QString>("pasted");
        QTest::newRow("none detected: the locale's English") << std::optional<QString>() << "Hello world";
        // The "um" stays because it is removed as an English filler, but the capital is still
        // added, giving "Um hello world".
        QTest::newRow("German detected: no English fillers removed")
            << std::optional<QString>("de") << "Um hello world";
    }
    void detectedLanguageDecidesTheCleanUp() {
        QFETCH(std::optional<QString>, detected);
        QFETCH(QString, pasted);
        SessionRig rig;
        const LiveTranscriber* askedAbout = nullptr;
        // The session takes its services when it is built, so the changed set needs a session and
        // controller of its own beside those of the rig.
        DictationSession::Services services = rig.services();
        services.detectedLanguage = [&](const LiveTranscriber& recognizer) {
            askedAbout = &recognizer;
            return detected;
        };
        DictationSession session(services);
        DictationController controller(rig.prefs, session, rig.hud, &rig.watcher, rig.clock, rigOwnPid);
        controller.handlePress(false);
        rig.settle();
        rig.clock.advance(1s);
        controller.handleRelease();
        rig.settle();
        // The language must be asked of the recogniser that produced this text, so its address is
        // compared.
        QCOMPARE(askedAbout, rig.engine.get());
        QCOMPARE(rig.inserter.insertions.size(), 1);
        QCOMPARE(rig.inserter.insertions.first().text, pasted);
    }

    // The rows fail at different depths: no input device, a capture request that is refused, and a
    // recogniser that fails although the microphone could be opened.
    void startFailures_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");
        QTest::newRow("no microphone: the error's own text")
            << "no input" << AudioError::noMicrophone().message();
        QTest::newRow("sound server refuses: the general text") << "refused"
                                                                << "Couldn't start the microphone.";
        QTest::newRow("recogniser fails to start: its text, microphone stopped") << "engine"
                                                                                 << "Speech is off today.";
    }
    // Whatever fails, the session must end the same way: a message, no running stream, no capture
    // and no history entry.
    void startFailures() {
        QFETCH(QString, failure);
        QFETCH(QString, message);
        SessionRig rig;
        if (failure == "no input")
            rig.server->source.reset();
        // Assigned in each row, so it is false unless this is the refused case.
        rig.server->refuseCapture = failure == "refused";
        if (failure == "engine")
            rig.engine->startFailure = "Speech is off today.";
        rig.controller.handlePress(false);
        rig.settle();
        QCOMPARE(phaseText(rig.controller.phase()), "message:" + message);
        QVERIFY(!rig.server->streamAlive);
        QVERIFY(!rig.session.isCapturing());
        // The start sound is heard even so, as it doesn't wait for the start to succeed.
        QCOMPARE(rig.sounds.played, QStringList{"Pop"}); // no stop sound
        QVERIFY(rig.library.dictations().isEmpty());
    }

    void levelsStopWithListeningButTextFollowsTheSession() {
        SessionRig rig;
        // Keeps the session in processing, which leaves time for a level and a partial text to
        // arrive after the release.
        rig.engine->finishGate.close();
        rig.controller.handlePress(false);
        rig.settle();
        rig.clock.advance(1s);
        rig.controller.handleRelease();
        QCOMPARE(phaseText(rig.controller.phase()), "processing");
        // A copy taken after the release. The comparison below shows that the late block leaves
        // the levels as they were, while the late partial text is still shown.
        const QList<float> before = rig.controller.levels();
        rig.speak(1); // a level that arrives after the stop
        rig.engine->onPartial("late words");
        rig.settle();
        QCOMPARE(rig.controller.levels(), before);
        QCOMPARE(rig.controller.partial(), "late words");
    }

    void aSessionStartedDuringThePasteKeepsItsOwnClip() {
        SessionRig rig;
        // Holds the first session inside its paste: the insertion is recorded, but the entry is
        // not saved yet.
        rig.inserter.gate.close();
        rig.dictate();
        // The name must be taken now, because the next press gives the controller a new session
        // id.
        const QString firstClip = uuidText(rig.controller.sessionID()) + ".m4a";
        QCOMPARE(rig.inserter.insertions.size(), 1);

        rig.engine = std::make_shared<ScriptedLiveTranscriber>();
        rig.controller.handlePress(false);
        rig.settle();
        rig.speak(2);
        const auto secondClip = rig.session.clip();
        QVERIFY(secondClip);
        // Lets the first session finish while the second records. By the time open returns its
        // entry is saved, and it must name the first clip and not whichever clip is current.
        rig.inserter.gate.open();

        QCOMPARE(rig.library.dictations().size(), 1);
        QCOMPARE(rig.library.dictations().first().audioFile, std::optional(firstClip));
        QCOMPARE(rig.session.clip(), secondClip);
        QCOMPARE(phaseText(rig.controller.phase()), "listening(held)");
    }

    void askAnswersFromTheLibrary_data() {
        QTest::addColumn<QList<LanguageAssistant::Source>>("sources");
        QTest::addColumn<bool>("modelFails");
        QTest::addColumn<QString>("reviewed");
        QTest::addColumn<QString>("pasted");
        // The assistant's calls in the order they were made, which shows where the chain stopped:
        // search, then the model, then picked sentences if the model fails.
        QTest::addColumn<QStringList>("calls");
        const QList<LanguageAssistant::Source> found{{"Budget", "The budget is ten."}};
        QTest::newRow("the model's answer, pasted without markers")
            << found << false << "The budget is 10 [1]. It was agreed [2]."
            << "The budget is 10. It was agreed." << QStringList{"search", "answer"};
        QTest::newRow("the model fails: picked sentences")
            << found << true << "Picked sentence. [1]"
            << "Picked sentence." << QStringList{"search", "answer", "extractive"};
        // With no sources the session answers with a fixed sentence and never calls the model,
        // which would have nothing to base an answer on.
        QTest::newRow("nothing found: the fixed answer, no model")
            << QList<LanguageAssistant::Source>() << false
            << "I couldn't find anything about that in your meetings, notes or dictations."
            << "I couldn't find anything about that in your meetings, notes or dictations."
            << QStringList{"search"};
    }
    // Asks a question by voice, reviews the answer and pastes it with Return. The question is
    // cleaned like dictated text, but snippets are left out of it.
    void askAnswersFromTheLibrary() {
        QFETCH(QList<LanguageAssistant::Source>, sources);
        QFETCH(bool, modelFails);
        QFETCH(QString, reviewed);
        QFETCH(QString, pasted);
        QFETCH(QStringList, calls);
        SessionRig rig;
        rig.prefs.setRemoveFillers(false); // the question is cleaned whatever the settings say
        // The trigger occurs in the question on purpose: if snippets applied here, the search
        // would look for "SNIPPET" and not for the budget.
        rig.library.setSnippets({{QUuid::createUuid(), "budget", "SNIPPET"}});
        rig.assistant.sources = sources;
        rig.assistant.answerText = "The budget is 10 [1]. It was agreed [2].";
        rig.assistant.answerFails = modelFails;
        rig.engine->finalText = "um what is the budget question mark";

        rig.controller.handlePress(true);
        rig.settle();
        rig.speak(2);
        rig.clock.advance(1s);
        rig.controller.handleRelease();
        rig.settle();

        // Three steps show in this one line: "um" is dropped, the spoken "question mark" becomes
        // "?", and the first letter is raised.
        QCOMPARE(rig.assistant.searchedQuestion, "What is the budget?");
        QCOMPARE(rig.assistant.searchedLimit, 6);
        QCOMPARE(rig.assistant.calls, calls);
        QCOMPARE(rig.controller.reviewHeading(), std::optional<QString>("What is the budget?"));
        // The review still shows the source markers; they are removed on the way to the paste, as
        // the insertion below shows.
        QCOMPARE(phaseText(rig.controller.phase()), "review:" + reviewed);
        QVERIFY(rig.controller.reviewIsAnswer());

        QVERIFY(rig.controller.handleReturn());
        rig.settle();
        QCOMPARE(rig.inserter.insertions.size(), 1);
        QCOMPARE(rig.inserter.insertions.first().text, pasted);
        // Questions leave no trace in the history, and their clip is deleted although the answer
        // was pasted.
        QVERIFY(rig.library.dictations().isEmpty());
        QVERIFY(rig.clipFiles().isEmpty());
        QVERIFY(!rig.controller.reviewIsAnswer());
    }

    void sourceMarkersAreRemoved_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("stripped");
        // The space before the marker goes with it; otherwise "ten ." would remain.
        QTest::newRow("marker before a full stop") << "It is ten [1]."
                                                   << "It is ten.";
        // Markers may have several digits. The line break between the two neighbours shrinks to a
        // single space, and none is left at the end.
        QTest::newRow("several markers and line breaks") << "A [1]\n[23] B [4]"
                                                         << "A B";
        QTest::newRow("brackets without digits stay") << "See [a] and []"
                                                      << "See [a] and []";
        QTest::newRow("no markers") << "Plain."
                                    << "Plain.";
    }
    // Called directly on the class, so no rig or session is needed.
    void sourceMarkersAreRemoved() {
        QFETCH(QString, answer);
        QFETCH(QString, stripped);
        QCOMPARE(DictationSession::withoutSourceMarkers(answer), stripped);
    }
};

// Runs the tests with a core application, which provides an event loop without needing a display.
// The moc include after it is required because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestDictationSession)
#include "tst_dictationsession.moc"
