#pragma once

// Helpers around audio files and the microphone for file transcription and meeting detection.

#include "platform/SoundServer.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>

namespace talvo {

/// A file whose audio AudioFileReader reads directly: either the given file itself or a temporary M4A
/// copy of its audio. The copy is removed when the last ReadableAudio that refers to it goes away.
class ReadableAudio {
public:
    QString path() const;
    /// Whether path() is a temporary copy rather than the given file.
    bool isTemporary() const { return m_temporary != nullptr; }

    static ReadableAudio original(const QString& path);
    static ReadableAudio temporaryCopy(const QString& path);

private:
    struct TemporaryFile;
    QString m_path;
    std::shared_ptr<TemporaryFile> m_temporary;
};

/// The given file when it is an audio file; for a video (or anything else with moving pictures) a
/// temporary M4A copy of its audio, in the temporary folder, named by a fresh UUID. Throws
/// AudioError::unreadable with the file's name when there is no audio to read. Blocking: run it off the
/// main thread, or await readableAudio().
ReadableAudio makeReadableAudio(const QString& path);
QCoro::Task<ReadableAudio> readableAudio(QString path);

/// The file's duration in seconds; 0 when it cannot be read.
double audioDuration(const QString& path);
/// The longest duration of the files, read on the thread pool; a file that cannot be read counts 0.
QCoro::Task<double> longestAudioDuration(QStringList paths);

/// Whether the default input is being recorded by any program, this one included. False without a
/// server or without an input.
bool isMicrophoneBusy(const std::shared_ptr<SoundServer>& server);

} // namespace talvo
