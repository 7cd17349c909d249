/*
 * Runs TextInserter against fakes of the pasteboard, the focused field, desktop input, the front
 * application and the clock, so no real desktop is touched and no time really passes. One insert
 * goes through up to five steps: bring the target forward, wait for the trigger to go up, put
 * marked text on the pasteboard, send the paste, give the old clipboard back. The tests start an
 * insert, move the manual clock and then read the events and contents the fakes recorded. The
 * static helpers for spacing, CJK and terminals are checked by tables, and `copy` by a test of its
 * own.
 */
#include "dictation/TextInserter.h"
#include "fakes/FakeActiveApplicationWatcher.h"
#include "fakes/FakeDesktopInput.h"
#include "fakes/FakePasteboard.h"
#include "fakes/ManualMonotonicClock.h"

#include <QTest>

using namespace talvo;
using namespace std::chrono_literals;

namespace {

// Handed to the inserter as its own process id, so a target with this pid stands for the program
// itself and must not be activated.
constexpr qint64 ownPid = 4242;
const RunningApplication self{ownPid, "Talvo", "talvo"};
const RunningApplication editor{200, "Text Editor", "org.gnome.TextEditor"};
const RunningApplication terminal{300, "Terminal", "org.gnome.Terminal"};

// One pasteboard item with plain text as its sole format. Tests compare whole items with it, so a
// stray extra format makes them fail.
PasteboardItem textItem(const QString& text) {
    return {{QStringLiteral("text/plain"), text.toUtf8()}};
}

// The inserter keeps hold of the fakes and its trigger callback captures `this`. So `inserter` is
// declared last, to be built after the fakes and destroyed before them, and a Rig must stay at the
// address where it was made.
struct Rig {
    FakePasteboard pasteboard;
    FakeFocusedTextReader reader;
    FakeDesktopInput input;
    FakeActiveApplicationWatcher watcher;
    ManualMonotonicClock clock;
    bool triggerHeld = false;
    TextInserter inserter{pasteboard, &reader, &input, &watcher, ownPid, [this] { return triggerHeld; },
                          clock};

    // Runs one insert to its end, moving the clock along as the inserter waits.
    void insert(const QString& text, std::optional<RunningApplication> target, bool smartSpacing,
                bool restoreClipboard) {
        // The insert starts running here, before the clock moves, and stops at its first wait.
        auto task = inserter.insert(text, target, smartSpacing, restoreClipboard);
        // The bound of 1000 steps of 10 ms gives up after 10 s of manual time, so an insert that
        // never ends fails the test instead of hanging it.
        for (int i = 0; i < 1000 && !task.isReady(); ++i)
            clock.advance(10ms);
        // A failed QVERIFY returns from this helper only: the calling test is marked as failed but
        // still runs its remaining lines.
        QVERIFY(task.isReady());
    }
};

/// Awaits one insert, holding `token` in its frame: the token goes when the frame is freed.
QCoro::Task<> insertHolding(TextInserter& inserter, [[maybe_unused]] std::shared_ptr<int> token, std::optional<RunningApplication> target) {
    QCoro::Task<> inserting = inserter.insert(QStringLiteral("hello"), std::move(target), false, true);
    co_await std::move(inserting);
}

} // namespace

class TextInserterTest : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the text before the caret and the text to insert. A blank is expected only if
    // neither side rules it out: the left side does so with white space, an opening character or
    // CJK, the right side with closing punctuation or CJK.
    void needsLeadingSpace_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("after a word") << "d"
                                      << "hello" << true;
        QTest::newRow("empty text") << "d"
                                    << "" << false;
        QTest::newRow("after a blank") << " "
                                       << "hello" << false;
        QTest::newRow("after a tab") << "\t"
                                     << "hello" << false;
        QTest::newRow("after a line feed") << "\n"
                                           << "hello" << false;
        // Line breaks outside ASCII count as blanks too, so a check for space, tab and line feed
        // alone would fail this row and the next.
        QTest::newRow("after a line separator") << QString(QChar(0x2028)) << "hello" << false;
        QTest::newRow("after next line") << QString(QChar(0x85)) << "hello" << false;
        QTest::newRow("text opens with a comma") << "d"
                                                 << ", then" << false;
        QTest::newRow("text opens with an ellipsis") << "d"
                                                     << "\u2026and" << false;
        QTest::newRow("text opens with a closing quote") << "d"
                                                         << "\u201D" << false;
        QTest::newRow("after an opening parenthesis") << "("
                                                      << "hello" << false;
        QTest::newRow("after a hyphen") << "-"
                                        << "hello" << false;
        QTest::newRow("after a left quotation mark") << "\u201C"
                                                     << "hello" << false;
        QTest::newRow("after an at sign") << "@"
                                          << "name" << false;
        // A closing parenthesis ends a phrase, so unlike the opening one above it does take a
        // blank after it.
        QTest::newRow("after a closing parenthesis") << ")"
                                                     << "hello" << true;
        // Chinese is written without blanks between words, so CJK on either side of the caret
        // suppresses the blank, its punctuation and full-width forms included.
        QTest::newRow("text opens with CJK") << "d"
                                             << "\u4F60\u597D" << false;
        QTest::newRow("CJK before the caret") << "\u3002"
                                              << "hello" << false;
        QTest::newRow("full-width form before the caret") << "\uFF01"
                                                          << "hello" << false;
        // U+FFFD before the caret is treated like a letter, yet the next row shows that the rule
        // for a leading comma still wins over it.
        QTest::newRow("replacement character counts as a letter") << "\uFFFD"
                                                                  << "hello" << true;
        QTest::newRow("replacement character before a comma") << "\uFFFD"
                                                              << ", so" << false;
        // An opening parenthesis suppresses the blank only when it stands before the caret. As the
        // first character of the text it gets one: "d" and "(aside)" become "d (aside)".
        QTest::newRow("text opens with an opening character") << "d"
                                                              << "(aside)" << true;
        // The first letter is a plain "e" followed by a combining accent, and must be judged as a
        // letter just like a single accented character.
        QTest::newRow("decomposed letter first") << "d"
                                                 << "e\u0301t\u00E9" << true;
    }
    void needsLeadingSpace() {
        QFETCH(QString, before);
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(TextInserter::needsLeadingSpace(before, text), expected);
    }

    // The rows probe the edges of the accepted ranges. One CJK character anywhere in the text is
    // enough, as "abc" followed by an ideograph shows.
    void containsCJK_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("latin") << "hello" << false;
        QTest::newRow("ideograph") << "abc\u4E2D" << true;
        QTest::newRow("extension A") << "\u3400" << true;
        QTest::newRow("katakana") << "\u30AB" << true;
        // U+A000 directly follows U+9FFF, the end of the unified ideographs block, so an upper
        // bound that is one too high fails here.
        QTest::newRow("just past the ideographs") << "\uA000" << false;
        QTest::newRow("half-width form") << "\uFF61" << true;
        QTest::newRow("hangul is not listed") << "\uD55C" << false;
        // This character lies beyond U+FFFF and is held in a QString as two surrogates, neither of
        // which may be taken for CJK.
        QTest::newRow("emoji") << "\U0001F600" << false;
    }
    void containsCJK() {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(TextInserter::containsCJK(text), expected);
    }

    // The leading blank comes from the field's character before the caret.
    void smartSpacing_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("caret");
        QTest::addColumn<bool>("smartSpacing");
        QTest::addColumn<QString>("pasted");
        QTest::newRow("right after a word") << "world" << 5 << true << " hello";
        QTest::newRow("after a word and a blank") << "world " << 6 << true << "hello";
        QTest::newRow("at the start of the field") << "world" << 0 << true << "hello";
        // Only the character before the caret counts: at caret 2 in "world" that is "o", so the
        // blank is added although more letters follow.
        QTest::newRow("in the middle of a word") << "world" << 2 << true << " hello";
        // With two characters and a caret at 5 there is no character to look at, so the text goes
        // in without a blank and nothing is read past the end.
        QTest::newRow("caret beyond the value") << "wo" << 5 << true << "hello";
        // The caret counts UTF-16 units: "hi " takes three and the emoji two, so 5 is the end of
        // the field and the unit before it is a low surrogate, which must still earn a blank.
        QTest::newRow("after an emoji (second half of a pair)") << "hi \U0001F600" << 5 << true << " hello";
        QTest::newRow("smart spacing off") << "world" << 5 << false << "hello";
    }
    void smartSpacing() {
        QFETCH(QString, value);
        QFETCH(int, caret);
        QFETCH(bool, smartSpacing);
        QFETCH(QString, pasted);
        Rig rig;
        rig.reader.field = FocusedText{value, caret};
        QString onPaste;
        // Reads the pasteboard at the moment of the paste, which is what the receiving application
        // would get.
        rig.input.onPaste = [&] {
            onPaste = QString::fromUtf8(rig.pasteboard.content.value(0).value("text/plain"));
        };
        rig.insert("hello", std::nullopt, smartSpacing, false);
        QCOMPARE(onPaste, pasted);
    }

    // The reader has no field to offer here, so smart spacing finds nothing before the caret and
    // leaves the text as it is.
    void noFocusedFieldGivesNoBlank() {
        Rig rig;
        rig.insert("hello", editor, true, false);
        QCOMPARE(QString::fromUtf8(rig.pasteboard.content.value(0).value("text/plain")), QString("hello"));
        // The reader is asked exactly once, and about the target's pid.
        QCOMPARE(rig.reader.askedPids, QList<qint64>{editor.pid});
    }

    // The markers ask clipboard managers not to keep the dictated text, which is on the clipboard
    // only to be pasted.
    void pastedTextCarriesMarkers() {
        Rig rig;
        rig.insert("hello", std::nullopt, false, false);
        QCOMPARE(rig.input.events, QStringList{"paste"});
        QCOMPARE(rig.pasteboard.content.size(), 1);
        const PasteboardItem item = rig.pasteboard.content.first();
        QCOMPARE(item.value("text/plain"), QByteArray("hello"));
        QVERIFY(item.contains("org.nspasteboard.TransientType"));
        // For this marker the presence of the format is the message, so it has to be there with an
        // empty value. That is why `contains` is checked as well: a missing format would also read
        // as empty.
        QVERIFY(item.value("org.nspasteboard.TransientType").isEmpty());
        QVERIFY(item.contains("org.nspasteboard.AutoGeneratedType"));
        QCOMPARE(item.value("x-kde-passwordManagerHint"), QByteArray("secret"));
        // An insert that has finished must leave no wait behind on the clock.
        QCOMPARE(rig.clock.pendingSleeps(), 0);
    }

    // The target is activated, and 150 ms waited, only if there is one, it is not this application
    // and it is not already in front.
    void activation_data() {
        QTest::addColumn<bool>("hasTarget");
        QTest::addColumn<qint64>("targetPid");
        QTest::addColumn<qint64>("frontPid");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<qint64>("waitMs");
        QTest::newRow("another application in front")
            << true << editor.pid << qint64(999) << QStringList{"activate:200", "paste"} << qint64(150);
        QTest::newRow("target already in front")
            << true << editor.pid << editor.pid << QStringList{"paste"} << qint64(0);
        QTest::newRow("target is this application")
            << true << ownPid << qint64(999) << QStringList{"paste"} << qint64(0);
        QTest::newRow("no target") << false << qint64(0) << qint64(999) << QStringList{"paste"} << qint64(0);
    }
    void activation() {
        QFETCH(bool, hasTarget);
        QFETCH(qint64, targetPid);
        QFETCH(qint64, frontPid);
        QFETCH(QStringList, events);
        QFETCH(qint64, waitMs);
        Rig rig;
        rig.watcher.front = RunningApplication{frontPid, "Front", std::nullopt};
        const auto start = rig.clock.now();
        auto task = rig.inserter.insert(
            "hello", hasTarget ? std::optional(RunningApplication{targetPid, "T", {}}) : std::nullopt, false,
            false);
        // At 149 ms the insert must still be waiting with the activation as its sole event. The
        // last millisecond lets the paste through.
        if (waitMs > 0) {
            QVERIFY(!task.isReady());
            rig.clock.advance(std::chrono::milliseconds(waitMs - 1));
            QVERIFY(!task.isReady());
            QVERIFY(rig.input.events.size() == 1);
            rig.clock.advance(1ms);
        }
        // In rows without a wait the clock was never moved, so the insert must have run to its end
        // within the call itself.
        QVERIFY(task.isReady());
        QCOMPARE(rig.input.events, events);
        QCOMPARE(rig.clock.now() - start, std::chrono::nanoseconds(std::chrono::milliseconds(waitMs)));
    }

    // Terminals commonly take Ctrl+V for themselves and paste with Shift added. The target is
    // already in front, so no activation comes before the paste.
    void terminalPastesWithShift() {
        Rig rig;
        rig.watcher.front = terminal;
        rig.insert("ls", terminal, false, false);
        QCOMPARE(rig.input.events, QStringList{"paste+shift"});
    }

    void isTerminal_data() {
        QTest::addColumn<QString>("bundleID");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("expected");
        QTest::newRow("gnome terminal id") << "org.gnome.Terminal"
                                           << "Terminal" << true;
        QTest::newRow("konsole") << "org.kde.konsole"
                                 << "Konsole" << true;
        QTest::newRow("xterm by class name") << ""
                                             << "XTerm" << true;
        QTest::newRow("editor") << "org.gnome.TextEditor"
                                << "Text Editor" << false;
        // The name has to match as a whole: "kittycat" begins with the name of a terminal and is
        // still not one.
        QTest::newRow("name merely containing a terminal") << ""
                                                           << "kittycat" << false;
    }
    void isTerminal() {
        QFETCH(QString, bundleID);
        QFETCH(QString, name);
        QFETCH(bool, expected);
        // An empty id in the table becomes no id at all, so those rows are decided by the name
        // alone.
        const RunningApplication app{1, name, bundleID.isEmpty() ? std::nullopt : std::optional(bundleID)};
        QCOMPARE(TextInserter::isTerminal(app), expected);
    }

    // The paste is held back while the trigger key is still down.
    void waitsForTriggerRelease() {
        Rig rig;
        rig.triggerHeld = true;
        auto task = rig.inserter.insert("hello", std::nullopt, false, false);
        rig.clock.advance(500ms);
        QVERIFY(rig.input.events.isEmpty());
        rig.triggerHeld = false;
        // One step of 10 ms after the release has to be enough for the inserter to notice it and
        // paste.
        rig.clock.advance(10ms);
        QVERIFY(task.isReady());
        QCOMPARE(rig.input.events, QStringList{"paste"});
    }

    // A trigger that never comes up delays the paste but does not cancel it. The test looks 20 ms
    // before the limit, then 10 ms after it.
    void triggerHeldTooLongStillPastes() {
        Rig rig;
        rig.triggerHeld = true;
        auto task = rig.inserter.insert("hello", std::nullopt, false, false);
        rig.clock.advance(TextInserter::triggerReleaseLimit - 20ms);
        QVERIFY(rig.input.events.isEmpty());
        rig.clock.advance(30ms);
        QVERIFY(task.isReady());
        QCOMPARE(rig.input.events, QStringList{"paste"});
    }

    void restoresPreviousClipboard() {
        Rig rig;
        // Two items, the first in two formats, show that the restore brings back each item and
        // format in order, not just the text.
        const PasteboardItem image{{"image/png", QByteArray("\x89PNG-bytes")}, {"text/plain", "caption"}};
        const PasteboardItem second = textItem("second item");
        rig.pasteboard.content = {image, second};
        auto task = rig.inserter.insert("hello", std::nullopt, false, true);
        QCOMPARE(rig.pasteboard.content.value(0).value("text/plain"), QByteArray("hello"));
        // The dictated text stays for 450 ms so that the target has time to fetch it: at 449 ms it
        // is still there, and 1 ms later the old content is back.
        rig.clock.advance(449ms);
        QVERIFY(!task.isReady());
        QCOMPARE(rig.pasteboard.content.value(0).value("text/plain"), QByteArray("hello"));
        rig.clock.advance(1ms);
        QVERIFY(task.isReady());
        QCOMPARE(rig.pasteboard.content, (QList<PasteboardItem>{image, second}));
    }

    // The program quits while an insert waits: the clock ends the wait after the inserter is gone, and the
    // insert ends there (no paste from a program that quit), gives the previous clipboard back and is freed.
    void inserterGoneMidWait_data() {
        QTest::addColumn<QString>("waitingFor");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("the target to come forward") << "activation" << QStringList{"activate:200"};
        QTest::newRow("the trigger to go up") << "trigger" << QStringList{};
        QTest::newRow("the paste to be taken") << "restore" << QStringList{"paste"};
    }
    void inserterGoneMidWait() {
        QFETCH(QString, waitingFor);
        QFETCH(QStringList, events);
        FakePasteboard pasteboard;
        pasteboard.content = {textItem("before")};
        FakeDesktopInput input;
        FakeActiveApplicationWatcher watcher;
        // This application is in front, so the row with the editor as target has to activate it
        // and gets stuck in that wait.
        watcher.front = self;
        const bool triggerHeld = waitingFor == u"trigger";
        bool gone = false;
        // Counts calls of the trigger callback made after the inserter is gone. A resumed insert
        // must not go back to what belonged to the inserter.
        int lateReads = 0;
        std::weak_ptr<int> frame;
        {
            // The clock lives in this inner block so that it is destroyed at the closing brace,
            // after the inserter but before the fakes, which are still read below.
            ManualMonotonicClock clock;
            auto inserter = std::make_unique<TextInserter>(pasteboard, nullptr, &input, &watcher, ownPid, [&] {
                lateReads += gone ? 1 : 0;
                return triggerHeld;
            }, clock);
            auto token = std::make_shared<int>(0);
            // Only a weak reference stays here and the token itself is moved into the coroutine,
            // so `frame` expires exactly when the coroutine's frame is freed.
            frame = token;
            insertHolding(*inserter, std::move(token),
                          waitingFor == u"activation" ? std::optional(editor) : std::nullopt);
            // 5 ms is short of the 150 ms and 450 ms waits, and a held trigger does not come up,
            // so in each row the insert is still in the wait it names.
            clock.advance(5ms);
            QVERIFY2(!frame.expired(), "the insert waits");
            inserter.reset();
            gone = true;
        }
        QVERIFY2(frame.expired(), "the insert was freed with the clock");
        QCOMPARE(input.events, events);
        QCOMPARE(lateReads, 0);
        QCOMPARE(pasteboard.content, QList<PasteboardItem>{textItem("before")});
    }

    // A copy made by the user 200 ms into the wait is newer than the saved content, so at 450 ms
    // the restore must be skipped or that copy would be lost.
    void userCopyDuringWaitIsKept() {
        Rig rig;
        rig.pasteboard.content = {textItem("before")};
        auto task = rig.inserter.insert("hello", std::nullopt, false, true);
        rig.clock.advance(200ms);
        rig.pasteboard.copyFromElsewhere(textItem("the user's copy"));
        rig.clock.advance(250ms);
        QVERIFY(task.isReady());
        QCOMPARE(rig.pasteboard.content, QList<PasteboardItem>{textItem("the user's copy")});
    }

    // With nothing to give back, restoring means clearing the pasteboard, so the dictated text
    // does not stay behind.
    void emptyClipboardIsEmptiedAgain() {
        Rig rig;
        auto task = rig.inserter.insert("hello", std::nullopt, false, true);
        QVERIFY(!rig.pasteboard.content.isEmpty());
        rig.clock.advance(450ms);
        QVERIFY(task.isReady());
        QVERIFY(rig.pasteboard.content.isEmpty());
    }

    void withoutRestoreTextStays() {
        Rig rig;
        rig.pasteboard.content = {textItem("before")};
        rig.insert("hello", std::nullopt, false, false);
        QCOMPARE(rig.pasteboard.content.value(0).value("text/plain"), QByteArray("hello"));
        QVERIFY(rig.pasteboard.content.value(0).contains("org.nspasteboard.TransientType"));
    }

    void emptyTextTouchesNothing() {
        Rig rig;
        rig.pasteboard.content = {textItem("before")};
        // The change count also gives away a write that was undone later, which comparing contents
        // would miss.
        const qint64 changes = rig.pasteboard.changeCount();
        // Target, smart spacing and restore are all asked for, so the test shows that empty text
        // ends the insert before any of them begins.
        auto task = rig.inserter.insert("", editor, true, true);
        QVERIFY(task.isReady());
        QVERIFY(rig.input.events.isEmpty());
        QVERIFY(rig.reader.askedPids.isEmpty());
        QCOMPARE(rig.pasteboard.changeCount(), changes);
    }

    // The copy stays for the user to paste, so clipboard managers must be free to record it: plain text
    // and nothing else, whatever was on the clipboard before.
    void copyIsPlainTextOnly() {
        Rig rig;
        rig.pasteboard.content = {textItem("before")};
        rig.inserter.copy("hello");
        QVERIFY(rig.input.events.isEmpty());
        QCOMPARE(rig.pasteboard.content, QList<PasteboardItem>{textItem("hello")});
    }
};

// The fakes need no display, so the test runs on a QCoreApplication. The moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TextInserterTest)
#include "tst_textinserter.moc"
