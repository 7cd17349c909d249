/*
 * Turns trigger key events into dictation sessions and keeps the phase that decides what each key
 * does. A press starts listening; a long hold ends in processing, a short tap either cancels or
 * waits for a second tap that makes the session hands-free. Finished text then comes in through
 * reviewOrDeliver() or showAnswer() and is delivered directly or after Return in review. Delayed
 * steps remember the session id they were started for and do nothing once it has changed, which is
 * why starting, cancelling and showing a message each create a new id.
 */
#include "dictation/DictationController.h"

#include "dictation/HotkeyMonitor.h"
#include "model/Prefs.h"
#include "model/TextUnits.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace talvo {

DictationController::DictationController(Prefs& prefs, SessionWork& session, HeadsUpDisplay& hud,
                                         ActiveApplicationWatcher* watcher, MonotonicClock& clock,
                                         qint64 ownPid, QObject* parent)
    : QObject(parent), m_prefs(prefs), m_session(session), m_hud(hud), m_watcher(watcher), m_clock(clock),
      m_ownPid(ownPid >= 0 ? ownPid : QCoreApplication::applicationPid()), m_pressedAt(clock.now()),
      m_startedAt(m_pressedAt) {
    m_session.attach(this);
}

// The session work and the monitor outlive this object, so it detaches from the one and stops the
// other consuming Escape and Return.
DictationController::~DictationController() {
    m_session.attach(nullptr);
    if (m_monitor)
        m_monitor->setConsumedKeys(false, false);
}

void DictationController::setUp(HotkeyMonitor& monitor) {
    m_monitor = &monitor;
    // The monitor outlives any controller; a callback that finds it gone does nothing.
    QPointer<DictationController> self(this);
    monitor.onPress = [self](bool control, KeyTime at) {
        if (self)
            self->handlePress(control, at);
    };
    monitor.onControlWhileHeld = [self] {
        if (self)
            self->handleControlWhileHeld();
    };
    monitor.onRelease = [self](KeyTime at) {
        if (self)
            self->handleRelease(at);
    };
    monitor.onOtherKeyWhileHeld = [self](KeyTime at) {
        if (self)
            self->handleOtherKeyWhileHeld(at);
    };
    monitor.interceptEscape = [self] { return self ? self->handleEscape() : false; };
    monitor.interceptReturn = [self] { return self ? self->handleReturn() : false; };

    connect(this, &DictationController::phaseChanged, this,
            [this] { m_monitor->setConsumedKeys(consumesEscape(), consumesReturn()); });
    // The connection above reacts only to changes, so the current phase has to be passed on once
    // here.
    monitor.setConsumedKeys(consumesEscape(), consumesReturn());

    if (m_watcher)
        m_watcher->start([self](const RunningApplication& app) {
            if (self)
                self->noteActivatedApp(app);
        });
}

// Must name the same phases in which handleEscape() returns true; the same goes for
// consumesReturn() and handleReturn().
bool DictationController::consumesEscape() const {
    switch (m_phase.kind()) {
    case Phase::Kind::listening:
    case Phase::Kind::processing:
    case Phase::Kind::review:
        return true;
    case Phase::Kind::message:
    case Phase::Kind::idle:
        return false;
    }
    return false;
}

bool DictationController::consumesReturn() const {
    return m_phase.kind() == Phase::Kind::review;
}

// A press during a held session that awaits no second tap changes nothing, nor does one during
// processing or review.
void DictationController::handlePress(bool controlHeld, KeyTime at) {
    switch (m_phase.kind()) {
    case Phase::Kind::idle:
    case Phase::Kind::message:
        start(false);
        // After start(), which clears both the press time and the ask mode.
        m_pressTime = at;
        setAskMode(controlHeld);
        return;
    case Phase::Kind::listening:
        if (m_phase.handsFree()) {
            // This press ends the hands-free session; its release must not be taken for the end of
            // a hold.
            m_ignoreNextRelease = true;
            stop();
        } else if (m_awaitingSecondTap) {
            // Without both key times the lateness can't be judged, and the press counts as the
            // second tap.
            if (at && m_releaseTime &&
                std::chrono::milliseconds(quint32(*at - *m_releaseTime)) >= doubleTapWindow) {
                // Handled late: the first tap's wait was over when this key went down, so it starts afresh.
                cancel();
                // Goes no deeper than one level: cancel() has set the phase to idle, so this call
                // takes the start branch.
                handlePress(controlHeld, at);
                return;
            }
            // The double tap turns the session hands-free; its own release is not a release.
            m_awaitingSecondTap = false;
            m_ignoreNextRelease = true;
            // The session id stays, so recording runs on without a gap from the first tap.
            setPhase(Phase::listening(true));
        }
        return;
    case Phase::Kind::review:
    case Phase::Kind::processing:
        return;
    }
}

void DictationController::handleControlWhileHeld() {
    if (m_phase.isListening() && !m_askMode)
        setAskMode(true);
}

MonotonicClock::Duration DictationController::sincePress(KeyTime at) const {
    // The unsigned 32-bit difference stays right across the wrap: pressed at 4294967290 and
    // released at 44 gives 50 ms. Without key times, the time since start() ran is used instead.
    if (at && m_pressTime)
        return std::chrono::milliseconds(quint32(*at - *m_pressTime)); // the keyboard's clock wraps
    return m_clock.now() - m_pressedAt;
}

// The length of the hold decides: from holdThreshold on it was a dictation, below that a tap.
// After a tap with double-tap enabled the phase stays listening, so the words spoken between the
// taps are kept.
void DictationController::handleRelease(KeyTime at) {
    if (m_ignoreNextRelease) {
        m_ignoreNextRelease = false;
        return;
    }
    if (!m_phase.isHeld())
        return;
    if (sincePress(at) >= holdThreshold) {
        stop();
    } else if (m_prefs.handsFreeDoubleTap()) {
        m_awaitingSecondTap = true;
        m_releaseTime = at;
        awaitSecondTap(m_sessionID);
    } else {
        cancel();
    }
}

QCoro::Task<> DictationController::awaitSecondTap(QUuid session) {
    // The controller may be destroyed during the sleep, so it is checked before any member is
    // read. A second tap has cleared m_awaitingSecondTap by then, and a newer session has another
    // id.
    QPointer<DictationController> self(this);
    co_await m_clock.sleep(doubleTapWindow);
    if (self && self->m_sessionID == session && self->m_awaitingSecondTap)
        self->cancel();
}

void DictationController::handleOtherKeyWhileHeld(KeyTime at) {
    if (m_askMode)
        return;
    // A key typed right after the trigger means the trigger was part of a shortcut.
    if (m_phase.isHeld() && sincePress(at) < shortcutWindow)
        cancel();
}

bool DictationController::handleEscape() {
    switch (m_phase.kind()) {
    case Phase::Kind::listening:
    case Phase::Kind::processing:
        cancel();
        return true;
    case Phase::Kind::review:
        // The recording ended before the review, so there is only a clip to discard here and
        // nothing to abort.
        m_session.discardClip();
        setPhase(Phase::idle());
        m_hud.hide();
        return true;
    case Phase::Kind::message:
    case Phase::Kind::idle:
        return false;
    }
    return false;
}

bool DictationController::handleReturn() {
    if (m_phase.kind() != Phase::Kind::review)
        return false;
    // Delivery waits on the paste; the key event must not. Keys handled meanwhile (a second Return,
    // Escape) may have ended the review already.
    QTimer::singleShot(0, this, [this, review = m_phase] {
        // Compares the whole phase, text included, so a review that has since been replaced by one
        // with other text isn't delivered by this Return.
        if (m_phase == review)
            closeAndDeliver(review.text());
    });
    return true;
}

void DictationController::noteActivatedApp(const RunningApplication& app) {
    // This program's own activations are skipped, so the last other application is still known
    // when its menu is used.
    if (app.pid != m_ownPid)
        m_lastExternalApp = app;
}

void DictationController::toggleHandsFree() {
    switch (m_phase.kind()) {
    case Phase::Kind::listening:
        stop();
        return;
    case Phase::Kind::message:
    case Phase::Kind::idle:
        start(true);
        return;
    case Phase::Kind::review:
    case Phase::Kind::processing:
        return;
    }
}

// Resets everything left from the previous session before the phase changes, so listeners to
// phaseChanged read fresh values. The session work begins last, with target and phase in place.
void DictationController::start(bool handsFree) {
    m_sessionID = QUuid::createUuid();
    m_pressedAt = m_clock.now();
    m_pressTime.reset();
    m_releaseTime.reset();
    m_startedAt = m_pressedAt;
    setPartial({});
    m_awaitingSecondTap = false;
    setAskMode(false);
    setReviewHeading(std::nullopt);
    m_reviewIsAnswer = false;
    setLevels(QList<float>(levelCount, 0.0f));

    // The target is the application in front; when that is this one, a hands-free session (started
    // from its menu or a command) goes to the application the user came from.
    const std::optional<RunningApplication> front = m_watcher ? m_watcher->frontmost() : std::nullopt;
    if (!front)
        setTargetApp(std::nullopt);
    else if (front->pid != m_ownPid)
        setTargetApp(front);
    else
        setTargetApp(handsFree && m_lastExternalApp ? m_lastExternalApp : front);

    setPhase(Phase::listening(handsFree));
    m_hud.show();
    m_session.begin(handsFree);
}

void DictationController::stop() {
    if (!m_phase.isListening())
        return;
    // Set before end(), so a phase that end() itself may bring about isn't overwritten. The
    // duration passed on is in seconds since start(), and includes the wait between two taps.
    setPhase(Phase::processing());
    m_awaitingSecondTap = false;
    const double duration = std::chrono::duration<double>(m_clock.now() - m_startedAt).count();
    m_session.end(m_sessionID, duration);
}

void DictationController::cancel() {
    // The new id makes a pending wait for a second tap or a message timeout harmless.
    m_sessionID = QUuid::createUuid();
    m_awaitingSecondTap = false;
    m_session.abort();
    setPartial({});
    setPhase(Phase::idle());
    m_hud.hide();
}

// Up to 40 graphemes stay for 1.6 s, 41 or more for 4 s. A newer message or session changes the
// id, so the older timeout can't close it.
void DictationController::showMessage(const QString& text) {
    m_sessionID = QUuid::createUuid();
    setPhase(Phase::message(text));
    m_hud.show();
    dismissMessage(m_sessionID, text::graphemeCount(text) < 41 ? std::chrono::milliseconds(1600)
                                                          : std::chrono::milliseconds(4000));
}

QCoro::Task<> DictationController::dismissMessage(QUuid session, MonotonicClock::Duration after) {
    QPointer<DictationController> self(this);
    co_await m_clock.sleep(after);
    if (!self || self->m_sessionID != session)
        co_return;
    self->setPhase(Phase::idle());
    self->m_hud.hide();
}

QCoro::Task<> DictationController::closeAndDeliver(QString text) {
    // All fields are copied before the phase turns idle, because a listener may start a new
    // session that overwrites them. For an answer the delivered text is m_pendingRaw, not what the
    // review showed. Nothing of this object is used after the await, so no guard is needed there.
    Delivery delivery;
    delivery.answer = m_reviewIsAnswer;
    delivery.text = delivery.answer ? m_pendingRaw : std::move(text);
    delivery.raw = m_pendingRaw;
    delivery.duration = m_pendingDuration;
    delivery.target = m_targetApp;
    setPhase(Phase::idle());
    m_reviewIsAnswer = false;
    m_hud.hide();
    // Named: GCC 12 mishandles non-trivial temporaries inside a co_await expression.
    QCoro::Task<> delivering = m_session.deliver(std::move(delivery));
    co_await std::move(delivering);
}

void DictationController::showReview(const QString& text) {
    setPhase(Phase::review(text));
    m_hud.show();
}

void DictationController::addLevel(float level) {
    if (!m_phase.isListening())
        return;
    // Works on a copy: changed in place, m_levels would equal the new list and setLevels() would
    // not signal. One value leaves for each that enters, so the length start() set is kept.
    QList<float> levels = m_levels;
    if (!levels.isEmpty())
        levels.removeFirst();
    levels.append(level);
    setLevels(levels);
}

QCoro::Task<> DictationController::reviewOrDeliver(QString text, QString raw, double duration, bool review) {
    // Stored in both cases, since closeAndDeliver() reads them, whether it runs now or after
    // Return.
    m_pendingRaw = std::move(raw);
    m_pendingDuration = duration;
    if (review) {
        showReview(text);
        co_return;
    }
    QCoro::Task<> delivering = closeAndDeliver(std::move(text)); // named, as in closeAndDeliver()
    co_await std::move(delivering);
}

// The review shows `answer`, while Return delivers `pasted`.
void DictationController::showAnswer(const QString& answer, const QString& pasted) {
    m_pendingRaw = pasted;
    m_reviewIsAnswer = true;
    showReview(answer);
}

// Like the setters below, stores first and signals only a real change, so listeners can read the
// new value and repeated calls cost nothing.
void DictationController::setPhase(const Phase& phase) {
    if (m_phase == phase)
        return;
    m_phase = phase;
    emit phaseChanged();
}

void DictationController::setPartial(const QString& partial) {
    if (m_partial == partial)
        return;
    m_partial = partial;
    emit partialChanged();
}

void DictationController::setLevels(const QList<float>& levels) {
    if (m_levels == levels)
        return;
    m_levels = levels;
    emit levelsChanged();
}

void DictationController::setAskMode(bool askMode) {
    if (m_askMode == askMode)
        return;
    m_askMode = askMode;
    emit askModeChanged();
}

void DictationController::setReviewHeading(const std::optional<QString>& heading) {
    if (m_reviewHeading == heading)
        return;
    m_reviewHeading = heading;
    emit reviewHeadingChanged();
}

std::optional<QString> DictationController::targetAppName() const {
    if (!m_targetApp || m_targetApp->name.isEmpty())
        return std::nullopt;
    return m_targetApp->name;
}

void DictationController::setTargetApp(const std::optional<RunningApplication>& app) {
    const std::optional<QString> before = targetAppName();
    m_targetApp = app;
    // Compares names, not applications: moving to another process with the same name changes the
    // target without a signal.
    if (targetAppName() != before)
        emit targetAppNameChanged();
}

} // namespace talvo
