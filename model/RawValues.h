#pragma once

// Enumerations stored by their raw text: the table of raw values is indexed by the case's number.

#include <QLatin1StringView>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <optional>

namespace talvo::rawvalues {

template <typename E, std::size_t N> QString text(E value, const char* const (&names)[N]) {
    return QString::fromLatin1(names[static_cast<std::size_t>(value)]);
}

/// The case whose raw value is exactly `raw` (case-sensitive), or nothing.
template <typename E, std::size_t N> std::optional<E> parse(QStringView raw, const char* const (&names)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
        if (raw == QLatin1StringView(names[i]))
            return static_cast<E>(i);
    }
    return std::nullopt;
}

} // namespace talvo::rawvalues
