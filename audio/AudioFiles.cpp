/*
 * Hands out files whose audio can be read directly, and measures how long files last. A file
 * without moving pictures is passed back under its own path; otherwise its audio goes block by
 * block from an AudioFileReader through a BufferConverter into an AacFileWriter. The result takes
 * ownership of the temporary path before the export starts, so a failed export is cleaned up as
 * the exception leaves. The functions that return tasks only move this blocking work to the pool.
 */
#include "audio/AudioFiles.h"

#include "audio/AacFileWriter.h"
#include "audio/AudioError.h"
#include "audio/AudioFileReader.h"
#include "audio/BufferConverter.h"
#include "model/PoolWork.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>

namespace talvo {

struct ReadableAudio::TemporaryFile {
    QString path;
    ~TemporaryFile() { QFile::remove(path); }
};

QString ReadableAudio::path() const {
    return m_path;
}

ReadableAudio ReadableAudio::original(const QString& path) {
    ReadableAudio r;
    r.m_path = path;
    return r;
}

ReadableAudio ReadableAudio::temporaryCopy(const QString& path) {
    ReadableAudio r;
    r.m_path = path;
    r.m_temporary = std::make_shared<TemporaryFile>(TemporaryFile{path});
    return r;
}

namespace {

constexpr std::size_t exportBlockFrames = 65536;

// Writes the audio of `reader` to a new M4A file at `target`; false when nothing usable came out.
bool exportAudio(AudioFileReader& reader, const QString& target) {
    const AudioFormat in = reader.format();
    // A rate the AAC encoder does not take becomes 48 kHz, and channels are capped at two: six
    // become stereo, mono stays mono.
    const AudioFormat out{aacSupportsSampleRate(in.sampleRate) ? in.sampleRate : 48000.0,
                          std::min(in.channelCount, 2)};
    BufferConverter converter(in, out);
    AacFileWriter writer(target, out.sampleRate, out.channelCount);
    std::size_t written = 0;
    while (auto block = reader.read(exportBlockFrames)) {
        auto converted = converter.convert(std::move(*block));
        // None is not a failure here: the resampler may still be filling, so the next block is
        // tried.
        if (!converted)
            continue;
        if (!writer.write(*converted))
            return false;
        written += converted->frameLength();
    }
    // finish() comes first so that it runs even when no frame was written; either condition alone
    // fails the export.
    return writer.finish() && written > 0;
}

} // namespace

ReadableAudio makeReadableAudio(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    AudioFileReader reader(path); // throws unreadable(name)
    if (!reader.hasVideo())
        return ReadableAudio::original(path);

    const QString target =
        QDir(QDir::tempPath())
            .filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".m4a"));
    ReadableAudio copy = ReadableAudio::temporaryCopy(target); // removes the file on every failure below
    try {
        if (!exportAudio(reader, target))
            throw AudioError::unreadable(name);
    } catch (const AudioError&) {
        // The writer is given only the temporary path, so its errors are replaced by one that
        // names the file the caller passed.
        throw AudioError::unreadable(name);
    } catch (const AudioFileError&) {
        throw AudioError::unreadable(name);
    }
    return copy;
}

QCoro::Task<ReadableAudio> readableAudio(QString path) {
    // The job holds its own copy of the path, because it runs on a pool thread and must not depend
    // on this call's parameter.
    return onPool<ReadableAudio>([path] { return makeReadableAudio(path); });
}

// Not a coroutine: GCC 12 destroys a lambda built inside an awaited expression twice.
QCoro::Task<double> longestAudioDuration(QStringList paths) {
    return onPool<double>([paths = std::move(paths)] {
        double longest = 0;
        for (const QString& path : paths)
            longest = std::max(longest, audioDuration(path));
        return longest;
    });
}

double audioDuration(const QString& path) {
    try {
        AudioFileReader reader(path);
        if (const double declared = reader.declaredDuration(); declared > 0)
            return declared;
        // Nothing declared (a raw stream) or only estimated: count the frames.
        std::size_t frames = 0;
        while (auto block = reader.read(1 << 16))
            frames += block->frameLength();
        // For example, 480,000 counted frames at 48,000 Hz give 10 seconds.
        return double(frames) / reader.format().sampleRate;
    } catch (const std::exception&) {
        return 0;
    }
}

bool isMicrophoneBusy(const std::shared_ptr<SoundServer>& server) {
    return server && server->isDefaultSourceRunning();
}

} // namespace talvo
