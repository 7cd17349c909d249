#include "speech/PocketSphinxLiveTranscriber.h"

#include "audio/BufferConverter.h"
#include "speech/SpeechEngines.h"
#include "speech/PocketSphinxRecognizer.h"
#include "speech/SpeechError.h"

#include <QCoroFuture>
#include <QPromise>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace talvo {

namespace {

// Partial texts are asked for at most this often (in samples at 16 kHz): asking costs a back-trace.
constexpr std::size_t partialInterval = ClassicRecognizer::sampleRate / 10;

} // namespace

// What the engine shares with its recognition thread and its time-out. The thread holds it strongly
// while it runs; the time-out holds it weakly.
struct PocketSphinxLiveTranscriber::State {
    // Guards latest, done and waiter.
    std::mutex lock;
    QString latest;
    bool done = false;
    std::shared_ptr<QPromise<QString>> waiter;
    bool timerScheduled = false; // touched on the caller's thread only

    // The recognition queue; guarded by queueLock.
    std::mutex queueLock;
    std::condition_variable queueChanged;
    std::deque<AudioBlock> queue;
    bool endOfAudio = false;
    bool stopped = false;

    std::atomic<bool> started{false}; // blocks are queued only once recognition runs
    std::atomic<bool> loading{false}; // the recogniser is being made
    // Counts the blocks the recogniser has heard: a recogniser that still moves through its queue is
    // working, however slowly, and is not cut off by the time-out.
    std::atomic<std::uint64_t> heard{0};
    std::atomic<bool> released{false};
    std::atomic<bool> cancelRequested{false};
    std::thread thread;

    // Ends recognition once: resumes a waiting finish() with the text so far.
    void complete() {
        std::shared_ptr<QPromise<QString>> taken;
        QString text;
        {
            std::lock_guard guard(lock);
            if (done && !waiter)
                return;
            done = true;
            taken = std::move(waiter);
            waiter.reset();
            text = latest;
        }
        if (taken) {
            taken->addResult(text);
            taken->finish();
        }
    }

    void report(const QString& text, const PartialHandler& onPartial) {
        if (released || cancelRequested) // a cancelled recognition delivers nothing more
            return;
        {
            std::lock_guard guard(lock);
            latest = text;
        }
        if (onPartial)
            onPartial(text);
    }

    void run(ClassicRecognizer& recognizer, const PartialHandler& onPartial) {
        std::optional<BufferConverter> converter;
        std::vector<std::int16_t> samples;
        QString last;
        std::size_t sinceHypothesis = 0;
        const AudioFormat target{double(ClassicRecognizer::sampleRate), 1};
        for (;;) {
            AudioBlock block;
            {
                std::unique_lock guard(queueLock);
                queueChanged.wait(guard, [this] { return stopped || endOfAudio || !queue.empty(); });
                if (stopped)
                    return;
                if (queue.empty()) // the audio ended and every block was heard
                    break;
                block = std::move(queue.front());
                queue.pop_front();
            }
            if (block.frameLength() == 0 || block.sampleRate <= 0)
                continue;
            if (!converter || converter->source() != block.format())
                converter.emplace(block.format(), target);
            auto converted = converter->convert(std::move(block));
            if (!converted || converted->format() != target)
                continue;
            recognizerSamples(*converted, samples);
            if (!recognizer.process(samples.data(), samples.size())) {
                complete(); // a recognition error ends recognition with the text so far
                return;
            }
            heard.fetch_add(1, std::memory_order_relaxed);
            sinceHypothesis += samples.size();
            if (sinceHypothesis >= partialInterval) {
                sinceHypothesis = 0;
                const QString text = recognizer.hypothesis();
                if (text != last) {
                    last = text;
                    report(text, onPartial);
                }
            }
        }
        const QString text = recognizer.finishUtterance();
        if (text != last)
            report(text, onPartial);
        if (!released)
            complete();
    }

    // Ends recognition `timeout` after `seen` blocks were heard unless the recogniser has heard more
    // since, in which case it gets another `timeout` from now.
    static void endUnlessHeard(std::weak_ptr<State> weak, std::chrono::milliseconds timeout, std::uint64_t seen) {
        QTimer::singleShot(timeout, [weak = std::move(weak), timeout, seen] {
            const std::shared_ptr<State> alive = weak.lock();
            if (!alive)
                return;
            const std::uint64_t now = alive->heard.load(std::memory_order_relaxed);
            if (now != seen)
                endUnlessHeard(alive, timeout, now);
            else
                alive->complete();
        });
    }

    void stop() {
        {
            std::lock_guard guard(queueLock);
            stopped = true;
            queue.clear();
        }
        queueChanged.notify_all();
    }
};

PocketSphinxLiveTranscriber::Options PocketSphinxLiveTranscriber::defaultOptions() {
    Options options;
    options.modelFolder = PocketSphinxRecognizer::defaultModelFolder();
    options.makeRecognizer = [](const ClassicRecognizer::Config& config) {
        return std::make_unique<PocketSphinxRecognizer>(config);
    };
    // Without the Whisper models to ask, speech is allowed where the classic model is present.
    options.authorize = [] {
        return PocketSphinxRecognizer::hasModel(PocketSphinxRecognizer::defaultModelFolder());
    };
    options.hasModel = &PocketSphinxRecognizer::hasModel;
    return options;
}

PocketSphinxLiveTranscriber::PocketSphinxLiveTranscriber(QString locale, QStringList vocabulary,
                                                       Options options)
    : m_locale(std::move(locale)), m_vocabulary(std::move(vocabulary)), m_options(std::move(options)),
      m_state(std::make_shared<State>()) {
    const Options defaults = defaultOptions();
    if (m_options.modelFolder.isEmpty())
        m_options.modelFolder = defaults.modelFolder;
    if (!m_options.makeRecognizer)
        m_options.makeRecognizer = defaults.makeRecognizer;
    if (!m_options.authorize)
        m_options.authorize = defaults.authorize;
    if (!m_options.hasModel)
        m_options.hasModel = defaults.hasModel;
}

PocketSphinxLiveTranscriber::~PocketSphinxLiveTranscriber() {
    m_state->released = true;
    m_state->stop();
    if (m_state->thread.joinable()) {
        // The last reference can go inside a partial callback, on the recognition thread itself.
        if (m_state->thread.get_id() == std::this_thread::get_id())
            m_state->thread.detach();
        else
            m_state->thread.join();
    }
}

QCoro::Task<> PocketSphinxLiveTranscriber::start(AudioFormat, PartialHandler onPartial) {
    if (!m_options.authorize())
        throw SpeechError::notAuthorized();
    const QString language = localeDisplayName(m_locale);
    if (!PocketSphinxRecognizer::recognizes(m_locale))
        throw SpeechError::unsupportedLanguage(language);
    if (!m_options.hasModel(m_options.modelFolder))
        throw SpeechError::onDeviceUnavailable(language);

    ClassicRecognizer::Config config{m_options.modelFolder, m_options.grammar,
                                     m_vocabulary.mid(0, maxVocabulary)};
    // Loading the model takes a while: it happens on the recognition thread, which owns the recogniser
    // from then on and tells here whether it could be made.
    if (m_state->cancelRequested || m_state->thread.joinable())
        co_return; // cancelled, or started twice: nothing more to run
    auto loaded = std::make_shared<QPromise<bool>>();
    loaded->start();
    QFuture<bool> ready = loaded->future();
    std::shared_ptr<State> state = m_state;
    state->loading = true;
    state->thread = std::thread(
        [state, loaded, factory = m_options.makeRecognizer, config, onPartial = std::move(onPartial)] {
            std::unique_ptr<ClassicRecognizer> recognizer;
            try {
                recognizer = factory(config);
            } catch (...) {
            }
            state->loading = false;
            loaded->addResult(recognizer != nullptr);
            loaded->finish();
            if (recognizer)
                state->run(*recognizer, onPartial);
        });
    if (!co_await ready)
        throw SpeechError::unavailable();
    state->started.store(true, std::memory_order_release);
}

void PocketSphinxLiveTranscriber::append(const AudioBlock& block) {
    State& state = *m_state;
    if (!state.started.load(std::memory_order_acquire))
        return;
    {
        std::lock_guard guard(state.queueLock);
        if (state.stopped || state.endOfAudio)
            return;
        state.queue.push_back(block);
    }
    state.queueChanged.notify_one();
}

QCoro::Task<QString> PocketSphinxLiveTranscriber::finish() {
    std::shared_ptr<State> state = m_state; // keeps the state while this call waits
    {
        std::lock_guard guard(state->queueLock);
        state->endOfAudio = true;
    }
    state->queueChanged.notify_all();

    QFuture<QString> result;
    {
        std::lock_guard guard(state->lock);
        if (state->done)
            co_return state->latest;
        if (!state->waiter) {
            state->waiter = std::make_shared<QPromise<QString>>();
            state->waiter->start();
        }
        result = state->waiter->future();
    }
    if (!state->timerScheduled) {
        state->timerScheduled = true;
        State::endUnlessHeard(state, m_options.finishTimeout, state->heard.load(std::memory_order_relaxed));
    }
    co_return co_await result;
}

bool PocketSphinxLiveTranscriber::isLoadingModel() const {
    return m_state->loading;
}

void PocketSphinxLiveTranscriber::cancel() {
    m_state->cancelRequested = true;
    m_state->stop();
    m_state->complete();
}

} // namespace talvo
