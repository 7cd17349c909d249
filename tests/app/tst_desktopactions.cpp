// What Talvo does for the desktop outside its windows: the do-not-disturb filter, the desktop entry's
// copying actions, and files handed over by a file manager through a second launch.

#include "app/ApplicationShell.h"
#include "app/DesktopShortcuts.h"
#include "app/FocusFilter.h"
#include "app/Intents.h"
#include "app/ShellFixture.h"
#include "app/launch/SingleInstance.h"
#include "fakes/FakeDoNotDisturb.h"
#include "fakes/FakeNotifications.h"
#include "fakes/PrivateBus.h"
#include "model/Prefs.h"
#include "model/UserDefaults.h"

#include "talvo/BuildConfig.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTest>

using namespace talvo;

namespace {

/// The filter over a fake recorder and settings in a folder that outlives a restart.
struct FocusRig {
    // The members are destroyed from the last to the first, so the filter goes before the
    // settings, the fakes and the effects list it refers to.
    QTemporaryDir dir;
    FakeRecorder recorder;
    FakeDoNotDisturb dnd;
    QStringList effects;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<Prefs> prefs;
    std::unique_ptr<FocusFilter> filter;

    FocusRig() { open(); }

    /// A new process over the same settings.
    void open() {
        // The filter holds a pointer to prefs, and prefs refers to defaults, so they go in that
        // order before the settings are replaced. The new UserDefaults is built while the old one
        // still exists, so a restart sees just what had been written to the file by then. The
        // recorder, the do-not-disturb fake and the effects list carry on across it.
        filter.reset();
        prefs.reset();
        defaults = std::make_unique<UserDefaults>(dir.filePath(u"Talvo.json"_qs));
        prefs = std::make_unique<Prefs>(*defaults, u"en_US"_qs);
        filter = std::make_unique<FocusFilter>(FocusFilter::Services{
            prefs.get(), &recorder, [this](const QString& lead, const std::optional<QString>& app) {
                effects << u"offer "_qs + lead + (app ? u' ' + *app : QString());
            }});
        filter->start(dnd);
    }

    /// One step: "apply OSM" (the three switches as 0/1), "dnd on", "dnd off", "switches OSM", "stop" or
    /// "meeting" (the user stops, or starts a meeting by hand), "restart", "restart in dnd".
    void step(const QString& text) {
        // Reads the last three characters as offer, start and mute: "apply 011" gives false, true,
        // true. It is called just in the two branches whose steps end in such digits.
        const auto bits = [&](int i) { return text.right(3).at(i) == u'1'; };
        if (text.startsWith(u"apply"_qs)) {
            // Hands the switches to the filter directly, without do-not-disturb or the stored
            // ones. "apply 000" is how the rows express that Focus is turned off.
            filter->apply({bits(0), bits(1), bits(2)});
        } else if (text.startsWith(u"switches"_qs)) {
            filter->setSwitches({bits(0), bits(1), bits(2)});
        } else if (text == u"dnd on"_qs || text == u"dnd off"_qs) {
            dnd.set(text == u"dnd on"_qs);
        } else if (text == u"stop"_qs) {
            // Changes the fake's state without going through a stop request, so the user's own
            // stop isn't logged; the same holds for a meeting started by hand. In the row "apply
            // 010", "stop", "meeting", "apply 000" the log is therefore one start and one stop,
            // both made by the filter.
            recorder.recording.reset();
        } else if (text == u"meeting"_qs) {
            recorder.recording = RecordingKind::meeting;
        } else if (text.startsWith(u"restart"_qs)) {
            // Set before open(), so the new filter finds do-not-disturb already on or off when it
            // starts.
            dnd.on = text == u"restart in dnd"_qs;
            open();
        } else {
            // QFAIL returns from step() alone: the row is marked as failed, but its remaining
            // steps still run.
            QFAIL(qPrintable(u"unknown step "_qs + text));
        }
    }

    // Lists offers first, then starts, then stops, whatever their order in time, so a row can't
    // tell a stop before a start from one after it.
    QStringList log() const {
        QStringList out = effects;
        for (const FakeRecorder::Start& start : recorder.starts)
            out << u"start "_qs + rawValue(start.kind) + (start.appName ? u' ' + *start.appName : QString());
        for (int i = 0; i < recorder.stopsBegun; ++i)
            out << u"stop"_qs;
        return out;
    }
};

} // namespace

// The tests up to the copying actions work on fakes within this process. The last two start the
// built talvo on a private bus, where this process has already claimed the application id and
// plays the running Talvo.
class TestDesktopActions : public QObject {
    Q_OBJECT

private slots:
    void subtitle_data() {
        QTest::addColumn<bool>("offer");
        QTest::addColumn<bool>("start");
        QTest::addColumn<bool>("mute");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing") << false << false << false << u"No changes"_qs;
        // Starting automatically wins over offering, so the two never appear together; the quiet
        // part is added after a dot.
        QTest::newRow("everything") << true << true << true << u"Records automatically · Quiet"_qs;
        QTest::newRow("offer") << true << false << false << u"Offers to record"_qs;
        QTest::newRow("quiet") << false << false << true << u"Quiet"_qs;
    }
    void subtitle() {
        QFETCH(bool, offer);
        QFETCH(bool, start);
        QFETCH(bool, mute);
        QFETCH(QString, expected);
        QCOMPARE(FocusFilter::subtitle({offer, start, mute}), expected);
    }

    // An empty recording means that the recorder is idle, the steps are in the language of
    // FocusRig::step, and the effects are in the order of FocusRig::log.
    void focus_data() {
        QTest::addColumn<bool>("soundsBefore");
        QTest::addColumn<QString>("recording");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("soundsAfter");
        QTest::addColumn<QStringList>("effects");
        QTest::addColumn<QString>("recordingAfter");
        // The second "apply 001" finds the sounds already off. If it saved that as the user's
        // value, "apply 000" would give back false instead of true.
        QTest::newRow("mute twice, then restore")
            << true << u""_qs << QStringList{u"apply 001"_qs, u"apply 001"_qs, u"apply 000"_qs} << true
            << QStringList{} << u""_qs;
        // Here muting changes nothing, so turning Focus off must not switch the sounds on.
        QTest::newRow("sounds already off stay off")
            << false << u""_qs << QStringList{u"apply 001"_qs, u"apply 000"_qs} << false << QStringList{} << u""_qs;
        // The filter started nothing here, so it has nothing to stop: the voice note runs on.
        QTest::newRow("no auto-start over a voice note, which Focus off leaves alone")
            << true << u"note"_qs << QStringList{u"apply 010"_qs, u"apply 000"_qs} << true << QStringList{}
            << u"note"_qs;
        QTest::newRow("a meeting started by hand after the automatic one is stopped on Focus off")
            << true << u""_qs << QStringList{u"apply 010"_qs, u"stop"_qs, u"meeting"_qs, u"apply 000"_qs} << true
            << QStringList{u"start meeting"_qs, u"stop"_qs} << u""_qs;
        QTest::newRow("offer and auto-start: the meeting starts, no offer")
            << true << u""_qs << QStringList{u"apply 110"_qs} << true << QStringList{u"start meeting"_qs}
            << u"meeting"_qs;
        QTest::newRow("offer while idle") << true << u""_qs << QStringList{u"apply 100"_qs} << true
                                          << QStringList{u"offer Your Focus turned on."_qs} << u""_qs;
        QTest::newRow("no offer while recording")
            << true << u"meeting"_qs << QStringList{u"apply 100"_qs} << true << QStringList{} << u"meeting"_qs;
        QTest::newRow("Focus off without an automatic start keeps a meeting")
            << true << u"meeting"_qs << QStringList{u"apply 000"_qs} << true << QStringList{} << u"meeting"_qs;
        // Storing the switches has no effect yet; the start comes with "dnd on". "dnd off" then
        // stops the meeting and brings the sounds back.
        QTest::newRow("do-not-disturb applies the stored switches, and off undoes them")
            << true << u""_qs << QStringList{u"switches 011"_qs, u"dnd on"_qs, u"dnd off"_qs} << true
            << QStringList{u"start meeting"_qs, u"stop"_qs} << u""_qs;
        // The new filter finds do-not-disturb off but a saved value from the earlier run, and
        // gives it back without any further step.
        QTest::newRow("muted when the program ended: sounds come back at the next start")
            << true << u""_qs << QStringList{u"apply 001"_qs, u"restart"_qs} << true << QStringList{} << u""_qs;
        // The restart happens while the sounds are muted. The new filter must keep the saved true
        // and not replace it with the false it now finds in the settings, or "dnd off" would have
        // nothing right to restore.
        QTest::newRow("muted when the program ended, still quiet at the next start, then off")
            << true << u""_qs << QStringList{u"switches 001"_qs, u"dnd on"_qs, u"restart in dnd"_qs, u"dnd off"_qs}
            << true << QStringList{} << u""_qs;
    }
    void focus() {
        QFETCH(bool, soundsBefore);
        QFETCH(QString, recording);
        QFETCH(QStringList, steps);
        QFETCH(bool, soundsAfter);
        QFETCH(QStringList, effects);
        QFETCH(QString, recordingAfter);
        FocusRig rig;
        rig.prefs->setPlaySounds(soundsBefore);
        // Puts the recording in place without a start request, so it doesn't show up in the log.
        if (!recording.isEmpty())
            rig.recorder.recording = recordingKindFromRaw(recording);
        for (const QString& step : steps) {
            rig.step(step);
            // Whatever muted, the user's own value is kept in the settings until it is given back.
            if (rig.prefs->playSounds() != soundsBefore)
                QCOMPARE(rig.filter->savedPlaySounds(), std::optional(soundsBefore));
        }
        QCOMPARE(rig.prefs->playSounds(), soundsAfter);
        // A saved value left behind would be given back at a later start, over what the user had
        // chosen in the meantime.
        QCOMPARE(rig.filter->savedPlaySounds(), std::nullopt);
        QCOMPARE(rig.log(), effects);
        QCOMPARE(rig.recorder.recording ? rawValue(*rig.recorder.recording) : QString(), recordingAfter);
        // The written settings hold the user's value too, not only the running program.
        QCOMPARE(UserDefaults(rig.dir.filePath(u"Talvo.json"_qs)).boolean(u"playSounds"_qs), soundsAfter);
    }

    void theSwitchesAreSettings() {
        FocusRig rig;
        QCOMPARE(rig.filter->switches(), FocusSwitches{});
        // The middle switch differs from both its neighbours, so mixing it up with either of them
        // would show.
        rig.filter->setSwitches({true, false, true});
        rig.open();
        QCOMPARE(rig.filter->switches(), (FocusSwitches{true, false, true}));
        const UserDefaults stored(rig.dir.filePath(u"Talvo.json"_qs));
        // The keys are spelled out because they are the stored form: renaming one would lose what
        // users have already saved under it.
        QCOMPARE(stored.boolean(u"focusOfferToRecord"_qs), true);
        QCOMPARE(stored.boolean(u"focusStartAutomatically"_qs), false);
        QCOMPARE(stored.boolean(u"focusMuteSounds"_qs), true);
    }

    // A false library column means an empty library. The clipboard column is the text expected
    // afterwards, where "kept" is what lay there before the action.
    void copyingActions_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("library");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("notice");
        QTest::newRow("last transcript, with its summary")
            << u"last-transcript"_qs << true << u"# Ready\n\n## Summary\n\nDone.\n\n"_qs
            << u"Last Transcript: Copied to the clipboard."_qs;
        QTest::newRow("last dictation") << u"last-dictation"_qs << true << u"newest"_qs
                                        << u"Last Dictation: Copied to the clipboard."_qs;
        QTest::newRow("no transcript: the clipboard keeps its text")
            << u"last-transcript"_qs << false << u"kept"_qs << u"Last Transcript: There's nothing in Talvo yet."_qs;
        QTest::newRow("no dictation") << u"last-dictation"_qs << false << u"kept"_qs
                                      << u"Last Dictation: There's nothing in Talvo yet."_qs;
    }
    void copyingActions() {
        QFETCH(QString, action);
        QFETCH(bool, library);
        QFETCH(QString, clipboard);
        QFETCH(QString, notice);
        ShellFixture shell;
        if (library) {
            Recording r = LibraryFixture::recording(u"Ready"_qs, shell.lib.clock.now().addSecs(-60));
            r.summary = u"Done."_qs;
            shell.library->upsertRecording(r);
            // Newer than "Ready" but still being transcribed, so the last transcript must pass it
            // over. If the date alone decided, the copied text would be that of "Later".
            shell.library->upsertRecording(LibraryFixture::recording(u"Later"_qs, shell.lib.clock.now(),
                                                                     Recording::Status::transcribing));
            shell.library->addDictation(LibraryFixture::dictation(u"older"_qs, shell.lib.clock.now().addSecs(-9)));
            shell.library->addDictation(LibraryFixture::dictation(u"newest"_qs, shell.lib.clock.now()));
        }
        shell.pasteboard.copyFromElsewhere({{u"text/plain"_qs, "kept"}});
        // Copying needs nothing but the library, so the other services stay unset.
        Intents::Services services;
        services.library = shell.library.get();
        Intents intents(services);
        FakeNotifications notifications;
        DesktopShortcuts shortcuts({&intents, &shell.pasteboard, &notifications});

        // True means that the action is one of the copying ones, not that something was copied:
        // the rows with an empty library expect it too. An action of another kind gives false, as
        // the last check shows.
        QVERIFY(shortcuts.trigger(action));
        QCOMPARE(shell.pasteboard.content.size(), 1);
        QCOMPARE(QString::fromUtf8(shell.pasteboard.content.first().value(u"text/plain"_qs)), clipboard);
        QCOMPARE(notifications.posted.size(), 1u);
        QCOMPARE(notifications.posted.front().title + u": "_qs + notifications.posted.front().body, notice);
        QVERIFY(!shortcuts.trigger(u"record-meeting"_qs));
    }

    // Each action of the desktop entry, started as the desktop starts it, reaches the running Talvo.
    void desktopEntryActionsReachTheRunningTalvo() {
        // A bus of its own keeps the launches below away from a Talvo running in the user's
        // session.
        PrivateBus bus;
        QVERIFY(bus.isUp());
        const QString appId = QString::fromLatin1(build::appId);
        SingleInstance first(bus.connection(), appId);
        // The id has to be claimed before the first launch. Otherwise the started program would
        // find nobody to hand its action to and become the first instance itself.
        QCOMPARE(first.claim(), SingleInstance::Claim::first);
        QStringList received;
        first.setHandler([&](const LaunchRequest& request) {
            if (request.kind == LaunchRequest::Kind::action)
                received << request.action;
        });
        QFile file(QStringLiteral(TALVO_SOURCE_DIR "/packaging/talvo.desktop"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QStringList sent;
        QTemporaryDir home;
        QProcessEnvironment env = bus.environment();
        env.insert(u"XDG_DATA_HOME"_qs, home.filePath(u"data"_qs));
        env.insert(u"XDG_CONFIG_HOME"_qs, home.filePath(u"config"_qs));
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
            if (!line.startsWith(u"Exec=talvo --action "_qs))
                continue;
            // "Exec=talvo " is 11 characters long, so "Exec=talvo --action last-dictation" leaves
            // "--action" and "last-dictation". The split at spaces knows no quoting, so an entry
            // with a quoted argument would need more than this.
            const QStringList arguments = line.mid(11).split(u' ');
            sent << arguments.last();
            QProcess later;
            later.setProcessEnvironment(env);
            later.start(QStringLiteral(TALVO_BINARY_DIR "/bin/talvo"), arguments);
            // Waits with the event loop running, because this thread also has to answer the
            // child's call on the bus; a blocking wait would hold up both.
            QTRY_COMPARE_WITH_TIMEOUT(later.state(), QProcess::NotRunning, 30000);
            QVERIFY2(later.exitCode() == 0, later.readAllStandardError().constData());
        }
        // Guards against a loop that matched no line, since two empty lists would compare equal
        // below. An action added to the desktop entry changes this number.
        QCOMPARE(sent.size(), 6);
        QTRY_COMPARE(received, sent);
    }

    // A file manager starts `talvo --transcribe %F`; that launch hands the files to the running Talvo.
    void fileManagerSelection_data() {
        // DIR stands for the temporary folder, whose name is known only at run time: it is filled
        // in for the arguments and put back for the comparison.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("effects");
        // The order is that of the arguments, not of the alphabet, and the encoded space keeps "b
        // b.mov" one address.
        QTest::newRow("three files, in selection order")
            << QStringList{u"c.m4a"_qs, u"a.mp3"_qs, u"file://DIR/b%20b.mov"_qs} << 0
            << QStringList{u"import files file://DIR/c.m4a file://DIR/a.mp3 file://DIR/b%20b.mov"_qs, u"window"_qs};
        QTest::newRow("web addresses are dropped")
            << QStringList{u"https://a.example/x.mp3"_qs, u"a.mp3"_qs} << 0
            << QStringList{u"import files file://DIR/a.mp3"_qs, u"window"_qs};
        // With nothing left to hand over, the launch fails by itself and the running Talvo hears
        // nothing, not even a request for its window.
        QTest::newRow("no file") << QStringList{u"https://a.example/x.mp3"_qs} << 1 << QStringList{};
        QTest::newRow("nothing at all") << QStringList{} << 1 << QStringList{};
    }
    void fileManagerSelection() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QStringList, effects);
        PrivateBus bus;
        QVERIFY(bus.isUp());
        const QString appId = QString::fromLatin1(build::appId);
        LibraryFixture lib;
        auto library = lib.open();
        ApplicationShell::Services services;
        services.library = library.get();
        ApplicationShell shell(services);
        FakeRecorder recorder;
        FakeWindowHost host;
        shell.setRecorder(&recorder);
        shell.appState().setWindowHost(&host);
        SingleInstance first(bus.connection(), appId);
        QCOMPARE(first.claim(), SingleInstance::Claim::first);
        // Requests go through a real ApplicationShell, so the effects compared are what it made of
        // them on the fakes.
        first.setHandler([&](const LaunchRequest& request) { shell.handle(request); });

        QTemporaryDir dir;
        for (const QString& name : {u"a.mp3"_qs, u"b b.mov"_qs, u"c.m4a"_qs})
            QVERIFY(QFile(dir.filePath(name)).open(QIODevice::WriteOnly));
        const QString dirUrl = QUrl::fromLocalFile(dir.path()).toString(QUrl::FullyEncoded);
        arguments.replaceInStrings(u"file://DIR"_qs, dirUrl);
        QProcess later;
        QProcessEnvironment env = bus.environment();
        env.insert(u"XDG_DATA_HOME"_qs, dir.filePath(u"data"_qs));
        env.insert(u"XDG_CONFIG_HOME"_qs, dir.filePath(u"config"_qs));
        env.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
        later.setProcessEnvironment(env);
        // Plain names such as "c.m4a" are relative to this folder, which is not the one this
        // process runs in, so they must be resolved against the launch's folder.
        later.setWorkingDirectory(dir.path());
        later.start(QStringLiteral(TALVO_BINARY_DIR "/bin/talvo"), QStringList{u"--transcribe"_qs} + arguments);
        QTRY_COMPARE_WITH_TIMEOUT(later.state(), QProcess::NotRunning, 30000);
        QCOMPARE(later.exitCode(), exitCode);
        // Reading empties the buffer, so the text is kept for both the comparison and its failure
        // message.
        const QByteArray error = later.readAllStandardError();
        if (exitCode == 1)
            QCOMPARE(error.trimmed(), QByteArray("No audio or video files were selected."));

        QStringList got;
        // The request may be handled after the child has ended, so a successful row waits for the
        // window, the last effect it expects. A failing row has nothing to wait for and instead
        // leaves a wrongly sent request 200 ms to arrive.
        if (exitCode == 0)
            QTRY_VERIFY(host.shows > 0);
        else
            QTest::qWait(200);
        // Fully encoded addresses contain no spaces, so the joining space can't be mistaken for
        // part of a name, and dirUrl, encoded the same way, is found and replaced.
        for (const QList<QUrl>& files : recorder.importedFiles)
            got << u"import files "_qs + QUrl::toStringList(files, QUrl::FullyEncoded).join(u' ').replace(dirUrl, u"file://DIR"_qs);
        for (int i = 0; i < host.shows; ++i)
            got << u"window"_qs;
        QCOMPARE(got, effects);
    }
};

QTEST_MAIN(TestDesktopActions)
#include "tst_desktopactions.moc"
