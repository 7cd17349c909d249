// The intents as other programs reach them: `gdbus call` against the intents interface on a bus of the
// test's own, over a fake recorder, a generated library and a transcriber that reads what it is given.

#include "app/FocusFilter.h"
#include "app/Intents.h"
#include "app/IntentsService.h"
#include "app/QuitController.h"
#include "app/RunningTalvo.h"
#include "app/ShellFixture.h"
#include "app/launch/SingleInstance.h"
#include "audio/AudioError.h"
#include "fakes/FakeNotifications.h"
#include "fakes/PrivateBus.h"
#include "fakes/Slowdown.h"
#include "model/Prefs.h"
#include "model/UserDefaults.h"

#include "talvo/BuildConfig.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <csignal>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

using namespace talvo;

namespace {

// Each segment gets a fresh id and lasts one second from its start. The speaker comes last here so
// that it can be left out, although the aggregate takes it before the text.
TranscriptSegment segment(double start, const QString& text, std::optional<QString> speaker = std::nullopt) {
    return {QUuid::createUuid(), start, start + 1, std::move(speaker), text};
}

/// How `gdbus` prints a string inside its reply.
QString printed(QString text) {
    // Backslashes are doubled first; done after the newlines, this would also double the backslash
    // in each `\n` just written. A line break thus ends up as the two characters `\` and `n`.
    text.replace(u"\\"_qs, u"\\\\"_qs).replace(u"\n"_qs, u"\\n"_qs);
    // Text with an apostrophe but no double quote goes between double quotes unescaped, so `It's
    // on` becomes `"It's on"`.
    if (text.contains(u'\'') && !text.contains(u'"'))
        return u'"' + text + u'"';
    // Any other text goes between single quotes, with its apostrophes escaped.
    return u'\'' + text.replace(u"'"_qs, u"\\'"_qs) + u'\'';
}

// The service under test and everything it talks to, in one process with the test. Members are
// built in the order they are declared and hold pointers or references to earlier ones: `prefs`
// needs `defaults`, `intents` needs the shell and `prefs`, and `instance` needs the bus.
// Reordering them would hand out members that are not built yet. The lambdas capture `this`, so a
// fixture must stay where it was made.
struct IntentsFixture {
    PrivateBus bus;
    ShellFixture shell;
    QTemporaryDir settingsDir;
    UserDefaults defaults{settingsDir.filePath(u"Talvo.json"_qs)};
    Prefs prefs{defaults, u"en_US"_qs};
    FakeNotifications notifications;
    QStringList offers;
    // What the fake transcriber answers with. With timestamps it prints as "[1:05] hello" and
    // "[1:02:05] world", without them as "hello world".
    QList<TranscriptSegment> heard = {segment(65.9, u"hello"_qs), segment(3725, u"world"_qs)};
    /// What the transcriber was given: the path, its content, the locale and the engine.
    QString transcribedPath;
    // Read while the transcriber runs, because a handed-over copy no longer exists once the call
    // has been answered.
    QByteArray transcribedBytes;
    QString transcribedLocale;
    // Has to stay above `intents`: intentServices() reads it while `intents` is being initialised.
    // Without a value it is passed on as unset.
    std::optional<CopyLimits> copyLimits;
    Intents intents{intentServices()};
    // The offer callback notes the lead text, followed by a space and the application when there
    // is one, so a test can compare it as one string.
    FocusFilter focus{{&prefs, &shell.recorder, [this](const QString& lead, const std::optional<QString>& app) {
                           offers << lead + (app ? u' ' + *app : QString());
                       }}};
    SingleInstance instance{bus.connection(), appId};

    // The service goes on the bus only when this instance is the first to claim the application
    // id. Otherwise nothing serves the interface and the calls of the test fail.
    explicit IntentsFixture(std::optional<CopyLimits> limits = std::nullopt) : copyLimits(limits) {
        if (instance.claim() == SingleInstance::Claim::first)
            new IntentsService(intents, &focus, bus.connection(), instance.busObject());
    }

    // Runs from the initialiser of `intents`, before the constructor's body, so it may touch only
    // members declared above that one. Test doubles that note what reached them take the place of
    // dictation and transcription.
    Intents::Services intentServices() {
        Intents::Services s;
        s.library = shell.library.get();
        s.recorder = &shell.recorder;
        s.appState = &shell.appState;
        s.prefs = &prefs;
        s.toggleHandsFree = [this] { shell.calls << u"dictate"_qs; };
        // Path and locale are taken by value, so the coroutine has its own copies. Both are noted
        // before anything can fail, which lets a test look at where a copy was put even when the
        // transcription throws.
        s.transcribe = [this](QString path, QString locale, SpeechEngineChoice) -> QCoro::Task<QList<TranscriptSegment>> {
            transcribedPath = path;
            transcribedLocale = locale;
            QFile file(path);
            // Any path containing "bad" fails like audio that cannot be read. The error carries
            // just the file name, which is why the expected messages name “bad.m4a” without its
            // folder.
            if (!file.open(QIODevice::ReadOnly) || path.contains(u"bad"_qs))
                throw AudioError::unreadable(QFileInfo(path).fileName());
            transcribedBytes = file.readAll();
            co_return heard;
        };
        s.copyLimits = copyLimits;
        return s;
    }

    /// The library: newer recordings that are not ready above the ready meeting, an older ready note,
    /// and two dictations.
    void generateLibrary() {
        // Times are counted back from the library's own clock, so the order of the entries does
        // not depend on how fast the test runs.
        const QDateTime now = shell.lib.clock.now();
        Recording meeting = LibraryFixture::recording(u"Planning"_qs, now.addSecs(-300));
        meeting.summary = u"We ship on Friday."_qs;
        // A meeting's transcript has to leave this text out; it would show up in the expected
        // reply if the note text were preferred for meetings too.
        meeting.noteText = u"my own notes"_qs;
        // One segment with a speaker and one without, which print as "You: Shall we?" and plain
        // "Yes.".
        meeting.segments = {segment(0, u"Shall we?"_qs, u"You"_qs), segment(2, u"Yes."_qs)};
        shell.library->upsertRecording(meeting);
        // These three are dated later than the meeting's 300 seconds ago, with the number of the
        // status as the offset in seconds. Choosing the last transcript by date alone would return
        // one of them instead of "Planning".
        for (const auto status : {Recording::Status::recording, Recording::Status::transcribing,
                                  Recording::Status::failed})
            shell.library->upsertRecording(
                LibraryFixture::recording(u"Not yet %1"_qs.arg(rawValue(status)), now.addSecs(-int(status)), status));
        Recording note = LibraryFixture::recording(u"Old idea"_qs, now.addSecs(-9000));
        note.kind = RecordingKind::note;
        note.noteText = u"Buy milk"_qs;
        shell.library->upsertRecording(note);
        // The dictation from 30 seconds ago is the newer one, so GetLastDictation has to answer
        // "second" although both are there.
        shell.library->addDictation(LibraryFixture::dictation(u"first"_qs, now.addSecs(-60)));
        shell.library->addDictation(LibraryFixture::dictation(u"second"_qs, now.addSecs(-30)));
    }

    // Makes one call as a separate process and returns when that process has ended. The arguments
    // are in the text form gdbus reads, such as "true" for a boolean. The service lives in this
    // process, so its events have to be handled while gdbus waits for the answer.
    Run gdbus(const QString& method, const QStringList& arguments) {
        return run(u"gdbus"_qs,
                   QStringList{u"call"_qs, u"--address"_qs, bus.address(), u"--dest"_qs, appId,
                               u"--object-path"_qs,
                               SingleInstance::objectPath(appId), u"--timeout"_qs, u"60"_qs, u"--method"_qs,
                               IntentsService::interfaceName() + u'.' + method} +
                       arguments,
                   bus.environment());
    }
};

/// Hands data to TranscribeFileData with the system's Python D-Bus binding (gdbus cannot pass a
/// descriptor). Arguments: bus address, service, object path, interface, source, name. The source is a
/// path, or "endless" (a pipe that is written to for ever) or "silent" (a pipe whose writer never
/// writes). Prints the reply or "ERROR.NAME: message".
const QString sendData = uR"(
import dbus, os, sys, threading
bus = dbus.bus.BusConnection(sys.argv[1])
intents = dbus.Interface(bus.get_object(sys.argv[2], sys.argv[3]), sys.argv[4])
source = sys.argv[5]
if source in ('endless', 'silent'):
    r, w = os.pipe()
    def feed():
        try:
            while source == 'endless':
                os.write(w, bytes(65536))
        except OSError:
            pass
    threading.Thread(target=feed, daemon=True).start()
    fd = r
else:
    fd = os.open(source, os.O_RDONLY)
try:
    print(intents.TranscribeFileData(dbus.types.UnixFd(fd), sys.argv[6], True, timeout=60))
except dbus.exceptions.DBusException as e:
    print(e.get_dbus_name() + ': ' + e.get_dbus_message())
)"_qs;

// With `-c`, Python puts "-c" itself in `sys.argv[0]`, so the bus address is `sys.argv[1]` and the
// name `sys.argv[6]`. The order here must match the indexes in the script. The script asks for
// timestamps itself, hence the "[1:05]" in the replies.
QStringList sendDataArguments(const QString& busAddress, const QString& source, const QString& name) {
    return {u"-c"_qs, sendData, busAddress, appId, SingleInstance::objectPath(appId), IntentsService::interfaceName(),
            source, name};
}

/// The folders below `tmp`.
QStringList entriesOf(const QString& tmp) {
    // Files and hidden entries are listed as well, so nothing left behind goes unnoticed. Sorting
    // by name makes two listings comparable.
    return QDir(tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

/// The reply as "ok REPLY" or "error NAME: MESSAGE", the application id written as APP.
} // namespace

// The tests run from pure text functions, through a service inside this process, to the program
// started as a process of its own. Each bus test builds a new fixture, so recordings, preferences
// and notes do not carry over; what they share is the temporary folder set up in initTestCase().
class TestIntents : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once, before the other tests.
    void initTestCase() {
        // Handed-over data goes below a temporary folder of this test, where what is left can be seen.
        QVERIFY(m_tmp.isValid());
        QDir(m_tmp.path()).mkpath(u"tmp"_qs);
        // From here on, QDir::tempPath() and each QTemporaryDir made without a template lie below
        // this folder, including those of the fixtures. That is why later tests compare listings
        // from before and after a call instead of expecting an empty folder.
        qputenv("TMPDIR", m_tmp.filePath(u"tmp"_qs).toUtf8());
    }

    // A null summary or note text means the field is not set at all, which differs from being set
    // to a text without characters.
    void recordingText_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("noteText");
        QTest::addColumn<bool>("includeSummary");
        QTest::addColumn<QString>("expected");
        const int meeting = int(RecordingKind::meeting), note = int(RecordingKind::note);
        // The summary gets its own heading between the title and the transcript. Segments go on
        // lines of their own, with the speaker in front when there is one.
        QTest::newRow("meeting with summary") << meeting << u"Ship it."_qs << QString() << true
                                              << u"# T\n\n## Summary\n\nShip it.\n\nYou: a\nb"_qs;
        QTest::newRow("summary not asked for") << meeting << u"Ship it."_qs << QString() << false
                                               << u"# T\n\nYou: a\nb"_qs;
        QTest::newRow("empty summary") << meeting << u""_qs << QString() << true << u"# T\n\nYou: a\nb"_qs;
        QTest::newRow("meeting keeps its transcript over a note text")
            << meeting << QString() << u"mine"_qs << true << u"# T\n\nYou: a\nb"_qs;
        // The note text replaces the transcript for this kind of recording. The next row shows the
        // transcript coming back when there is no text in it.
        QTest::newRow("voice note gives its note text") << note << QString() << u"mine"_qs << true << u"# T\n\nmine"_qs;
        QTest::newRow("voice note with an empty note text") << note << QString() << u""_qs << true
                                                            << u"# T\n\nYou: a\nb"_qs;
    }
    void recordingText() {
        QFETCH(int, kind);
        QFETCH(QString, summary);
        QFETCH(QString, noteText);
        QFETCH(bool, includeSummary);
        QFETCH(QString, expected);
        Recording r = LibraryFixture::recording(u"T"_qs, QDateTime::currentDateTimeUtc());
        r.kind = RecordingKind(kind);
        // Tested for null rather than for empty, so that the rows about empty texts really set the
        // field.
        if (!summary.isNull())
            r.summary = summary;
        if (!noteText.isNull())
            r.noteText = noteText;
        r.segments = {segment(0, u"a"_qs, u"You"_qs), segment(1, u"b"_qs)};
        QCOMPARE(Intents::recordingText(r, includeSummary), expected);
        // With segments, note text and summary gone, the title and its blank line remain; no
        // summary heading or placeholder is added.
        r.segments.clear();
        r.noteText.reset();
        r.summary.reset();
        QCOMPARE(Intents::recordingText(r, includeSummary), u"# T\n\n"_qs);
    }

    void segmentsText_data() {
        QTest::addColumn<QList<TranscriptSegment>>("segments");
        QTest::addColumn<bool>("timestamps");
        QTest::addColumn<QString>("expected");
        // The fraction is dropped, not rounded: 65.9 seconds is 1 minute 5, "1:05". 3725 seconds
        // is 1 hour, 2 minutes and 5 seconds, "1:02:05", where the minutes are padded because
        // hours stand before them.
        const QList<TranscriptSegment> two = {segment(65.9, u"hello"_qs), segment(3725, u"world"_qs)};
        QTest::newRow("timestamps cut to seconds") << two << true << u"[1:05] hello\n[1:02:05] world"_qs;
        QTest::newRow("plain, joined by spaces") << two << false << u"hello world"_qs;
        // The leading and trailing spaces belong to the segments and the middle one to the join,
        // so " a" and "b " give " a b ".
        QTest::newRow("nothing trimmed") << QList{segment(0, u" a"_qs), segment(1, u"b "_qs)} << false << u" a b "_qs;
        QTest::newRow("no segments") << QList<TranscriptSegment>{} << true << QString();
    }
    void segmentsText() {
        QFETCH(QList<TranscriptSegment>, segments);
        QFETCH(bool, timestamps);
        QFETCH(QString, expected);
        QCOMPARE(Intents::segmentsText(segments, timestamps), expected);
    }

    // The result is used as a file name inside a private folder, so it must never contain a
    // separator or name a folder itself. The part after the last separator is kept; if that is
    // empty, "." or "..", "audio" takes its place.
    void bareFileName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << u"talk.m4a"_qs << u"talk.m4a"_qs;
        QTest::newRow("climbs out") << u"../x.m4a"_qs << u"x.m4a"_qs;
        QTest::newRow("absolute") << u"/etc/passwd"_qs << u"passwd"_qs;
        QTest::newRow("ends in a separator") << u"a/"_qs << u"audio"_qs;
        QTest::newRow("parent") << u"a/.."_qs << u"audio"_qs;
        QTest::newRow("dot") << u"."_qs << u"audio"_qs;
        QTest::newRow("empty") << QString() << u"audio"_qs;
    }
    void bareFileName() {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(Intents::bareFileName(name), expected);
    }

    // `recording` is the kind already being recorded when the call arrives, and `library` asks for
    // generated content. `effects` lists what the call caused, in the order in which the test
    // collects it.
    void methodsOnTheBus_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("recording");
        QTest::addColumn<bool>("library");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("effects");
        const QString nothingYet = u"error APP.Error.NothingYet: There's nothing in Talvo yet."_qs;
        const QString transcript = u"# Planning\n\n## Summary\n\nWe ship on Friday.\n\nYou: Shall we?\nYes."_qs;

        QTest::newRow("start meeting") << u"StartMeetingRecording"_qs << QStringList{} << u""_qs << false
                                       << u"ok (%1,)"_qs.arg(printed(Intents::meetingStarted))
                                       << QStringList{u"start meeting"_qs, u"recording meeting"_qs};
        // The request still reaches the shell and the caller gets the usual reply, but the note
        // goes on recording, as the last effect shows.
        QTest::newRow("start meeting while a note records")
            << u"StartMeetingRecording"_qs << QStringList{} << u"note"_qs << false
            << u"ok (%1,)"_qs.arg(printed(Intents::meetingStarted)) << QStringList{u"start meeting"_qs, u"recording note"_qs};
        QTest::newRow("voice note") << u"StartVoiceNote"_qs << QStringList{} << u""_qs << false
                                    << u"ok (%1,)"_qs.arg(printed(Intents::noteStarted))
                                    << QStringList{u"start note"_qs, u"recording note"_qs};
        // No "recording" entry follows, because by the time of the reply the recorder has nothing
        // running.
        QTest::newRow("stop") << u"StopRecording"_qs << QStringList{} << u"meeting"_qs << false
                              << u"ok (%1,)"_qs.arg(printed(Intents::stopped)) << QStringList{u"stop"_qs};
        // The call is turned down before the shell hears of it, hence no effects.
        QTest::newRow("stop while idle")
            << u"StopRecording"_qs << QStringList{} << u""_qs << false
            << u"error APP.Error.NotRecording: Talvo isn't recording."_qs << QStringList{};
        QTest::newRow("last transcript") << u"GetLastTranscript"_qs << QStringList{u"true"_qs} << u""_qs << true
                                         << u"ok (%1,)"_qs.arg(printed(transcript)) << QStringList{};
        QTest::newRow("last transcript without summary")
            << u"GetLastTranscript"_qs << QStringList{u"false"_qs} << u""_qs << true
            << u"ok (%1,)"_qs.arg(printed(u"# Planning\n\nYou: Shall we?\nYes."_qs)) << QStringList{};
        // The same error serves both getters when there is nothing to return.
        QTest::newRow("last transcript of nothing")
            << u"GetLastTranscript"_qs << QStringList{u"true"_qs} << u""_qs << false << nothingYet << QStringList{};
        QTest::newRow("last dictation") << u"GetLastDictation"_qs << QStringList{} << u""_qs << true
                                        << u"ok ('second',)"_qs << QStringList{};
        QTest::newRow("last dictation of nothing")
            << u"GetLastDictation"_qs << QStringList{} << u""_qs << false << nothingYet << QStringList{};
        QTest::newRow("toggle dictation") << u"ToggleDictation"_qs << QStringList{} << u""_qs << false << u"ok ()"_qs
                                          << QStringList{u"dictate"_qs};
        QTest::newRow("link") << u"TranscribeLink"_qs << QStringList{u"youtu.be/abc"_qs} << u""_qs << false
                              << u"ok (%1,)"_qs.arg(printed(Intents::linkStarted))
                              << QStringList{u"import link [youtu.be/abc]"_qs};
        QTest::newRow("open ask") << u"OpenAsk"_qs << QStringList{} << u""_qs << false << u"ok ()"_qs
                                  << QStringList{u"section Ask Talvo"_qs, u"window"_qs};
        // One call both makes an offer and turns the sounds off, so the effects come from the
        // fixture's callback and from the preferences.
        QTest::newRow("focus from a script")
            << u"ApplyFocus"_qs << QStringList{u"true"_qs, u"false"_qs, u"true"_qs} << u""_qs << false << u"ok ()"_qs
            << QStringList{u"offer Your Focus turned on."_qs, u"sounds off"_qs};
    }
    void methodsOnTheBus() {
        QFETCH(QString, method);
        QFETCH(QStringList, arguments);
        QFETCH(QString, recording);
        QFETCH(bool, library);
        QFETCH(QString, expected);
        QFETCH(QStringList, effects);
        IntentsFixture f;
        QVERIFY(f.bus.isUp());
        if (library)
            f.generateLibrary();
        // Set on the recorder directly, not through the shell, so that getting into this state
        // leaves no entry among the effects.
        if (!recording.isEmpty())
            f.shell.recorder.recording = recordingKindFromRaw(recording);

        QCOMPARE(outcome(f.gdbus(method, arguments)), expected);

        // The order is fixed: the shell's effects, what still records, the offers, then the
        // sounds. The rows must list them the same way.
        QStringList got = f.shell.effects();
        if (f.shell.recorder.recording)
            got << u"recording "_qs + rawValue(*f.shell.recorder.recording);
        for (const QString& offer : f.offers)
            got << u"offer "_qs + offer;
        if (!f.prefs.playSounds())
            got << u"sounds off"_qs;
        QCOMPARE(got, effects);
    }

    // The calls that wait answer only when the recorder is done, and the bus stays served meanwhile.
    void aStopAnswersWhenTheRecorderHasStopped() {
        // The gate keeps the fake recorder from finishing its stop, which makes the time between
        // request and answer as long as the test needs.
        IntentsFixture f;
        f.generateLibrary();
        f.shell.recorder.recording = RecordingKind::meeting;
        // Closed before the call goes out; otherwise the stop could finish before anything is
        // checked.
        f.shell.recorder.gate.close();
        QProcess stop;
        stop.setProcessEnvironment(f.bus.environment());
        // Started without waiting for its end, unlike gdbus(), which would not return until the
        // stop had been answered.
        stop.start(u"gdbus"_qs, {u"call"_qs, u"--address"_qs, f.bus.address(), u"--dest"_qs, appId,
                                 u"--object-path"_qs, SingleInstance::objectPath(appId), u"--method"_qs,
                                 IntentsService::interfaceName() + u".StopRecording"_qs});
        // Waits until the stop has reached the recorder. Without this the second call could be
        // served first and would prove nothing. The waiting also runs the event loop that the
        // service needs.
        QTRY_COMPARE_WITH_TIMEOUT(f.shell.recorder.stopsBegun, 1, 30000);
        // Another call is answered while the stop waits.
        QCOMPARE(outcome(f.gdbus(u"GetLastDictation"_qs, {})), u"ok ('second',)"_qs);
        // Still running means that no answer has been sent while the gate is closed.
        QCOMPARE(stop.state(), QProcess::Running);
        f.shell.recorder.gate.open();
        QTRY_COMPARE_WITH_TIMEOUT(stop.state(), QProcess::NotRunning, 30000);
        QCOMPARE(QString::fromUtf8(stop.readAllStandardOutput()).trimmed(),
                 u"(%1,)"_qs.arg(printed(Intents::stopped)));
    }

    void transcribeFile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("timestamps");
        QTest::addColumn<QString>("expected");
        QTest::newRow("timestamps") << u"talk.m4a"_qs << true
                                    << u"ok (%1,)"_qs.arg(printed(u"[1:05] hello\n[1:02:05] world"_qs));
        QTest::newRow("plain") << u"talk.m4a"_qs << false << u"ok ('hello world',)"_qs;
        QTest::newRow("the transcriber's error") << u"bad.m4a"_qs << false
                                                 << u"error APP.Error.Failed: Couldn't read the audio in “bad.m4a”."_qs;
    }
    void transcribeFile() {
        QFETCH(QString, name);
        QFETCH(bool, timestamps);
        QFETCH(QString, expected);
        IntentsFixture f;
        // Changed after the service was built, so the test also shows that the locale is read when
        // the call is made.
        f.prefs.setLocaleID(u"de_DE"_qs);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("audio");
        file.close();
        QCOMPARE(outcome(f.gdbus(u"TranscribeFile"_qs, {path, timestamps ? u"true"_qs : u"false"_qs})), expected);
        // The transcriber gets the very path that was passed in, not that of a copy.
        QCOMPARE(f.transcribedPath, path);
        QCOMPARE(f.transcribedLocale, u"de_DE"_qs);
        // The caller's file is its own: nothing is copied or removed.
        QVERIFY(QFile::exists(path));
    }

    void aRelativePathIsRefused() {
        IntentsFixture f;
        // The caller and the service can have different working folders, so a relative path might
        // name another file on this side. It is refused with the path repeated in the message.
        QCOMPARE(outcome(f.gdbus(u"TranscribeFile"_qs, {u"talk.m4a"_qs, u"false"_qs})),
                 u"error org.freedesktop.DBus.Error.InvalidArgs: Give the file's absolute path: talk.m4a"_qs);
        // Still empty, so the transcriber was never called.
        QVERIFY(f.transcribedPath.isEmpty());
    }

    // Data without a path (a sandboxed caller's) is copied into a private folder under a bare name, and
    // that folder is gone afterwards, whether the transcription worked or not.
    void handedOverDataIsCopiedPrivatelyAndRemoved_data() {
        // `stored` is the file name the copy should have. `expected` is what the script prints:
        // the bare reply, or the error name, a colon and the message, without the "ok" and "error"
        // of the gdbus tests.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a name that climbs out") << u"../x.m4a"_qs << u"x.m4a"_qs << u"[1:05] hello\n[1:02:05] world"_qs;
        QTest::newRow("no usable name") << u".."_qs << u"audio"_qs << u"[1:05] hello\n[1:02:05] world"_qs;
        QTest::newRow("the transcriber fails")
            << u"bad.m4a"_qs << u"bad.m4a"_qs << u"APP.Error.Failed: Couldn't read the audio in “bad.m4a”."_qs;
    }
    void handedOverDataIsCopiedPrivatelyAndRemoved() {
        QFETCH(QString, name);
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        IntentsFixture f;
        const QString tmp = QDir::tempPath();
        // Makes sure that TMPDIR took effect; if not, the listings below would look at the wrong
        // folder.
        QCOMPARE(tmp, m_tmp.filePath(u"tmp"_qs));
        QTemporaryDir source;
        const QString sent = source.filePath(u"sent.bin"_qs);
        QFile file(sent);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The length is given because the data starts with a zero byte, at which a constructor
        // without a length would stop. 18 bytes repeated 5000 times make 90,000, zero bytes
        // included, so a copy that handled them as text would differ.
        file.write(QByteArray("\x00\x01 recorded sound ", 18).repeated(5000));
        file.close();
        const auto entries = [&] { return QDir(tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); };
        // Taken once the fixture and `source` exist, since their own folders lie here too.
        const QStringList before = entries();
        Run result = run(u"/usr/bin/python3"_qs, sendDataArguments(f.bus.address(), sent, name), f.bus.environment());
        // Checked first, so that a script that could not run shows its own message rather than a
        // puzzling difference in the output.
        QVERIFY2(result.err.isEmpty(), qPrintable(result.err));
        QCOMPARE(result.out.replace(appId + u'.', u"APP."_qs), expected);
        // It was read from a folder of its own below the temporary folder, under the bare name.
        const QFileInfo copy(f.transcribedPath);
        QCOMPARE(copy.fileName(), stored);
        // The copy sits exactly one folder deep: temporary folder, private folder, file.
        QCOMPARE(QFileInfo(copy.path()).path(), tmp);
        // The failing transcriber throws before it reads, so there are no bytes to compare in that
        // row.
        if (!name.contains(u"bad"_qs)) {
            QFile original(sent);
            QVERIFY(original.open(QIODevice::ReadOnly));
            QCOMPARE(f.transcribedBytes, original.readAll());
        }
        // Nothing is left, and nothing was written next to the temporary folder.
        QVERIFY(!QFileInfo::exists(copy.path()));
        QCOMPARE(entries(), before);
        // This is where "../x.m4a" would land if it were resolved from the temporary folder.
        // Resolved from the private folder it would land in the temporary folder itself, which the
        // listing above covers.
        QVERIFY(!QFile::exists(m_tmp.filePath(u"x.m4a"_qs)));
    }

    // What a hostile or careless sender hands over: nothing that cannot be an audio file, nothing past
    // the limits; the copy's folder goes whatever happened.
    void handedOverDataThatCannotBeCopied_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<qint64>("maxSize");
        QTest::addColumn<qint64>("keepFree");
        QTest::addColumn<QString>("expected");
        // 2^50 bytes, 1 PiB. As the largest size it is out of reach in these rows; as the space to
        // keep free it is more than the disk is expected to have.
        const qint64 unlimited = qint64(1) << 50;
        const QString failed = u"APP.Error.Failed: Couldn't copy “x.m4a”: "_qs;
        QTest::newRow("a device that never ends") << u"/dev/zero"_qs << unlimited << qint64(0)
                                                  << failed + u"it isn't a file"_qs;
        QTest::newRow("a folder") << u"/"_qs << unlimited << qint64(0) << failed + u"it isn't a file"_qs;
        // 2^20 bytes are the 1 MiB named in the message. The pipe has no size to ask for
        // beforehand, so the limit has to be noticed while copying.
        QTest::newRow("a stream past the largest size")
            << u"endless"_qs << (qint64(1) << 20) << qint64(0) << failed + u"it is larger than 1 MiB"_qs;
        // "file" is a marker that the test replaces with the path of a file it writes.
        QTest::newRow("a file past the largest size")
            << u"file"_qs << (qint64(1) << 20) << qint64(0) << failed + u"it is larger than 1 MiB"_qs;
        // The size limit cannot be what ends this one, so the check of the free space has to.
        QTest::newRow("a stream that would fill the disk")
            << u"endless"_qs << unlimited << unlimited << failed + u"there isn't enough free space on the disk"_qs;
    }
    void handedOverDataThatCannotBeCopied() {
        QFETCH(QString, source);
        QFETCH(qint64, maxSize);
        QFETCH(qint64, keepFree);
        QFETCH(QString, expected);
        // The limits go in through the constructor, because the services are handed to `intents`
        // while the fixture is being built.
        IntentsFixture f(CopyLimits{maxSize, keepFree});
        QTemporaryDir dir;
        if (source == u"file") {
            source = dir.filePath(u"big.bin"_qs);
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // 1,048,577 bytes, one more than the limit allows. The file is closed at the end of
            // this block, so all of it is written before the sender opens it.
            file.write(QByteArray((1 << 20) + 1, 'a'));
        }
        const QStringList before = entriesOf(QDir::tempPath());
        Run result = run(u"/usr/bin/python3"_qs, sendDataArguments(f.bus.address(), source, u"x.m4a"_qs),
                         f.bus.environment());
        QVERIFY2(result.err.isEmpty(), qPrintable(result.err));
        QCOMPARE(result.out.replace(appId + u'.', u"APP."_qs), expected);
        // The refusal came before the transcriber was asked.
        QVERIFY(f.transcribedPath.isEmpty());
        QCOMPARE(entriesOf(QDir::tempPath()), before);
    }

    void transcribeFileTakesRegularFilesOnly_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a named pipe nobody writes to") << u"fifo"_qs;
        QTest::newRow("a folder") << u"folder"_qs;
        QTest::newRow("nothing") << u"missing"_qs;
    }
    void transcribeFileTakesRegularFilesOnly() {
        QFETCH(QString, kind);
        IntentsFixture f;
        QTemporaryDir dir;
        // The same name for each kind, so the refusal cannot come from the extension. For
        // "missing", nothing is created at this path.
        const QString path = dir.filePath(u"talk.m4a"_qs);
        // Opening a named pipe for reading normally blocks until somebody opens it for writing,
        // and here nobody does.
        if (kind == u"fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == u"folder")
            QVERIFY(QDir().mkpath(path));
        QElapsedTimer took;
        took.start();
        QCOMPARE(outcome(f.gdbus(u"TranscribeFile"_qs, {path, u"false"_qs})),
                 u"error org.freedesktop.DBus.Error.InvalidArgs: Not a file: "_qs + path);
        // The bound lies far below the 60 seconds gdbus() allows, so an answer that came only
        // after a long block would not pass.
        QVERIFY(took.elapsed() < test::scaledMs(10000));
        QVERIFY(f.transcribedPath.isEmpty());
    }

    // The program itself, over a library written before it starts.
    void theRunningProgramAnswers() {
        // Here the real recorder, library and transcriber answer, so the replies come without any
        // of the fakes above.
        RunningTalvo talvo;
        QVERIFY(talvo.bus.isUp());
        Recording ready = LibraryFixture::recording(u"Retro"_qs, QDateTime::currentDateTimeUtc().addSecs(-60));
        ready.segments = {segment(0, u"It went well."_qs, u"Them"_qs)};
        // A recording is a folder named after its id with a recording.json inside. It has to be
        // there before start().
        QDir(talvo.home.path()).mkpath(u"data/Talvo/Recordings/"_qs + uuidText(ready.id));
        QFile file(talvo.home.filePath(u"data/Talvo/Recordings/"_qs + uuidText(ready.id) + u"/recording.json"_qs));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(recordjson::encode(ready));
        file.close();
        QVERIFY(talvo.start());
        QCOMPARE(talvo.call(u"GetLastDictation"_qs, {}), u"error APP.Error.NothingYet: There's nothing in Talvo yet."_qs);
        // The summary is asked for but this recording has none, so the title is followed directly
        // by the transcript.
        QCOMPARE(talvo.call(u"GetLastTranscript"_qs, {u"true"_qs}),
                 u"ok (%1,)"_qs.arg(printed(u"# Retro\n\nThem: It went well."_qs)));
        QCOMPARE(talvo.call(u"StopRecording"_qs, {}), u"error APP.Error.NotRecording: Talvo isn't recording."_qs);
        const QString notAudio = talvo.home.filePath(u"notes.m4a"_qs);
        QFile text(notAudio);
        QVERIFY(text.open(QIODevice::WriteOnly));
        // Plain text under an audio name passes the check for a regular file and fails later, when
        // the audio is read. The error is the one the fake transcriber raises in the other tests.
        text.write("this is no audio");
        text.close();
        QCOMPARE(talvo.call(u"TranscribeFile"_qs, {notAudio, u"false"_qs}),
                 u"error APP.Error.Failed: Couldn't read the audio in “notes.m4a”."_qs);
        // The application's own interface is still served beside the intents.
        QCOMPARE(run(u"gdbus"_qs,
                     {u"call"_qs, u"--address"_qs, talvo.bus.address(), u"--dest"_qs, appId, u"--object-path"_qs,
                      SingleInstance::objectPath(appId), u"--method"_qs, u"org.freedesktop.Application.Activate"_qs,
                      u"{}"_qs},
                     talvo.env)
                     .exitCode,
                 0);
        QVERIFY(talvo.terminate(30000));
        // After quitting, the program's temporary folder is empty.
        QCOMPARE(entriesOf(talvo.tmp()), QStringList{});
    }

    // Callers that would hold the program: a named pipe nobody writes to, a stream that never ends and one
    // that sends nothing. Quitting still ends it within the quit limit, and no copy stays behind; copies
    // that an earlier run left are removed at start, those of a program still running are not.
    void hostileCallersDoNotHoldTheProgram() {
        RunningTalvo talvo;
        QVERIFY(talvo.bus.isUp());
        // Stands for a copy of a run that has ended: the name has the prefix of such folders and
        // nobody holds a lock on it.
        const QString left = talvo.tmp() + u"/talvo-intent-LEFT01"_qs;
        QVERIFY(QDir().mkpath(left));
        QFile leftCopy(left + u"/x.m4a"_qs);
        QVERIFY(leftCopy.open(QIODevice::WriteOnly));
        leftCopy.write("left behind");
        leftCopy.close();
        const QString held = talvo.tmp() + u"/talvo-intent-HELD01"_qs;
        QVERIFY(QDir().mkpath(held));
        // Stands for the copy of another program still running. An flock() belongs to the open
        // descriptor, so the folder counts as in use for as long as this one stays open.
        const int heldLock = ::open(QFile::encodeName(held).constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(heldLock >= 0);
        QCOMPARE(::flock(heldLock, LOCK_EX), 0);
        // Closes the descriptor, and so drops the lock, also when a failed check leaves the test
        // early.
        const auto release = qScopeGuard([heldLock] { ::close(heldLock); });

        QVERIFY(talvo.start());
        // The unlocked folder is gone and the locked one is still there by the time start()
        // returns.
        QCOMPARE(entriesOf(talvo.tmp()), QStringList{u"talvo-intent-HELD01"_qs});

        const QString pipe = talvo.home.filePath(u"pipe.m4a"_qs);
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QCOMPARE(talvo.call(u"TranscribeFile"_qs, {pipe, u"false"_qs}),
                 u"error org.freedesktop.DBus.Error.InvalidArgs: Not a file: "_qs + pipe);

        // Shared pointers, because a QProcess cannot be copied into a list.
        QList<std::shared_ptr<QProcess>> senders;
        for (const QString& source : {u"endless"_qs, u"silent"_qs}) {
            auto sender = std::make_shared<QProcess>();
            sender->setProcessEnvironment(talvo.env);
            // Each sender's file is named after its source, so copyOf() can tell the two copies
            // apart.
            sender->start(u"/usr/bin/python3"_qs, sendDataArguments(talvo.bus.address(), source, source + u".m4a"_qs));
            QVERIFY(sender->waitForStarted());
            senders << sender;
        }
        // Both copies are under way: the endless one grows, the silent one waits.
        const auto copyOf = [&](const QString& name) {
            for (const QString& folder : entriesOf(talvo.tmp()))
                if (QFileInfo f(talvo.tmp() + u'/' + folder + u'/' + name); f.exists())
                    return f.size();
            return qint64(-1);
        };
        // More than 1 MiB has arrived, so this copy is well under way when the program is told to
        // quit.
        QTRY_VERIFY_WITH_TIMEOUT(copyOf(u"endless.m4a"_qs) > (1 << 20), test::scaledMs(20000));
        // The file exists but has no content: the program is waiting for data that will not come.
        QTRY_VERIFY_WITH_TIMEOUT(copyOf(u"silent.m4a"_qs) == 0, test::scaledMs(20000));

        QElapsedTimer quitting;
        quitting.start();
        // Both senders are still connected at this point, so quitting has to break off the two
        // copies rather than wait for them.
        QVERIFY(talvo.terminate(test::scaledMs(int(QuitController::stopBound.count()))));
        QVERIFY2(quitting.elapsed() < test::scaledMs(int(QuitController::stopBound.count())),
                 qPrintable(QString::number(quitting.elapsed())));
        // Both unfinished copies are removed on the way out, while the folder locked by somebody
        // else is left alone.
        QCOMPARE(entriesOf(talvo.tmp()), QStringList{u"talvo-intent-HELD01"_qs});
        for (const auto& sender : senders) {
            // Ended by force, since the endless and silent sources give the scripts no end of
            // their own to rely on.
            sender->kill();
            sender->waitForFinished();
        }
    }

private:
    // Created with the test object, before TMPDIR is changed, so it lies in the system's temporary
    // folder. It is removed with its content when the object goes.
    QTemporaryDir m_tmp;
};

// Runs the tests with an event loop but without a display, which is enough for D-Bus and child
// processes.
QTEST_GUILESS_MAIN(TestIntents)
#include "tst_intents.moc"
