#pragma once

// Runs link fetches (`LinkImporter::fetch`) on a thread of their own, so that a large download never
// holds up the main thread while it goes to disk. That thread owns the network access, the YouTube
// downloader and the podcast lookup; the downloader's "ytdlpUpdated" date is kept in a settings store of
// the thread's own over the application's settings file.
//
// Threads: `fetch` is called on the main thread and completes there; its progress callback is called on
// the fetcher's thread. Fetches run side by side and share nothing but the network access. Destroying
// the fetcher cancels the fetches still running (they end with a cancelled `DownloadError`) and waits
// until each has stopped.

#include "model/LinkImporterTypes.h"
#include "recordings/ApplePodcasts.h"
#include "recordings/YTDLP.h"
#include "speechmodels/FileDownloader.h"

#include <QCoroTask>
#include <QMutex>
#include <QObject>
#include <QUrl>
#include <QWaitCondition>

#include <functional>
#include <memory>

class QThread;

namespace talvo {

class Cancellation;
class Clock;

class LinkFetcher : public QObject {
    Q_OBJECT
public:
    struct Settings {
        /// The settings file that holds "ytdlpUpdated".
        QString defaultsFile;
        /// Dates the downloader's updates; must outlive the fetcher.
        const Clock* clock = nullptr;
        YTDLP::Settings youtube;
        QUrl podcastLookup = ApplePodcasts::defaultLookupBase();
        FileDownloader::Options download = {};
    };

    explicit LinkFetcher(Settings settings, QObject* parent = nullptr);
    ~LinkFetcher() override;

    /// Fetches `link` into `folder` on the fetcher's thread; see `LinkImporter::fetch`.
    QCoro::Task<LinkImporter::Fetched> fetch(QUrl link, QString folder, std::function<void(double)> progress);

private:
    struct Worker;
    struct Outcome;
    QCoro::Task<> run(QUrl link, QString folder, std::function<void(double)> progress,
                      std::shared_ptr<Outcome> outcome);
    Worker& worker();

    Settings m_settings;
    QThread* m_thread;
    QObject* m_context;
    Cancellation* m_cancellation;
    std::unique_ptr<Worker> m_worker; ///< made and used on the fetcher's thread only
    QMutex m_runningLock;
    QWaitCondition m_runningChanged;
    int m_running = 0;
};

} // namespace talvo
