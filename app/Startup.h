#pragma once

// The start-up steps that follow the single-instance check, in their fixed order, on the main thread.
// Nothing here reports an error or waits for the network: each step handles its own failures.
//
// The desktop has no counterpart to three of the steps, which are left out: offering to move the
// program into an Applications folder (it is installed by the package manager), registering a file
// manager service (desktop files are static) and updating system shortcut parameters.

#include <QCoroTask>
#include <QObject>
#include <QUuid>

#include <chrono>
#include <functional>

class QTimer;

namespace talvo {

class AppState;
class Library;
class Notifications;
class Prefs;
class ShellActions;

class Startup : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds firstUpdateCheck = std::chrono::seconds(8);
    static constexpr std::chrono::milliseconds updateInterval = std::chrono::hours(6);

    struct Services {
        Prefs* prefs = nullptr;
        Library* library = nullptr;
        AppState* appState = nullptr;
        /// Answers to notifications go to `actions`.
        Notifications* notifications = nullptr;
        ShellActions* actions = nullptr;
        /// The dictation's steps: the fn key, the key handling, permissions and their poll, the widget
        /// refresh, the model install and warm-up.
        std::function<void()> startDictation;
        /// Registers the meeting offer's category and starts watching the microphone; empty while there
        /// is no meeting detector.
        std::function<void()> startMeetingDetector;
        /// Gives recordings that were cut off while recording their length and status transcribing, so
        /// that they are queued with the others; empty when nothing can record.
        std::function<QCoro::Task<>()> recoverInterrupted;
        /// Queues a recording an earlier run did not finish; empty while there is no processing queue.
        std::function<void(const QUuid&)> enqueue;
        /// Checks for updates when automatic checks are on and the last one is old enough; empty while
        /// there is no update checker.
        std::function<QCoro::Task<>()> checkIfDue;
    };

    explicit Startup(Services services, QObject* parent = nullptr);

    /// Runs the steps once.
    void run();

    /// The 6-hour update timer; null before run().
    QTimer* updateTimer() const { return m_updateTimer; }

private:
    QCoro::Task<> queuePending();
    void checkForUpdates();

    Services m_services;
    QTimer* m_updateTimer = nullptr;
};

} // namespace talvo
