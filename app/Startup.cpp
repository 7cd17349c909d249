/*
 * Connects the services at start-up: run() hooks up notification answers, starts the dictation and
 * meeting steps, queues unfinished recordings and sets the update checks going. Steps passed as
 * empty functions are skipped, whereas prefs and appState are used without a null test.
 */
#include "app/Startup.h"

#include "app/ShellActions.h"

#include "model/AppState.h"
#include "model/Library.h"
#include "model/Prefs.h"
#include "platform/Notifications.h"

#include <QTimer>

namespace talvo {

Startup::Startup(Services services, QObject* parent) : QObject(parent), m_services(std::move(services)) {}

void Startup::run() {
    // The answers' handler is in place before anything can post a notification.
    if (m_services.notifications && m_services.actions) {
        ShellActions* actions = m_services.actions;
        m_services.notifications->setResponseHandler([actions](const NotificationResponse& response) {
            actions->handleNotificationResponse(response);
        });
    }
    if (m_services.startDictation)
        m_services.startDictation();
    if (m_services.startMeetingDetector)
        m_services.startMeetingDetector();

    // The task is dropped, not awaited: if recovery suspends, onboarding and the timers below go
    // ahead and the queueing follows later.
    queuePending();

    if (!m_services.prefs->onboarded())
        m_services.appState->setShowOnboarding(true);

    QTimer::singleShot(firstUpdateCheck, Qt::PreciseTimer, this, &Startup::checkForUpdates);
    // A repeated run() replaces the timer, so the periodic checks do not double.
    delete m_updateTimer;
    m_updateTimer = new QTimer(this);
    m_updateTimer->setInterval(updateInterval);
    connect(m_updateTimer, &QTimer::timeout, this, &Startup::checkForUpdates);
    m_updateTimer->start();
}

QCoro::Task<> Startup::queuePending() {
    // Recovery must finish before pendingRecordings() is read, or the recordings it turns to
    // transcribing would be missed.
    if (m_services.recoverInterrupted)
        co_await m_services.recoverInterrupted();
    // Recordings an earlier run left transcribing are picked up again, in library order.
    if (m_services.enqueue)
        for (const Recording& recording : m_services.library->pendingRecordings())
            m_services.enqueue(recording.id);
}

void Startup::checkForUpdates() {
    if (m_services.checkIfDue)
        m_services.checkIfDue();
}

} // namespace talvo
