#pragma once

// The inspector beside a ready recording: who spoke and how much (meetings), the write-up with its
// button to write it again, the tasks with check-off, the information rows, the follow-up e-mail and
// the actions (export, copy, transcribe again, show the files, delete).
//
// `InspectorContext` holds what every inspector uses; the application makes one and the recordings page
// hands it to each inspector it shows. `RecordingInspectorModel` is the view-model of one recording: the
// page makes a new one whenever another recording is selected, so its transient state (a write-up
// running, the last write-up's message) starts fresh. It reads the recording from the library on every
// change of the library and recomputes only when that recording changed. Every edit goes through the
// library at once.
//
// Write-ups run on the main thread and outlive the view-model that started them: they are bound to the
// recording, so one that ends after the user moved on stores its result in its own recording and
// touches no view-model that is gone. Main thread only.

#include "model/Records.h"
#include "recordings/TranscriptExport.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace talvo {

class DeleteRequest;
class FileManager;
class LanguageModel;
class Library;
class Pasteboard;
class Prefs;
class Toast;

class InspectorContext : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
public:
    struct Services {
        Library* library = nullptr;
        Prefs* prefs = nullptr;
        Toast* toast = nullptr;
        Pasteboard* pasteboard = nullptr;
        FileManager* fileManager = nullptr;
        /// Asks where to save an export and writes it.
        TranscriptExport* exporter = nullptr;
        DeleteRequest* deleteRequest = nullptr;
        /// Whether the write-ups may use the language model (the tooltip of the write-again button).
        LanguageModel* languageModel = nullptr;
        /// The write-up of a recording, forced: the processor's. Returns its message or nothing.
        std::function<QCoro::Task<std::optional<QString>>(QUuid)> summarize;
        /// Queues a recording for transcription.
        std::function<void(QUuid)> enqueue;
        /// Whether a Whisper model is installed.
        std::function<bool()> whisperInstalled;
        /// Whether this system has the speech analyser; never unless set.
        std::function<bool()> analyzerAvailable;
        /// Opens a link with the desktop's default handler (a mail link with the mail program).
        std::function<void(const QUrl&)> openUrl;
    };

    /// Every pointer but `languageModel` and every function but `analyzerAvailable` must be set; they
    /// outlive the context.
    explicit InspectorContext(Services services, QObject* parent = nullptr)
        : QObject(parent), m_services(std::move(services)) {}
    const Services& services() const { return m_services; }

private:
    Services m_services;
};

class RecordingInspectorModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    /// Set once, before the model is complete.
    Q_PROPERTY(talvo::InspectorContext* context READ context WRITE setContext FINAL)
    Q_PROPERTY(QString recordingId READ recordingIdText WRITE setRecordingIdText FINAL)

    /// The recording is in the library; nothing shows otherwise.
    Q_PROPERTY(bool exists READ exists NOTIFY changed FINAL)
    Q_PROPERTY(QString kind READ kindText NOTIFY changed FINAL)
    /// Each {name, share (whole percent), shareText ("42%")}, in code-point order of the names.
    Q_PROPERTY(QVariantList speakers READ speakers NOTIFY changed FINAL)
    /// "Click a name to rename it everywhere." shows from two speakers on.
    Q_PROPERTY(bool renameHint READ renameHint NOTIFY changed FINAL)
    /// "Highlights" for voice notes, else "Summary".
    Q_PROPERTY(QString writeUpTitle READ writeUpTitle NOTIFY changed FINAL)
    Q_PROPERTY(QStringList highlights READ highlights NOTIFY changed FINAL)
    /// A meeting or file whose summary is set (even empty).
    Q_PROPERTY(bool hasSummary READ hasSummary NOTIFY changed FINAL)
    /// Where the summary is: "Shown at the top of the transcript.", or, when it only repeats the
    /// transcript (and the page shows it once), that it is the transcript.
    Q_PROPERTY(QString summaryNote READ summaryNote NOTIFY changed FINAL)
    /// Each {id, text, done}.
    Q_PROPERTY(QVariantList tasks READ tasks NOTIFY changed FINAL)
    /// Each {label, value}.
    Q_PROPERTY(QVariantList info READ info NOTIFY changed FINAL)
    /// The follow-up e-mail when set and not empty; empty otherwise.
    Q_PROPERTY(QString draft READ draft NOTIFY changed FINAL)
    /// Each {label, format}: the export menu's four formats in order.
    Q_PROPERTY(QVariantList exportFormats READ exportFormats CONSTANT FINAL)

    /// A write-up started here runs: both write-up buttons are off.
    Q_PROPERTY(bool working READ working NOTIFY workingChanged FINAL)
    /// The last write-up's message; empty when it had none.
    Q_PROPERTY(QString error READ error NOTIFY workingChanged FINAL)
    /// A draft started from the follow-up popover is being written.
    Q_PROPERTY(bool draftWorking READ draftWorking NOTIFY draftWorkingChanged FINAL)
    Q_PROPERTY(QString writeAgainTip READ writeAgainTip NOTIFY changed FINAL)

public:
    /// For QML: the context and the id come as properties.
    explicit RecordingInspectorModel(QObject* parent = nullptr);
    /// Ready at once.
    RecordingInspectorModel(InspectorContext* context, const QUuid& id, QObject* parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    InspectorContext* context() const { return m_context; }
    void setContext(InspectorContext* context);
    QUuid recordingId() const { return m_id; }
    QString recordingIdText() const;
    void setRecordingIdText(const QString& id);

    bool exists() const { return m_recording.has_value(); }
    QString kindText() const;
    QVariantList speakers() const { return m_speakers; }
    bool renameHint() const { return m_speakers.size() >= 2; }
    QString writeUpTitle() const;
    QStringList highlights() const;
    bool hasSummary() const;
    QString summaryNote() const;
    QVariantList tasks() const { return m_tasks; }
    QVariantList info() const { return m_info; }
    QString draft() const;
    QVariantList exportFormats() const;
    bool working() const { return m_working; }
    QString error() const { return m_error; }
    bool draftWorking() const { return m_draftWorking; }
    QString writeAgainTip() const;

    /// What the name field of `name`'s row starts with.
    Q_INVOKABLE QString renameDraft(const QString& name) const;
    /// Return in the name field: renames `name` everywhere in the transcript when the draft allows it,
    /// once the key has been handled (the next turn of the event loop). True when it will rename.
    Q_INVOKABLE bool commitRename(const QString& name, const QString& draft);
    /// Ticks the task off, or back on, once the click has been handled.
    Q_INVOKABLE void toggleTask(const QString& taskId);
    /// "Summarize" and the write-again button.
    Q_INVOKABLE void writeUp();
    /// "Write Draft" in the follow-up popover.
    Q_INVOKABLE void writeDraft();
    /// One of the export menu's formats (an index into exportFormats).
    Q_INVOKABLE void exportAs(int format);
    /// "Copy Transcript": the transcript's lines on the clipboard, and a toast.
    Q_INVOKABLE void copyTranscript();
    /// "Copy as Markdown".
    Q_INVOKABLE void copyMarkdown();
    /// "Transcribe Again".
    Q_INVOKABLE void transcribeAgain();
    /// "Show in File Manager": the audio files selected, or the recording's folder when none exists.
    Q_INVOKABLE void showInFileManager();
    /// "Delete": asks the recordings page, which confirms and deletes.
    Q_INVOKABLE void requestDelete();
    /// The popover's "Copy".
    Q_INVOKABLE void copyDraft();
    /// The popover's "Open in Email App".
    Q_INVOKABLE void openDraft();

signals:
    void changed();
    void workingChanged();
    void draftWorkingChanged();

private:
    void refresh();
    void copyText(const QString& text, const QString& toast);
    void editSoon(std::function<void(Library&)> edit);
    static QCoro::Task<> runWriteUp(QPointer<RecordingInspectorModel> self, QUuid id, bool draft,
                                    std::function<QCoro::Task<std::optional<QString>>(QUuid)> summarize);

    InspectorContext* m_context = nullptr;
    QUuid m_id;
    std::optional<Recording> m_recording;
    QVariantList m_speakers;
    QVariantList m_tasks;
    QVariantList m_info;
    bool m_working = false;
    QString m_error;
    bool m_draftWorking = false;
};

} // namespace talvo
