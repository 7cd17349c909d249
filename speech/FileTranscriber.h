#pragma once

// Turns one audio or video file into timed transcript segments, on this computer. The engine choice
// picks one of three paths: the Whisper engine, the speech analyser (where the system has one), or the
// classic recogniser, which hears the file 50 seconds at a time and whose words are grouped into
// segments here. No segment spans two of those chunks.
//
// Threads: transcribe() is awaited on a thread that runs an event loop; reading, decoding and
// recognition run on the thread pool. The progress callback runs on the worker (classic path), the
// analyser's thread or the Whisper engine's poller: a caller that updates the interface moves to the
// main thread itself. Transcriptions share no state, so several files may be transcribed at once.

#include "speech/ClassicRecognizer.h"
#include "model/SpeechEngineChoice.h"
#include "model/Records.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace talvo {

class Cancellation;
class SpeechAnalyzerPort;
class WhisperEngine;
struct SpeechEngines;

class FileTranscriber {
public:
    /// The classic recogniser hears this much audio at a time.
    static constexpr double chunkSeconds = 50;
    /// Files this short (or shorter) give no segments and start no engine.
    static constexpr double shortestDuration = 0.3;

    /// One recognised word of a chunk; times in seconds from the start of the chunk.
    using Word = RecognizedWord;
    using Progress = std::function<void(double fraction)>;

    /// Thrown when the transcription was cancelled between two chunks.
    class Cancelled : public std::exception {
    public:
        const char* what() const noexcept override { return "transcription cancelled"; }
    };

    /// The classic recogniser as file transcription drives it: one chunk of 16 kHz mono speech at a time.
    /// One per transcription, used from one thread.
    class WordRecognizer {
    public:
        virtual ~WordRecognizer() = default;
        /// The words heard in one chunk; none when nothing was said. Throws when recognition fails.
        virtual std::vector<Word> recognizeWords(std::span<const std::int16_t> samples) = 0;
    };

    /// What a transcription uses. app/ wires the program's own with over(); tests build their own.
    struct Services {
        /// The engine choice and the "whisperLanguage" setting.
        const SpeechEngines* engines = nullptr;
        WhisperEngine* whisper = nullptr;
        std::shared_ptr<SpeechAnalyzerPort> analyzer;
        /// The classic recogniser's model folder (and, in tests, a grammar).
        ClassicRecognizer::Config classic;
        /// Makes the classic recogniser; throws SpeechError when it cannot. PocketSphinx unless changed.
        std::function<std::unique_ptr<WordRecognizer>(const ClassicRecognizer::Config&)> makeRecognizer;

        /// The installed engines: `engines` choose, `whisper` and `analyzer` recognise, the classic
        /// recogniser reads its installed model. The arguments outlive every transcription.
        static Services over(const SpeechEngines& engines, WhisperEngine& whisper,
                             std::shared_ptr<SpeechAnalyzerPort> analyzer);
    };

    /// The file's segments in time order, each with a new id and the given speaker. Throws AudioError
    /// when the file has no audio to read, SpeechError when the chosen engine cannot run, Cancelled
    /// when `cancel` was raised before a chunk of the classic path, and the engines' own errors. A
    /// temporary copy made to read a video is removed whatever the outcome.
    static QCoro::Task<QList<TranscriptSegment>>
    transcribe(QString path, QString locale, SpeechEngineChoice engine, std::optional<QString> speaker,
               Progress progress, std::shared_ptr<const Cancellation> cancel, Services services);

    /// The classic path over a file the audio reader opens, `duration` seconds long. Blocking: it reads,
    /// converts and recognises one chunk at a time, checking `cancel` before each one, and reports the
    /// share of the duration done after each.
    static QList<TranscriptSegment> transcribeInChunks(const QString& path, const QString& locale,
                                                       const std::optional<QString>& speaker,
                                                       const Progress& progress, double duration,
                                                       const Services& services, const Cancellation* cancel);

    /// Groups the words of one chunk into segments shifted by the chunk's offset in seconds: a segment
    /// ends before a word that follows a pause of more than 0.9 s, that would make a segment ending a
    /// sentence longer than 6 s, or any segment longer than 18 s.
    static QList<TranscriptSegment> groupWords(const std::vector<Word>& words,
                                               const std::optional<QString>& speaker, double offset);

    /// The languages the classic recogniser knows, as locale identifiers sorted by display name.
    static QStringList supportedLanguages();
    /// Sorts locale identifiers by the given display names, comparing the names' composed characters
    /// by code point rather than by any language's collation.
    static QStringList sortedByDisplayName(QStringList locales,
                                           const std::function<QString(const QString&)>& displayName);
};

} // namespace talvo
