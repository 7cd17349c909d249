/*
 * Keeps a cleaned version of a sample text. A new sample, or a change to the dictionary, the
 * snippets or a watched setting, leads to refresh, which rebuilds the clean-up options and cleans
 * the whole sample again. outputChanged goes out only when the result differs.
 */
#include "ui/vocabulary/TryItModel.h"

#include "dictation/CleanupOptions.h"
#include "model/Library.h"
#include "model/Prefs.h"
#include "model/TextUnits.h"

namespace talvo {

TryItModel::TryItModel(Services services, QObject* parent) : QObject(parent), m_services(std::move(services)) {
    // Taken from m_services, because the parameter has already been moved from.
    Library* library = m_services.library;
    Prefs* prefs = m_services.prefs;
    connect(library, &Library::dictionaryChanged, this, &TryItModel::refresh);
    connect(library, &Library::snippetsChanged, this, &TryItModel::refresh);
    for (auto signal : {&Prefs::removeFillersChanged, &Prefs::spokenPunctuationChanged,
                        &Prefs::numbersAsFiguresChanged, &Prefs::appAwareFormattingChanged, &Prefs::localeIDChanged,
                        &Prefs::engineChanged, &Prefs::whisperLanguageChanged})
        connect(prefs, signal, this, &TryItModel::refresh);
}

void TryItModel::setInput(const QString& input) {
    if (input == m_input)
        return;
    // Stored before the signal, so that a handler reading input gets the new text.
    m_input = input;
    emit inputChanged();
    refresh();
}

QString TryItModel::shownOutput() const {
    return text::shownStart(m_output);
}

void TryItModel::refresh() {
    QString output;
    // A sample of white space alone skips the cleaner and leaves the output empty.
    if (!m_input.trimmed().isEmpty()) {
        const TextCleaner::Options options =
            cleanupOptions(*m_services.prefs, *m_services.library, AppCategory::general, std::nullopt,
                           m_services.hasInstalledWhisperModel, m_services.isKnownWord);
        output = TextCleaner::clean(m_input, options);
    }
    if (output == m_output)
        return;
    m_output = output;
    emit outputChanged();
}

} // namespace talvo
