/*
 * Turns errors into text; what() keeps its UTF-8 bytes in the object so the returned pointer stays
 * valid.
 */
#include "model/UserError.h"

namespace talvo {

const char* UserError::what() const noexcept {
    m_what = message().toUtf8();
    return m_what.constData();
}

QString describe(const std::exception& error) {
    if (const auto* user = dynamic_cast<const UserError*>(&error))
        return user->message();
    return QString::fromUtf8(error.what());
}

} // namespace talvo
