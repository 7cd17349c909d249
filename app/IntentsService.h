#pragma once

// The intents on the session bus: the interface "<app id>.Intents" on the running instance's object,
// one method per intent, and ApplyFocus for desktops whose do-not-disturb mode Talvo cannot observe.
// Methods that wait (recording, transcription) answer later, so the bus never holds the main thread;
// a transcription can take longer than a client's default timeout (25 s), so callers give their own.
// A failure is a bus error: "<app id>.Error.NothingYet" and "<app id>.Error.NotRecording" with the
// user's text, "<app id>.Error.Failed" with the message of whatever else failed.
//
// Any program of the user's session may call these, as it may call org.freedesktop.Application.

#include "talvo/BuildConfig.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>

#include <QCoroTask>

namespace talvo {

class FocusFilter;
class Intents;

class IntentsService : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", TALVO_APP_ID_LITERAL ".Intents")
public:
    static QString interfaceName();
    /// "<app id>.Error.<error>".
    static QString errorName(const QString& error);

    /// Joins `busObject`, the object the single instance put on `bus` (see SingleInstance::busObject),
    /// which owns it from then on. `focus` may be null: then ApplyFocus does nothing.
    IntentsService(Intents& intents, FocusFilter* focus, QDBusConnection bus, QObject* busObject);

public slots:
    QString StartMeetingRecording(const QDBusMessage& call);
    QString StartVoiceNote(const QDBusMessage& call);
    QString StopRecording(const QDBusMessage& call);
    QString GetLastTranscript(bool includeSummary, const QDBusMessage& call);
    QString GetLastDictation(const QDBusMessage& call);
    void ToggleDictation();
    QString TranscribeFile(const QString& path, bool timestamps, const QDBusMessage& call);
    QString TranscribeFileData(const QDBusUnixFileDescriptor& fd, const QString& name, bool timestamps,
                               const QDBusMessage& call);
    QString TranscribeLink(const QString& link);
    void OpenAsk();
    void ApplyFocus(bool offerToRecord, bool startAutomatically, bool muteSounds);

private:
    /// Answers `call` when `task` ends.
    void replyLater(const QDBusMessage& call, QCoro::Task<QString> task);
    /// Answers `call` with the error that `error` is.
    void replyError(const QDBusMessage& call, const std::exception& error);
    void replyInvalid(const QDBusMessage& call, const QString& text);

    Intents& m_intents;
    FocusFilter* m_focus;
    QDBusConnection m_bus;
};

} // namespace talvo
