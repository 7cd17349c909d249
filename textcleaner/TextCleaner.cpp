#include "textcleaner/TextCleaner.h"

#include "textcleaner/TextCleanerPasses.h"

namespace talvo::TextCleaner {

QString snippetPlaceholder(qsizetype index) {
    return QChar(0xE000) + QString::number(index) + QChar(0xE001);
}

QString markupPlaceholder(qsizetype index) {
    return QChar(0xE002) + QString::number(index) + QChar(0xE003);
}

Options fullEnglishCleanup() {
    Options options;
    options.removeFillers = true;
    options.spokenPunctuation = true;
    options.numbersAsFigures = true;
    options.category = AppCategory::general;
    options.language = QStringLiteral("en");
    return options;
}

QString clean(const QString& raw, const Options& options) {
    QString text = raw.trimmed();
    if (text.isEmpty())
        return QString();

    // A snippet spoken as the whole utterance is pasted exactly as the user stored it.
    if (std::optional<QString> whole = matchWholeSnippet(text, options.snippets))
        return *whole;

    // Inline snippets hide behind placeholders until the very end, so no pass touches their text.
    QStringList placeholders;
    text = protectSnippets(text, options.snippets, placeholders);

    text = applyDictionary(text, options.dictionary, options.isKnownWord);

    const bool english = options.language == u"en";
    const std::optional<LanguagePack> pack = languagePack(options.language);

    text = applyScratchThat(text, pack ? pack->deletePhrases : QStringList());

    if (options.removeFillers) {
        if (english)
            text = removeEnglishFillers(text);
        if (pack)
            text = stripPackFillers(text, pack->fillers, pack->unspacedScript);
    }
    if (options.spokenPunctuation) {
        if (english)
            text = applyEnglishPunctuation(text);
        if (pack)
            text = applyPackPunctuation(text, pack->punctuation, pack->unspacedScript);
    }
    if (options.numbersAsFigures && english)
        text = convertNumbers(text);

    // Markup, including what the spoken commands just wrote ("slash", "at sign"), is hidden from the
    // closing passes; snippets hidden inside it come back after it.
    QStringList markup;
    text = protectMarkup(text, markup);
    text = normalizeSpacing(text);
    if (options.category != AppCategory::code)
        text = capitalizeSentences(text, english);
    text = dropChatFinalPeriod(text, options.category);

    for (qsizetype i = 0; i < markup.size(); ++i)
        text.replace(markupPlaceholder(i), markup[i]);
    for (qsizetype i = 0; i < placeholders.size(); ++i)
        text.replace(snippetPlaceholder(i), placeholders[i]);
    return text;
}

} // namespace talvo::TextCleaner
