/*
 * Ends the event loop once, after any running recording has stopped or the time bound has passed;
 * one flag absorbs repeated requests, the other the loser of that race.
 */
#include "app/QuitController.h"

#include "model/RecorderControl.h"

#include <QPointer>
#include <QTimer>

namespace talvo {

namespace {

QCoro::Task<> stopThen(RecorderControl* recorder, QPointer<QObject> guard, std::function<void()> then) {
    co_await recorder->stop();
    // `then` holds a plain pointer to the controller, which may be destroyed during the wait.
    if (guard)
        then();
}

} // namespace

QuitController::QuitController(RecorderControl* recorder, std::function<void()> endLoop,
                               std::chrono::milliseconds bound, QObject* parent)
    : QObject(parent), m_recorder(recorder), m_endLoop(std::move(endLoop)), m_bound(bound) {}

void QuitController::requestQuit() {
    if (m_quitting)
        return;
    m_quitting = true;
    if (!m_recorder || !m_recorder->isRecording()) {
        finish();
        return;
    }
    // The timer is armed first, so the bound also covers the time stop() takes before it suspends.
    QTimer::singleShot(m_bound, Qt::PreciseTimer, this, &QuitController::finish);
    stopThen(m_recorder, this, [this] { finish(); });
}

void QuitController::finish() {
    if (m_finished)
        return;
    m_finished = true;
    m_endLoop();
}

} // namespace talvo
