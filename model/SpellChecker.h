#pragma once

// The system spell checker the dictionary's correction by sound asks whether a token is a real word:
// a Hunspell dictionary chosen by locale.

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

class Hunspell;

namespace talvo {

class SpellChecker {
public:
    /// Uses the first dictionary found in `folders`: the locale's own ("de_DE"), another of the same
    /// language ("de_AT"), then American English.
    SpellChecker(const QStringList& folders, const QString& localeId);
    ~SpellChecker();
    SpellChecker(const SpellChecker&) = delete;
    SpellChecker& operator=(const SpellChecker&) = delete;

    /// The system's Hunspell folders, where `SpellChecker(systemFolders(), locale)` finds the dictionaries.
    static QStringList systemFolders();

    /// The name of the dictionary in use ("en_US"), empty when none was found.
    QString dictionaryName() const { return m_name; }

    /// Whether every word of `text` (split at whitespace) is spelled correctly; blank text is. Without a
    /// dictionary every word counts as known, so nothing is ever corrected on a guess. Any thread.
    bool isKnownWord(const QString& text) const;

private:
    QString m_name;
    bool m_utf8 = true;
    std::unique_ptr<Hunspell> m_hunspell;
    mutable std::mutex m_mutex; // Hunspell keeps state between calls
};

} // namespace talvo
