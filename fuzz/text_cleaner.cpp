// The text cleaner over any text (valid UTF-8 or not, decoded as dictation decodes it) with a dictionary and
// snippets in force, each option set by the first bytes, and the spoken-commands and number-words passes
// alone. It never fails and gives valid text; cleaning takes no longer than the fuzzer's time bound.

#include "fuzz/FuzzSupport.h"
#include "textcleaner/TextCleaner.h"
#include "textcleaner/TextCleanerPasses.h"

using namespace talvo;

namespace {

QList<DictionaryEntry> dictionary(const QString& heard, const QString& written) {
    DictionaryEntry entry;
    entry.id = QUuid::fromString(u"6F1C2A4E-5B7D-4E8F-9A0B-1C2D3E4F5A6B");
    entry.heard = heard;
    entry.written = written;
    DictionaryEntry fixed;
    fixed.id = QUuid::fromString(u"7F1C2A4E-5B7D-4E8F-9A0B-1C2D3E4F5A6B");
    fixed.heard = QStringLiteral("cooper nettys, cube or nettys");
    fixed.written = QStringLiteral("Kubernetes");
    return {entry, fixed};
}

QList<Snippet> snippets(const QString& trigger, const QString& text) {
    Snippet snippet;
    snippet.id = QUuid::fromString(u"8F1C2A4E-5B7D-4E8F-9A0B-1C2D3E4F5A6B");
    snippet.trigger = trigger;
    snippet.text = text;
    Snippet fixed;
    fixed.id = QUuid::fromString(u"9F1C2A4E-5B7D-4E8F-9A0B-1C2D3E4F5A6B");
    fixed.trigger = QStringLiteral("my address");
    fixed.text = QStringLiteral("12 Main Street\nSpringfield");
    return {snippet, fixed};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString languages[] = {
        QStringLiteral("en"), QStringLiteral("de"),  QStringLiteral("es"), QStringLiteral("fr"),
        QStringLiteral("ja"), QStringLiteral("yue"), QStringLiteral("ru"), QString()};
    fuzz::Input input(data, size);
    const uint8_t flags = input.byte();
    const uint8_t more = input.byte();
    const QString heard = QString::fromUtf8(input.piece());
    const QString written = QString::fromUtf8(input.piece());
    const QString trigger = QString::fromUtf8(input.piece());
    const QString expansion = QString::fromUtf8(input.piece());
    const QString text = QString::fromUtf8(input.rest());

    TextCleaner::Options options;
    options.removeFillers = flags & 1;
    options.spokenPunctuation = flags & 2;
    options.numbersAsFigures = flags & 4;
    options.category = AppCategory((flags >> 3) % 4);
    options.language = languages[more % 8];
    options.dictionary = dictionary(heard, written);
    options.snippets = snippets(trigger, expansion);
    if (more & 8)
        options.isKnownWord = [](const QString& word) { return word.size() % 3 == 0; };

    const QString cleaned = TextCleaner::clean(text, options);
    // Invalid UTF-8 arrives as replacement characters, so every text here is whole: so is the result.
    FUZZ_EXPECT(cleaned.isValidUtf16(), "the cleaner broke a character apart");

    // The passes alone.
    (void)TextCleaner::applyScratchThat(text, {QStringLiteral("borra eso")});
    (void)TextCleaner::removeEnglishFillers(text);
    (void)TextCleaner::applyEnglishPunctuation(text);
    (void)TextCleaner::convertNumbers(text);
    const std::optional<qint64> number = TextCleaner::parseNumberWords(text.split(u' ', Qt::SkipEmptyParts));
    if (number)
        FUZZ_EXPECT(*number >= 0, text.toStdString());
    return 0;
}
