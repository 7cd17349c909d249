#pragma once

// Reads a URL from its raw text. QUrl lower-cases the scheme and the host and cannot tell a bare
// query item ("url") from an empty one ("url="); links of our scheme are compared case-sensitively
// and need both distinctions, so they are split here by hand.

#include <QString>

#include <optional>

namespace talvo {

struct URLParts {
    QString scheme;
    /// Percent-decoded; nothing when the URL has no authority or an empty host.
    std::optional<QString> host;
    /// The raw query between "?" and "#"; nothing when the URL has no "?".
    std::optional<QString> query;
};

/// Splits a valid URL (strict RFC 3986 syntax); nothing for text that is not one or has no scheme.
std::optional<URLParts> splitURL(const QString& text);

/// The percent-decoded value of the first query item named exactly `name`; nothing when there is no
/// such item or it has no "=".
std::optional<QString> queryItemValue(const QString& query, const QString& name);

} // namespace talvo
