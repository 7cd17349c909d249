/*
 * Carries each fetch from the caller's thread to one long-lived thread and brings its outcome
 * back. `fetch` posts a call to a context object on that thread; `run` does the work there, stores
 * a result or an exception in a shared outcome, and finishes the promise the caller's task waits
 * for. A count of running fetches, guarded by a mutex, lets the destructor wait for them before it
 * takes the worker down.
 */
#include "recordings/LinkFetcher.h"

#include "model/Cancellation.h"
#include "model/PoolWork.h"
#include "model/UserDefaults.h"
#include "recordings/LinkImporter.h"

#include <QNetworkAccessManager>
#include <QPromise>
#include <QThread>

namespace talvo {

struct LinkFetcher::Worker {
    Worker(const Settings& settings)
        : defaults(settings.defaultsFile), youtube(network, defaults, *settings.clock, settings.youtube),
          podcasts(network, settings.podcastLookup) {}

    // The order of these members matters: the network access and the settings store are built
    // before the two objects that receive them, and destroyed after them.
    QNetworkAccessManager network;
    UserDefaults defaults;
    YTDLP youtube;
    ApplePodcasts podcasts;
};

struct LinkFetcher::Outcome : detail::PoolOutcome<LinkImporter::Fetched> {
    QPromise<void> done;
};

LinkFetcher::LinkFetcher(Settings settings, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_thread(new QThread(this)), m_context(new QObject),
      m_cancellation(new Cancellation(this)) {
    m_thread->setObjectName(QStringLiteral("link fetches"));
    // The context has no parent, because an object with a parent cannot be moved to another
    // thread; the destructor therefore deletes it by hand.
    m_context->moveToThread(m_thread);
    m_thread->start();
}

LinkFetcher::~LinkFetcher() {
    // Cancelling comes first, or the wait below could last as long as the longest download.
    m_cancellation->cancel();
    {
        // Cancelled transfers and tools end within a few turns of the fetcher thread's event loop.
        QMutexLocker locker(&m_runningLock);
        while (m_running > 0)
            m_runningChanged.wait(&m_runningLock);
    }
    // The worker's objects belong to the fetcher's thread: they go there, before it ends.
    QMetaObject::invokeMethod(m_context, [this] { m_worker.reset(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_context;
}

LinkFetcher::Worker& LinkFetcher::worker() {
    // Built on first use, inside a call on the fetcher's thread, so that the network access
    // belongs to that thread. Building it in the constructor would tie it to the caller's.
    if (!m_worker)
        m_worker = std::make_unique<Worker>(m_settings);
    return *m_worker;
}

// Not a coroutine: the arguments are moved into the posted call before any coroutine frame exists.
QCoro::Task<LinkImporter::Fetched> LinkFetcher::fetch(QUrl link, QString folder,
                                                      std::function<void(double)> progress) {
    auto outcome = std::make_shared<Outcome>();
    outcome->done.start();
    QFuture<void> done = outcome->done.future();
    {
        // Counted before the call is posted: if `run` did it, the destructor could see 0 while a
        // fetch was still queued.
        QMutexLocker locker(&m_runningLock);
        ++m_running;
    }
    QMetaObject::invokeMethod(m_context, [this, link = std::move(link), folder = std::move(folder),
                                          progress = std::move(progress), outcome] {
        run(link, folder, progress, outcome);
    });
    return detail::awaitPoolOutcome<LinkImporter::Fetched>(std::move(done), outcome);
}

QCoro::Task<> LinkFetcher::run(QUrl link, QString folder, std::function<void(double)> progress,
                               std::shared_ptr<Outcome> outcome) {
    // Nothing awaits the task returned here, so an exception that escaped would be lost and the
    // caller would wait for a promise that never finishes.
    try {
        Worker& w = worker();
        outcome->result.emplace(co_await LinkImporter::fetch({w.network, w.youtube, w.podcasts, m_settings.download},
                                                             link, folder, progress, m_cancellation));
    } catch (...) {
        outcome->failure = std::current_exception();
    }
    outcome->done.finish();
    // Counting down comes last: at 0 the destructor goes on to destroy the worker that the fetch
    // above uses.
    QMutexLocker locker(&m_runningLock);
    --m_running;
    m_runningChanged.wakeAll();
}

} // namespace talvo
