#pragma once

// Character classes by Unicode general category, shared by everything that splits text into words.

#include <QChar>

namespace talvo {

/// A combining mark (category M).
inline bool isMark(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

/// A letter or a combining mark (categories L and M).
inline bool isLetter(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
        return true;
    default:
        return isMark(c);
    }
}

/// A letter, a combining mark or a number (categories L, M and N).
inline bool isAlphanumeric(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return isLetter(c);
    }
}

} // namespace talvo
