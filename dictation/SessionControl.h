#pragma once

// The two sides between the dictation controller and the session that does a dictation's work. The
// controller keeps the keys and the observable state and asks the session for work through
// `SessionWork`; the session answers through `SessionControl`, the little of the controller it may read
// and change. Main thread only.

#include "platform/ActiveApplicationWatcher.h"

#include <QCoroTask>
#include <QString>
#include <QUuid>

#include <optional>

namespace talvo {

/// A finished text on its way into the target application, with everything the history entry needs,
/// taken when delivery starts (a session started during the paste keeps its own).
struct Delivery {
    /// What is pasted and, for a dictation, kept as its text.
    QString text;
    /// What the recogniser heard.
    QString raw;
    /// Seconds recorded.
    double duration = 0;
    std::optional<RunningApplication> target;
    /// An Ask answer: pasted, never kept.
    bool answer = false;
};

/// What a session may see and do of the controller that runs it.
class SessionControl {
public:
    virtual ~SessionControl() = default;

    /// The current session; work scheduled for an earlier one drops its result.
    virtual QUuid sessionID() const = 0;
    /// Whether the current session is a spoken question.
    virtual bool askMode() const = 0;
    /// The application the current session's text goes to; none when nothing was in front.
    virtual std::optional<RunningApplication> targetApp() const = 0;

    /// The microphone's newest level; ignored unless listening.
    virtual void addLevel(float level) = 0;
    /// The recogniser's text so far.
    virtual void showPartial(const QString& text) = 0;
    /// Ends the session with a short message.
    virtual void showMessage(const QString& text) = 0;
    /// The session's text is final: put under review when `review`, else delivered now.
    virtual QCoro::Task<> reviewOrDeliver(QString text, QString raw, double duration, bool review) = 0;
    /// A spoken question, shown as the heading of its answer.
    virtual void showQuestion(const QString& question) = 0;
    /// The answer under review; Return pastes `pasted` (the answer without its source markers).
    virtual void showAnswer(const QString& answer, const QString& pasted) = 0;
};

/// The work of a session beyond its key handling: capture, recognition, clean-up and pasting. The
/// controller has already updated its own fields when it calls these.
class SessionWork {
public:
    virtual ~SessionWork() = default;
    /// The controller this work reports to; null once it is gone. The controller calls it itself.
    virtual void attach(SessionControl* control) = 0;
    /// A session was started with the controller's new `sessionID`: play the start sound, make the
    /// recogniser, start capturing. A failure ends in `showMessage`.
    virtual void begin(bool handsFree) = 0;
    /// Recording stopped after `duration` seconds: stop capturing, close the clip, play the stop
    /// sound, and finish `session` later.
    virtual void end(const QUuid& session, double duration) = 0;
    /// The session was cancelled: stop capturing, delete the clip, cancel the recogniser.
    virtual void abort() = 0;
    /// Deletes the session's clip.
    virtual void discardClip() = 0;
    /// Pastes or copies the text and, for a dictation, records it in the history.
    virtual QCoro::Task<> deliver(Delivery delivery) = 0;
};

} // namespace talvo
