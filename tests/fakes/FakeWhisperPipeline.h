/*
 * Both transcription calls record their input under the mutex, then go through one shared path
 * that counts the call, stores the options, waits while held and finally throws or returns the
 * prepared results. The hold flag shares that mutex, and the wait gives it up, so another thread
 * can release a held call. Progress and the call count are atomics, readable without the lock
 * during a hold.
 */
#pragma once

// A Whisper pipeline that answers what the test sets, counts its calls and can be held until released.

#include "speech/WhisperPipeline.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace talvo {

class FakeWhisperPipeline : public WhisperPipeline {
public:
    std::vector<whisper::TranscriptionResult> results;
    std::string failure; // non-empty: transcriptions throw this
    std::atomic<double> progressValue{0.25};
    std::atomic<int> calls{0};
    whisper::DecodingOptions lastOptions;
    std::vector<float> lastSamples;
    QString lastPath;

    // Transcriptions wait until release() when held.
    void hold() {
        std::lock_guard guard(m_lock);
        m_held = true;
    }
    void release() {
        {
            std::lock_guard guard(m_lock);
            m_held = false;
        }
        m_wake.notify_all();
    }

    std::vector<whisper::TranscriptionResult> transcribe(std::span<const float> samples,
                                                         const whisper::DecodingOptions& options) override {
        {
            std::lock_guard guard(m_lock);
            // Copies the samples, since a span does not own them and the caller's buffer may be
            // gone when a test looks.
            lastSamples.assign(samples.begin(), samples.end());
        }
        return answer(options);
    }
    std::vector<whisper::TranscriptionResult>
    transcribeFile(const QString& path, const whisper::DecodingOptions& options) override {
        {
            std::lock_guard guard(m_lock);
            lastPath = path;
        }
        return answer(options);
    }
    double progress() const override { return progressValue; }

    static whisper::TranscriptionResult result(const std::string& text, const std::string& language,
                                               std::vector<whisper::Segment> segments = {}) {
        whisper::TranscriptionResult r;
        r.text = text;
        r.language = language;
        r.segments = std::move(segments);
        return r;
    }

private:
    std::vector<whisper::TranscriptionResult> answer(const whisper::DecodingOptions& options) {
        // Counted before the wait, so a held call already shows; lastOptions may still be the
        // previous call's at that moment.
        ++calls;
        std::unique_lock guard(m_lock);
        lastOptions = options;
        m_wake.wait(guard, [this] { return !m_held; });
        // Read only after the wait, so the outcome is the one set by the time of release; a
        // failure wins over results.
        if (!failure.empty())
            throw std::runtime_error(failure);
        return results;
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_held = false;
};

} // namespace talvo
