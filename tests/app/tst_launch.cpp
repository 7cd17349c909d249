/*
 * Checks two halves of a launch's life: how a command line becomes a decision, and how a quit
 * request ends the program. The first tests pass argument lists to parseLaunchArguments and
 * flatten whichever alternative of its result comes back into one line of text, so that a table
 * row can state the outcome as a string. The accepted action names are then held against the help
 * text. The later tests drive QuitController with a FakeRecorder whose gate holds a stop open, and
 * count how often the end callback runs, which has to be once however the stop turns out.
 */
#include "app/DesktopShortcuts.h"
#include "app/MenuCommands.h"
#include "app/QuitController.h"
#include "app/launch/CommandNames.h"
#include "app/launch/LaunchRequest.h"
#include "app/launch/LauncherManual.h"
#include "fakes/FakeRecorder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace talvo;

class TestLaunch : public QObject {
    Q_OBJECT

private slots:
    void arguments_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none: reopen") << QStringList{} << u"reopen"_qs;
        QTest::newRow("a link") << QStringList{u"talvo://note"_qs} << u"open talvo://note"_qs;
        QTest::newRow("links, as given")
            << QStringList{u"talvo:NOTE"_qs, u"talvo://ask"_qs} << u"open talvo:NOTE talvo://ask"_qs;
        // DIR stands for the temporary folder, whose path is unknown when the table is built. The
        // space in "a b.mp3" has to come back as %20, because a request carries encoded URLs.
        QTest::newRow("files, relative to the caller")
            << QStringList{u"--transcribe"_qs, u"talk.m4a"_qs, u"sub/a b.mp3"_qs}
            << u"open file://DIR/talk.m4a file://DIR/sub/a%20b.mp3"_qs;
        QTest::newRow("an action") << QStringList{u"--action"_qs, u"record-meeting"_qs}
                                   << u"action record-meeting"_qs;
        // Three inputs give two URIs: the file URL keeps its %20 without being encoded again to
        // %2520, the https one is skipped without an error, and talk.m4a is resolved against the
        // caller's folder.
        QTest::newRow("file URLs kept, web URLs dropped, in order")
            << QStringList{u"--transcribe"_qs, u"file://DIR/sub/a%20b.mp3"_qs, u"https://a.example/x.mp3"_qs,
                           u"talk.m4a"_qs}
            << u"open file://DIR/sub/a%20b.mp3 file://DIR/talk.m4a"_qs;
        // Having nothing to transcribe exits with 1, while a bad path, action or option in the
        // rows below exits with 2.
        QTest::newRow("no files") << QStringList{u"--transcribe"_qs}
                                  << u"error 1 No audio or video files were selected."_qs;
        QTest::newRow("only web URLs")
            << QStringList{u"--transcribe"_qs, u"https://a.example/x.mp3"_qs, u"smb://host/share/y.wav"_qs}
            << u"error 1 No audio or video files were selected."_qs;
        // One bad path fails the whole launch: talk.m4a exists, yet no request for it comes back.
        QTest::newRow("a missing file") << QStringList{u"--transcribe"_qs, u"talk.m4a"_qs, u"gone.m4a"_qs}
                                        << u"error 2 talvo: not a file: gone.m4a"_qs;
        QTest::newRow("a folder") << QStringList{u"--transcribe"_qs, u"sub"_qs}
                                  << u"error 2 talvo: not a file: sub"_qs;
        QTest::newRow("unknown action")
            << QStringList{u"--action"_qs, u"fly"_qs} << u"error 2 talvo: unknown action: fly"_qs;
        QTest::newRow("action without a name") << QStringList{u"--action"_qs} << u"error 2 usage"_qs;
        QTest::newRow("unknown option") << QStringList{u"--verbose"_qs} << u"error 2 usage"_qs;
        QTest::newRow("help") << QStringList{u"--help"_qs} << u"help"_qs;
        QTest::newRow("version, whatever follows")
            << QStringList{u"--version"_qs, u"--action"_qs} << u"version"_qs;
        // After --transcribe an argument is a file name even if it looks like an option, so this
        // is a missing file and not a call for help.
        QTest::newRow("help as a file to transcribe")
            << QStringList{u"--transcribe"_qs, u"--help"_qs} << u"error 2 talvo: not a file: --help"_qs;
    }
    void arguments() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QDir(dir.path()).mkpath(u"sub"_qs);
        for (const QString& name : {u"talk.m4a"_qs, u"sub/a b.mp3"_qs}) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // Puts the real folder into the file URLs. A bare name such as talk.m4a has no placeholder
        // and is left for the parser to resolve.
        arguments.replaceInStrings(u"file://DIR"_qs, QUrl::fromLocalFile(dir.path()).toString());
        const auto result = parseLaunchArguments(arguments, dir.path(), MenuCommands::names());
        QString got;
        if (const auto* request = std::get_if<LaunchRequest>(&result)) {
            switch (request->kind) {
            case LaunchRequest::Kind::reopen:
                got = u"reopen"_qs;
                break;
            case LaunchRequest::Kind::open:
                got = u"open "_qs + request->uris.join(u' ');
                break;
            case LaunchRequest::Kind::action:
                got = u"action "_qs + request->action;
                break;
            }
            // The reverse of the replacement above. The folder is written fully encoded here
            // because the URIs are, otherwise a folder name with a special character would not be
            // found.
            got.replace(QUrl::fromLocalFile(dir.path()).toString(QUrl::FullyEncoded), u"file://DIR"_qs);
        } else if (const auto* text = std::get_if<LaunchText>(&result)) {
            // A text that is neither the help nor the version is kept whole, so a failed
            // comparison prints it.
            got = text->text == helpText(launcherManual())      ? u"help"_qs
                  : text->text == versionText(launcherManual()) ? u"version"_qs
                                                                : text->text;
        } else {
            const LaunchError error = std::get<LaunchError>(result);
            // The usage text is cut down to one word, and other messages lose what follows the
            // first " (", so the rows need not repeat such details.
            got = u"error %1 "_qs.arg(error.exitStatus) + (error.message.startsWith(u"usage:"_qs)
                                                               ? u"usage"_qs
                                                               : error.message.section(u" ("_qs, 0, 0));
        }
        QCOMPARE(got, expected);
    }

    // The names the launcher accepts and lists are those the program carries out: its menu commands and
    // the desktop entry's own actions.
    void theLauncherTakesTheActionsTheProgramHas() {
        // Comparing the lists also fixes their order: menu commands first, then the desktop
        // entry's own.
        QCOMPARE(launchActionNames(), MenuCommands::names() + DesktopShortcuts::names());
        const QString help = helpText(launcherManual());
        for (const QString& name : launchActionNames()) {
            // Matches a help line of two spaces, one word, at least two spaces and a description.
            // "  quit  Ends it" captures "quit", while "  --action NAME  Runs it" does not match,
            // since a single space follows the first word.
            static const QRegularExpression line(u"^  (\\S+)  +\\S"_qs, QRegularExpression::MultilineOption);
            int lines = 0;
            for (auto it = line.globalMatch(help); it.hasNext();)
                lines += it.next().captured(1) == name;
            // Exactly one line, so a name that is missing from the help fails as well as one
            // listed twice.
            QVERIFY2(lines == 1, qPrintable(name));
        }
        QVERIFY(usageLine(launcherManual()).startsWith(u"usage: talvo ["_qs));
    }

    void quittingWithNothingRecordingEndsAtOnce() {
        FakeRecorder recorder;
        int ends = 0;
        // Declared after the recorder and the counter it refers to, so it is destroyed before
        // them.
        QuitController quit(&recorder, [&] { ++ends; });
        quit.requestQuit();
        QCOMPARE(ends, 1);
        QCOMPARE(recorder.stopsBegun, 0);
    }

    void aRunningRecordingIsStoppedFirstAndOnlyOnce() {
        FakeRecorder recorder;
        recorder.recording = RecordingKind::meeting;
        // A closed gate keeps the stop pending, which lets the test look at the time between its
        // beginning and its end.
        recorder.gate.close();
        int ends = 0;
        QuitController quit(&recorder, [&] { ++ends; });
        quit.requestQuit();
        // Asking again while the stop is pending must neither begin a second stop nor end the
        // program early.
        quit.requestQuit();
        QCOMPARE(recorder.stopsBegun, 1);
        QCOMPARE(ends, 0);
        // No event loop runs between this and the checks, so the stop has to finish and the end
        // callback has to run within this call.
        recorder.gate.open();
        QCOMPARE(recorder.stopsFinished, 1);
        QCOMPARE(ends, 1);
        // The bound passing later ends nothing twice.
        QTest::qWait(50);
        QCOMPARE(ends, 1);
    }

    void aStopThatNeverEndsIsGivenUpAfterTenSeconds() {
        QCOMPARE(QuitController::stopBound, std::chrono::milliseconds(10000));
        FakeRecorder recorder;
        recorder.recording = RecordingKind::note;
        recorder.gate.close();
        int ends = 0;
        QuitController quit(&recorder, [&] { ++ends; });
        QElapsedTimer clock;
        clock.start();
        quit.requestQuit();
        // Keeps the event loop turning so that the bound can expire; 30 seconds leave a slow
        // machine ample room beyond the ten.
        QTRY_COMPARE_WITH_TIMEOUT(ends, 1, 30000);
        // The 100 ms below the bound allow for timer inaccuracy, while giving up clearly too early
        // still fails.
        QVERIFY2(clock.elapsed() >= 9900, qPrintable(QString::number(clock.elapsed())));
        // The stop is still pending, so the end above came from the bound.
        QCOMPARE(recorder.stopsFinished, 0);
        // A stop that ends after all, once the loop was ended, ends nothing twice (and its wait is over).
        recorder.gate.open();
        QCOMPARE(recorder.stopsFinished, 1);
        QCOMPARE(ends, 1);
    }
};

QTEST_GUILESS_MAIN(TestLaunch)
#include "tst_launch.moc"
