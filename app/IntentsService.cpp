/*
 * Turns method calls from the session bus into calls on Intents and sends the result or a bus
 * error back. Slots that wait mark the message for a delayed reply, start a coroutine and return
 * an empty string that QtDBus then ignores; the coroutine sends the real answer when its task
 * ends. Slots that know their answer at once simply return it. Exceptions from both kinds of slot
 * go through errorReply, so a caller sees the same error names either way.
 */
#include "app/IntentsService.h"

#include "app/FocusFilter.h"
#include "app/Intents.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace talvo {

namespace {

// The error name follows the exception's dynamic type. The nothingYet case gives "NothingYet" and
// any other IntentError gives "NotRecording", so a new Case needs its own branch here. Other
// exceptions become "Failed" with the text of describe().
QDBusMessage errorReply(const QDBusMessage& call, const std::exception& error) {
    if (const auto* intent = dynamic_cast<const IntentError*>(&error)) {
        const QString name = intent->kind() == IntentError::Case::nothingYet ? QStringLiteral("NothingYet")
                                                                            : QStringLiteral("NotRecording");
        return call.createErrorReply(IntentsService::errorName(name), intent->message());
    }
    return call.createErrorReply(IntentsService::errorName(QStringLiteral("Failed")), describe(error));
}

// Not a member: the frame must not depend on the service, which may go before a transcription ends.
// Coroutines here await only named tasks: GCC 12 mishandles temporaries inside a co_await expression.
QCoro::Task<> answerWhenDone(QCoro::Task<QString> task, QDBusMessage call, QDBusConnection bus) {
    QDBusMessage reply;
    try {
        // The task, message and connection are parameters by value, so the coroutine frame owns
        // them: the slot that started this may have returned long before the wait ends.
        const QString text = co_await std::move(task);
        reply = call.createReply(text);
    } catch (const std::exception& error) {
        reply = errorReply(call, error);
    }
    bus.send(reply);
}

// Holds `fd` in the coroutine frame across the wait, because transcribeData needs the descriptor
// open until its task ends. `intents` is used only before the first suspension.
QCoro::Task<QString> transcribeHeld(Intents& intents, std::shared_ptr<QDBusUnixFileDescriptor> fd, QString name,
                                    bool timestamps) {
    QCoro::Task<QString> transcription = intents.transcribeData(fd->fileDescriptor(), name, timestamps);
    QString text = co_await std::move(transcription);
    co_return text;
}

} // namespace

QString IntentsService::interfaceName() {
    return QString::fromLatin1(build::appId) + QStringLiteral(".Intents");
}

QString IntentsService::errorName(const QString& error) {
    return QString::fromLatin1(build::appId) + QStringLiteral(".Error.") + error;
}

// As the adaptor's parent, `busObject` is also the object through which QtDBus finds this
// interface.
IntentsService::IntentsService(Intents& intents, FocusFilter* focus, QDBusConnection bus, QObject* busObject)
    : QDBusAbstractAdaptor(busObject), m_intents(intents), m_focus(focus), m_bus(std::move(bus)) {}

void IntentsService::replyLater(const QDBusMessage& call, QCoro::Task<QString> task) {
    // This comes before the task is awaited, and before the slot returns: otherwise QtDBus would
    // send the slot's empty string as the answer. The coroutine's own task is not kept, as a QCoro
    // task runs on without its handle.
    call.setDelayedReply(true);
    answerWhenDone(std::move(task), call, m_bus);
}

void IntentsService::replyError(const QDBusMessage& call, const std::exception& error) {
    // The slots that call this still have to return a string. Without the delayed mark the caller
    // would be sent that empty string as well as the error.
    call.setDelayedReply(true);
    m_bus.send(errorReply(call, error));
}

void IntentsService::replyInvalid(const QDBusMessage& call, const QString& text) {
    call.setDelayedReply(true);
    m_bus.send(call.createErrorReply(QDBusError::InvalidArgs, text));
}

QString IntentsService::StartMeetingRecording(const QDBusMessage& call) {
    replyLater(call, m_intents.startMeetingRecording());
    return {};
}

QString IntentsService::StartVoiceNote(const QDBusMessage& call) {
    replyLater(call, m_intents.startVoiceNote());
    return {};
}

QString IntentsService::StopRecording(const QDBusMessage& call) {
    replyLater(call, m_intents.stopRecording());
    return {};
}

QString IntentsService::GetLastTranscript(bool includeSummary, const QDBusMessage& call) {
    try {
        return m_intents.lastTranscript(includeSummary);
    } catch (const IntentError& error) {
        replyError(call, error);
        return {};
    }
}

QString IntentsService::GetLastDictation(const QDBusMessage& call) {
    try {
        return m_intents.lastDictation();
    } catch (const IntentError& error) {
        replyError(call, error);
        return {};
    }
}

void IntentsService::ToggleDictation() {
    m_intents.toggleDictation();
}

QString IntentsService::TranscribeFile(const QString& path, bool timestamps, const QDBusMessage& call) {
    // The caller's working folder is not ours: a relative path would name some other file.
    const QUrl url(path);
    const QString local = url.isLocalFile() ? url.toLocalFile() : path;
    if (!QDir::isAbsolutePath(local)) {
        replyInvalid(call, QStringLiteral("Give the file's absolute path: %1").arg(path));
        return {};
    }
    // Opening a named pipe or a device waits for a writer, or reads for ever: only regular files.
    if (!QFileInfo(local).isFile()) {
        // isFile() follows symbolic links and is false for a folder and for a path that does not
        // exist, so a mistyped path gets this answer too.
        replyInvalid(call, QStringLiteral("Not a file: %1").arg(path));
        return {};
    }
    replyLater(call, m_intents.transcribeFile(path, timestamps));
    return {};
}

QString IntentsService::TranscribeFileData(const QDBusUnixFileDescriptor& fd, const QString& name,
                                           bool timestamps, const QDBusMessage& call) {
    // An invalid descriptor would reach transcribeData as -1, so it is answered here as a wrong
    // argument.
    if (!fd.isValid()) {
        replyInvalid(call, QStringLiteral("No file was handed over."));
        return {};
    }
    // The descriptor belongs to the message: a copy keeps it open until the transcription ends.
    replyLater(call, transcribeHeld(m_intents, std::make_shared<QDBusUnixFileDescriptor>(fd), name, timestamps));
    return {};
}

QString IntentsService::TranscribeLink(const QString& link) {
    // The text comes back before the download is done, so it can be the direct reply and needs no
    // delayed one.
    return m_intents.transcribeLink(link);
}

void IntentsService::OpenAsk() {
    m_intents.openAsk();
}

void IntentsService::ApplyFocus(bool offerToRecord, bool startAutomatically, bool muteSounds) {
    if (m_focus)
        m_focus->apply({offerToRecord, startAutomatically, muteSounds});
}

} // namespace talvo
