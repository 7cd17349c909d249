#pragma once

// The one object that runs hold-to-talk dictation: it takes the trigger-key events, keeps the state
// of the current dictation in observable fields, and drives one session at a time from the key press
// to the text in the target application. Main thread only.
//
// Session identifier: start, showMessage and cancel each draw a new one; every piece of work that
// resumes later compares the identifier it was scheduled with and drops its result when it changed.

#include "dictation/HeadsUpDisplay.h"
#include "model/MonotonicClock.h"
#include "dictation/SessionControl.h"
#include "model/SharedInstance.h"
#include "platform/ActiveApplicationWatcher.h"
#include "platform/KeyboardTap.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace talvo {

class HotkeyMonitor;
class Prefs;

class DictationController : public QObject, public SessionControl {
    Q_OBJECT
    Q_PROPERTY(talvo::DictationController::Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString partial READ partial NOTIFY partialChanged)
    Q_PROPERTY(QList<float> levels READ levels NOTIFY levelsChanged)
    Q_PROPERTY(bool askMode READ askMode NOTIFY askModeChanged)

public:
    /// Where the current session stands.
    class Phase {
    public:
        enum class Kind { listening, review, message, idle, processing };

        /// The microphone records; `handsFree` once the key may be released.
        static Phase listening(bool handsFree) { return Phase(Kind::listening, handsFree, {}); }
        /// The finished text or an answer waits: Return inserts it, Escape discards it.
        static Phase review(QString text) { return Phase(Kind::review, false, std::move(text)); }
        /// A short message is shown until it is dismissed.
        static Phase message(QString text) { return Phase(Kind::message, false, std::move(text)); }
        static Phase idle() { return Phase(Kind::idle, false, {}); }
        /// Recording has stopped; the text is being produced.
        static Phase processing() { return Phase(Kind::processing, false, {}); }

        Phase() = default;
        Kind kind() const { return m_kind; }
        bool handsFree() const { return m_handsFree; }
        /// The text of `review` and `message`.
        const QString& text() const { return m_text; }
        bool isListening() const { return m_kind == Kind::listening; }
        bool isHeld() const { return m_kind == Kind::listening && !m_handsFree; }

        friend bool operator==(const Phase& a, const Phase& b) {
            return a.m_kind == b.m_kind && a.m_handsFree == b.m_handsFree && a.m_text == b.m_text;
        }

    private:
        Phase(Kind kind, bool handsFree, QString text)
            : m_kind(kind), m_handsFree(handsFree), m_text(std::move(text)) {}
        Kind m_kind = Kind::idle;
        bool m_handsFree = false;
        QString m_text;
    };

    static constexpr int levelCount = 28;
    static constexpr std::chrono::milliseconds holdThreshold{300};
    static constexpr std::chrono::milliseconds doubleTapWindow{380};
    static constexpr std::chrono::milliseconds shortcutWindow{600};

    /// `watcher` may be null (the desktop cannot tell which application is in front). `ownPid`
    /// identifies this application among the running ones. The controller attaches itself to `session`
    /// for its lifetime.
    DictationController(Prefs& prefs, SessionWork& session, HeadsUpDisplay& hud,
                        ActiveApplicationWatcher* watcher, MonotonicClock& clock, qint64 ownPid = -1,
                        QObject* parent = nullptr);

    /// The controller app/ made at start-up.
    static DictationController& shared() { return SharedInstance<DictationController>::get(); }

    /// Gives Escape and Return back to the other applications and detaches from the session.
    ~DictationController() override;

    /// Hands the six key callbacks to `monitor`, keeps its grabs of Escape and Return in step with the
    /// phase, and starts following which application becomes active. Called once at launch.
    void setUp(HotkeyMonitor& monitor);

    Phase phase() const { return m_phase; }
    QString partial() const { return m_partial; }
    QList<float> levels() const { return m_levels; }
    /// The target application's name; none without a target or when it has no name.
    std::optional<QString> targetAppName() const;
    std::optional<QString> reviewHeading() const { return m_reviewHeading; }
    bool reviewIsAnswer() const { return m_reviewIsAnswer; }
    MonotonicClock::Duration pressedAt() const { return m_pressedAt; }
    MonotonicClock::Duration startedAt() const { return m_startedAt; }
    std::optional<RunningApplication> lastExternalApp() const { return m_lastExternalApp; }

    /// Whether Escape and Return would be consumed in the current phase.
    bool consumesEscape() const;
    bool consumesReturn() const;

    // Key handling: the six callbacks of the trigger-key monitor. How long the trigger was held, and
    // how soon another key followed it, are measured between the events' own times where the keyboard
    // gives them: a busy program handles a press late, and often together with its release.
    void handlePress(bool controlHeld, KeyTime at = {});
    void handleControlWhileHeld();
    void handleRelease(KeyTime at = {});
    void handleOtherKeyWhileHeld(KeyTime at = {});
    bool handleEscape();
    bool handleReturn();
    /// Another application (or this one) became active.
    void noteActivatedApp(const RunningApplication& app);

    /// The hands-free command of the menu, keyboard, intents and links: stops a listening session,
    /// starts a hands-free one from idle or a message, and leaves review and processing alone.
    void toggleHandsFree();

    /// Starts a session; only meaningful in `idle` or `message`.
    void start(bool handsFree);
    /// Ends recording of a listening session and hands it to finishing.
    void stop();
    /// Ends the current session in any phase and voids everything still pending from it.
    void cancel();

    // What the session sees (SessionControl).
    QUuid sessionID() const override { return m_sessionID; }
    bool askMode() const override { return m_askMode; }
    std::optional<RunningApplication> targetApp() const override { return m_targetApp; }
    void addLevel(float level) override;
    void showPartial(const QString& text) override { setPartial(text); }
    /// Shows a message, dismissed after 1.6 s (4.0 s from 41 characters on).
    void showMessage(const QString& text) override;
    QCoro::Task<> reviewOrDeliver(QString text, QString raw, double duration, bool review) override;
    void showQuestion(const QString& question) override { setReviewHeading(question); }
    void showAnswer(const QString& answer, const QString& pasted) override;

    // The observable fields, set directly by views' tests.
    void setPhase(const Phase& phase);
    void setPartial(const QString& partial);
    void setLevels(const QList<float>& levels);
    void setAskMode(bool askMode);
    void setReviewHeading(const std::optional<QString>& heading);

signals:
    void phaseChanged();
    void partialChanged();
    void levelsChanged();
    void targetAppNameChanged();
    void askModeChanged();
    void reviewHeadingChanged();

private:
    /// Closes the panel and hands the text of a finished session (or the answer under review) to the
    /// session's delivery.
    QCoro::Task<> closeAndDeliver(QString text);
    /// Puts finished text (or an answer) under review in the panel: Return inserts it, Escape drops it.
    void showReview(const QString& text);
    QCoro::Task<> awaitSecondTap(QUuid session);
    QCoro::Task<> dismissMessage(QUuid session, MonotonicClock::Duration after);
    void setTargetApp(const std::optional<RunningApplication>& app);

    Prefs& m_prefs;
    SessionWork& m_session;
    HeadsUpDisplay& m_hud;
    ActiveApplicationWatcher* m_watcher;
    HotkeyMonitor* m_monitor = nullptr;
    /// Time from the press that started the session to an event at `at`.
    MonotonicClock::Duration sincePress(KeyTime at) const;

    MonotonicClock& m_clock;
    qint64 m_ownPid;

    Phase m_phase;
    QString m_partial;
    QList<float> m_levels = QList<float>(levelCount, 0.0f);
    bool m_askMode = false;
    std::optional<QString> m_reviewHeading;
    bool m_reviewIsAnswer = false;
    QUuid m_sessionID = QUuid::createUuid();
    MonotonicClock::Duration m_pressedAt;
    // The keyboard's times of the press that started the session and of its release as a first tap.
    KeyTime m_pressTime;
    KeyTime m_releaseTime;
    MonotonicClock::Duration m_startedAt;
    std::optional<RunningApplication> m_targetApp;
    bool m_awaitingSecondTap = false;
    bool m_ignoreNextRelease = false;
    // What the text under review is delivered with; for an answer, `m_pendingRaw` is what is pasted.
    QString m_pendingRaw;
    double m_pendingDuration = 0;
    std::optional<RunningApplication> m_lastExternalApp;
};

} // namespace talvo

Q_DECLARE_METATYPE(talvo::DictationController::Phase)
