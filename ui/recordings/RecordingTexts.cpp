/*
 * Turns a recording, or just its kind, into the short texts a list of recordings and its delete
 * dialog show. The functions keep no state and only read their arguments; badgeOf() makes the
 * choice that badgeText() then words, and kindTexts() supplies the fallback word for a recording
 * without a title.
 */
#include "ui/recordings/RecordingTexts.h"

#include <cmath>

namespace talvo::recordings {

// The strings fill KindTexts by position, so all three lists must keep the same order as its
// fields.
KindTexts kindTexts(RecordingKind kind) {
    switch (kind) {
    case RecordingKind::meeting:
        return {QStringLiteral("tintRed"),
                QStringLiteral("meeting"),
                QStringLiteral("Search meetings\u2026"),
                QStringLiteral("record.circle"),
                QStringLiteral("New Meeting"),
                QStringLiteral("person.2.fill"),
                QStringLiteral("No meetings yet"),
                QStringLiteral(
                    "Record Zoom, Meet, Teams, FaceTime or Slack calls. Your mic and the call are recorded "
                    "separately, and no bot joins.")};
    case RecordingKind::note:
        return {QStringLiteral("tintAmber"),
                QStringLiteral("voice note"),
                QStringLiteral("Search notes\u2026"),
                QStringLiteral("record.circle"),
                QStringLiteral("New Voice Note"),
                QStringLiteral("mic.fill"),
                QStringLiteral("No voice notes yet"),
                QStringLiteral("Talk through an idea and get a written note with highlights and to-dos.")};
    case RecordingKind::file:
        break;
    }
    return {QStringLiteral("tintPurple"),
            QStringLiteral("file"),
            QStringLiteral("Search files\u2026"),
            QStringLiteral("plus"),
            QStringLiteral("Transcribe a File\u2026"),
            QStringLiteral("waveform"),
            QStringLiteral("Drop a file here"),
            QStringLiteral("Drop MP3, M4A, WAV, AIFF, FLAC, MP4 or MOV files, or paste a YouTube, Apple "
                           "Podcasts or podcast feed link. Only the audio is downloaded; transcription "
                           "happens on your computer.")};
}

// A zero duration or a blank app name drops its part together with the separator, so the line can
// be empty.
QString metaLine(const Recording& recording) {
    QStringList parts;
    if (recording.duration > 0)
        parts << timeLabel(recording.duration);
    if (recording.appName && !recording.appName->trimmed().isEmpty())
        parts << *recording.appName;
    return parts.join(QStringLiteral(" \u00B7 "));
}

// The first source that is set wins, even when it is blank: a summary of spaces gives an empty
// preview and the note text is not tried.
QString preview(const Recording& recording) {
    if (recording.summary)
        return recording.summary->trimmed();
    if (recording.noteText)
        return recording.noteText->trimmed();
    if (!recording.segments.isEmpty())
        return recording.segments.first().text.trimmed();
    return {};
}

Badge badgeOf(const Recording& recording) {
    switch (recording.status) {
    case Recording::Status::recording:
        return Badge::recording;
    case Recording::Status::transcribing:
        return recording.progress ? Badge::percent : Badge::spinner;
    case Recording::Status::failed:
        return Badge::failed;
    case Recording::Status::ready:
        break;
    }
    return Badge::none;
}

// Cuts instead of rounding, so 0.999 shows 99% and 100% appears only at 1 or above. NaN is caught
// first because clamping would let it through to the integer conversion, which is undefined for
// it.
QString percentText(double progress) {
    const double held = std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
    return QString::number(qint64(std::trunc(held * 100))) + u'%';
}

QString badgeText(const Recording& recording) {
    switch (badgeOf(recording)) {
    case Badge::recording:
        return QStringLiteral("Recording");
    // Reading the optional is sound because badgeOf() answers percent only when progress is set.
    case Badge::percent:
        return percentText(*recording.progress);
    default:
        return {};
    }
}

// Only an unset title falls back to the kind's word, as in: Delete “voice note”?
QString deleteDialogTitle(RecordingKind kind, const std::optional<QString>& title) {
    return QStringLiteral("Delete \u201C") + title.value_or(kindTexts(kind).word) + QStringLiteral("\u201D?");
}

QString trimmedLink(const QString& text) {
    return text.trimmed();
}

} // namespace talvo::recordings
