#pragma once

// Signals, measurements and file probes shared by the audio tests.

#include "audio/AudioBlock.h"
#include "audio/AudioError.h"
#include "audio/AudioFileReader.h"
#include "audio/AudioFiles.h"

#include <QCoroTask>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cmath>
#include <exception>
#include <numbers>
#include <optional>
#include <variant>

namespace talvo::test {

inline AudioBlock tone(AudioFormat format, std::size_t frames, double hz, float amplitude = 0.5f,
                       std::size_t startFrame = 0) {
    AudioBlock block(format, frames);
    for (auto& channel : block.channels)
        for (std::size_t i = 0; i < frames; ++i)
            channel[i] =
                amplitude *
                float(std::sin(2 * std::numbers::pi * hz * double(startFrame + i) / format.sampleRate));
    return block;
}

inline std::vector<float> interleave(const AudioBlock& block) {
    std::vector<float> out(block.frameLength() * std::size_t(block.channelCount()));
    for (std::size_t i = 0; i < block.frameLength(); ++i)
        for (int c = 0; c < block.channelCount(); ++c)
            out[i * std::size_t(block.channelCount()) + std::size_t(c)] = block.channels[std::size_t(c)][i];
    return out;
}

inline double rms(const std::vector<float>& samples, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    to = std::min(to, samples.size());
    if (to <= from)
        return 0;
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(to - from));
}

// Seconds of sound above the threshold, in 20 ms windows. Unlike the span, a gap that a late player
// leaves in the middle of the sound (the machine is busy) does not count.
inline double loudTime(const std::vector<float>& samples, double rate, double threshold = 0.01) {
    const auto window = std::size_t(rate / 50);
    std::size_t loud = 0;
    for (std::size_t at = 0; at + window <= samples.size(); at += window)
        if (rms(samples, at, at + window) > threshold)
            loud += window;
    return double(loud) / rate;
}

/// Every frame of a file's audio, one vector per channel.
inline AudioBlock decodeAll(const QString& path) {
    AudioFileReader reader(path);
    AudioBlock all(reader.format(), 0);
    while (auto block = reader.read(1 << 16))
        for (std::size_t c = 0; c < all.channels.size(); ++c)
            all.channels[c].insert(all.channels[c].end(), block->channels[c].begin(),
                                   block->channels[c].end());
    return all;
}

/// Runs a tool and returns its standard output; fails the caller's QVERIFY through `ok`.
inline QByteArray run(const QString& program, const QStringList& args, bool* ok = nullptr,
                      int msecs = 60000) {
    QProcess p;
    p.start(program, args);
    const bool finished = p.waitForFinished(msecs);
    if (!finished)
        p.kill();
    if (ok)
        *ok = finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return p.readAllStandardOutput();
}

/// Plays a sound file into a device of the sound server, in real time; true when it played.
inline bool play(const QString& device, const QString& file) {
    bool ok = false;
    run(QStringLiteral("paplay"), {"--latency-msec=20", "-d", device, file}, &ok);
    return ok;
}

/// Makes a fixture with the ffmpeg tool from lavfi sources, e.g. {"-f","lavfi","-i","sine=d=1"}.
inline bool ffmpegMake(const QString& target, const QStringList& args) {
    bool ok = false;
    run(QStringLiteral("ffmpeg"),
        QStringList{"-nostdin", "-loglevel", "error", "-y"} + args + QStringList{target}, &ok);
    return ok;
}

/// ffprobe's view of a file: {"streams":[...], "format":{...}}.
inline QJsonObject probe(const QString& path) {
    bool ok = false;
    const QByteArray json =
        run(QStringLiteral("ffprobe"),
            {"-v", "error", "-print_format", "json", "-show_streams", "-show_format", path}, &ok);
    return ok ? QJsonDocument::fromJson(json).object() : QJsonObject();
}

// Awaits readableAudio() and gives its result or its AudioError. (Awaiting inside a coroutine: the
// blocking waitFor of the coroutine library does not pass a task's exception on.)
inline QCoro::Task<std::variant<ReadableAudio, AudioError>> readableOrError(QString path) {
    std::optional<AudioError> error;
    try {
        ReadableAudio readable = co_await readableAudio(path);
        co_return readable;
    } catch (const AudioError& e) {
        error = e;
    }
    co_return *error;
}

inline std::variant<ReadableAudio, AudioError> awaitReadable(const QString& path) {
    return QCoro::waitFor(readableOrError(path));
}

struct Outcome {
    std::exception_ptr failure;
};

inline QCoro::Task<Outcome> outcome(QCoro::Task<> task) {
    Outcome result;
    try {
        co_await std::move(task);
    } catch (...) {
        result.failure = std::current_exception();
    }
    co_return result;
}

/// Awaits a task on this thread; true when it finished, else rethrows its error.
inline bool finish(QCoro::Task<>&& task) {
    if (const Outcome result = QCoro::waitFor(outcome(std::move(task))); result.failure)
        std::rethrow_exception(result.failure);
    return true;
}

} // namespace talvo::test
