#pragma once

// What the inspector of one recording works out, as plain functions that its view-model and the tests
// share: who spoke and how much, the rename rule of a speaker row, the information rows and the mail
// link of a follow-up e-mail.

#include "model/Records.h"
#include "model/SpeechEngineChoice.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>

namespace talvo::inspector {

/// The segments of each speaker in transcript order; segments without a speaker go under the empty
/// name. An empty transcript gives an empty mapping.
QMap<QString, QList<TranscriptSegment>> groupSegmentsBySpeaker(const QList<TranscriptSegment>& segments);

struct SpeakerShare {
    QString name;
    qint64 words = 0;
    /// Whole percent of all the transcript's words, rounded down; unlabelled words count in the total.
    int share = 0;
};
/// One entry per distinct speaker name, sorted by code point ("Zed" before "alice").
QList<SpeakerShare> speakerShares(const QList<TranscriptSegment>& segments);

/// The text a speaker row's name field starts with: empty for the generic labels ("Them", "Speaker …"),
/// the name itself otherwise.
QString renameDraft(const QString& name);
/// The new name a committed field gives `name`: the draft trimmed, when it is not empty, differs from
/// `name` and is not "You"; otherwise nothing is renamed.
std::optional<QString> renameTarget(const QString& name, const QString& draft);

struct InfoRow {
    QString label;
    QString value;
};

/// What the information rows read of the settings.
struct SpeechSettings {
    SpeechEngineChoice engine = SpeechEngineChoice::automatic;
    QString localeID;
    QString whisperLanguage;
    bool whisperInstalled = false;
    bool analyzerAvailable = false;
};

/// The "Language" row: "Detected automatically" for Whisper on "auto", else the language's name in the
/// user's language, else the identifier.
QString languageValue(const SpeechSettings& settings);
/// The "Speech model" row: the engine files would be transcribed with now.
QString speechModelValue(const SpeechSettings& settings);
/// "Recorded": the date with an abbreviated month and the short time, in the locale's order.
QString recordedValue(const QDateTime& date);
/// Recorded, Length, App (with an app), Speakers (meetings), Words, Language and Speech model.
QList<InfoRow> infoRows(const Recording& recording, int speakerCount, const SpeechSettings& settings);

/// The draft as a mail link: "mailto:?subject=…&body=…", the subject taken from a first line
/// "Subject: …" (any case) when a line feed follows it, else "Follow-up" with the whole draft as the body.
/// Every character but the unreserved ones is percent-encoded, so "&", "#", "+", "%", "=", "?" and line
/// breaks reach the mail program as they were.
QUrl mailLink(const QString& draft);
/// The longest link a mail program is handed: the link goes to it as one command-line argument, which
/// Linux takes up to 128 KiB long.
inline constexpr qsizetype longestMailLink = 120 * 1024;
/// The subject and body mailLink() puts into the link.
struct MailParts {
    QString subject;
    QString body;
};
MailParts mailParts(const QString& draft);

} // namespace talvo::inspector
