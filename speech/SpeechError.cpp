#include "speech/SpeechError.h"

#include <QLocale>

#include <unicode/uloc.h>

namespace talvo {

QString SpeechError::message() const {
    switch (m_case) {
    case Case::unsupportedLanguage:
        return QStringLiteral("On-device speech recognition doesn't support ") + m_language +
               QStringLiteral(". Pick another language in Settings \u203A Dictation.");
    // The classic recogniser's model comes from a system package; without any speech model (neither that
    // package nor a Whisper model) speech recognition counts as not allowed.
    case Case::onDeviceUnavailable:
        return QStringLiteral("The on-device speech model for ") + m_language +
               QStringLiteral(" isn't installed. Install the pocketsphinx-en-us package, or switch the "
                              "engine in Settings.");
    case Case::notAuthorized:
        return QStringLiteral("Talvo needs a speech model to recognise speech. Install the "
                              "pocketsphinx-en-us package, or download a Whisper model in Settings \u203A "
                              "Languages.");
    case Case::unavailable:
        return QStringLiteral("Speech recognition isn't available right now. Try again in a moment.");
    }
    return {};
}

namespace {

QString icuText(int32_t (*fn)(const char*, const char*, UChar*, int32_t, UErrorCode*), const QByteArray& id,
                const QByteArray& display) {
    UChar buffer[256];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = fn(id.constData(), display.constData(), buffer, 256, &status);
    if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING || length <= 0 || length > 256)
        return {};
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), length);
}

} // namespace

QString localeDisplayName(const QString& localeIdentifier, const QString& displayLocale) {
    QByteArray id = localeIdentifier.toUtf8();
    id.replace('-', '_');
    const QByteArray display = displayLocale.toUtf8().replace('-', '_');
    // ICU makes up a name from the bare codes ("xx (YY)") for languages it does not know; a language name
    // that is just the code means there is no real name.
    char language[64] = {};
    UErrorCode status = U_ZERO_ERROR;
    uloc_getLanguage(id.constData(), language, sizeof language, &status);
    const QString languageName = icuText(uloc_getDisplayLanguage, id, display);
    if (U_FAILURE(status) || language[0] == 0 || languageName.isEmpty() ||
        languageName == QString::fromLatin1(language))
        return localeIdentifier;
    const QString name = icuText(uloc_getDisplayName, id, display);
    return name.isEmpty() ? localeIdentifier : name;
}

QString localeDisplayName(const QString& localeIdentifier) {
    QString display = QLocale().name();
    if (display == QLatin1String("C") || display.isEmpty())
        display = QStringLiteral("en_US");
    return localeDisplayName(localeIdentifier, display);
}

} // namespace talvo
