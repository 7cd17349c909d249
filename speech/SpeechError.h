#pragma once

// The error that the speech engines throw when they cannot start; its message is what the user sees.

#include "model/UserError.h"

#include <QString>

namespace talvo {

class SpeechError : public UserError {
public:
    enum class Case { unsupportedLanguage, onDeviceUnavailable, notAuthorized, unavailable };

    /// `language` is the display name of the language concerned (see localeDisplayName).
    static SpeechError unsupportedLanguage(const QString& language) {
        return SpeechError(Case::unsupportedLanguage, language);
    }
    static SpeechError onDeviceUnavailable(const QString& language) {
        return SpeechError(Case::onDeviceUnavailable, language);
    }
    static SpeechError notAuthorized() { return SpeechError(Case::notAuthorized, {}); }
    static SpeechError unavailable() { return SpeechError(Case::unavailable, {}); }

    Case kind() const { return m_case; }
    QString language() const { return m_language; }
    QString message() const override;

    bool operator==(const SpeechError&) const = default;

private:
    SpeechError(Case c, QString language) : m_case(c), m_language(std::move(language)) {}
    Case m_case;
    QString m_language;
};

/// The name of a language as the user's own locale writes it ("German (Switzerland)" for "de_CH" in an
/// English session); the identifier itself when no name is known for it.
QString localeDisplayName(const QString& localeIdentifier);
/// The same, named in the given display locale.
QString localeDisplayName(const QString& localeIdentifier, const QString& displayLocale);

} // namespace talvo
