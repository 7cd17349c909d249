#pragma once

// A file transcriber that answers from a script by file name: the segments (each given the speaker
// label it was called with) or an error, after reporting the script's fractions. It logs every call and
// waits at `gate` when that is closed, so a test can stand inside a transcription.

#include "audio/AudioError.h"
#include "fakes/Gate.h"
#include "fakes/ManualMonotonicClock.h"
#include "model/UserError.h"
#include "recordings/Processor.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <chrono>
#include <memory>
#include <vector>

namespace talvo {

/// Resumes once every event posted to this thread before the call has been delivered.
inline QCoro::Task<> afterPostedEvents() {
    auto gate = std::make_shared<Gate>(false);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [gate] { gate->open(); }, Qt::QueuedConnection);
    co_await *gate;
}

class ScriptedTranscriptionError : public UserError {
public:
    explicit ScriptedTranscriptionError(QString message) : m_message(std::move(message)) {}
    QString message() const override { return m_message; }

private:
    QString m_message;
};

class ScriptedTranscriber {
public:
    struct Call {
        QString fileName;
        QString locale;
        SpeechEngineChoice engine;
        std::optional<QString> speaker;
    };
    /// One progress report, made after moving `clock` (when set) on by `advance`.
    struct Report {
        double fraction;
        std::chrono::milliseconds advance{0};
    };

    QHash<QString, QList<TranscriptSegment>> segments;
    QHash<QString, QString> errors;
    /// Files that fail as the audio reader fails on a file it cannot decode.
    QSet<QString> undecodable;
    std::vector<Report> reports{{1.0}};
    ManualMonotonicClock* clock = nullptr;
    Gate gate;
    std::vector<Call> calls;
    /// The progress callback of the latest call, kept to report after the call has ended.
    Processor::Progress lastProgress;

    Processor::Transcribe function() {
        return [this](QString path, QString locale, SpeechEngineChoice engine, std::optional<QString> speaker,
                      Processor::Progress progress) {
            return run(std::move(path), std::move(locale), engine, std::move(speaker), std::move(progress));
        };
    }

private:
    QCoro::Task<QList<TranscriptSegment>> run(QString path, QString locale, SpeechEngineChoice engine,
                                              std::optional<QString> speaker, Processor::Progress progress) {
        const QString name = QFileInfo(path).fileName();
        calls.push_back({name, locale, engine, speaker});
        lastProgress = progress;
        co_await gate;
        for (const Report& report : reports) {
            if (clock)
                clock->advance(report.advance);
            progress(report.fraction);
            co_await afterPostedEvents();
        }
        if (errors.contains(name))
            throw ScriptedTranscriptionError(errors.value(name));
        if (undecodable.contains(name))
            throw AudioError::unreadable(name);
        QList<TranscriptSegment> result = segments.value(name);
        for (TranscriptSegment& s : result)
            s.speaker = speaker;
        co_return result;
    }
};

} // namespace talvo
