// The text cleaner on a dictation of a given number of words, with every pass on, the user's dictionary
// (matched exactly and by sound, with a word test) and snippets, as the dictation controller runs it
// after each utterance; and a short dictation against many near-identical dictionary entries.

#include "textcleaner/TextCleaner.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

using namespace talvo;

namespace {

// A made-up word from an index, so vocabulary entries never collide with ordinary words, nor sound like
// each other: the syllables' consonants are all different, so two words differ by two sounds at least.
QString coined(int i, const char* stem) {
    static const char* syllables[] = {"kis", "pot", "fum", "ner"};
    QString word = QString::fromLatin1(stem);
    for (int n = 0, rest = i; n < 6; ++n, rest /= 4)
        word += QString::fromLatin1(syllables[rest % 4]);
    return word;
}

// The same word with its first "o" sounded as "u": the same phonetic key, so a near miss by sound.
QString nearMiss(QString word) {
    const qsizetype o = word.indexOf(u'o');
    if (o >= 0)
        word[o] = u'u';
    return word.toLower();
}

TextCleaner::Options options(int dictionarySize = 200, int snippetCount = 50) {
    TextCleaner::Options o;
    o.removeFillers = true;
    o.spokenPunctuation = true;
    o.numbersAsFigures = true;
    o.language = u"en"_qs;
    o.category = AppCategory::chat;
    for (int i = 0; i < dictionarySize; ++i)
        o.dictionary.append(
            {QUuid::createUuid(), coined(i, "h") + u", "_qs + coined(i, "k") + u" one"_qs, coined(i, "W")});
    for (int i = 0; i < snippetCount; ++i)
        o.snippets.append({QUuid::createUuid(), u"insert "_qs + coined(i, "s"),
                           u"Snippet text $1 number "_qs + QString::number(i)});
    o.isKnownWord = [](const QString& w) { return w.size() < 6; };
    return o;
}

// Ordinary dictation with fillers, stutters, spoken punctuation, emoji, numbers, heard forms, snippet
// triggers and now and then a walk-back.
QString dictation(int words) {
    const QStringList pool = {
        u"um so I think we should ship the the release on friday comma"_qs,
        u"uh can you check the dashboard question mark"_qs,
        u"the numbers look good at twenty five percent period"_qs,
        u"let me know what you think new line"_qs,
        u"great work everyone thumbs up emoji"_qs,
        u"we can run "_qs + coined(7, "h") + u" on the cluster"_qs,
        u"please send it to "_qs + u"insert "_qs + coined(3, "s") + u" when you can"_qs,
        u"actually no wait scratch that"_qs,
        u"I will follow up with "_qs + coined(42, "k") + u" one tomorrow morning"_qs,
        u"open quote this is important close quote and we need it soon exclamation mark"_qs,
        u"ask "_qs + nearMiss(coined(9, "W")) + u" about the twenty two tickets"_qs,
        u"it starts at three thirty with one hundred and five people"_qs,
    };
    QRandomGenerator rng(1234);
    QStringList parts;
    int count = 0;
    while (count < words) {
        const QString& piece = pool[rng.bounded(pool.size())];
        parts.append(piece);
        count += piece.count(u' ') + 1;
    }
    return parts.join(u' ');
}

void BM_Clean(benchmark::State& state) {
    const TextCleaner::Options o = options();
    const QString text = dictation(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(TextCleaner::clean(text, o));
    state.SetLabel(std::to_string(text.size()) + " UTF-16 units");
}

void BM_CleanWithoutVocabulary(benchmark::State& state) {
    TextCleaner::Options o = options();
    o.dictionary.clear();
    o.snippets.clear();
    const QString text = dictation(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(TextCleaner::clean(text, o));
}

// 300 words with 100 snippets and a dictionary of state.range(0) entries, each also matched by sound.
void BM_CleanDictionarySize(benchmark::State& state) {
    const TextCleaner::Options o = options(int(state.range(0)), 100);
    const QString text = dictation(300);
    for (auto _ : state)
        benchmark::DoNotOptimize(TextCleaner::clean(text, o));
}

// Spellings of one word that differ only in their vowels: the same phonetic key, so each entry's written
// form is a near miss of every other's.
QString vowelVariant(int i) {
    static const char* vowels[] = {"a", "e", "i", "o", "u", ""};
    const QStringList consonants = {u"K"_qs, u"b"_qs, u"rn"_qs, u"t"_qs, u"s"_qs};
    QString word;
    for (qsizetype c = 0; c < consonants.size(); ++c, i /= 5) {
        word += consonants[c];
        if (c + 1 < consonants.size())
            word += QString::fromLatin1(vowels[i % 5]);
        else
            word += QString::fromLatin1(vowels[i % 6]);
    }
    return word;
}

// A 200-character dictation that mentions the word three times, against a dictionary of state.range(0)
// entries spelled near-identically (people add the same name again with another spelling): every entry
// corrects the text by sound to its own spelling.
void BM_CleanNearIdenticalEntries(benchmark::State& state) {
    TextCleaner::Options o = options(0, 0);
    for (int i = 0; i < state.range(0); ++i)
        o.dictionary.append({QUuid::createUuid(), QString(), vowelVariant(i)});
    const QString text = u"so the kubarnotes cluster is down again and kubirnetus says the node pool is "
                         u"full so we should ask the kuburnatis team to look at it before the release on "
                         u"friday afternoon if they have the time for it"_qs;
    QString result;
    for (auto _ : state)
        benchmark::DoNotOptimize(result = TextCleaner::clean(text, o));
    state.SetLabel(std::to_string(text.size()) + " UTF-16 units");
}

} // namespace

BENCHMARK(BM_CleanNearIdenticalEntries)
    ->Arg(20)
    ->Arg(200)
    ->Arg(2000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_CleanDictionarySize)
    ->Arg(100)
    ->Arg(500)
    ->Arg(2000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Clean)
    ->Arg(300)
    ->Arg(5000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_CleanWithoutVocabulary)
    ->Arg(300)
    ->Arg(5000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
