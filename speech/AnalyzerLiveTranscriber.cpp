/*
 * Turns a stream of audio blocks into a running transcript through a speech analyser reached by a
 * port. start() settles the locale, installs assets, opens a session and publishes a converter and
 * an input stream; append() then converts each block and yields it to that stream. Results come
 * back through callbacks into a shared State, which joins settled and provisional text for the
 * partial handler. finish() closes the input, waits a limited time for the results to end and
 * returns the joined text, while cancel() ends them at once.
 */
#include "speech/AnalyzerLiveTranscriber.h"

#include "speech/SpeechError.h"

#include <QCoroFuture>
#include <QPromise>
#include <QTimer>

#include <mutex>
#include <vector>

namespace talvo {

// Adds a space only where neither side has one: "Hello" and "world" give "Hello world", while
// "Hello " and "world" are joined as they are. The empty checks must come first, since back() and
// front() need a non-empty string.
QString joinTranscript(const QString& first, const QString& second) {
    if (first.isEmpty())
        return second;
    if (second.isEmpty())
        return first;
    if (first.back().isSpace() || second.front().isSpace())
        return first + second;
    return first + QLatin1Char(' ') + second;
}

// Later steps use the locale the port returns, which may differ from the one asked for.
QCoro::Task<QString> analyzerLocale(SpeechAnalyzerPort& port, const QString& locale) {
    const std::optional<QString> supported = co_await port.supportedLocale(locale);
    if (!supported)
        throw SpeechError::unsupportedLanguage(localeDisplayName(locale));
    co_return *supported;
}

// A null request is passed over, so start() goes straight on to the session.
QCoro::Task<> installSpeechAssets(SpeechAnalyzerPort& port, const QString& locale) {
    const std::shared_ptr<AnalyzerAssetInstallation> request = co_await port.assetInstallationRequest(locale);
    if (request)
        co_await request->downloadAndInstall();
}

// What the engine shares with the analyser's result callbacks, which hold it weakly.
struct AnalyzerLiveTranscriber::State {
    // Guards finalized, volatileText, resultsEnded and waiters.
    std::mutex lock;
    QString finalized;
    // The provisional tail: each new partial result replaces it, and a final result clears it.
    QString volatileText;
    bool resultsStarted = false;
    bool resultsEnded = false;
    std::vector<std::shared_ptr<QPromise<void>>> waiters;
    std::atomic<bool> released{false};

    QString joined() {
        std::lock_guard guard(lock);
        return joinTranscript(finalized, volatileText);
    }

    // With "Hello" finalized, a partial "wor" reports "Hello wor"; a final "world." then makes the
    // finalized text "Hello world." and empties the tail. Results arriving after endResults() are
    // dropped, so the text no longer changes. The handler runs outside the lock, so it may take
    // its time or lead back to joined() without a deadlock.
    void take(const AnalyzerSession::Result& result, const PartialHandler& onPartial) {
        QString text;
        {
            std::lock_guard guard(lock);
            if (resultsEnded)
                return;
            const QString trimmed = result.text.trimmed();
            if (result.isFinal) {
                finalized = joinTranscript(finalized, trimmed);
                volatileText.clear();
            } else {
                volatileText = trimmed;
            }
            text = joinTranscript(finalized, volatileText);
        }
        if (onPartial && !released)
            onPartial(text);
    }

    // The results are over: every finish() waiting for them goes on.
    void endResults() {
        // Waiters are moved out under the lock and opened after it is released, so whatever
        // opening them sets off can take the lock again.
        std::vector<std::shared_ptr<QPromise<void>>> taken;
        {
            std::lock_guard guard(lock);
            resultsEnded = true;
            taken.swap(waiters);
        }
        for (auto& waiter : taken)
            open(*waiter);
    }

    static void open(QPromise<void>& waiter) {
        // Results and the time-out may both get here; the first one opens it.
        static std::mutex openLock;
        std::lock_guard guard(openLock);
        if (!waiter.future().isFinished())
            waiter.finish();
    }
};

AnalyzerLiveTranscriber::AnalyzerLiveTranscriber(std::shared_ptr<SpeechAnalyzerPort> port, QString locale,
                                                 QStringList vocabulary)
    : m_port(std::move(port)), m_locale(std::move(locale)), m_vocabulary(std::move(vocabulary)),
      m_state(std::make_shared<State>()) {}

AnalyzerLiveTranscriber::~AnalyzerLiveTranscriber() {
    // Set before the analyser is stopped, so a result that still reaches take() during the
    // teardown doesn't call the handler.
    m_state->released = true;
    if (auto* input = m_input.load())
        input->finish();
    if (m_analyzer)
        m_analyzer->cancelAndFinishNow();
}

// Blank entries don't count towards the limit, and the earliest entries win when there are too
// many. Kept entries are not trimmed.
QStringList AnalyzerLiveTranscriber::contextualStrings(const QStringList& vocabulary) {
    QStringList kept;
    for (const QString& entry : vocabulary) {
        if (kept.size() == maxContextualStrings)
            break;
        if (!entry.trimmed().isEmpty())
            kept.append(entry);
    }
    return kept;
}

QCoro::Task<> AnalyzerLiveTranscriber::start(AudioFormat format, PartialHandler onPartial) {
    const QString locale = co_await analyzerLocale(*m_port, m_locale);
    co_await installSpeechAssets(*m_port, locale);
    m_session = m_port->makeSession(locale);
    AnalyzerSession& session = *m_session;

    const QStringList context = contextualStrings(m_vocabulary);
    if (!context.isEmpty()) {
        try {
            session.setContext(context);
        } catch (...) {
            // Only the hint is lost.
        }
    }

    const std::optional<AnalyzerAudioFormat> best = session.bestAudioFormat();
    if (!best)
        throw SpeechError::unavailable();
    m_converterStorage =
        std::make_unique<BufferConverter>(format, AudioFormat{best->sampleRate, best->channelCount});
    // The release store pairs with the acquire load in append(), so a thread that sees the pointer
    // also sees the finished converter. The stream is published before the session starts, so
    // audio arriving during the start is already passed to it.
    m_converter.store(m_converterStorage.get(), std::memory_order_release);
    m_inputStorage = std::make_shared<AnalyzerInputStream>();
    m_input.store(m_inputStorage.get(), std::memory_order_release);

    std::weak_ptr<State> weak = m_state;
    {
        std::lock_guard guard(m_state->lock);
        // Set only once the earlier steps have succeeded: if one of them throws, finish() finds no
        // results to wait for and returns at once.
        m_state->resultsStarted = true;
    }
    session.setResultHandlers(
        [weak, onPartial](const AnalyzerSession::Result& result) {
            if (auto state = weak.lock())
                state->take(result, onPartial);
        },
        [weak] {
            if (auto state = weak.lock())
                state->endResults();
        });

    try {
        co_await session.start(m_inputStorage);
    } catch (...) {
        // An analyser that did not start delivers nothing: a finish() need not wait for its results.
        m_state->endResults();
        throw;
    }
    // Set only after a successful start, so finish(), cancel() and the destructor leave a session
    // that failed to start alone.
    m_analyzer = &session;
}

// Blocks are dropped until start() has published both the converter and the stream, and also when
// the conversion yields nothing.
void AnalyzerLiveTranscriber::append(const AudioBlock& block) {
    BufferConverter* converter = m_converter.load(std::memory_order_acquire);
    if (!converter)
        return;
    std::optional<AudioBlock> converted = converter->convert(block);
    if (!converted)
        return;
    AnalyzerInputStream* input = m_input.load(std::memory_order_acquire);
    if (!input)
        return;
    input->yield(AnalyzerBuffer{converted->sampleRate, std::move(converted->channels)});
}

QCoro::Task<QString> AnalyzerLiveTranscriber::finish() {
    std::shared_ptr<State> state = m_state;
    if (auto* input = m_input.load())
        input->finish();
    if (m_analyzer) {
        try {
            co_await m_analyzer->finalizeThroughEndOfInput();
        } catch (...) {
            // What was recognised so far still counts.
        }
    }

    std::shared_ptr<QPromise<void>> waiter;
    {
        std::lock_guard guard(state->lock);
        // Checked and queued under the same lock endResults() takes, so the end of the results
        // can't slip between the check and the queueing and leave this waiter behind.
        if (state->resultsStarted && !state->resultsEnded) {
            waiter = std::make_shared<QPromise<void>>();
            waiter->start();
            state->waiters.push_back(waiter);
        }
    }
    if (waiter) {
        // The timer bounds the wait if the analyser never reports its end; the text returned then
        // still includes the provisional tail. The lambda shares ownership of the waiter, so
        // firing late is harmless.
        QTimer::singleShot(m_finishTimeout, [waiter] { State::open(*waiter); });
        co_await waiter->future();
    }
    co_return state->joined();
}

void AnalyzerLiveTranscriber::cancel() {
    if (auto* input = m_input.load())
        input->finish();
    m_state->endResults();
    if (m_analyzer)
        m_analyzer->cancelAndFinishNow();
}

} // namespace talvo
