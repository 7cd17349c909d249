/*
 * Drives the dictation controller with key callbacks, a hand-moved clock and recording fakes, and
 * checks the phase it reaches, the calls its session receives and its answers to Escape and
 * Return. The largest test is a table of scripts: Rig::run turns one text step into one call, and
 * the state is compared after the last step. Time passes only when a test advances the clock, and
 * queued work runs only when events are processed, so limits can be tested to the millisecond.
 * Later tests cover session identifiers, the target application, and the controller behind a real
 * HotkeyMonitor fed by a fake keyboard.
 */
#include "dictation/DictationController.h"
#include "dictation/HotkeyMonitor.h"
#include "fakes/ControllerRig.h"
#include "fakes/FakeKeyboardTap.h"
#include "fakes/PhaseText.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace talvo;
using namespace std::chrono_literals;
using Phase = DictationController::Phase;

namespace {

// Given to the controller as its own process id. The application self carries the same number,
// which is how the controller can tell its own window from others.
constexpr qint64 ownPid = 4242;
const RunningApplication self{ownPid, "Talvo", "talvo"};
const RunningApplication mail{100, "Thunderbird", "org.mozilla.thunderbird"};
const RunningApplication editor{200, "Code", "code"};

// The controller with the answers of the keys it was asked about.
struct Rig : ControllerRig {
    Rig() : ControllerRig(ownPid) {}

    // Gets one entry for each escape or return step, in script order. True means that the
    // controller took the key, false that it is left to the application in front.
    QList<bool> answers;

    // One step of a script: a key callback, time passing, or a phase set up by a later stage. A key step
    // may name its event's own time on the keyboard's clock: "release@2500".
    void run(const QString& script) {
        // "release@2500" splits into the step "release" and the time 2500. Message and review
        // texts must therefore not contain '@', as they would be cut there.
        const QString step = script.section('@', 0, 0);
        // Stays unset for a step without a time, and the controller then measures on the program's
        // clock.
        KeyTime at;
        if (script.contains('@'))
            at = script.section('@', 1).toUInt();
        if (step == u"press")
            controller.handlePress(false, at);
        else if (step == u"press+ctrl")
            controller.handlePress(true, at);
        else if (step == u"release")
            controller.handleRelease(at);
        else if (step == u"other")
            controller.handleOtherKeyWhileHeld(at);
        else if (step == u"control")
            controller.handleControlWhileHeld();
        else if (step == u"escape")
            answers << controller.handleEscape();
        else if (step == u"return")
            answers << controller.handleReturn();
        else if (step == u"toggle")
            controller.toggleHandsFree();
        else if (step.startsWith(u"wait "))
            clock.advance(std::chrono::milliseconds(step.mid(5).toInt()));
        else if (step.startsWith(u"message:"))
            controller.showMessage(step.mid(8));
        else if (step.startsWith(u"review:"))
            controller.setPhase(Phase::review(step.mid(7)));
        else if (step == u"events")
            QCoreApplication::processEvents();
        else
            QFAIL(qPrintable("unknown step " + step));
    }
};

} // namespace

class TestDictationController : public QObject {
    Q_OBJECT

private slots:
    // The first two columns are the input, the double-tap preference and the script. The others
    // are the state afterwards: the phase as text, the Ask flag, the session's log in call order,
    // and the answers. "abort" in the log means a cancelled dictation, "end" one that goes on to
    // processing.
    void keyScript_data() {
        QTest::addColumn<bool>("doubleTap");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<bool>("askMode");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QList<bool>>("answers");

        const QList<bool> noAnswers;
        // Hold and tap.
        QTest::newRow("tap with double tap off cancels at once")
            << false << QStringList{"press", "wait 100", "release"} << "idle" << false
            << QStringList{"begin", "abort"} << noAnswers;
        // The limit belongs to the hold: 300 ms stops and processes, while 299 ms in the next row
        // is still a tap.
        QTest::newRow("release after exactly 0.3 s stops")
            << true << QStringList{"press", "wait 300", "release"} << "processing" << false
            << QStringList{"begin", "end"} << noAnswers;
        // The session keeps listening during the wait for a second tap, so the phase is unchanged
        // 379 ms after the release, one short of the limit.
        QTest::newRow("release just under 0.3 s with double tap on waits")
            << true << QStringList{"press", "wait 299", "release", "wait 379"} << "listening(held)" << false
            << QStringList{"begin"} << noAnswers;
        // One millisecond later the wait runs out, and the session is aborted, not ended, since a
        // lone tap holds no dictation.
        QTest::newRow("no second tap: cancelled 0.38 s after the release")
            << true << QStringList{"press", "wait 100", "release", "wait 380"} << "idle" << false
            << QStringList{"begin", "abort"} << noAnswers;
        // The second press comes 370 ms after the release. "begin" is logged once because that
        // press turns the running session hands-free and starts no new one. The last 2000 ms show
        // that the wait begun by the first release no longer cancels anything.
        QTest::newRow("second tap within 0.38 s turns hands-free, its release changes nothing")
            << true << QStringList{"press", "wait 100", "release", "wait 370",
                                   "press", "wait 50",  "release", "wait 2000"}
            << "listening(hands-free)" << false << QStringList{"begin"} << noAnswers;
        // The third press itself ends the session. Its release 100 ms later must not be judged as
        // a tap, which would abort the dictation being processed.
        QTest::newRow("press after the double tap stops, its release is ignored")
            << true << QStringList{"press",   "wait 100",  "release", "wait 200", "press",
                                   "release", "wait 3000", "press",   "wait 100", "release"}
            << "processing" << false << QStringList{"begin", "end"} << noAnswers;
        // The first release started a wait of 380 ms, which runs out while the second session is
        // held. It must notice that its own session is over, or it would abort the new one.
        QTest::newRow("an old second-tap wait leaves a newer session alone")
            << true << QStringList{"press", "wait 100", "release", "escape", "press", "wait 1000"}
            << "listening(held)" << false << QStringList{"begin", "abort", "begin"} << QList<bool>{true};

        // A busy program handles key events late, sometimes a press together with its release: the
        // events' own times decide, where the keyboard gives them.
        QTest::newRow("a hold handled together with its release still stops")
            << true << QStringList{"press@1000", "wait 5", "release@3700", "wait 400"} << "processing"
            << false << QStringList{"begin", "end"} << noAnswers;
        // The program's clock shows 900 ms, the keyboard's 1120 - 1000 = 120 ms. The keyboard's
        // time decides, so this is a tap, and with double tap off it cancels at once.
        QTest::newRow("a tap whose release is handled late is still a tap")
            << false << QStringList{"press@1000", "wait 900", "release@1120"} << "idle" << false
            << QStringList{"begin", "abort"} << noAnswers;
        // The keyboard's time is an unsigned 32-bit count of milliseconds. From 4294966000 there
        // are 1296 ms to the wrap and 1000 after it, a hold of 2296 ms; the difference has to be
        // taken modulo 2^32 to come out so.
        QTest::newRow("a hold across the keyboard clock's wrap")
            << true << QStringList{"press@4294966000", "wait 5", "release@1000", "wait 400"} << "processing"
            << false << QStringList{"begin", "end"} << noAnswers;
        // Times of the two clocks must not be mixed. The press has no keyboard time, so the
        // release's 5000 is ignored and the 100 ms on the program's clock make it a tap.
        QTest::newRow("a press without a time measures on the program's clock")
            << true << QStringList{"press", "wait 100", "release@5000", "wait 380"} << "idle" << false
            << QStringList{"begin", "abort"} << noAnswers;
        // By the keyboard the gap is 1600 - 1100 = 500 ms, over the limit of 380, but only 200 ms
        // have passed on the program's clock and the wait is still pending. The press has to abort
        // the old session itself before it begins a new one.
        QTest::newRow("a second press after the double-tap window, handled within it, starts afresh")
            << true << QStringList{"press@1000", "wait 100", "release@1100", "wait 200", "press@1600"}
            << "listening(held)" << false << QStringList{"begin", "abort", "begin"} << noAnswers;
        // The gap is 1450 - 1100 = 350 ms by the keyboard and 370 ms by the program, so the wait
        // has not yet run out when the press arrives.
        QTest::newRow("a second tap inside the window by the keyboard's clock turns hands-free")
            << true << QStringList{"press@1000", "wait 100", "release@1100", "wait 370",
                                   "press@1450", "wait 50",  "release@1500", "wait 2000"}
            << "listening(hands-free)" << false << QStringList{"begin"} << noAnswers;
        // The first release finds no session, the second a hands-free one, which letting go of the
        // key does not stop.
        QTest::newRow("release outside listening does nothing")
            << true << QStringList{"release", "toggle", "release"} << "listening(hands-free)" << false
            << QStringList{"begin(hands-free)"} << noAnswers;

        // Other keys and Control.
        QTest::newRow("another key under 0.6 s cancels")
            << true << QStringList{"press", "wait 599", "other"} << "idle" << false
            << QStringList{"begin", "abort"} << noAnswers;
        // At 599 ms the other key still cancels, as in the row above; from 600 ms on it no longer
        // does, so a key touched later in the hold does not lose the dictation.
        QTest::newRow("another key at 0.6 s leaves the dictation running")
            << true << QStringList{"press", "wait 600", "other"} << "listening(held)" << false
            << QStringList{"begin"} << noAnswers;
        // The keyboard's times are 900 ms apart, past the limit, though only 5 ms have passed on
        // the program's clock.
        QTest::newRow("another key typed 0.9 s into the hold but handled with the press leaves it running")
            << true << QStringList{"press@1000", "wait 5", "other@1900"} << "listening(held)" << false
            << QStringList{"begin"} << noAnswers;
        // The reverse case: 150 ms by the keyboard is within the limit, although the program's
        // clock shows 800 ms.
        QTest::newRow("another key typed right after the trigger but handled late cancels")
            << true << QStringList{"press@1000", "wait 800", "other@1150"} << "idle" << false
            << QStringList{"begin", "abort"} << noAnswers;
        // After 10 ms another key would cancel a plain dictation; Ask mode, turned on by Control
        // at the press, lifts that rule.
        QTest::newRow("other keys never cancel in Ask mode")
            << true << QStringList{"press+ctrl", "wait 10", "other"} << "listening(held)" << true
            << QStringList{"begin"} << noAnswers;
        // Control arrives before the other key, so Ask mode is already on when that key is judged.
        QTest::newRow("Control while held turns Ask mode on")
            << true << QStringList{"press", "wait 10", "control", "other"} << "listening(held)" << true
            << QStringList{"begin"} << noAnswers;
        QTest::newRow("Control while hands-free turns Ask mode on")
            << true << QStringList{"toggle", "control"} << "listening(hands-free)" << true
            << QStringList{"begin(hands-free)"} << noAnswers;
        QTest::newRow("Control outside listening does nothing")
            << true << QStringList{"control"} << "idle" << false << QStringList{} << noAnswers;
        // The flag must not carry over from the cancelled session: the second press comes without
        // Control and has to begin with Ask mode off.
        QTest::newRow("a new start clears Ask mode")
            << true << QStringList{"press+ctrl", "escape", "press"} << "listening(held)" << false
            << QStringList{"begin", "abort", "begin"} << QList<bool>{true};
        // The time limit for other keys applies to a held trigger. In hands-free mode typing does
        // not cancel, even right after the start.
        QTest::newRow("another key in hands-free mode leaves it running")
            << true << QStringList{"toggle", "other"} << "listening(hands-free)" << false
            << QStringList{"begin(hands-free)"} << noAnswers;

        // Presses in other phases.
        QTest::newRow("press during a message starts a session")
            << true << QStringList{"message:Didn't catch that", "press"} << "listening(held)" << false
            << QStringList{"begin"} << noAnswers;
        // Neither the press nor its release reaches the session, so the text waiting for a
        // decision is kept.
        QTest::newRow("press during review is ignored")
            << true << QStringList{"review:Hello", "press", "wait 500", "release"} << "review:Hello" << false
            << QStringList{} << noAnswers;
        // The second press and release add nothing to the log, so the dictation being processed
        // goes on undisturbed.
        QTest::newRow("press during processing is ignored")
            << true << QStringList{"press", "wait 500", "release", "press", "wait 500", "release"}
            << "processing" << false << QStringList{"begin", "end"} << noAnswers;

        // Escape and Return.
        QTest::newRow("Escape while listening cancels")
            << true << QStringList{"press", "wait 700", "escape"} << "idle" << false
            << QStringList{"begin", "abort"} << QList<bool>{true};
        // "abort" follows "end": the session is told to drop work it has already been asked to
        // finish.
        QTest::newRow("Escape during processing cancels")
            << true << QStringList{"press", "wait 400", "release", "escape"} << "idle" << false
            << QStringList{"begin", "end", "abort"} << QList<bool>{true};
        // Nothing is being recorded or processed in review, so the log shows the clip discarded
        // and no abort.
        QTest::newRow("Escape in review discards the clip")
            << true << QStringList{"review:Hello", "escape"} << "idle" << false << QStringList{"discardClip"}
            << QList<bool>{true};
        // The false answer matters: nothing is there to cancel, so the key belongs to the
        // application in front.
        QTest::newRow("Escape while idle passes")
            << true << QStringList{"escape"} << "idle" << false << QStringList{} << QList<bool>{false};
        QTest::newRow("Escape while a message shows passes")
            << true << QStringList{"message:Hi", "escape"} << "message:Hi" << false << QStringList{}
            << QList<bool>{false};
        // Return only queues the delivery, and the "events" step lets it run. Without that step
        // the log would still be empty.
        QTest::newRow("Return in review delivers the text")
            << true << QStringList{"review:Hello there", "return", "events"} << "idle" << false
            << QStringList{"deliver:Hello there"} << QList<bool>{true};
        // Both keys are taken, so the second does not slip through to another application, yet the
        // text goes out once.
        QTest::newRow("Return twice in review delivers once")
            << true << QStringList{"review:Hello there", "return", "return", "events"} << "idle" << false
            << QStringList{"deliver:Hello there"} << QList<bool>{true, true};
        // No events have run between the two keys, so the delivery is still queued when Escape
        // arrives. Once it runs it must find the review gone and deliver nothing.
        QTest::newRow("Escape right after Return discards instead")
            << true << QStringList{"review:Hello there", "return", "escape", "events"} << "idle" << false
            << QStringList{"discardClip"} << QList<bool>{true, true};
        // Return is tried while idle, while held and while processing, hence three refusals. The
        // toggle in between ends the held session, which accounts for "end".
        QTest::newRow("Return outside review passes")
            << true << QStringList{"return", "press", "return", "toggle", "return"} << "processing" << false
            << QStringList{"begin", "end"} << QList<bool>{false, false, false};

        // The hands-free command.
        QTest::newRow("toggle from idle starts hands-free")
            << true << QStringList{"toggle"} << "listening(hands-free)" << false
            << QStringList{"begin(hands-free)"} << noAnswers;
        QTest::newRow("toggle from a message starts hands-free")
            << true << QStringList{"message:Hi", "toggle"} << "listening(hands-free)" << false
            << QStringList{"begin(hands-free)"} << noAnswers;
        // A toggle ends a held session without regard to the tap limit: no time has passed since
        // the press, and still the log shows "end", not "abort".
        QTest::newRow("toggle while held stops") << true << QStringList{"press", "toggle"} << "processing"
                                                 << false << QStringList{"begin", "end"} << noAnswers;
        QTest::newRow("toggle in review does nothing") << true << QStringList{"review:Hi", "toggle"}
                                                       << "review:Hi" << false << QStringList{} << noAnswers;
        // The first toggle starts, the second stops, and the third finds processing under way and
        // is ignored.
        QTest::newRow("toggle in processing does nothing")
            << true << QStringList{"toggle", "toggle", "toggle"} << "processing" << false
            << QStringList{"begin(hands-free)", "end"} << noAnswers;

        // Messages.
        QTest::newRow("a short message stays 1.6 s")
            << true << QStringList{"message:Didn't catch that", "wait 1599"} << "message:Didn't catch that"
            << false << QStringList{} << noAnswers;
        QTest::newRow("a short message is gone after 1.6 s")
            << true << QStringList{"message:Didn't catch that", "wait 1600"} << "idle" << false
            << QStringList{} << noAnswers;
        // 41 characters is the shortest text with the long time; up to 40 the short one applies.
        // At 3999 ms the message is one millisecond from going.
        QTest::newRow("a message of 41 characters stays 4.0 s")
            << true << QStringList{"message:" + QString(41, 'x'), "wait 3999"}
            << "message:" + QString(41, 'x') << false << QStringList{} << noAnswers;
        // Each emoji with its skin tone is two code points and four UTF-16 units, so the QString
        // has size 160. Counting by size would give the long time; counting what the user sees
        // gives 40 and the short one.
        QTest::newRow("a message of 40 emoji counts 40 characters")
            << true << QStringList{"message:" + QStringLiteral("👍🏽").repeated(40), "wait 1600"}
            << "idle" << false << QStringList{} << noAnswers;
        // The first message's time runs out at 1600 ms, 600 ms into the second. At 2000 ms the
        // second is still up, because its own time ends at 2600 ms.
        QTest::newRow("a newer message keeps its own time")
            << true << QStringList{"message:One", "wait 1000", "message:Two", "wait 1000"} << "message:Two"
            << false << QStringList{} << noAnswers;
        // The message's time runs out during the session. It must find that the message is gone
        // and leave listening alone, or the dictation would vanish from under the user.
        QTest::newRow("a session started during a message is not dismissed")
            << true << QStringList{"message:One", "press", "wait 2000"} << "listening(held)" << false
            << QStringList{"begin"} << noAnswers;
    }

    void keyScript() {
        QFETCH(bool, doubleTap);
        QFETCH(QStringList, steps);
        QFETCH(QString, phase);
        QFETCH(bool, askMode);
        QFETCH(QStringList, calls);
        QFETCH(QList<bool>, answers);

        // A new Rig for each row gives an idle controller, an empty log and no pending waits from
        // earlier scripts.
        Rig rig;
        rig.prefs.setHandsFreeDoubleTap(doubleTap);
        for (const QString& step : steps)
            rig.run(step);
        QCOMPARE(phaseText(rig.controller.phase()), phase);
        QCOMPARE(rig.controller.askMode(), askMode);
        QCOMPARE(rig.session.log, calls);
        QCOMPARE(rig.answers, answers);
        // The panel is up exactly while something is shown.
        const auto kind = rig.controller.phase().kind();
        if (kind == Phase::Kind::idle)
            QVERIFY(!rig.hud.visible);
        else if (kind != Phase::Kind::review) // review is shown by finishing, not set up here
            QVERIFY(rig.hud.visible);
    }

    void stopReportsRecordedDuration() {
        Rig rig;
        rig.run("press");
        // Read while listening: the stop has to report this identifier, and the Escape further
        // down replaces it.
        const QUuid session = rig.controller.sessionID();
        rig.run("wait 1250");
        rig.run("release");
        QCOMPARE(rig.session.endedSessions, QList<QUuid>{session});
        // The duration is in seconds, so 1250 ms give 1.25. The lists are compared exactly, which
        // works because 1.25 has an exact binary form.
        QCOMPARE(rig.session.endDurations, QList<double>{1.25});
        // Escape during processing voids the finishing that is still under way.
        QVERIFY(rig.controller.handleEscape());
        QVERIFY(rig.controller.sessionID() != session);
    }

    // Which operations draw a new session identifier.
    void sessionIdentifier_data() {
        // A step that starts or throws away work changes the identifier, so that results arriving
        // late can be told from current ones. A step that carries the same work on keeps it.
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("changes");
        QTest::newRow("start") << QStringList{} << "press" << true;
        QTest::newRow("hands-free start") << QStringList{} << "toggle" << true;
        QTest::newRow("cancel") << QStringList{"press"} << "escape" << true;
        // A message changes the identifier although it starts no recording; its dismissal below
        // does not.
        QTest::newRow("message") << QStringList{} << "message:Hi" << true;
        // Processing after a stop still belongs to the same session, so its result has to find the
        // identifier unchanged.
        QTest::newRow("stop") << QStringList{"press", "wait 500"} << "release" << false;
        // The second press comes at once and turns the running session hands-free, so this is no
        // new start.
        QTest::newRow("double tap") << QStringList{"press", "release"} << "press" << false;
        QTest::newRow("Escape in review") << QStringList{"review:Hi"} << "escape" << false;
        QTest::newRow("delivery") << QStringList{"review:Hi", "return"} << "events" << false;
        QTest::newRow("message dismissal") << QStringList{"message:Hi"} << "wait 2000" << false;
    }

    void sessionIdentifier() {
        QFETCH(QStringList, setup);
        QFETCH(QString, step);
        QFETCH(bool, changes);
        Rig rig;
        for (const QString& s : setup)
            rig.run(s);
        // Taken after the setup, whose own steps may change the identifier, so that only the last
        // step is measured.
        const QUuid before = rig.controller.sessionID();
        rig.run(step);
        QCOMPARE(rig.controller.sessionID() != before, changes);
    }

    void startResetsSessionFields() {
        Rig rig;
        rig.controller.showAnswer("Answer [1]", "Answer");
        rig.run("escape"); // back to idle with the answer's flag still set
        // Each field gets a value that differs from its reset state, so a field that the start
        // forgets would show below.
        rig.controller.setPartial("old words");
        rig.controller.setLevels(QList<float>(DictationController::levelCount, 0.5f));
        rig.controller.setReviewHeading(QString("Question"));
        QVERIFY(rig.controller.reviewIsAnswer());
        // Moves the clock on, so that times taken when the controller was built cannot pass for
        // the time of the press.
        rig.clock.advance(5s);
        rig.run("press");
        QCOMPARE(rig.controller.partial(), QString());
        // The number is written out here, so a change of levelCount has to be made in this test
        // too.
        QCOMPARE(rig.controller.levels(), QList<float>(28, 0.0f));
        QCOMPARE(rig.controller.reviewHeading(), std::nullopt);
        QVERIFY(!rig.controller.reviewIsAnswer());
        QCOMPARE(rig.controller.pressedAt(), rig.clock.now());
        QCOMPARE(rig.controller.startedAt(), rig.clock.now());
    }

    void storesNotifyOnlyOnChange() {
        Rig rig;
        QSignalSpy phase(&rig.controller, &DictationController::phaseChanged);
        QSignalSpy ask(&rig.controller, &DictationController::askModeChanged);
        // A new controller is already idle with Ask mode off, so these two calls change nothing
        // and must stay silent.
        rig.controller.setPhase(Phase::idle());
        rig.controller.setAskMode(false);
        QCOMPARE(phase.count(), 0);
        QCOMPARE(ask.count(), 0);
        rig.controller.setPhase(Phase::review("a"));
        rig.controller.setPhase(Phase::review("a"));
        rig.controller.setPhase(Phase::review("b"));
        // The second "a" equals the stored phase and is silent; "b" is of the same kind but has
        // other text, which counts as a change.
        QCOMPARE(phase.count(), 2);
        rig.controller.setPhase(Phase::listening(false));
        rig.controller.setPhase(Phase::listening(true));
        // Held and hands-free listening also differ as phases, so both calls notify: two more make
        // four.
        QCOMPARE(phase.count(), 4);
    }

    // The target is the application in front, even if that is the program itself. The one
    // exception is a hands-free start from its own window, which goes back to the last other
    // application.
    void targetApplication_data() {
        QTest::addColumn<std::optional<RunningApplication>>("front");
        QTest::addColumn<bool>("handsFree");
        QTest::addColumn<std::optional<RunningApplication>>("target");
        const std::optional<RunningApplication> none;
        QTest::newRow("another application in front") << std::optional(mail) << false << std::optional(mail);
        QTest::newRow("nothing in front") << none << false << none;
        QTest::newRow("own window, held key targets itself")
            << std::optional(self) << false << std::optional(self);
        QTest::newRow("own window, hands-free goes back to the last other application")
            << std::optional(self) << true << std::optional(editor);
    }

    void targetApplication() {
        QFETCH(std::optional<RunningApplication>, front);
        QFETCH(bool, handsFree);
        QFETCH(std::optional<RunningApplication>, target);
        // The monitor gets no keyboard because this test sends no keys; it calls start directly.
        HotkeyMonitor monitor(nullptr, [] { return TriggerKey::fn; });
        Rig rig;
        rig.controller.setUp(monitor);
        // Makes the editor the last other application. Setting front in the next line only changes
        // what the controller finds in front when it starts.
        rig.watcher.activate(editor);
        rig.watcher.front = front;
        QSignalSpy nameChanged(&rig.controller, &DictationController::targetAppNameChanged);
        rig.controller.start(handsFree);
        QCOMPARE(rig.controller.targetApp(), target);
        QCOMPARE(rig.controller.targetAppName(), target ? std::optional(target->name) : std::nullopt);
        // The name starts out unset, so a target brings one change, while a start without a target
        // leaves it unset and silent.
        QCOMPARE(nameChanged.count(), target ? 1 : 0);
        // The same target again is no change.
        rig.controller.start(handsFree);
        QCOMPARE(nameChanged.count(), target ? 1 : 0);
    }

    void activationRemembersOtherApplicationsOnly() {
        HotkeyMonitor monitor(nullptr, [] { return TriggerKey::fn; });
        Rig rig;
        rig.controller.setUp(monitor);
        QCOMPARE(rig.controller.lastExternalApp(), std::nullopt);
        rig.watcher.activate(mail);
        QCOMPARE(rig.controller.lastExternalApp(), std::optional(mail));
        // The program's own activation is skipped, so mail is still remembered. Without this,
        // opening its own window would wipe out the application that a hands-free start returns
        // to.
        rig.watcher.activate(self);
        QCOMPARE(rig.controller.lastExternalApp(), std::optional(mail));
        rig.watcher.activate(editor);
        QCOMPARE(rig.controller.lastExternalApp(), std::optional(editor));
    }

    // The controller behind the real monitor: key events in, phases out, grabs following the phase.
    void drivenByTheMonitor() {
        // The monitor outlives the controller, as in the application: the controller releases its grabs
        // when it goes.
        FakeKeyboardTap tap;
        HotkeyMonitor monitor(&tap, [] { return TriggerKey::rightOption; });
        Rig rig;
        rig.controller.setUp(monitor);
        QVERIFY(monitor.install());
        QCOMPARE(tap.grabs, 0u);

        // Right Option goes down with Control already held, which the monitor passes on as a press
        // with Control; hence Ask mode is on from the start.
        tap.send(KeyEventType::flagsChanged, keycode::rightOption, keyflag::option | keyflag::control);
        QCOMPARE(phaseText(rig.controller.phase()), "listening(held)");
        QVERIFY(rig.controller.askMode());
        // While listening only Escape is taken from other applications, so Return still reaches
        // them.
        QCOMPARE(tap.grabs, unsigned(KeyboardTap::escapeKey));

        rig.clock.advance(1s);
        // Flags of 0 mean that the key is up again. One second is well over the 0.3 s limit, so
        // the monitor's release stops the dictation and does not count as a tap.
        tap.send(KeyEventType::flagsChanged, keycode::rightOption, 0);
        QCOMPARE(phaseText(rig.controller.phase()), "processing");

        // Set by hand in place of a finished dictation. The grabs must follow the phase at once,
        // as Return has a meaning in review.
        rig.controller.setPhase(Phase::review("Answer"));
        QCOMPARE(tap.grabs, unsigned(KeyboardTap::escapeKey | KeyboardTap::returnKeys));
        // The true result means that the key was kept from other applications. The delivery itself
        // waits for the event loop, so events are processed before the phase is checked.
        QVERIFY(tap.send(KeyEventType::keyDown, keycode::returnKey));
        QCoreApplication::processEvents();
        QCOMPARE(phaseText(rig.controller.phase()), "idle");
        QCOMPARE(rig.session.log.last(), "deliver:Answer");
        QCOMPARE(tap.grabs, 0u);
        // With the grabs gone, Escape passes through again while idle.
        QVERIFY(!tap.send(KeyEventType::keyDown, keycode::escape));
    }

    void controllerAttachesToItsSessionForItsLifetime() {
        Rig rig;
        // The cast turns the controller's pointer into one of the type stored in the session, so
        // that the two can be compared.
        QCOMPARE(rig.session.control, static_cast<SessionControl*>(&rig.controller));
        {
            // Building a controller is enough to attach it, and it takes the place of the one from
            // the Rig.
            DictationController second(rig.prefs, rig.session, rig.hud, &rig.watcher, rig.clock, ownPid);
            QCOMPARE(rig.session.control, static_cast<SessionControl*>(&second));
        }
        QCOMPARE(rig.session.control, nullptr); // work resuming later finds no controller
    }

    void callbacksOutliveTheController() {
        FakeKeyboardTap tap;
        HotkeyMonitor monitor(&tap, [] { return TriggerKey::fn; });
        {
            // The inner scope destroys the controller while the monitor and the keyboard live on,
            // so the monitor's callbacks outlast their receiver.
            Rig rig;
            rig.controller.setUp(monitor);
            QVERIFY(monitor.install());
            tap.send(KeyEventType::flagsChanged, keycode::fn, keyflag::secondaryFn);
            rig.clock.advance(1s);
            QCOMPARE(tap.grabs, unsigned(KeyboardTap::fnKey | KeyboardTap::escapeKey));
            QVERIFY(tap.send(KeyEventType::keyDown, keycode::escape));
            // Escape has just made the controller idle. Processing is a phase in which Escape
            // counts again, so the controller goes away with a grab it has to give back.
            rig.controller.setPhase(Phase::processing());
        }
        // The grab of fn belongs to the monitor's trigger key, not to the controller's phase, so
        // it stays.
        QCOMPARE(tap.grabs, unsigned(KeyboardTap::fnKey)); // Escape is no longer kept from others
        QVERIFY(!tap.send(KeyEventType::keyDown, keycode::escape));
        QVERIFY(!tap.send(KeyEventType::keyDown, keycode::returnKey));
        // A release and a press of the trigger with no controller left. No result is compared: the
        // callbacks must simply do nothing and not touch the destroyed object.
        tap.send(KeyEventType::flagsChanged, keycode::fn, 0);
        tap.send(KeyEventType::flagsChanged, keycode::fn, keyflag::secondaryFn);
    }
};

// Sets up a QCoreApplication, which processing events relies on, but needs no display, since
// keyboard and panel are fakes here.
QTEST_GUILESS_MAIN(TestDictationController)
#include "tst_dictationcontroller.moc"
