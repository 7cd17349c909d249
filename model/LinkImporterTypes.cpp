/*
 * Turns a LinkError's case and payload into its sentence; the unsupported case has an empty
 * payload and gets the fixed text after the switch.
 */
#include "model/LinkImporterTypes.h"

namespace talvo::LinkImporter {

QString LinkError::message() const {
    switch (m_case) {
    case Case::notFound:
        return QStringLiteral("Couldn't find ") + m_payload + QLatin1Char('.');
    case Case::download:
        return QStringLiteral("Download failed: ") + m_payload;
    case Case::unsupported:
        break;
    }
    return QStringLiteral("Paste a YouTube, Apple Podcasts, podcast feed or audio file link.");
}

} // namespace talvo::LinkImporter
