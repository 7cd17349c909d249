#pragma once

// The write-ups that the on-device language model makes of recordings. They live here, beneath the
// write-up code, because the library stores them into recordings.

#include <QString>
#include <QStringList>

#include <optional>

namespace talvo::AIWriter {

/// The write-up of a meeting or of an imported file.
struct MeetingNotes {
    std::optional<QString> summary;
    QStringList tasks;               ///< to-dos, in order
    std::optional<QString> followUp; ///< a suggested follow-up e-mail
    std::optional<QString> error;
};

/// The write-up of a voice note.
struct VoiceNote {
    QString title; ///< may be empty: the recording then keeps its title
    QString body;
    QStringList highlights;
    QStringList tasks;
    std::optional<QString> error;
};

} // namespace talvo::AIWriter
