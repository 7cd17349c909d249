// Spoken English numbers written as figures.

#include "TextCleanerPasses.h"

namespace talvo::TextCleaner {

// Not written yet: numbers stay as the recogniser wrote them.
QString convertNumbers(const QString& text) {
    return text;
}

} // namespace talvo::TextCleaner
