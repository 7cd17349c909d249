#pragma once

// A live engine that says what the test scripted: it keeps every block it is given, starts (or fails)
// and finishes when the test opens its gates, and returns the scripted final text.

#include "speech/LiveTranscriber.h"
#include "fakes/Gate.h"
#include "model/UserError.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

namespace talvo {

class ScriptedEngineError : public UserError {
public:
    explicit ScriptedEngineError(QString text) : m_text(std::move(text)) {}
    QString message() const override { return m_text; }

private:
    QString m_text;
};

class ScriptedLiveTranscriber : public LiveTranscriber {
public:
    QString finalText;
    std::optional<QString> startFailure;
    Gate startGate;
    Gate finishGate;

    std::atomic<bool> loadingModel{false}; // what isLoadingModel() says
    std::atomic<int> cancels{0};
    std::atomic<int> finishes{0};
    bool started = false;
    AudioFormat format;
    PartialHandler onPartial;

    QCoro::Task<> start(AudioFormat f, PartialHandler partial) override {
        co_await startGate;
        if (startFailure)
            throw ScriptedEngineError(*startFailure);
        format = f;
        onPartial = std::move(partial);
        started = true;
    }
    void append(const AudioBlock& block) override {
        std::lock_guard lock(m_lock);
        m_blocks.push_back(block);
    }
    QCoro::Task<QString> finish() override {
        ++finishes;
        co_await finishGate;
        co_return finalText;
    }
    void cancel() override { ++cancels; }
    bool isLoadingModel() const override { return loadingModel; }

    std::vector<AudioBlock> blocks() const {
        std::lock_guard lock(m_lock);
        return m_blocks;
    }

private:
    mutable std::mutex m_lock;
    std::vector<AudioBlock> m_blocks;
};

} // namespace talvo
