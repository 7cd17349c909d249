#pragma once

// The error that the capture and audio-file code throws; its message is what the user sees.

#include "model/UserError.h"

#include <QString>

namespace talvo {

class AudioError : public UserError {
public:
    enum class Case { unreadable, noMicrophone, noDisplay };

    /// "Couldn't read the audio in “name”." `name` is the file's name, not its path.
    static AudioError unreadable(const QString& fileName) { return AudioError(Case::unreadable, fileName); }
    static AudioError noMicrophone() { return AudioError(Case::noMicrophone, {}); }
    /// Thrown when there is nothing to capture the computer's sound from.
    static AudioError noDisplay() { return AudioError(Case::noDisplay, {}); }

    Case kind() const { return m_case; }
    QString fileName() const { return m_fileName; }
    QString message() const override;

    bool operator==(const AudioError& other) const {
        return m_case == other.m_case && m_fileName == other.m_fileName;
    }

private:
    AudioError(Case c, QString fileName) : m_case(c), m_fileName(std::move(fileName)) {}
    Case m_case;
    QString m_fileName;
};

} // namespace talvo
