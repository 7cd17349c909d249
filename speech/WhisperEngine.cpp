#include "speech/WhisperEngine.h"

#include "speechmodels/ModelManager.h"
#include "speech/SpeechError.h"

#include <QCoroFuture>
#include <QRegularExpression>
#include <QtConcurrent>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <thread>

namespace talvo {

struct WhisperEngine::Loaded {
    std::shared_ptr<WhisperPipeline> pipe;
    std::exception_ptr error;
};

namespace {

struct Transcribed {
    std::vector<whisper::TranscriptionResult> results;
    std::exception_ptr error;
};

// Reports a pipeline's progress at once and then every 0.5 s on its own thread, until stopped. Stopping
// waits for a report in progress, so none arrives after stop() returns.
class ProgressPoller {
public:
    ProgressPoller(std::shared_ptr<WhisperPipeline> pipe, WhisperEngine::Progress report) {
        if (!report)
            return;
        m_thread = std::thread([this, pipe = std::move(pipe), report = std::move(report)] {
            std::unique_lock guard(m_lock);
            while (!m_stopped) {
                guard.unlock();
                report(pipe->progress());
                guard.lock();
                m_wake.wait_for(guard, std::chrono::milliseconds(500), [this] { return m_stopped; });
            }
        });
    }
    ~ProgressPoller() { stop(); }
    void stop() {
        {
            std::lock_guard guard(m_lock);
            m_stopped = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stopped = false;
    std::thread m_thread;
};

// Not coroutines: the lambdas copy their arguments before any coroutine frame exists.
QFuture<Transcribed> runSamples(std::shared_ptr<WhisperPipeline> pipe, std::vector<float> samples,
                                whisper::DecodingOptions options) {
    return QtConcurrent::run([pipe, samples = std::move(samples), options] {
        Transcribed out;
        try {
            out.results = pipe->transcribe(samples, options);
        } catch (...) {
            out.error = std::current_exception();
        }
        return out;
    });
}

QFuture<Transcribed> runFile(std::shared_ptr<WhisperPipeline> pipe, QString path,
                             whisper::DecodingOptions options) {
    return QtConcurrent::run([pipe, path, options] {
        Transcribed out;
        try {
            out.results = pipe->transcribeFile(path, options);
        } catch (...) {
            out.error = std::current_exception();
        }
        return out;
    });
}

} // namespace

WhisperEngine::WhisperEngine(Models models, Loader loader)
    : m_models(std::move(models)), m_loader(std::move(loader)) {
    if (!m_loader)
        m_loader = [](const QString& model, const QString& tokenizer) {
            return WhisperPipeline::load(model, tokenizer);
        };
}

WhisperEngine::~WhisperEngine() {
    // A load in flight writes into this engine when it ends.
    std::optional<QFuture<std::shared_ptr<Loaded>>> loading;
    {
        QMutexLocker guard(&m_lock);
        loading = m_loading;
    }
    if (loading)
        loading->waitForFinished();
}

WhisperEngine::Models WhisperEngine::modelsOf(ModelManager& manager) {
    Models models;
    models.currentModelID = [&manager] { return manager.firstInstalledModelID(); };
    models.modelFolder = [&manager](const QString& id) { return manager.modelFolder(id); };
    models.tokenizerFolder = [&manager](const QString& id) {
        for (const auto& model : ModelManager::catalog())
            if (model.id == id)
                return manager.tokenizerFolder() + QStringLiteral("/models/") + model.tokenizer;
        return manager.tokenizerFolder();
    };
    return models;
}

std::optional<QString> WhisperEngine::currentFolder() const {
    if (auto id = m_models.currentModelID())
        return m_models.modelFolder(*id);
    return std::nullopt;
}

QCoro::Task<std::shared_ptr<WhisperPipeline>> WhisperEngine::pipeline() {
    QFuture<std::shared_ptr<Loaded>> load;
    {
        QMutexLocker guard(&m_lock);
        // co_return moves from an lvalue it is given: hand it a copy, never the member itself.
        if (m_pipe && currentFolder() == m_loadedFolder)
            co_return std::shared_ptr<WhisperPipeline>(m_pipe);
        if (m_loading) {
            // Everyone who arrives during a load waits for that same load.
            load = *m_loading;
        } else {
            const auto id = m_models.currentModelID();
            if (!id)
                throw SpeechError::unavailable();
            const QString folder = m_models.modelFolder(*id);
            const QString tokenizer = m_models.tokenizerFolder(*id);
            Loader loader = m_loader;
            // The load records its own outcome, so the state is right even when every caller has gone.
            load = QtConcurrent::run([this, loader, folder, tokenizer] {
                auto loaded = std::make_shared<Loaded>();
                try {
                    loaded->pipe = loader(folder, tokenizer);
                } catch (...) {
                    loaded->error = std::current_exception();
                }
                QMutexLocker guard(&m_lock);
                if (loaded->pipe) {
                    m_pipe = loaded->pipe;
                    m_loadedFolder = folder;
                }
                m_loading.reset();
                return loaded;
            });
            m_loading = load;
        }
    }
    co_return co_await awaitLoad(std::move(load));
}

QCoro::Task<std::shared_ptr<WhisperPipeline>>
WhisperEngine::awaitLoad(QFuture<std::shared_ptr<Loaded>> load) {
    const std::shared_ptr<Loaded> loaded = co_await load;
    if (loaded->error)
        std::rethrow_exception(loaded->error);
    co_return std::shared_ptr<WhisperPipeline>(loaded->pipe); // a copy: other waiters share `loaded`
}

QCoro::Task<> WhisperEngine::ensureLoaded() {
    co_await pipeline();
}

void WhisperEngine::unload() {
    QMutexLocker guard(&m_lock);
    m_pipe.reset();
    m_loadedFolder.reset();
}

bool WhisperEngine::isLoaded() const {
    QMutexLocker guard(&m_lock);
    return m_pipe != nullptr;
}

QString WhisperEngine::loadedFolder() const {
    QMutexLocker guard(&m_lock);
    return m_loadedFolder.value_or(QString());
}

whisper::DecodingOptions WhisperEngine::decodingOptions(const std::optional<QString>& language,
                                                        bool timestamps) {
    whisper::DecodingOptions options;
    if (language)
        options.language = language->toStdString();
    options.withoutTimestamps = !timestamps;
    return options;
}

QString WhisperEngine::clean(const QString& text) {
    static const QRegularExpression specialTokens(QStringLiteral("<\\|[^|]*\\|>"));
    static const QStringList phrases = {
        QStringLiteral("[BLANK_AUDIO]"),
        QStringLiteral("[Music]"),
        QStringLiteral("(music)"),
        QStringLiteral("[MUSIC]"),
        QStringLiteral("Thank you for watching."),
        QStringLiteral("Thanks for watching!"),
    };
    QString out = text;
    out.remove(specialTokens);
    for (const QString& phrase : phrases) {
        if (out.trimmed() == phrase)
            return QString();
        out.remove(phrase, Qt::CaseSensitive);
    }
    return out.trimmed();
}

QCoro::Task<WhisperEngine::SampleResult> WhisperEngine::transcribeSamples(std::vector<float> samples,
                                                                          std::optional<QString> language) {
    const auto pipe = co_await pipeline();
    const Transcribed done = co_await runSamples(pipe, std::move(samples), decodingOptions(language, false));
    if (done.error)
        std::rethrow_exception(done.error);
    QStringList texts;
    for (const auto& result : done.results)
        texts << QString::fromStdString(result.text);
    SampleResult out;
    out.text = clean(texts.join(QLatin1Char(' ')));
    if (!done.results.empty())
        out.language = QString::fromStdString(done.results.front().language);
    co_return out;
}

QCoro::Task<QList<TranscriptSegment>> WhisperEngine::transcribeFile(QString path,
                                                                    std::optional<QString> language,
                                                                    std::optional<QString> speaker,
                                                                    Progress progress) {
    const auto pipe = co_await pipeline();
    Transcribed done;
    {
        ProgressPoller poller(pipe, std::move(progress));
        done = co_await runFile(pipe, path, decodingOptions(language, true));
    }
    if (done.error)
        std::rethrow_exception(done.error);
    std::vector<TranscriptSegment> kept;
    for (const auto& result : done.results) {
        for (const auto& segment : result.segments) {
            const QString text = clean(QString::fromStdString(segment.text));
            if (text.isEmpty())
                continue;
            kept.push_back(TranscriptSegment{QUuid::createUuid(), double(segment.start), double(segment.end),
                                             speaker, text});
        }
    }
    // Stable: segments that start together keep their order.
    std::vector<std::size_t> order(kept.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return kept[a].start < kept[b].start; });
    QList<TranscriptSegment> segments;
    segments.reserve(qsizetype(kept.size()));
    for (std::size_t i : order)
        segments.append(std::move(kept[i]));
    co_return segments;
}

} // namespace talvo
