#pragma once

// The port to a streaming speech analyser: a recogniser that takes audio through an input stream and
// reports finished and still-changing (volatile) results, with language assets installed on demand.
// This system has none: platform/linux reports it unavailable, so the engine choice never picks it.
// Tests fake it.

#include <QFuture>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace talvo {

struct AnalyzerAudioFormat {
    double sampleRate = 0;
    int channelCount = 0;

    bool operator==(const AnalyzerAudioFormat&) const = default;
};

/// One block of the analyser's input: planar 32-bit float, in the analyser's format.
struct AnalyzerBuffer {
    double sampleRate = 0;
    std::vector<std::vector<float>> channels;
};

/// The analyser's input: unbounded, written from any thread, read by the analyser. Once finished it
/// takes nothing more; the reader still gets what was queued before.
class AnalyzerInputStream {
public:
    void yield(AnalyzerBuffer buffer) {
        {
            std::lock_guard guard(m_lock);
            if (m_finished)
                return;
            m_queue.push_back(std::move(buffer));
        }
        m_changed.notify_all();
    }
    void finish() {
        {
            std::lock_guard guard(m_lock);
            m_finished = true;
        }
        m_changed.notify_all();
    }
    bool isFinished() const {
        std::lock_guard guard(m_lock);
        return m_finished;
    }
    /// The next buffer, waiting for it; none once the stream is finished and empty.
    std::optional<AnalyzerBuffer> next() {
        std::unique_lock guard(m_lock);
        m_changed.wait(guard, [this] { return m_finished || !m_queue.empty(); });
        if (m_queue.empty())
            return std::nullopt;
        AnalyzerBuffer buffer = std::move(m_queue.front());
        m_queue.pop_front();
        return buffer;
    }
    /// The next buffer if one is queued, without waiting.
    std::optional<AnalyzerBuffer> tryNext() {
        std::lock_guard guard(m_lock);
        if (m_queue.empty())
            return std::nullopt;
        AnalyzerBuffer buffer = std::move(m_queue.front());
        m_queue.pop_front();
        return buffer;
    }

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<AnalyzerBuffer> m_queue;
    bool m_finished = false;
};

/// A download of missing language assets.
class AnalyzerAssetInstallation {
public:
    virtual ~AnalyzerAssetInstallation() = default;
    /// Finishes when the assets are installed; holds the failure's exception otherwise.
    virtual QFuture<void> downloadAndInstall() = 0;
};

/// One analysis: an analyser with one transcriber module for one locale, reporting volatile results.
class AnalyzerSession {
public:
    struct Result {
        QString text;
        bool isFinal = false;
    };
    /// Each result in order, on the analyser's thread.
    using ResultHandler = std::function<void(const Result&)>;
    /// The results ended (all input analysed, an error, or a cancel); called once, on the analyser's thread.
    using EndHandler = std::function<void()>;

    virtual ~AnalyzerSession() = default;

    /// Words and phrases to favour (the general context). Throws when the analyser refuses them.
    virtual void setContext(const QStringList& contextualStrings) = 0;
    /// The best audio format the transcriber takes; none when there is none.
    virtual std::optional<AnalyzerAudioFormat> bestAudioFormat() = 0;
    /// Where results go; set before start.
    virtual void setResultHandlers(ResultHandler onResult, EndHandler onEnd) = 0;
    /// Starts analysing the stream; holds the failure's exception when it cannot.
    virtual QFuture<void> start(std::shared_ptr<AnalyzerInputStream> input) = 0;
    /// Analyses what remains of the finished input and ends the results; may hold an exception.
    virtual QFuture<void> finalizeThroughEndOfInput() = 0;
    /// Asks the analyser to stop at once and end its results. Returns without waiting.
    virtual void cancelAndFinishNow() = 0;
};

class SpeechAnalyzerPort {
public:
    virtual ~SpeechAnalyzerPort() = default;

    /// Whether this system has the analyser at all.
    virtual bool isAvailable() = 0;
    /// The analyser's locale equivalent to the given one; none when it supports nothing like it.
    virtual QFuture<std::optional<QString>> supportedLocale(const QString& locale) = 0;
    /// An installation of the assets a transcriber of `locale` needs; null when they are present. May hold
    /// an exception.
    virtual QFuture<std::shared_ptr<AnalyzerAssetInstallation>>
    assetInstallationRequest(const QString& locale) = 0;
    /// A new analysis with a transcriber of `locale`.
    virtual std::unique_ptr<AnalyzerSession> makeSession(const QString& locale) = 0;
};

/// The system's analyser.
std::shared_ptr<SpeechAnalyzerPort> systemSpeechAnalyzer();

} // namespace talvo
