#pragma once

// The base of the typed errors that operations throw (SpeechError, AudioError, LinkImporter::LinkError,
// OnDeviceAI::AIError, ...). Each carries the message the user sees.

#include <QString>

#include <exception>

namespace talvo {

class UserError : public std::exception {
public:
    /// The text shown to the user: in the heads-up display, a toast, an alert or a recording's errorMessage.
    virtual QString message() const = 0;
    const char* what() const noexcept override;

private:
    mutable QByteArray m_what;
};

/// The description of any error: a UserError's own message, else what() of the exception.
QString describe(const std::exception& error);

} // namespace talvo
