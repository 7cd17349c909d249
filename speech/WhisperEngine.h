#pragma once

// The one place that talks to the Whisper library. It keeps at most one loaded model (the pipeline),
// loads the model that the model manager names as current, loads again when that model's folder changes,
// and lets concurrent callers share one load.
//
// Threads: every operation may be called from any thread that runs an event loop. The engine's state
// (pipeline, its folder, the load in flight) changes atomically under one lock; loads and transcriptions
// run on the thread pool, outside it, so two transcriptions may run at once on one pipeline. Progress
// callbacks run on the calling thread's event loop.

#include "model/PoolWork.h"
#include "model/Records.h"
#include "model/SharedInstance.h"
#include "speech/WhisperPipeline.h"
#include "speechmodels/ModelEngine.h"

#include <QCoroTask>
#include <QList>
#include <QMutex>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace talvo {

class ModelManager;

class WhisperEngine : public ModelEngine {
public:
    /// What the engine asks of the model manager. Called from any thread.
    struct Models {
        /// The id of the model to use, none when none is installed.
        std::function<std::optional<QString>()> currentModelID;
        /// The folder of a model id.
        std::function<QString(const QString& id)> modelFolder;
        /// The folder holding the tokenizer.json of a model id.
        std::function<QString(const QString& id)> tokenizerFolder;
    };
    /// Makes a pipeline from a model folder and a tokenizer folder; throws with the library's message.
    using Loader = std::function<std::shared_ptr<WhisperPipeline>(const QString& modelFolder,
                                                                  const QString& tokenizerFolder)>;
    using Progress = std::function<void(double fraction)>;

    struct SampleResult {
        QString text;                    ///< cleaned, possibly empty
        std::optional<QString> language; ///< as the library reports it; none without results
    };

    /// Without a loader, pipelines come from `WhisperPipeline::load`.
    explicit WhisperEngine(Models models, Loader loader = {});
    ~WhisperEngine() override;

    /// What `manager` offers the engine: its first installed model, that model's folder and tokenizer.
    static Models modelsOf(ModelManager& manager);

    /// The engine app/ made at start-up.
    static WhisperEngine& shared() { return SharedInstance<WhisperEngine>::get(); }

    /// The current model's pipeline, loaded when needed. Throws SpeechError::unavailable when no model is
    /// installed, or the load's error.
    QCoro::Task<std::shared_ptr<WhisperPipeline>> pipeline();
    QCoro::Task<> ensureLoaded() override;
    /// Forgets the loaded pipeline; a load in flight goes on and its pipeline is kept when it ends.
    void unload() override;

    /// Transcribes 16 kHz mono samples without timestamps: the results' texts joined with one space and
    /// cleaned, and the first result's language.
    QCoro::Task<SampleResult> transcribeSamples(std::vector<float> samples, std::optional<QString> language);
    /// Transcribes a file with timestamps: cleaned, non-empty segments sorted by start, each with a new id
    /// and the given speaker. `progress` gets the pipeline's completed fraction at once and every 0.5 s
    /// until the transcription ends or fails.
    QCoro::Task<QList<TranscriptSegment>> transcribeFile(QString path, std::optional<QString> language,
                                                         std::optional<QString> speaker, Progress progress);

    /// The decoding options of a transcription.
    static whisper::DecodingOptions decodingOptions(const std::optional<QString>& language, bool timestamps);
    /// Removes special tokens and the stock phrases Whisper writes for silence and music.
    static QString clean(const QString& text);

    /// Whether a pipeline is loaded, and from which folder (for tests and diagnostics).
    bool isLoaded() const;
    QString loadedFolder() const;

private:
    std::optional<QString> currentFolder() const;

    Models m_models;
    Loader m_loader;
    mutable QMutex m_lock;
    std::shared_ptr<WhisperPipeline> m_pipe;
    std::optional<QString> m_loadedFolder;
    std::optional<SharedPoolWork<std::shared_ptr<WhisperPipeline>>> m_loading;
};

} // namespace talvo
