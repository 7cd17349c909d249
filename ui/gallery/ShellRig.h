#pragma once

// The main window's world in one object, over a fixture library on a temporary folder: the library,
// permissions, navigation state, a recorder on a stand-in sound server, the toast, the clipboard, the
// shell's, the overview's, the Words and the Ask page's view-models (speech models on a hub address nothing answers) and a QML engine with the kit attached. The gallery renders from it, the view
// tests drive it and the benchmarks time it. Needs a QGuiApplication.

#include "fakes/FakeAlerts.h"
#include "fakes/FakeFileChooser.h"
#include "fakes/FakeFileManager.h"
#include "fakes/Gate.h"
#include "fakes/FakePasteboard.h"
#include "fakes/FakePermissionProbe.h"
#include "fakes/FakeSoundServer.h"
#include "fakes/StubLanguageModel.h"
#include "fakes/ManualClock.h"
#include "fakes/ManualMonotonicClock.h"
#include "model/Records.h"
#include "ui/gallery/FixtureLibrary.h"

#include <QQmlEngine>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>

#include <memory>

namespace talvo {

class AppIcons;
class AskModel;
class AppState;
class ClipPlayer;
class HistoryModel;
class Kit;
class MiniRecorderWindow;
class RecordingPages;
class Library;
class ModelManager;
class OverviewModel;
class Prefs;
class UserDefaults;
class VocabularyModel;
class Permissions;
class Recorder;
class ShellModel;
class ShellWindow;
class Toast;
class TranscriptExport;

class ShellRig {
public:
    explicit ShellRig(FixtureSize size = fixture::typical);
    ~ShellRig();

    /// Sets both permissions the banner watches and refreshes.
    void setPermissions(bool microphone, bool accessibility);
    /// Starts a recording of `kind` with `levels` pushed and `seconds` on its clock.
    void startRecording(RecordingKind kind, const QList<float>& levels, double seconds);
    void stopRecording();

    QTemporaryDir dir;
    ManualClock clock;
    ManualMonotonicClock timers;
    FakePermissionProbe probe;
    std::shared_ptr<FakeSoundServer> sound = std::make_shared<FakeSoundServer>();
    FakePasteboard pasteboard;
    FakeFileManager fileManager;
    /// The Ask page's language model: available, answering with nothing until a test sets its reply.
    StubLanguageModel languageModel;
    FakeFileChooser fileChooser;
    FakeAlerts alerts;
    /// The inspector's write-ups wait here (open unless a test closes it), then answer `writeUpMessage`;
    /// they change nothing in the library.
    Gate writeUps;
    std::optional<QString> writeUpMessage;
    QList<QUuid> writeUpsAsked;
    QList<QUrl> opened;
    int settingsOpened = 0;
    int filesChosen = 0;
    /// The recordings a page or an inspector queued for transcription ("Try Again", "Transcribe Again").
    QList<QUuid> enqueued;
    /// The user name the greeting shows.
    QString fullName = QStringLiteral("Ada Lovelace");

    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<Prefs> prefs;
    std::unique_ptr<ModelManager> models;
    std::unique_ptr<Library> library;
    std::unique_ptr<Permissions> permissions;
    std::unique_ptr<AppState> appState;
    std::unique_ptr<Recorder> recorder;
    std::unique_ptr<Toast> toast;
    std::unique_ptr<AppIcons> icons;
    std::unique_ptr<Kit> kit;
    std::unique_ptr<ShellModel> shell;
    std::unique_ptr<OverviewModel> overview;
    std::unique_ptr<ClipPlayer> player;
    std::unique_ptr<HistoryModel> history;
    std::unique_ptr<VocabularyModel> vocabulary;
    std::unique_ptr<TranscriptExport> exporter;
    std::unique_ptr<RecordingPages> recordings;
    std::unique_ptr<AskModel> ask;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<ShellWindow> window;
    /// The recorder's mini recorder, without window manager hints.
    std::unique_ptr<MiniRecorderWindow> mini;
};

} // namespace talvo
