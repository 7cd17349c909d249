/*
 * Builds one tray whose model objects are real and whose surroundings are fakes a test can steer.
 * Control runs from the fakes inwards: a test changes a fake or a model object, its signals reach
 * the tray, and clicks come back as counters or entries in the fakes. The members depend on their
 * declaration order, because each is built from earlier ones and destroyed before them. The folder
 * therefore comes first and the tray last.
 */
#pragma once

// The tray over the real library, settings, permissions and dictation controller, with fakes for the
// desktop and the recorder. Shared by the tray's test and its benchmark.

#include "ui/tray/Tray.h"

#include "dictation/DictationController.h"
#include "model/Permissions.h"
#include "fakes/FakeActiveApplicationWatcher.h"
#include "fakes/FakeDictationSession.h"
#include "fakes/FakePasteboard.h"
#include "fakes/FakePermissionProbe.h"
#include "fakes/FakeRecorder.h"
#include "fakes/FakeWindowHost.h"
#include "fakes/ManualClock.h"
#include "fakes/ManualMonotonicClock.h"
#include "model/AppState.h"
#include "model/Library.h"
#include "model/Prefs.h"
#include "model/UserDefaults.h"

#include <QObject>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace talvo {

// A recorder the tray can observe, with the recorder's change signals.
class ObservableRecorder : public QObject, public FakeRecorder {
    Q_OBJECT
public:
    // Stores the value before the signals, so a slot that reads the recorder back sees the new
    // state. An empty optional means stopped. The elapsed seconds stay as they were, so set them
    // first when the first text matters.
    void setRecording(std::optional<RecordingKind> kind) {
        recording = kind;
        emit activeIDChanged();
        emit activeKindChanged();
    }
    void tick(double secs) {
        seconds = secs;
        emit elapsedChanged();
    }

signals:
    void activeIDChanged();
    void activeKindChanged();
    void elapsedChanged();
    void levelsChanged();
};

/// The tray over real model objects with fakes for the desktop.
struct TrayRig {
    // Declared before the settings and the library, whose files lie in it, so it is removed after
    // both are gone.
    QTemporaryDir dir;
    /// Writes into the library's folder before the library reads it.
    std::function<void(const QString& libraryFolder)> seedLibrary;
    // An initializer rather than constructor code, because the seed has to run after `dir` exists
    // and before `library` is constructed. The comma expression turns the call into true.
    bool seeded = seedLibrary ? (seedLibrary(dir.filePath("Talvo")), true) : false;
    UserDefaults defaults{dir.filePath("Talvo.json")};
    Prefs prefs{defaults, "en_US"};
    ManualClock clock{QDateTime(QDate(2024, 5, 15), QTime(12, 0), Qt::UTC)};
    Library library{dir.filePath("Talvo"), {}, {}, clock};
    AppState app{library};
    FakeWindowHost host;
    FakePermissionProbe probe;
    // Built in the constructor body, once the probe holds its granted answers.
    std::unique_ptr<Permissions> permissions;
    FakeDictationSession session;
    FakeHeadsUpDisplay hud;
    FakeActiveApplicationWatcher watcher;
    ManualMonotonicClock monotonic;
    DictationController dictation{prefs, session, hud, &watcher, monotonic, 1};
    ObservableRecorder recorder;
    FakePasteboard pasteboard;
    int filesChosen = 0;
    int quits = 0;
    std::unique_ptr<Tray> tray;

    explicit TrayRig(std::function<void(const QString& libraryFolder)> seed = {}) : seedLibrary(std::move(seed)) {
        app.setWindowHost(&host);
        probe.microphone = PermissionProbe::Status::authorized;
        probe.accessibility = true;
        permissions = std::make_unique<Permissions>(probe, [] {});
        TrayMenu::Services services;
        services.library = &library;
        services.prefs = &prefs;
        services.permissions = permissions.get();
        services.dictation = &dictation;
        services.appState = &app;
        services.pasteboard = &pasteboard;
        services.chooseFilesToTranscribe = [this] { ++filesChosen; };
        services.quit = [this] { ++quits; };
        tray = std::make_unique<Tray>(services, recorder);
    }

    // Changing the probe alone is not enough here; the refresh makes the permissions read it
    // again.
    void grant(bool microphone, bool accessibility) {
        probe.microphone = microphone ? PermissionProbe::Status::authorized : PermissionProbe::Status::denied;
        probe.accessibility = accessibility;
        permissions->refreshPermissions();
    }

    void addDictations(int count, const QDateTime& date) {
        // Texts count from 1 and have four words each, so five of them add 20 to a word count.
        for (int i = 0; i < count; ++i)
            library.addDictation(record(QStringLiteral("Dictation number %1 here").arg(i + 1), date));
    }

    static Dictation record(const QString& text, const QDateTime& date) {
        Dictation d;
        d.id = QUuid::createUuid();
        d.date = date;
        d.text = text;
        d.rawText = text;
        return d;
    }
};

} // namespace talvo
