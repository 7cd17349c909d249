#pragma once

// An engine over fake models and fake pipelines, and a way to wait for a task that may throw.

#include "fakes/FakeWhisperPipeline.h"

#include "speech/WhisperEngine.h"
#include "model/UserError.h"

#include <QCoroTask>
#include <QStringList>

#include <exception>
#include <mutex>
#include <optional>
#include <semaphore>

namespace talvo {

// The installed models and what loading each folder gives.
struct FakeModels {
    std::mutex lock;
    std::optional<QString> current = QStringLiteral("small");
    QStringList loads;                    // folders loaded, in order
    std::string loadFailure;              // non-empty: loads throw this
    std::counting_semaphore<16> gate{16}; // loads take one permit each; tests drain it to hold loads
    std::shared_ptr<FakeWhisperPipeline> next = std::make_shared<FakeWhisperPipeline>();

    WhisperEngine::Models models() {
        WhisperEngine::Models m;
        m.currentModelID = [this] {
            std::lock_guard guard(lock);
            return current;
        };
        m.modelFolder = [](const QString& id) { return QStringLiteral("/models/") + id; };
        m.tokenizerFolder = [](const QString& id) { return QStringLiteral("/tokenizers/") + id; };
        return m;
    }
    WhisperEngine::Loader loader() {
        return [this](const QString& folder, const QString& tokenizer) -> std::shared_ptr<WhisperPipeline> {
            gate.acquire();
            gate.release();
            std::lock_guard guard(lock);
            loads << folder + QLatin1Char('|') + tokenizer;
            if (!loadFailure.empty())
                throw std::runtime_error(loadFailure);
            return next;
        };
    }
    void setCurrent(std::optional<QString> id) {
        std::lock_guard guard(lock);
        current = std::move(id);
    }
    int loadCount() {
        std::lock_guard guard(lock);
        return int(loads.size());
    }
    void holdLoads() {
        for (int i = 0; i < 16; ++i)
            gate.acquire();
    }
    void releaseLoads() { gate.release(16); }
};

template <typename T> struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
    QString message() const {
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const std::exception& e) {
            return describe(e);
        }
        return QString();
    }
};

template <typename T> QCoro::Task<Outcome<T>> capture(QCoro::Task<T> task) {
    Outcome<T> out;
    try {
        out.value = co_await std::move(task);
    } catch (...) {
        out.error = std::current_exception();
    }
    co_return out;
}

// Runs the event loop until the task ends.
template <typename T> Outcome<T> wait(QCoro::Task<T> task) {
    return QCoro::waitFor(capture(std::move(task)));
}

inline Outcome<bool> wait(QCoro::Task<> task) {
    auto done = [](QCoro::Task<> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    };
    return wait(done(std::move(task)));
}

} // namespace talvo
