#pragma once

// Helpers shared by the speech tests: waiting for a start that may fail, and spoken test audio.

#include "speech/LiveTranscriber.h"

#include <QCoroTask>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>

namespace talvo::test {

/// Collects the partial texts an engine reports, from whatever thread it reports them on.
struct PartialTexts {
    std::mutex lock;
    QStringList texts;
    bool offMainThread = true; // no text arrived on the thread that made the collector
    QThread* main = QThread::currentThread();

    QStringList all() {
        std::lock_guard guard(lock);
        return texts;
    }
    static LiveTranscriber::PartialHandler recorder(const std::shared_ptr<PartialTexts>& partials) {
        return [partials](const QString& text) {
            std::lock_guard guard(partials->lock);
            partials->texts.append(text);
            if (QThread::currentThread() == partials->main)
                partials->offMainThread = false;
        };
    }
};

// A task's outcome; wrapped because a task cannot return an exception_ptr itself.
struct Outcome {
    std::exception_ptr error;
};

inline QCoro::Task<Outcome> failureOf(QCoro::Task<> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        co_return Outcome{std::current_exception()};
    }
    co_return Outcome{};
}

/// Runs the start to its end; the error it threw, or none. (QCoro's waitFor would wait forever on a
/// task that throws.)
inline std::exception_ptr startEngine(LiveTranscriber& engine, AudioFormat format,
                                      LiveTranscriber::PartialHandler onPartial = {}) {
    return QCoro::waitFor(failureOf(engine.start(format, std::move(onPartial)))).error;
}

/// Speaks `text` with espeak-ng at the given speed into a 16 kHz mono WAV file with 0.3 s of silence around
/// it; empty on failure. Without dithering the file is the same on every run, and so is what is heard in it.
inline QString speak(const QTemporaryDir& dir, const QString& name, const QString& text,
                     int wordsPerMinute = 150) {
    const QString raw = dir.filePath(name + QStringLiteral("-raw.wav"));
    const QString out = dir.filePath(name + QStringLiteral(".wav"));
    if (QProcess::execute(QStringLiteral("espeak-ng"),
                          {QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("-s"),
                           QString::number(wordsPerMinute), QStringLiteral("-w"), raw, text}) != 0)
        return {};
    if (QProcess::execute(QStringLiteral("sox"),
                          {QStringLiteral("-D"), raw, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
                           QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), out,
                           QStringLiteral("pad"), QStringLiteral("0.3"), QStringLiteral("0.3")}) != 0)
        return {};
    return out;
}

/// How many of the words in `heard` are words of `said`.
inline int wordsInCommon(const QString& heard, const QString& said) {
    const QStringList words = said.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    int count = 0;
    for (const QString& word : heard.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        count += words.contains(word) ? 1 : 0;
    return count;
}

} // namespace talvo::test
