#pragma once

// The actions other programs may run in Talvo without its windows: start and stop recordings, read the
// last transcript or dictation, toggle hands-free dictation, transcribe a file or a link, open Ask. Each
// hands its work to the object that owns it and answers a text for the caller. The bus interface
// (IntentsService) and the desktop actions call these; nothing here knows the bus. Main thread.

#include "app/HandedOverData.h"
#include "model/Records.h"
#include "model/SpeechEngineChoice.h"
#include "model/UserError.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace talvo {

class AppState;
class Library;
class Prefs;
class RecorderControl;

/// A request that cannot be carried out because of what Talvo holds; its message is for the user.
class IntentError : public UserError {
public:
    enum class Case { nothingYet, notRecording };
    explicit IntentError(Case c) : m_case(c) {}
    Case kind() const { return m_case; }
    QString message() const override;

private:
    Case m_case;
};

class Intents {
public:
    /// Transcribes a local file with the given locale and engine, no speaker label and no progress.
    using Transcribe =
        std::function<QCoro::Task<QList<TranscriptSegment>>(QString path, QString locale, SpeechEngineChoice)>;

    struct Services {
        const Library* library = nullptr;
        RecorderControl* recorder = nullptr;
        AppState* appState = nullptr;
        /// The language and the engine of file transcription.
        const Prefs* prefs = nullptr;
        /// The dictation controller's hands-free rule.
        std::function<void()> toggleHandsFree;
        /// FileTranscriber unless a test gives its own.
        Transcribe transcribe;
        /// Bounds of a copy of handed-over data; none: the download limit, and 1 GiB kept free.
        std::optional<CopyLimits> copyLimits;
    };

    static constexpr qint64 defaultKeepFree = qint64(1) << 30;

    static inline const QString meetingStarted = QStringLiteral("Talvo is recording the meeting.");
    static inline const QString noteStarted = QStringLiteral("Recording a voice note.");
    static inline const QString stopped = QStringLiteral("Stopped. Talvo is writing the transcript.");
    static inline const QString linkStarted = QStringLiteral("Talvo is downloading and transcribing it.");

    explicit Intents(Services services);
    /// Ends the copies of handed-over data under way and removes their folders.
    ~Intents();
    Intents(const Intents&) = delete;
    Intents& operator=(const Intents&) = delete;

    /// A recording starts, unless one runs already; the answer is the same either way.
    QCoro::Task<QString> startMeetingRecording();
    QCoro::Task<QString> startVoiceNote();
    /// Throws IntentError(notRecording) while nothing records.
    QCoro::Task<QString> stopRecording();

    /// The newest ready recording as text; throws IntentError(nothingYet) when there is none.
    QString lastTranscript(bool includeSummary) const;
    /// The newest dictation's text; throws IntentError(nothingYet) when there is none.
    QString lastDictation() const;
    void toggleDictation();

    /// The file's transcript as text; the transcriber's errors pass through unchanged.
    QCoro::Task<QString> transcribeFile(QString path, bool timestamps);
    /// Transcribes data that comes without a path: it is copied from `fd` (read from where it stands
    /// until its end, on a worker thread, within `copyLimits`) into a private temporary folder under
    /// `name` reduced to a bare file name, and that folder is removed afterwards whatever the outcome.
    /// Throws CopyError for what is not a file or a stream that ends, or does not fit. The caller keeps
    /// `fd` open until the task ends.
    QCoro::Task<QString> transcribeData(int fd, QString name, bool timestamps);

    /// Starts the import of the link and answers at once; the download goes on by itself.
    QString transcribeLink(const QString& link);
    void openAsk();

    // The texts, for tests and benchmarks.
    /// "# title", the summary section when asked for and present, then the note text of a voice note
    /// that has one, else the transcript lines.
    static QString recordingText(const Recording& recording, bool includeSummary);
    /// With timestamps one "[m:ss] text" line per segment, else the texts joined by single spaces.
    static QString segmentsText(const QList<TranscriptSegment>& segments, bool timestamps);
    /// The last path element of `name`; "audio" when nothing usable is left.
    static QString bareFileName(const QString& name);

private:
    Services m_services;
    // Raised when this object goes: copies under way stop.
    std::shared_ptr<std::atomic_bool> m_stop;
    QList<std::weak_ptr<IntentFolder>> m_folders; // of copies under way or being transcribed
};

} // namespace talvo
