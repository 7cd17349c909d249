/*
 * Opens a file as readable audio, measures it and turns it into timed segments with one of three
 * engines. transcribe tries Whisper first, then the speech analyser, and otherwise runs the
 * classic path on the thread pool. The analyser path streams converted blocks into a session,
 * whose callbacks gather final results under a lock until the session reports its end. The classic
 * path loops on one worker: read a chunk, convert, recognise, group the words, then advance the
 * offset that turns chunk times into file times.
 */
#include "speech/FileTranscriber.h"

#include "speech/AnalyzerLiveTranscriber.h"
#include "audio/AudioError.h"
#include "audio/AudioFileReader.h"
#include "audio/AudioFiles.h"
#include "audio/BufferConverter.h"
#include "model/Cancellation.h"
#include "speech/SpeechEngines.h"
#include "speech/PocketSphinxRecognizer.h"
#include "model/PoolWork.h"
#include "speech/SpeechError.h"
#include "speech/WhisperEngine.h"
#include "platform/SpeechAnalyzer.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace talvo {

namespace {

// A recogniser per chunk, each on a decoder set back to a fresh load's state, so every chunk's word times
// count from its own start. The decoder comes from the program's loaded ones when there are any, else from
// this file's own: either way the model loads at most once for the whole file.
class PocketSphinxWords : public FileTranscriber::WordRecognizer {
public:
    // The first recogniser is made at once, so that a model that cannot be loaded fails before any reading.
    PocketSphinxWords(const ClassicRecognizer::Config& config, const PocketSphinxDecoders& decoders)
        : m_config(config), m_decoders(decoders),
          m_next(std::make_unique<PocketSphinxRecognizer>(config, m_decoders)) {}

    // The first chunk uses the recogniser made by the constructor; moving it out leaves m_next
    // null, so each later chunk gets a new one with the same configuration and decoders.
    std::vector<FileTranscriber::Word> recognizeWords(std::span<const std::int16_t> samples) override {
        std::unique_ptr<PocketSphinxRecognizer> recognizer =
            m_next ? std::move(m_next) : std::make_unique<PocketSphinxRecognizer>(m_config, m_decoders);
        if (!recognizer->process(samples.data(), samples.size()))
            throw SpeechError::unavailable();
        // The utterance is ended before its words are read. The returned text is dropped, because
        // the words carry both text and times.
        recognizer->finishUtterance();
        return recognizer->words();
    }

private:
    ClassicRecognizer::Config m_config;
    PocketSphinxDecoders m_decoders;
    std::unique_ptr<PocketSphinxRecognizer> m_next;
};

bool endsSentence(const QString& text) {
    return text.endsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char('?')) ||
           text.endsWith(QLatin1Char('!'));
}

// Held by value so that the pool work does not depend on the calling coroutine. The engine
// pointers inside services are still borrowed, and cancel keeps alive the object that
// transcribeInChunks gets as a bare pointer.
struct ChunkJob {
    QString path;
    QString locale;
    std::optional<QString> speaker;
    FileTranscriber::Progress progress;
    double duration;
    FileTranscriber::Services services;
    std::shared_ptr<const Cancellation> cancel;
};

// What the analyser's results task gathers for one file.
struct Collected {
    // Guards segments: the result handler appends on the analyser's thread, and the coroutine
    // reads them at the end.
    std::mutex lock;
    QList<TranscriptSegment> segments;
    QPromise<void> ended;
};

// Runs one file through an analyser session. The locale is mapped before its assets are installed,
// and the whole input is fed before finalising. Segments keep the order in which final results
// arrive; nothing sorts them here.
QCoro::Task<QList<TranscriptSegment>> analyzeFile(std::shared_ptr<SpeechAnalyzerPort> port, QString path,
                                                  QString locale, std::optional<QString> speaker,
                                                  FileTranscriber::Progress progress, double duration) {
    const QString mapped = co_await analyzerLocale(*port, locale);
    co_await installSpeechAssets(*port, mapped);
    std::shared_ptr<AnalyzerSession> session = port->makeSession(mapped);
    if (!session)
        throw SpeechError::unavailable();
    const std::optional<AnalyzerAudioFormat> format = session->bestAudioFormat();
    if (!format)
        throw SpeechError::unavailable();

    // Lambdas capture copies, never the coroutine's parameters themselves (GCC 12 mishandles those).
    const std::optional<QString> label = speaker;
    const FileTranscriber::Progress report = progress;
    const double length = duration;
    const QString file = path;
    auto collected = std::make_shared<Collected>();
    collected->ended.start();
    // Both handlers share ownership of collected, so it stays valid for as long as the session
    // keeps them. They are set before start so that early results are not missed.
    session->setResultHandlers(
        [collected, label, report, length](const AnalyzerSession::Result& result) {
            // A volatile result may still change, so keeping it could put the same speech into the
            // list twice.
            if (!result.isFinal)
                return;
            const QString text = result.text.trimmed();
            if (text.isEmpty())
                return;
            // Times that are not finite fall back: start 12.5 with duration 2 gives 12.5 to 14.5,
            // a NaN duration gives an empty range at 12.5, and a NaN start gives 0 to 0.
            const double start = std::isfinite(result.start) ? result.start : 0.0;
            const double rangeEnd = result.start + result.duration;
            const double end = std::isfinite(rangeEnd) ? rangeEnd : start;
            {
                std::lock_guard guard(collected->lock);
                collected->segments.append(TranscriptSegment{QUuid::createUuid(), start, end, label, text});
            }
            // Reported after the lock is released, so a slow callback does not hold it. A result
            // ending at 30 s of 120 s reports 0.25; the cap covers one that ends past the measured
            // length.
            if (length > 0 && std::isfinite(rangeEnd) && report)
                report(std::min(rangeEnd / length, 1.0));
        },
        [collected] { collected->ended.finish(); });

    auto input = std::make_shared<AnalyzerInputStream>();
    co_await session->start(input);

    // The whole file goes into the input; the analyser reads it as it comes.
    const AudioFormat target{format->sampleRate, format->channelCount};
    // Named, not temporaries of the co_await expression: GCC 12 mishandles non-trivial temporaries there.
    std::function<std::size_t()> feed = [file, input, target]() -> std::size_t {
        AudioFileReader reader(file);
        BufferConverter converter(reader.format(), target);
        std::size_t total = 0;
        while (auto block = reader.read(std::size_t(reader.format().sampleRate))) {
            total += block->frameLength();
            if (auto converted = converter.convert(std::move(*block)))
                input->yield(AnalyzerBuffer{converted->sampleRate, std::move(converted->channels)});
        }
        input->finish();
        return total;
    };
    QCoro::Task<std::size_t> feeding = onPool<std::size_t>(std::move(feed));
    const std::size_t frames = co_await std::move(feeding);
    // With no audio read there is nothing to finalise, so the session is ended at once. Both
    // branches lead to the wait below, which returns when the end handler has run.
    if (frames > 0)
        co_await session->finalizeThroughEndOfInput();
    else
        session->cancelAndFinishNow();

    QFuture<void> ended = collected->ended.future();
    co_await ended;
    std::lock_guard guard(collected->lock);
    co_return collected->segments;
}

} // namespace

FileTranscriber::Services FileTranscriber::Services::over(const SpeechEngines& engines, WhisperEngine& whisper,
                                                          std::shared_ptr<SpeechAnalyzerPort> analyzer) {
    Services services;
    services.engines = &engines;
    services.whisper = &whisper;
    services.analyzer = std::move(analyzer);
    services.classic.modelFolder = PocketSphinxRecognizer::defaultModelFolder();
    return services;
}

QCoro::Task<QList<TranscriptSegment>>
FileTranscriber::transcribe(QString path, QString locale, SpeechEngineChoice engine,
                            std::optional<QString> speaker, Progress progress,
                            std::shared_ptr<const Cancellation> cancel, Services services) {
    // Holding the readable file keeps a temporary copy alive until this call ends, however it ends.
    // Tasks and callbacks are named rather than temporaries of a co_await expression, which GCC 12
    // mishandles when they are not trivial.
    QCoro::Task<ReadableAudio> opening = readableAudio(path);
    const ReadableAudio readable = co_await std::move(opening);
    const QString readablePath = readable.path();
    std::function<double()> measure = [readablePath] { return audioDuration(readablePath); };
    QCoro::Task<double> measuring = onPool<double>(std::move(measure));
    const double duration = co_await std::move(measuring);
    // The negated comparison makes a NaN duration return no segments too. Exactly 0.3 s is still
    // too short, and the later divisions rely on duration being positive.
    if (!(duration > shortestDuration))
        co_return {};

    // Whisper takes its language from the engines' setting, not from locale. Without engines both
    // this test and the next fail, so the classic path runs.
    if (services.engines && services.whisper && usesWhisper(*services.engines, engine)) {
        WhisperEngine& whisper = *services.whisper;
        QCoro::Task<QList<TranscriptSegment>> transcribing =
            whisper.transcribeFile(readablePath, services.engines->whisperLanguage(), speaker, progress);
        co_return co_await std::move(transcribing);
    }
    if (services.engines && services.analyzer && usesSpeechAnalyzer(*services.engines, engine)) {
        QCoro::Task<QList<TranscriptSegment>> analyzing =
            analyzeFile(services.analyzer, readablePath, locale, speaker, progress, duration);
        co_return co_await std::move(analyzing);
    }

    // Lambdas capture copies, never the coroutine's parameters themselves (GCC 12 mishandles those).
    auto job = std::make_shared<const ChunkJob>(
        ChunkJob{readablePath, locale, speaker, progress, duration, services, cancel});
    std::function<QList<TranscriptSegment>()> work = [job] {
        return transcribeInChunks(job->path, job->locale, job->speaker, job->progress, job->duration,
                                  job->services, job->cancel.get());
    };
    QCoro::Task<QList<TranscriptSegment>> chunking = onPool<QList<TranscriptSegment>>(std::move(work));
    co_return co_await std::move(chunking);
}

QList<TranscriptSegment> FileTranscriber::transcribeInChunks(const QString& path, const QString& locale,
                                                             const std::optional<QString>& speaker,
                                                             const Progress& progress, double duration,
                                                             const Services& services,
                                                             const Cancellation* cancel) {
    // With engines given, an installed Whisper model is enough to pass, so this does not prove
    // that the classic model exists; that is tested separately before PocketSphinx is created.
    const bool authorized = services.engines ? authorizeSpeech(*services.engines)
                                             : PocketSphinxRecognizer::hasModel(services.classic.modelFolder);
    if (!authorized)
        throw SpeechError::notAuthorized();
    if (!PocketSphinxRecognizer::recognizes(locale))
        throw SpeechError::unsupportedLanguage(localeDisplayName(locale));
    ClassicRecognizer::Config config = services.classic;
    config.wordTimes = true;
    std::unique_ptr<WordRecognizer> recognizer;
    if (services.makeRecognizer) {
        recognizer = services.makeRecognizer(config);
    } else {
        if (!PocketSphinxRecognizer::hasModel(services.classic.modelFolder))
            throw SpeechError::onDeviceUnavailable(localeDisplayName(locale));
        recognizer = std::make_unique<PocketSphinxWords>(
            config, services.engines ? services.engines->classicDecoders : PocketSphinxDecoders());
    }

    AudioFileReader reader(path);
    const double sampleRate = reader.format().sampleRate;
    const auto chunkFrames = std::size_t(sampleRate * chunkSeconds);
    BufferConverter converter(reader.format(), {double(ClassicRecognizer::sampleRate), 1});

    QList<TranscriptSegment> segments;
    std::vector<std::int16_t> samples;
    double offset = 0;
    for (;;) {
        // Checked before each read, so a chunk that is already being recognised is completed
        // first.
        if (cancel && cancel->isCancelled())
            throw Cancelled();
        std::optional<AudioBlock> chunk = reader.read(chunkFrames);
        if (!chunk || chunk->frameLength() == 0)
            break;
        const std::size_t frames = chunk->frameLength();
        std::optional<AudioBlock> speech = converter.convert(std::move(*chunk));
        std::vector<Word> words;
        if (speech) {
            recognizerSamples(*speech, samples);
            words = recognizer->recognizeWords(samples);
        }
        // When the converter gives nothing, words is empty and no segment is added, but the offset
        // still advances so that later times stay right.
        segments += groupWords(words, speaker, offset);
        // Counts source frames at the file's own rate. After one full chunk the offset is 50, so a
        // word at 3.2 s in the second chunk lands at 53.2 s.
        offset += double(frames) / sampleRate;
        if (progress)
            progress(std::min(offset / duration, 1.0));
    }
    return segments;
}

QList<TranscriptSegment> FileTranscriber::groupWords(const std::vector<Word>& words,
                                                     const std::optional<QString>& speaker, double offset) {
    QList<TranscriptSegment> segments;
    std::vector<const Word*> group;
    // Makes one segment from the first word's start to the last word's end and empties the group.
    // An empty group adds nothing, so a silent chunk gives no blank segment.
    auto close = [&] {
        if (group.empty())
            return;
        QStringList texts;
        for (const Word* word : group)
            texts.append(word->text);
        segments.append(TranscriptSegment{QUuid::createUuid(), group.front()->start + offset,
                                          group.back()->end + offset, speaker, texts.join(QLatin1Char(' '))});
        group.clear();
    };
    for (const Word& word : words) {
        if (!group.empty()) {
            const double gap = word.start - group.back()->end;
            // Measured as if the word had already joined, so the group is closed before it passes
            // a limit. If a group starts at 0 and ends in "done.", a next word ending at 6.4
            // starts a new segment; without the full stop it would join. A single word longer than
            // 18 s still becomes a segment.
            const double span = word.end - group.front()->start;
            // Comparisons with NaN are false, so a word without times never splits a segment.
            if (gap > 0.9 || (endsSentence(group.back()->text) && span > 6.0) || span > 18.0)
                close();
        }
        group.push_back(&word);
    }
    close();
    return segments;
}

QStringList FileTranscriber::supportedLanguages() {
    return sortedByDisplayName(PocketSphinxRecognizer::supportedLocales(),
                               [](const QString& locale) { return localeDisplayName(locale); });
}

QStringList FileTranscriber::sortedByDisplayName(QStringList locales,
                                                 const std::function<QString(const QString&)>& displayName) {
    std::vector<std::pair<QList<uint>, QString>> keyed;
    keyed.reserve(locales.size());
    // Composing makes an accented letter compare equal whether it was written as one character or
    // as a letter plus a mark. Code point order puts "Z" (90) before "a" (97).
    for (const QString& locale : locales)
        keyed.emplace_back(displayName(locale).normalized(QString::NormalizationForm_C).toUcs4(), locale);
    // Stable, so identifiers with the same display name keep the order they came in.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList sorted;
    for (auto& entry : keyed)
        sorted.append(std::move(entry.second));
    return sorted;
}

} // namespace talvo
