#pragma once

// The page of one recording in the detail card: what it shows (read from the library at every change,
// so progress, stage, status and transcript appear while it is open; an id the library no longer holds
// shows nothing) and what it does (title, note and tag edits written through at once, "Try Again", the
// delete request, playing from a segment). Each recordings page owns one and points it at its selected
// recording; the QML page calls appear() and disappear() as it comes and goes.
//
// The page owns its player. It opens the recording's audio only once the recording is ready: when it
// appears, and again when the recording becomes ready (or its audio files change) while it is shown, so
// a recording still being recorded is never opened. Main thread only.

#include "model/Records.h"
#include "ui/recordings/PlayerBarModel.h"
#include "ui/recordings/TranscriptModel.h"

#include <QObject>
#include <QStringList>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace talvo {

class Clock;
class Library;
class MonotonicClock;
class RecordingPlayer;
class SoundServer;

class RecordingPaperModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the recordings page")
    /// The recording shown, as text; empty for none.
    Q_PROPERTY(QString recordingId READ recordingIdText NOTIFY recordingIdChanged FINAL)
    Q_PROPERTY(bool present READ present NOTIFY presentChanged FINAL)
    /// "recording", "transcribing", "ready" or "failed".
    Q_PROPERTY(QString status READ status NOTIFY statusChanged FINAL)
    /// "meeting", "note" or "file".
    Q_PROPERTY(QString kind READ kind NOTIFY statusChanged FINAL)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged FINAL)
    Q_PROPERTY(QString detailLine READ detailLine NOTIFY detailsChanged FINAL)
    Q_PROPERTY(QString lede READ lede NOTIFY summaryChanged FINAL)
    Q_PROPERTY(QString summary READ summary NOTIFY summaryChanged FINAL)
    Q_PROPERTY(QStringList tags READ tags NOTIFY tagsChanged FINAL)
    /// 0…1, or a negative number while the progress is not known (a spinner).
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged FINAL)
    Q_PROPERTY(QString stageText READ stageText NOTIFY progressChanged FINAL)
    /// A failed recording's message, "Something went wrong." without one.
    Q_PROPERTY(QString failure READ failure NOTIFY errorChanged FINAL)
    /// A ready recording's message, shown as a warning; empty without one.
    Q_PROPERTY(QString warning READ warning NOTIFY errorChanged FINAL)
    /// The voice note editor's text.
    Q_PROPERTY(QString noteText READ noteText NOTIFY noteTextChanged FINAL)
    Q_PROPERTY(QString readingLine READ readingLine NOTIFY readingLineChanged FINAL)
    /// The bottom bar holds the player: the recording is ready and has audio files.
    Q_PROPERTY(bool showPlayer READ showPlayer NOTIFY statusChanged FINAL)
    /// The voice note's transcript is expanded; it starts collapsed for each recording.
    Q_PROPERTY(bool showTranscript READ showTranscript WRITE setShowTranscript NOTIFY showTranscriptChanged FINAL)
    Q_PROPERTY(talvo::TranscriptModel* transcript READ transcript CONSTANT FINAL)
    Q_PROPERTY(talvo::PlayerBarModel* player READ playerBar CONSTANT FINAL)

public:
    struct Services {
        Library* library = nullptr;
        const Clock* clock = nullptr;
        std::shared_ptr<SoundServer> soundServer;
        MonotonicClock* timers = nullptr;
        /// Queues the recording for transcription ("Try Again").
        std::function<void(const QUuid&)> enqueue;
        /// Asks the recordings page to confirm deleting the recording.
        std::function<void(const QUuid&)> requestDelete;
    };

    /// Every pointer and function must be set and outlive the model.
    explicit RecordingPaperModel(Services services, QObject* parent = nullptr);
    ~RecordingPaperModel() override;

    QUuid recordingId() const { return m_id; }
    QString recordingIdText() const { return m_id.isNull() ? QString() : m_id.toString(QUuid::WithoutBraces); }
    /// Shows another recording: its own player state, its transcript collapsed.
    void setRecordingId(const QUuid& id);

    bool present() const { return m_recording.has_value(); }
    QString status() const;
    QString kind() const;
    QString title() const;
    QString detailLine() const;
    /// The summary's first sentence; empty when the summary only repeats the transcript.
    QString lede() const;
    /// The summary, for the summary card of a meeting or a file; empty when it only repeats the transcript.
    QString summary() const;
    QStringList tags() const;
    double progress() const;
    QString stageText() const;
    QString failure() const;
    QString warning() const;
    QString noteText() const;
    QString readingLine() const;
    bool showPlayer() const;
    bool showTranscript() const { return m_showTranscript; }
    void setShowTranscript(bool show);
    TranscriptModel* transcript() const { return m_transcript; }
    PlayerBarModel* playerBar() const { return m_playerBar; }
    RecordingPlayer& player() { return *m_player; }

    /// The page came on screen: the audio of a ready recording is opened.
    Q_INVOKABLE void appear();
    /// The page left the screen: playback stops.
    Q_INVOKABLE void disappear();
    bool onScreen() const { return m_onScreen; }

    /// Every keystroke in the title: stored as typed (an empty title too), but on one line: a tab or line
    /// break becomes a space.
    Q_INVOKABLE void setTitle(const QString& title);
    /// Every keystroke in the voice note's editor.
    Q_INVOKABLE void setNote(const QString& text);
    /// The tag field's Return: adds the typed tag when the rules allow it. The field empties either way.
    Q_INVOKABLE void addTag(const QString& draft);
    Q_INVOKABLE void removeTag(const QString& tag);
    /// "Try Again": the recording goes back to the queue.
    Q_INVOKABLE void retry();
    /// The trash button: the recordings page asks the user.
    Q_INVOKABLE void requestDelete();
    /// "Play from here".
    Q_INVOKABLE void playFrom(double seconds);

signals:
    void recordingIdChanged();
    void presentChanged();
    void statusChanged();
    void titleChanged();
    void detailsChanged();
    void summaryChanged();
    void tagsChanged();
    void progressChanged();
    void errorChanged();
    void noteTextChanged();
    void readingLineChanged();
    void showTranscriptChanged();

private:
    void refresh();
    void loadPlayerIfReady();
    void followPlayback();

    Services m_services;
    std::unique_ptr<RecordingPlayer> m_player;
    TranscriptModel* m_transcript;
    PlayerBarModel* m_playerBar;
    QUuid m_id;
    std::optional<Recording> m_recording;
    QString m_detailLine;
    bool m_summaryRepeats = false;
    QString m_readingLine;
    bool m_showTranscript = false;
    bool m_onScreen = false;
    /// The audio files the player was loaded with for this recording, once it was ready.
    std::optional<QStringList> m_loadedFiles;
};

} // namespace talvo
