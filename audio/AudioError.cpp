/*
 * Turns the kind of an audio error into the sentence for the user; only an unreadable file adds
 * its name.
 */
#include "audio/AudioError.h"

namespace talvo {

QString AudioError::message() const {
    switch (m_case) {
    case Case::unreadable:
        return QStringLiteral("Couldn't read the audio in \u201C") + m_fileName + QStringLiteral("\u201D.");
    case Case::noMicrophone:
        return QStringLiteral(
            "No microphone is available. Connect one or pick an input in the sound settings.");
    case Case::noDisplay:
        return QStringLiteral("Couldn't find a display to capture system audio from.");
    }
    // Reached only by a value outside the enum.
    return {};
}

} // namespace talvo
