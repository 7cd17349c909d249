#pragma once

// The languages the Whisper engine can be told to listen for: the names and codes of its tokenizer's
// language table, with the other names some of those languages go by (castilian and spanish are both
// "es"). Names are lower-case English, as the table has them.

#include <QList>
#include <QString>

namespace talvo {

struct WhisperLanguage {
    QString name; ///< lower-case English ("haitian creole")
    QString code; ///< the Whisper language code ("ht")
};

/// The 100 languages of the tokenizer in its own order, then the 12 other names.
const QList<WhisperLanguage>& whisperLanguageTable();

} // namespace talvo
