#pragma once

// What the recordings views say and decide about one recording or one kind, as plain functions so the
// list, the rows and the tests share one version: the kind's texts, a row's meta line and preview, the
// status badge, the delete dialog's title and the link field's text.

#include "model/Records.h"

#include <QString>

#include <optional>

namespace talvo::recordings {

/// The texts, colour and symbols of one kind's page.
struct KindTexts {
    QString tint;         ///< the theme colour's name ("tintRed")
    QString word;         ///< the dialog's fallback word ("meeting")
    QString searchPrompt; ///< "Search meetings…"
    QString newSymbol;
    QString newTitle;
    QString emptySymbol;
    QString emptyTitle;
    QString emptyDescription;
};
KindTexts kindTexts(RecordingKind kind);

/// The length and the meeting app, joined with " · "; empty when the recording has neither.
QString metaLine(const Recording& recording);
/// The row's second line: the summary when set (even empty), else the note when set, else the first
/// transcript line; trimmed. Empty: no second line.
QString preview(const Recording& recording);

/// What the status badge draws.
enum class Badge { none, recording, spinner, percent, failed };
Badge badgeOf(const Recording& recording);
/// "42%": the progress as a whole percentage rounded toward zero. Progress read from a file may lie
/// outside 0…1 or not be a number: it is held to 0…1 first, so the text is always 0% to 100%.
QString percentText(double progress);
/// The badge's text: "Recording", the percentage, or empty.
QString badgeText(const Recording& recording);

/// "Delete “TITLE”?", with the kind's word when no title is known; an empty title stays empty.
QString deleteDialogTitle(RecordingKind kind, const std::optional<QString>& title);
inline const QString deleteDialogMessage =
    QStringLiteral("The audio and transcript go to the Trash, so you can still get them back from there.");

/// The link field's text as it is submitted: without white space and line breaks at either end.
QString trimmedLink(const QString& text);

} // namespace talvo::recordings
