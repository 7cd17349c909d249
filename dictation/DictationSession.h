#pragma once

// The work of one dictation beyond its keys: the start sound, the recogniser from the engine choice,
// microphone capture feeding the buffer router and the session's clip, the wait for the recogniser's
// final text, clean-up, polish, review, the paste and the history entry, and the spoken questions of
// Ask mode. The controller keeps the observable state; this object keeps the capture, the router and
// the clip.
//
// Threads: everything runs on the main thread except the capture callbacks (router and clip, each
// under its own lock, never both) and the recogniser's partial-text callback. Levels and partial text
// cross to the main thread as queued calls that carry the session identifier. Every await re-checks
// the session identifier and drops its result when it changed.

#include "speech/LiveTranscriber.h"
#include "dictation/BufferRouter.h"
#include "dictation/DictationClip.h"
#include "model/MonotonicClock.h"
#include "dictation/SessionControl.h"
#include "textcleaner/TextCleaner.h"
#include "model/DictationLanguages.h"
#include "model/SpeechEngineChoice.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace talvo {

class Clock;
class LanguageAssistant;
class Library;
class MicCapture;
class Prefs;
class SoundServer;
class SystemSounds;
class TextInsertion;

class DictationSession : public QObject, public SessionWork {
    Q_OBJECT
public:
    using MakeRecognizer = std::function<std::shared_ptr<LiveTranscriber>(
        SpeechEngineChoice engine, const QString& locale, const QStringList& vocabulary)>;
    /// The language the recogniser detected in what it finished (Whisper only), none otherwise.
    using DetectedLanguage = std::function<std::optional<QString>(const LiveTranscriber& recognizer)>;

    /// What a session reaches. Every pointer outlives the session; `sounds` may be null (silent). The
    /// sound server, the recogniser maker and both clocks are required.
    struct Services {
        Prefs* prefs = nullptr;
        Library* library = nullptr;
        TextInsertion* inserter = nullptr;
        LanguageAssistant* assistant = nullptr;
        SystemSounds* sounds = nullptr;
        std::shared_ptr<SoundServer> soundServer;
        MakeRecognizer makeRecognizer;
        /// None: no engine detects its language.
        DetectedLanguage detectedLanguage;
        /// Whether text may be pasted into other applications; none: always.
        std::function<bool()> accessibilityGranted;
        InstalledWhisperModelQuery hasInstalledWhisperModel;
        /// The spell check the dictionary's correction by sound asks; none: nothing is corrected on a guess.
        std::function<bool(const QString&)> isKnownWord;
        MonotonicClock* clock = nullptr;
        /// Dates the saved dictations.
        const Clock* wallClock = nullptr;
        /// Makes each clip's file; none: an AAC recording file.
        DictationClip::OpenFile openClipFile;
    };

    static constexpr std::chrono::milliseconds recognizerPoll{100};
    static constexpr int recognizerPolls = 200;
    /// Waits while the recogniser is loading its model do not count against recognizerPolls, up to this
    /// many (two minutes).
    static constexpr int loadingPolls = 1200;
    static constexpr int askSourceLimit = 6;

    explicit DictationSession(Services services, QObject* parent = nullptr);
    ~DictationSession() override; ///< stops the microphone

    void attach(SessionControl* control) override;
    void begin(bool handsFree) override;
    void end(const QUuid& session, double duration) override;
    void abort() override;
    void discardClip() override;
    QCoro::Task<> deliver(Delivery delivery) override;

    BufferRouter& router() { return *m_router; }
    /// The session's clip; none before the first start and after it was delivered or discarded.
    std::shared_ptr<DictationClip> clip() const { return m_clip; }
    bool isCapturing() const { return m_mic != nullptr; }

    /// The answer without its source markers ("[1]" and the white space before it).
    static QString withoutSourceMarkers(const QString& answer);

private:
    bool isCurrent(const QUuid& session) const;
    QCoro::Task<> startRecognizer(std::shared_ptr<LiveTranscriber> recognizer, AudioFormat format,
                                  QUuid session);
    QCoro::Task<> finish(QUuid session, double duration);
    QCoro::Task<> answerQuestion(QString raw, QUuid session);
    void updateLevel(float level, const QUuid& session);
    void updatePartial(const QString& text, const QUuid& session);
    void stopCapture();

    Services m_services;
    SessionControl* m_control = nullptr;
    std::unique_ptr<MicCapture> m_mic;
    std::shared_ptr<BufferRouter> m_router = std::make_shared<BufferRouter>();
    std::shared_ptr<LiveTranscriber> m_starting; // the recogniser being started, until it has
    std::shared_ptr<DictationClip> m_clip;
};

} // namespace talvo
