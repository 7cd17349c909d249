/*
 * Turns a QDateTime into display text through an ICU formatter that the constructor builds once
 * and format reuses. The ICU object sits in a struct the header only declares, which keeps ICU's
 * headers out of the including files. When ICU yields no formatter, the constructor leaves the
 * pointer null and format falls back to ISO text in UTC.
 */
#include "mcp/DisplayDateFormatter.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace talvo {

struct DisplayDateFormatter::Format {
    std::unique_ptr<icu::DateFormat> icu;
};

DisplayDateFormatter::DisplayDateFormatter(const QString& localeId, const QString& timeZoneId) {
    const icu::Locale locale =
        localeId.isEmpty() ? icu::Locale::getDefault() : icu::Locale(localeId.toUtf8().constData());
    m_format = std::make_unique<Format>();
    m_format->icu.reset(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, locale));
    if (m_format->icu && !timeZoneId.isEmpty()) {
        const QByteArray zone = timeZoneId.toUtf8();
        m_format->icu->adoptTimeZone(
            icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone.constData())));
    }
}

// Defaulted here, where Format is complete: unique_ptr needs the full type to delete it.
DisplayDateFormatter::~DisplayDateFormatter() = default;

QString DisplayDateFormatter::format(const QDateTime& date) const {
    if (!m_format->icu) // ICU without locale data: still one fixed form rather than nothing
        return date.toUTC().toString(Qt::ISODate);
    icu::UnicodeString out;
    m_format->icu->format(static_cast<UDate>(date.toMSecsSinceEpoch()), out);
    // Both strings hold UTF-16, so the units are copied as they are; the length is passed because
    // the buffer need not end in a null.
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

} // namespace talvo
