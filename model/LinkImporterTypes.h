#pragma once

// The link importer's error and result types. They live here, beneath the recordings pipeline, because
// the Whisper model downloads throw the same error.

#include "model/UserError.h"

#include <QString>

#include <chrono>
#include <optional>

namespace talvo::LinkImporter {

/// A direct download holds one block of this size in memory and writes the file block by block.
inline constexpr qint64 chunkSize = 1024 * 1024;
/// Progress of a direct download is reported at most this often.
inline constexpr std::chrono::milliseconds progressInterval{300};

class LinkError : public UserError {
public:
    enum class Case { notFound, download, unsupported };

    /// "Couldn't find " + what + "."
    static LinkError notFound(const QString& what) { return LinkError(Case::notFound, what); }
    /// "Download failed: " + detail
    static LinkError download(const QString& detail) { return LinkError(Case::download, detail); }
    static LinkError unsupported() { return LinkError(Case::unsupported, {}); }

    Case kind() const { return m_case; }
    QString payload() const { return m_payload; }
    QString message() const override;

    bool operator==(const LinkError& other) const = default;

private:
    LinkError(Case c, QString payload) : m_case(c), m_payload(std::move(payload)) {}
    Case m_case;
    QString m_payload;
};

/// The audio behind a link, downloaded into a recording's folder.
struct Fetched {
    QString fileName; ///< the audio file's name inside the recording's folder
    QString title;
    QString source; ///< where the audio came from: channel, show or host
    std::optional<double> duration;
};

} // namespace talvo::LinkImporter
