#pragma once

// A dictation controller with a real session over a private library and settings, a fake sound
// server the test speaks into, a scripted live engine, a manual clock and fakes for the panel, the
// paste, the language assistant and the sounds.

#include "audio/RecordingFile.h"
#include "dictation/DictationController.h"
#include "dictation/DictationSession.h"
#include "fakes/FakeActiveApplicationWatcher.h"
#include "fakes/FakeDictationSession.h"
#include "fakes/FakeLanguageAssistant.h"
#include "fakes/FakeSoundServer.h"
#include "fakes/FakeSystemSounds.h"
#include "fakes/FakeTextInsertion.h"
#include "fakes/ManualClock.h"
#include "fakes/ManualMonotonicClock.h"
#include "fakes/ScriptedLiveTranscriber.h"
#include "model/Library.h"
#include "model/Prefs.h"
#include "model/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

namespace talvo {

inline constexpr qint64 rigOwnPid = 4242;
inline const RunningApplication rigMail{100, "Thunderbird", "org.mozilla.thunderbird"};
inline const RunningApplication rigEditor{200, "Code", "code"};

struct SessionRig {
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath("Talvo.json")};
    Prefs prefs{defaults, "en_US"};
    ManualClock wallClock;
    Library library{dir.filePath("Library"), [](const QString&) { return true; }, [] {}, wallClock};
    FakeTextInsertion inserter;
    FakeLanguageAssistant assistant;
    FakeSystemSounds sounds;
    std::shared_ptr<FakeSoundServer> server = std::make_shared<FakeSoundServer>();
    std::shared_ptr<SoundServer> soundServer; // what the microphone records from
    LanguageAssistant* languageAssistant;     // the fake one unless the test brings its own
    ManualMonotonicClock clock;
    std::shared_ptr<ScriptedLiveTranscriber> engine = std::make_shared<ScriptedLiveTranscriber>();
    QStringList vocabulary;
    SpeechEngineChoice askedEngine = SpeechEngineChoice::automatic;
    QString askedLocale;
    bool accessibility = true;
    DictationClip::OpenFile openClipFile; // none: real AAC clips
    FakeHeadsUpDisplay hud;
    FakeActiveApplicationWatcher watcher;
    // Real engines, the assistant and the paste always end what they were asked, however late. At the
    // end of a test, once the session is gone, whatever still waits at a closed gate of the rig's fakes
    // goes on, as it would in the application: nothing is left suspended.
    struct OpenGatesAtEnd {
        SessionRig& rig;
        ~OpenGatesAtEnd() {
            for (Gate* gate : {&rig.engine->startGate, &rig.engine->finishGate, &rig.assistant.polishGate,
                               &rig.assistant.answerGate, &rig.inserter.gate})
                gate->open();
        }
    } openGatesAtEnd{*this};
    DictationSession session{services()};
    DictationController controller{prefs, session, hud, &watcher, clock, rigOwnPid};
    int blocksSpoken = 0;

    /// Over `real` when given, else over the fake server.
    explicit SessionRig(std::shared_ptr<SoundServer> real = {}, LanguageAssistant* ownAssistant = nullptr)
        : soundServer(real ? real : server), languageAssistant(ownAssistant ? ownAssistant : &assistant) {
        watcher.front = rigMail;
        prefs.setPlaySounds(true);
        prefs.setKeepHistory(true);
        prefs.setAiPolish(false);
        prefs.setReviewBeforeInsert(false);
        prefs.setSmartSpacing(true);
        prefs.setRestoreClipboard(false);
        engine->finalText = "  um hello world \n";
    }

    DictationSession::Services services() {
        DictationSession::Services s;
        s.prefs = &prefs;
        s.library = &library;
        s.inserter = &inserter;
        s.assistant = languageAssistant;
        s.sounds = &sounds;
        s.soundServer = soundServer;
        s.makeRecognizer = [this](SpeechEngineChoice engineChoice, const QString& locale,
                                  const QStringList& words) -> std::shared_ptr<LiveTranscriber> {
            askedEngine = engineChoice;
            askedLocale = locale;
            vocabulary = words;
            return engine;
        };
        s.accessibilityGranted = [this] { return accessibility; };
        s.hasInstalledWhisperModel = [] { return false; };
        s.clock = &clock;
        s.wallClock = &wallClock;
        s.openClipFile = [this](const QString& path, AacFileSettings settings) {
            return openClipFile ? openClipFile(path, settings) : std::make_unique<RecordingFile>(path, settings);
        };
        return s;
    }

    /// Lets queued work (recogniser start, finishing, level and text updates) run.
    static void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    /// Speaks `count` blocks into the microphone; block n carries the sample value n / 1000.
    void speak(int count) {
        const int channels = server->format.channelCount;
        for (int i = 0; i < count; ++i) {
            ++blocksSpoken;
            server->deliver(std::vector<float>(std::size_t(2048 * channels), float(blocksSpoken) / 1000.0f));
        }
    }

    /// The numbers of the blocks the engine received, in order.
    QList<int> engineBlocks() const {
        QList<int> numbers;
        for (const AudioBlock& block : engine->blocks())
            numbers << qRound(block.channels.front().front() * 1000.0f);
        return numbers;
    }

    /// Holds the key for `held`, speaking meanwhile, then lets go and lets finishing run.
    void dictate(std::chrono::milliseconds held = std::chrono::milliseconds(1000), int blocks = 3) {
        controller.handlePress(false);
        settle();
        speak(blocks);
        clock.advance(held);
        controller.handleRelease();
        settle();
    }

    QStringList clipFiles() const { return QDir(library.dictationAudioFolder()).entryList(QDir::Files); }
};

} // namespace talvo
