/*
 * Carries out requests from menus, links and notifications by passing them to the recorder, the
 * navigation state or a callback. Menu commands call the methods directly, while handleURL and
 * handleNotificationResponse first decode their input and then mostly use the same methods. A
 * missing recorder, chooser, pasteboard or callback turns its part of a request into nothing. The
 * navigation state is used without a check, so `appState` must be set.
 */
#include "app/ShellActions.h"

#include "app/TalvoURL.h"
#include "app/launch/LinkActions.h"

#include "model/RecordJson.h"
#include "model/RecorderControl.h"
#include "platform/FileChooser.h"
#include "platform/Notifications.h"
#include "platform/Pasteboard.h"
#include "recordings/MeetingDetector.h"

#include <QMimeDatabase>

#include <set>

namespace talvo {

namespace {

/// Every file type the desktop knows as audio or video, as one dialog filter.
QString audioAndVideoFilter() {
    // Several types can share a pattern. The set keeps each one once and in sorted order, so
    // "*.ogg" listed by both an audio and a video type appears a single time.
    std::set<QString> patterns;
    for (const QMimeType& type : QMimeDatabase().allMimeTypes()) {
        if (!type.name().startsWith(QLatin1String("audio/")) &&
            !type.name().startsWith(QLatin1String("video/")))
            continue;
        for (const QString& pattern : type.globPatterns())
            patterns.insert(pattern);
    }
    QStringList list(patterns.begin(), patterns.end());
    // Qt's name filter form, with the patterns separated by spaces, as in "Audio and video files
    // (*.flac *.mp3)".
    return QStringLiteral("Audio and video files (%1)").arg(list.join(u' '));
}

} // namespace

ShellActions::ShellActions(Services services) : m_services(std::move(services)) {}

void ShellActions::startRecording(RecordingKind kind, std::optional<QString> appName) {
    // The returned task is dropped here, which does not cancel it: a QCoro coroutine runs on
    // without its handle.
    if (m_services.recorder)
        m_services.recorder->start(kind, std::move(appName));
}

void ShellActions::stopRecording() {
    if (m_services.recorder)
        m_services.recorder->stop();
}

void ShellActions::bookmark() {
    if (m_services.recorder)
        m_services.recorder->bookmark();
}

void ShellActions::toggleHandsFree() {
    if (m_services.toggleHandsFree)
        m_services.toggleHandsFree();
}

void ShellActions::cycleLanguage() {
    if (m_services.cycleLanguage)
        m_services.cycleLanguage();
}

void ShellActions::checkForUpdates() {
    if (m_services.checkForUpdates)
        m_services.checkForUpdates();
}

void ShellActions::quit() {
    if (m_services.quit)
        m_services.quit();
}

void ShellActions::showSection(SidebarItem item, bool raise) {
    // The section is set first, so the window comes forward already showing it.
    m_services.appState->setSidebar(item);
    if (raise)
        m_services.appState->showMainWindow();
}

void ShellActions::showMainWindow() {
    m_services.appState->showMainWindow();
}

void ShellActions::reopen() {
    m_services.appState->reopen();
}

void ShellActions::chooseFilesToTranscribe() {
    if (!m_services.fileChooser)
        return;
    OpenFilesRequest request;
    request.message = QStringLiteral("Choose audio or video files to transcribe");
    request.nameFilters = {audioAndVideoFilter()};
    request.allowsMultiple = true;
    const QList<QUrl> files = m_services.fileChooser->chooseFilesToOpen(request);
    // The early return matters: transcribeFiles would bring up the main window even for an empty
    // list.
    if (files.isEmpty())
        return;
    transcribeFiles(files);
}

void ShellActions::transcribeFiles(const QList<QUrl>& files) {
    if (m_services.recorder && !files.isEmpty())
        m_services.recorder->importFile(files);
    showMainWindow();
}

void ShellActions::transcribeLinkFromClipboard() {
    if (m_services.pasteboard && m_services.recorder) {
        // Only the first clipboard item counts, and only its "text/plain" data, read as UTF-8.
        // Whether that text is a link is not checked here; it goes to importLink as it is.
        const QList<PasteboardItem> items = m_services.pasteboard->items();
        const QString plainText = QStringLiteral("text/plain");
        if (!items.isEmpty() && items.first().contains(plainText))
            m_services.recorder->importLink(QString::fromUtf8(items.first().value(plainText)));
    }
    showMainWindow();
}

void ShellActions::handleURL(const QString& text) {
    const auto url = splitURL(text);
    if (!url || url->scheme != QLatin1String("talvo"))
        return;
    // The host part of the link picks the action. The history, ask and open links raise the main
    // window; those that record, dictate or transcribe leave it as it is.
    switch (linkAction(url->host)) {
    case LinkAction::note:
        startRecording(RecordingKind::note);
        break;
    case LinkAction::meeting:
        startRecording(RecordingKind::meeting);
        break;
    case LinkAction::stop:
        stopRecording();
        break;
    case LinkAction::dictate:
        toggleHandsFree();
        break;
    case LinkAction::history:
        showSection(SidebarItem::history, true);
        break;
    case LinkAction::transcribe:
        // Without a query, or without a "url" item in it, there is nothing to import and the link
        // is ignored.
        if (!url->query)
            return;
        if (const auto link = queryItemValue(*url->query, QStringLiteral("url")); link && m_services.recorder)
            m_services.recorder->importLink(*link);
        break;
    case LinkAction::ask:
        showSection(SidebarItem::ask, true);
        break;
    case LinkAction::open:
        showMainWindow();
        break;
    }
}

void ShellActions::handleNotificationResponse(const NotificationResponse& response) {
    // Closing a notification is no request.
    if (response.action == Notifications::dismissAction)
        return;
    // The meeting detector's offer to record a call.
    if (response.category == MeetingDetector::category) {
        // A click on the notification itself counts as a yes, like its record button. Other
        // answers end here, so an offer never reaches the recording lookup below.
        if (response.action != MeetingDetector::recordAction &&
            response.action != Notifications::defaultAction)
            return;
        // A missing "app" entry yields an invalid QVariant, so the recording starts with no app
        // name instead of an empty one.
        const QVariant app = response.userInfo.value(QStringLiteral("app"));
        startRecording(RecordingKind::meeting,
                       app.typeId() == QMetaType::QString ? std::optional(app.toString()) : std::nullopt);
        return;
    }
    // Other notifications matter only if they name a recording: an entry that is missing, is not a
    // string or does not parse as a UUID is ignored, and the window stays as it is.
    const QVariant recording = response.userInfo.value(QStringLiteral("recording"));
    if (recording.typeId() != QMetaType::QString)
        return;
    const auto id = recordjson::parseUuid(recording.toString().toStdString());
    if (!id)
        return;
    // Selected before the window is shown, so it opens on that recording.
    m_services.appState->selectRecording(*id);
    m_services.appState->showMainWindow();
}

} // namespace talvo
