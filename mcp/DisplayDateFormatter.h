#pragma once

// The one date form every text of the MCP server uses: the locale's medium date style and short time
// style ("Jan 5, 2025, 3:41 PM" in US English), in the process's locale and time zone.

#include <QDateTime>
#include <QString>

#include <memory>

namespace talvo {

class DisplayDateFormatter {
public:
    /// Empty arguments take the process defaults (LC_ALL / LC_MESSAGES / LANG, and TZ).
    explicit DisplayDateFormatter(const QString& localeId = {}, const QString& timeZoneId = {});
    ~DisplayDateFormatter();
    DisplayDateFormatter(const DisplayDateFormatter&) = delete;
    DisplayDateFormatter& operator=(const DisplayDateFormatter&) = delete;

    QString format(const QDateTime& date) const;

private:
    struct Format;
    std::unique_ptr<Format> m_format;
};

} // namespace talvo
