/*
 * Keeps at most one loaded Whisper pipeline and transcribes samples or files with it on pool
 * threads. Both transcriptions first await pipeline(), which returns the loaded model, joins a
 * load in flight or starts one. The pipeline, its folder and the running load are shared between
 * callers and the pool thread and change only under m_lock, which is never held while a model
 * loads or a coroutine is suspended. Each transcription holds its own reference to the pipeline,
 * so unloading does not take it away midway. The raw text is then stripped of markers and stock
 * phrases.
 */
#include "speech/WhisperEngine.h"

#include "speech/SpeechError.h"
#include "speechmodels/ModelManager.h"

#include "model/PoolWork.h"

#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <numeric>

namespace talvo {

namespace {

using Results = std::vector<whisper::TranscriptionResult>;

// Not coroutines: the lambdas copy their arguments before any coroutine frame exists.
QCoro::Task<Results> transcribeOnPool(std::shared_ptr<WhisperPipeline> pipe, std::vector<float> samples,
                                      whisper::DecodingOptions options) {
    return onPool<Results>(
        [pipe, samples = std::move(samples), options] { return pipe->transcribe(samples, options); });
}

QCoro::Task<Results> transcribeFileOnPool(std::shared_ptr<WhisperPipeline> pipe, QString path,
                                          whisper::DecodingOptions options) {
    return onPool<Results>([pipe, path, options] { return pipe->transcribeFile(path, options); });
}

// Reports a pipeline's progress at once and then every 0.5 s on the calling thread's event loop, until it
// is destroyed.
std::unique_ptr<QTimer> pollProgress(std::shared_ptr<WhisperPipeline> pipe, WhisperEngine::Progress report) {
    // Without a callback there is no timer, and the caller simply holds a null pointer.
    if (!report)
        return nullptr;
    report(pipe->progress());
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(500);
    // The connection ends with the timer, so destroying the timer stops the reports and drops this
    // reference to the pipeline. Work lasting 1.2 s is reported at about 0, 0.5 and 1.0 s.
    QObject::connect(timer.get(), &QTimer::timeout, [pipe, report] { report(pipe->progress()); });
    timer->start();
    return timer;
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
    std::optional<SharedPoolWork<std::shared_ptr<WhisperPipeline>>> loading;
    {
        // Only the handle is copied under the lock. Waiting with the lock held would deadlock,
        // because the load takes m_lock to record its outcome.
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
    // A model in the catalogue gets its own tokenizer's folder below "/models/"; an identifier
    // that is not in the catalogue gets the root tokenizer folder.
    models.tokenizerFolder = [&manager](const QString& id) {
        for (const auto& model : ModelManager::catalog())
            if (model.id == id)
                return manager.tokenizerFolder() + QStringLiteral("/models/") + model.tokenizer;
        return manager.tokenizerFolder();
    };
    return models;
}

// pipeline() calls this with m_lock held, so the Models functions must not wait for anything that
// needs that lock.
std::optional<QString> WhisperEngine::currentFolder() const {
    if (auto id = m_models.currentModelID())
        return m_models.modelFolder(*id);
    return std::nullopt;
}

// A pipeline is reused only while its folder is still the current model's. If the choice moves
// from A to B while A loads, callers who join get A; the first call after that load sees the
// folders differ and loads B. When no model is installed any more, the folder comparison fails as
// well, and the call throws unless a load is in flight.
QCoro::Task<std::shared_ptr<WhisperPipeline>> WhisperEngine::pipeline() {
    std::optional<SharedPoolWork<std::shared_ptr<WhisperPipeline>>> load;
    {
        QMutexLocker guard(&m_lock);
        // co_return moves from an lvalue it is given: hand it a copy, never the member itself.
        if (m_pipe && currentFolder() == m_loadedFolder)
            co_return std::shared_ptr<WhisperPipeline>(m_pipe);
        // Everyone who arrives during a load waits for that same load.
        if (!m_loading) {
            const auto id = m_models.currentModelID();
            if (!id)
                throw SpeechError::unavailable();
            // Folders and loader are resolved here and copied into the work, so the pool thread
            // does not touch m_models or m_loader.
            const QString folder = m_models.modelFolder(*id);
            const QString tokenizer = m_models.tokenizerFolder(*id);
            Loader loader = m_loader;
            // The load records its own outcome, so the state is right even when every caller has gone.
            std::function<std::shared_ptr<WhisperPipeline>()> work = [this, loader, folder, tokenizer] {
                std::shared_ptr<WhisperPipeline> pipe;
                try {
                    // Runs without the lock, so isLoaded() and unload() do not block for the
                    // length of a load.
                    pipe = loader(folder, tokenizer);
                } catch (...) {
                    // The failed load is cleared so that the next call starts a new one instead of
                    // joining it. m_pipe and m_loadedFolder stay as they were, so an earlier model
                    // can still be used if it becomes current again.
                    QMutexLocker guard(&m_lock);
                    m_loading.reset();
                    throw;
                }
                // All three change under one lock, so nobody sees a new pipeline with the old
                // folder, or a moment with neither a load nor its result.
                QMutexLocker guard(&m_lock);
                m_pipe = pipe;
                m_loadedFolder = folder;
                m_loading.reset();
                return pipe;
            };
            m_loading.emplace(std::move(work));
        }
        // Copied while the lock is still held: even a load that ends at once has to wait for the
        // lock before it resets m_loading, so there is a value here.
        load = m_loading;
    }
    QCoro::Task<std::shared_ptr<WhisperPipeline>> loaded = load->result();
    co_return co_await std::move(loaded);
}

QCoro::Task<> WhisperEngine::ensureLoaded() {
    co_await pipeline();
}

// A load in flight is left alone and still stores its pipeline when it ends. Memory is freed once
// the last running transcription lets go of its reference.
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
    // Without a language the option keeps its default.
    if (language)
        options.language = language->toStdString();
    options.withoutTimestamps = !timestamps;
    return options;
}

// For example, "<|0.00|> Hi [Music]" loses the token, then the phrase, and is trimmed to "Hi".
// Phrases match by exact case, so "[music]" stays, and they are removed inside longer text too.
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
    QCoro::Task<Results> transcribing =
        transcribeOnPool(pipe, std::move(samples), decodingOptions(language, false));
    const Results results = co_await std::move(transcribing);
    QStringList texts;
    for (const auto& result : results)
        texts << QString::fromStdString(result.text);
    SampleResult out;
    out.text = clean(texts.join(QLatin1Char(' ')));
    // The first result's language stands for the whole recording; with no results it stays as
    // SampleResult sets it.
    if (!results.empty())
        out.language = QString::fromStdString(results.front().language);
    co_return out;
}

// The arguments are taken by value because they have to live in the coroutine across its
// suspensions.
QCoro::Task<QList<TranscriptSegment>> WhisperEngine::transcribeFile(QString path,
                                                                    std::optional<QString> language,
                                                                    std::optional<QString> speaker,
                                                                    Progress progress) {
    const auto pipe = co_await pipeline();
    Results results;
    {
        // The block ends the polling as soon as the transcription finishes or throws, so no report
        // follows the result. progress() is called on this thread while the pool transcribes,
        // which the pipeline has to allow.
        const auto poller = pollProgress(pipe, progress);
        QCoro::Task<Results> transcribing = transcribeFileOnPool(pipe, path, decodingOptions(language, true));
        results = co_await std::move(transcribing);
    }
    std::vector<TranscriptSegment> kept;
    for (const auto& result : results) {
        for (const auto& segment : result.segments) {
            const QString text = clean(QString::fromStdString(segment.text));
            // A segment that held only markers or a stock phrase, such as "[BLANK_AUDIO]", is
            // dropped.
            if (text.isEmpty())
                continue;
            kept.push_back(TranscriptSegment{QUuid::createUuid(), double(segment.start), double(segment.end),
                                             speaker, text});
        }
    }
    // Stable: segments that start together keep their order.
    std::vector<std::size_t> order(kept.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    // Sorts positions rather than segments: starts of 5.0, 0.0 and 5.0 give the order 1, 0, 2.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return kept[a].start < kept[b].start; });
    QList<TranscriptSegment> segments;
    segments.reserve(qsizetype(kept.size()));
    // Each position occurs once in the order, so no segment is read after it has been moved from.
    for (std::size_t i : order)
        segments.append(std::move(kept[i]));
    co_return segments;
}

} // namespace talvo
