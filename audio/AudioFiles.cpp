#include "AudioFiles.h"

#include "audio/AacFileWriter.h"
#include "audio/AudioError.h"
#include "audio/AudioFileReader.h"
#include "audio/BufferConverter.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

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

constexpr std::size_t kExportBlockFrames = 65536;

// Writes the audio of `reader` to a new M4A file at `target`; false when nothing usable came out.
bool exportAudio(AudioFileReader& reader, const QString& target) {
    const AudioFormat in = reader.format();
    const AudioFormat out{aacSupportsSampleRate(in.sampleRate) ? in.sampleRate : 48000.0,
                          std::min(in.channelCount, 2)};
    BufferConverter converter(in, out);
    AacFileWriter writer(target, out.sampleRate, out.channelCount);
    std::size_t written = 0;
    while (auto block = reader.read(kExportBlockFrames)) {
        auto converted = converter.convert(std::move(*block));
        if (!converted)
            continue;
        if (!writer.write(*converted))
            return false;
        written += converted->frameLength();
    }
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
        throw AudioError::unreadable(name);
    } catch (const AudioFileError&) {
        throw AudioError::unreadable(name);
    }
    return copy;
}

namespace {

// The worker's outcome. Kept out of the QFuture, whose result store can outlive the await (until a
// deferred delete), so that the temporary copy goes with the caller's last ReadableAudio.
struct Outcome {
    ReadableAudio result;
    std::exception_ptr failure;
};

QCoro::Task<ReadableAudio> awaitReadable(QFuture<void> work, std::shared_ptr<Outcome> outcome) {
    co_await work;
    if (outcome->failure)
        std::rethrow_exception(outcome->failure);
    co_return std::move(outcome->result);
}

} // namespace

// Not a coroutine itself: the worker's lambda copies `path` before any coroutine frame exists (GCC 12
// mishandles by-value lambda captures of coroutine parameters).
QCoro::Task<ReadableAudio> readableAudio(QString path) {
    auto outcome = std::make_shared<Outcome>();
    QFuture<void> work = QtConcurrent::run([path, outcome] {
        try {
            outcome->result = makeReadableAudio(path);
        } catch (...) {
            outcome->failure = std::current_exception();
        }
    });
    return awaitReadable(std::move(work), std::move(outcome));
}

double audioDuration(const QString& path) {
    try {
        AudioFileReader reader(path);
        if (const double declared = reader.declaredDuration(); declared > 0)
            return declared;
        // Nothing declared (a raw stream): count the frames.
        std::size_t frames = 0;
        while (auto block = reader.read(1 << 16))
            frames += block->frameLength();
        return double(frames) / reader.format().sampleRate;
    } catch (const std::exception&) {
        return 0;
    }
}

bool isMicrophoneBusy(const std::shared_ptr<SoundServer>& server) {
    return server && server->isDefaultSourceRunning();
}

} // namespace talvo
