// Snippets and dictionary entries, matched exactly and by sound.

#include "textcleaner/TextCleaner.h"
#include "textcleaner/TextCleanerPasses.h"

#include <QSet>
#include <QTest>

using namespace talvo;
using namespace talvo::TextCleaner;

namespace {

// Trigger and text have the same type, so swapping them in the braces would still compile. The id
// is new on each call, which is why the rows compare texts and not ids.
Snippet snippet(const QString& trigger, const QString& text) {
    return Snippet{QUuid::createUuid(), trigger, text};
}

DictionaryEntry entry(const QString& heard, const QString& written) {
    return DictionaryEntry{QUuid::createUuid(), heard, written};
}

// Placeholders made readable: U+E000 n U+E001 shown as <n>.
QString shown(QString text) {
    return text.replace(QChar(0xE000), u'<').replace(QChar(0xE001), u'>');
}

// A word test that knows exactly `words`; none at all when the list is empty.
std::function<bool(const QString&)> wordTest(const QStringList& words) {
    // An empty list gives a std::function without a target, which is a different input from a test
    // that knows no word. A row can't ask for the latter.
    if (words.isEmpty())
        return {};
    const QSet<QString> known(words.begin(), words.end());
    // The set is captured by value because the function outlives this call. Lookup is exact, case
    // included.
    return [known](const QString& word) { return known.contains(word); };
}

} // namespace

// The slots climb from small parts to the whole: sound keys, distances, snippets, dictionary
// corrections, then the complete cleaner. The class keeps no members, so a slot can run alone. A
// slot named x_data fills the table for slot x, which Qt Test runs once per row; column names and
// types must match the QFETCH calls there.
class TestVocabulary : public QObject {
    Q_OBJECT
private slots:
    void phoneticKey_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        // Traced: k stays, b becomes p, r, n, t and s stay, and the vowels go: kprnts. "cooper
        // nettys" reaches the same key because c becomes k, the double t counts once, y goes like
        // a vowel and the space leaves no mark. Many later rows rest on this equality.
        QTest::newRow("Kubernetes") << u"Kubernetes"_qs << u"kprnts"_qs;
        QTest::newRow("sounds alike across words") << u"cooper nettys"_qs << u"kprnts"_qs;
        QTest::newRow("ph and th") << u"photo"_qs << u"ft"_qs;
        // With the vowel gone, the second p would stand right after the first, so it is folded
        // into it.
        QTest::newRow("repeat across a dropped vowel") << u"pop"_qs << u"p"_qs;
        QTest::newRow("first vowel kept") << u"Apple"_qs << u"apl"_qs;
        QTest::newRow("sch before sh and ch") << u"Schmidt"_qs << u"skmt"_qs;
        QTest::newRow("x becomes ks") << u"Xerox"_qs << u"ksrks"_qs;
        // j gives k, d gives t and g gives k. Both k's stay because a t stands between them in the
        // key, unlike the p's of "pop".
        QTest::newRow("rules in order") << u"judge"_qs << u"ktk"_qs;
        QTest::newRow("diacritics folded") << u"Ögren café"_qs << u"okrnkf"_qs;
        QTest::newRow("sharp s dropped") << u"Straße"_qs << u"str"_qs;
        // The a of "address" opens a word but not the text, so it is dropped. That makes the key
        // equal to the one of "my dress", which soundsAlike and matchWholeSnippet use below.
        QTest::newRow("only ASCII letters") << u"my address, 42!"_qs << u"mtrs"_qs;
        QTest::newRow("digits only") << u"42"_qs << QString();
        QTest::newRow("no latin letters") << u"東京"_qs << QString();
        QTest::newRow("h and w only") << u"wh"_qs << QString();
    }
    void phoneticKey() {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QCOMPARE(TextCleaner::phoneticKey(text), key);
    }

    void editDistance_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("distance");
        // Three steps: k to s, e to i, and a g added at the end.
        QTest::newRow("classic") << u"kitten"_qs << u"sitting"_qs << 3;
        QTest::newRow("first empty") << QString() << u"abc"_qs << 3;
        QTest::newRow("second empty") << u"abc"_qs << QString() << 3;
        QTest::newRow("equal") << u"same"_qs << u"same"_qs << 0;
        QTest::newRow("canonically equal") << u"caf\u00E9"_qs << u"cafe\u0301"_qs << 0;
        QTest::newRow("accent is one character") << u"cafe\u0301"_qs << u"cafe"_qs << 1;
        QTest::newRow("emoji is one character") << u"\U0001F44D ok"_qs << u"\U0001F44E ok"_qs << 1;
        // A flag is a pair of regional indicator code points. Both differ here, so counting code
        // points would give 2; the expected 1 needs the pair to count as a single character.
        QTest::newRow("flag is one character")
            << u"\U0001F1E9\U0001F1EA"_qs << u"\U0001F1EB\U0001F1F7"_qs << 1;
    }
    void editDistance() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, distance);
        QCOMPARE(TextCleaner::editDistance(a, b), qsizetype(distance));
        // The rows give a pair in one order; the distance must not depend on it.
        QCOMPARE(TextCleaner::editDistance(b, a), qsizetype(distance));
    }

    void soundsAlike_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("alike");
        QTest::newRow("equal") << u"ok"_qs << u"ok"_qs << true;
        QTest::newRow("equal keys") << u"my address"_qs << u"my dress"_qs << true;
        // Both keys are sk: equal, but too short to count. One edit in three characters is too
        // much for the distance rule, so neither way accepts the pair.
        QTest::newRow("key of two letters is not enough") << u"sag"_qs << u"sig"_qs << false;
        QTest::newRow("one edit in ten characters") << u"signatures"_qs << u"signature"_qs << true;
        // One edit in seven characters is a smaller share than the two in twelve accepted below,
        // and it still fails. A ratio alone can't satisfy these rows: the length of the text
        // matters too.
        QTest::newRow("short texts need equal keys") << u"my sign"_qs << u"my sig"_qs << false;
        QTest::newRow("two edits in ten characters") << u"abcdefghij"_qs << u"abcdefghxy"_qs << false;
        // With the row above, this brackets the allowance for longer texts: a fifth of the
        // characters changed is refused, a sixth is accepted.
        QTest::newRow("two edits in twelve characters") << u"abcdefghijkl"_qs << u"abcdefghijxy"_qs << true;
        QTest::newRow("long text against a short one")
            << u"please send it to my address now"_qs << u"my address"_qs << false;
    }
    void soundsAlike() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, alike);
        QCOMPARE(TextCleaner::soundsAlike(a, b), alike);
    }

    void phoneticDistance_data() {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<QString>("written");
        QTest::addColumn<int>("distance"); // -1: nothing
        QTest::newRow("equal keys") << u"coopernettys"_qs << u"Kubernetes"_qs << 0;
        // The edits are counted between keys, not between texts: "kuberneks" gives kprnks, one
        // letter away from kprnts.
        QTest::newRow("one substitution") << u"kuberneks"_qs << u"Kubernetes"_qs << 1;
        QTest::newRow("one deletion") << u"kubernet"_qs << u"Kubernetes"_qs << 1;
        QTest::newRow("one insertion") << u"kuberneteks"_qs << u"Kubernetes"_qs << 1;
        // The key kprmks differs from kprnts in two places. Beyond one edit there is no value at
        // all, rather than a larger number.
        QTest::newRow("two substitutions") << u"kubermeks"_qs << u"Kubernetes"_qs << -1;
        QTest::newRow("two edits") << u"kubenet"_qs << u"Kubernetes"_qs << -1;
        // A single edit separates this key from kprnts, so it is the differing first letter that
        // rules the candidate out.
        QTest::newRow("first letter differs") << u"pubernetes"_qs << u"Kubernetes"_qs << -1;
        // Docker has the key tkr and "talker" gives tlkr, one insertion away. A longer written key
        // would forgive that; at three letters the keys must be equal, as they are for "tucker".
        QTest::newRow("short written key needs equality") << u"talker"_qs << u"Docker"_qs << -1;
        QTest::newRow("short written key equal") << u"tucker"_qs << u"Docker"_qs << 0;
        QTest::newRow("keys of two letters") << u"eye"_qs << u"AI"_qs << -1;
    }
    void phoneticDistance() {
        QFETCH(QString, candidate);
        QFETCH(QString, written);
        QFETCH(int, distance);
        // -1 can stand for the missing value because a distance is never negative.
        QCOMPARE(TextCleaner::phoneticDistance(candidate, written).value_or(-1), distance);
    }

    void matchWholeSnippet_data() {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("snippetText");
        QTest::addColumn<QString>("utterance");
        QTest::addColumn<bool>("matches");
        QTest::newRow("equal words") << u"my address"_qs << u"X"_qs << u"My address."_qs << true;
        QTest::newRow("equal keys") << u"my address"_qs << u"X"_qs << u"my dress"_qs << true;
        QTest::newRow("edit distance") << u"signature"_qs << u"X"_qs << u"signatures"_qs << true;
        QTest::newRow("too short for distance") << u"my sig"_qs << u"X"_qs << u"my sign"_qs << false;
        // The two-letter key limits matching by sound alone. In the next row "Sig!" still matches,
        // because its word is the same once case and punctuation are set aside.
        QTest::newRow("short key needs equal words") << u"sig"_qs << u"X"_qs << u"sag"_qs << false;
        QTest::newRow("short key equal words") << u"sig"_qs << u"X"_qs << u"Sig!"_qs << true;
        // A match here would replace the spoken words with nothing, so a snippet without text is
        // passed over even when its trigger fits exactly.
        QTest::newRow("empty text never used") << u"my address"_qs << QString() << u"my address"_qs << false;
        QTest::newRow("blank trigger never used") << u" \t"_qs << u"X"_qs << u"a"_qs << false;
        QTest::newRow("trigger inside a longer utterance")
            << u"my address"_qs << u"X"_qs << u"please send it to my address now"_qs << false;
        QTest::newRow("punctuation only") << u"my address"_qs << u"X"_qs << u"?!"_qs << false;
    }
    void matchWholeSnippet() {
        QFETCH(QString, trigger);
        QFETCH(QString, snippetText);
        QFETCH(QString, utterance);
        QFETCH(bool, matches);
        const std::optional<QString> found =
            TextCleaner::matchWholeSnippet(utterance, {snippet(trigger, snippetText)});
        // Must come before the dereference below: a failed QCOMPARE returns from the slot, so
        // *found is read only when it holds a value.
        QCOMPARE(found.has_value(), matches);
        if (matches)
            QCOMPARE(*found, snippetText);
    }

    // Protecting swaps a spoken trigger for a placeholder and appends the snippet's text to a
    // list. The number in the placeholder is the text's position in that list, so the two expected
    // columns have to agree.
    void protectSnippets_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<Snippet>>("snippets");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("placeholders");

        const Snippet address = snippet(u"my address"_qs, u"1 Main St"_qs);
        QTest::newRow("period after the trigger swallowed")
            << u"send it to my address. thanks"_qs << QList{address} << u"send it to <0> thanks"_qs
            << QStringList{u"1 Main St"_qs};
        QTest::newRow("whole words only") << u"myaddress and my addresses"_qs << QList{address}
                                          << u"myaddress and my addresses"_qs << QStringList();
        QTest::newRow("any case, commas, periods and hyphens between words")
            << u"My, address and my-ADDRESS and my. address"_qs << QList{address} << u"<0> and <1> and <2>"_qs
            << QStringList(3, u"1 Main St"_qs);
        // A second use of the same snippet takes a new number and its own place in the list, so S
        // is listed twice.
        QTest::newRow("spoken twice") << u"sig then sig"_qs << QList{snippet(u"sig"_qs, u"S"_qs)}
                                      << u"<0> then <1>"_qs << QStringList{u"S"_qs, u"S"_qs};
        // Both triggers want the word "address". The snippet listed first takes it, and the "book"
        // left over no longer holds the second trigger. Swapping the two snippets would change the
        // result.
        QTest::newRow("earlier snippet wins an overlap")
            << u"my address book"_qs << QList{address, snippet(u"address book"_qs, u"B"_qs)} << u"<0> book"_qs
            << QStringList{u"1 Main St"_qs};
        QTest::newRow("empty text never used")
            << u"my address"_qs << QList{snippet(u"my address"_qs, QString())} << u"my address"_qs
            << QStringList();
        // Without its punctuation this trigger has no words, so it matches nowhere, not even the
        // same signs in the text.
        QTest::newRow("trigger of punctuation only")
            << u"a ?! b"_qs << QList{snippet(u"?!"_qs, u"Q"_qs)} << u"a ?! b"_qs << QStringList();
    }
    void protectSnippets() {
        QFETCH(QString, text);
        QFETCH(QList<Snippet>, snippets);
        QFETCH(QString, expected);
        QFETCH(QStringList, placeholders);
        QStringList list;
        QCOMPARE(shown(TextCleaner::protectSnippets(text, snippets, list)), expected);
        QCOMPARE(list, placeholders);
    }

    // The correction looks at windows of one or more neighbouring words and compares their sound
    // with the written form. The rows settle which windows may be replaced and which one wins.
    void fuzzyCorrect_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QStringList>("knownWords"); // empty: no word test
        QTest::addColumn<QString>("expected");

        const QString k8s = u"Kubernetes"_qs;
        QTest::newRow("two words sound like it")
            << u"deploy to cooper nettys now"_qs << k8s << QStringList() << u"deploy to Kubernetes now"_qs;
        QTest::newRow("known words are never replaced")
            << u"deploy to cooper nettys now"_qs << k8s
            << QStringList{u"deploy"_qs, u"to"_qs, u"cooper"_qs, u"nettys"_qs, u"now"_qs}
            << u"deploy to cooper nettys now"_qs;
        // A window is kept when the word test knows all of its words, as in the row above. Here
        // "nettys" is unknown, and that opens the whole window, the known "cooper" included.
        QTest::newRow("one unknown word is enough")
            << u"cooper nettys"_qs << k8s << QStringList{u"cooper"_qs} << k8s;
        QTest::newRow("no window across a comma")
            << u"cooper, nettys"_qs << k8s << QStringList() << u"cooper, nettys"_qs;
        QTest::newRow("window across a hyphen") << u"cooper-nettys"_qs << k8s << QStringList() << k8s;
        // The first word equals the written form apart from case and is left as it is, small
        // letter included. Putting the case right happens in applyDictionary, as its KUBECTL row
        // shows.
        QTest::newRow("written form already there")
            << u"kubernetes and cooper nettys"_qs << k8s << QStringList() << u"kubernetes and Kubernetes"_qs;
        // "kubernet" alone gives kprnt, one edit away; both words together give kprnts, distance
        // 0. Taking the first acceptable window would leave a stray "es" behind.
        QTest::newRow("closer window wins") << u"kubernet es"_qs << k8s << QStringList() << k8s;
        // Both windows are at distance 0: the i of "is" is dropped and its s merges with the one
        // before, so the longer window has the key kprnts too. Without the tie rule the word "is"
        // would be lost.
        QTest::newRow("shorter window wins a tie")
            << u"coopernettys is"_qs << k8s << QStringList() << u"Kubernetes is"_qs;
        QTest::newRow("one edit away")
            << u"the kuberneks pod"_qs << k8s << QStringList() << u"the Kubernetes pod"_qs;
        QTest::newRow("short key never by sound")
            << u"ask a eye"_qs << u"AI"_qs << QStringList() << u"ask a eye"_qs;
        QTest::newRow("short key Xu") << u"mr zoo"_qs << u"Xu"_qs << QStringList() << u"mr zoo"_qs;
        QTest::newRow("no tokens") << u" ?! "_qs << k8s << QStringList() << u" ?! "_qs;
        // Hebrew letters and digits add nothing to a key, so the window that takes in the
        // neighbour sounds the same as the bare word. The neighbour must survive here and in the
        // number row below.
        QTest::newRow("a word of another script beside it stays")
            << u"שלום kubarnotes"_qs << k8s << QStringList() << u"שלום Kubernetes"_qs;
        QTest::newRow("a number beside it stays") << u"2 kubarnotes 3"_qs << k8s << QStringList() << u"2 Kubernetes 3"_qs;
        // A dollar or a backslash could mean a captured group in a substitution, but must land
        // unchanged. The signs don't disturb the sound either: "kubenets" gives kpnts, one
        // deletion from kprnts.
        QTest::newRow("written text is literal")
            << u"ring kubenets"_qs << u"$1\\Kubernetes"_qs << QStringList() << u"ring $1\\Kubernetes"_qs;
    }
    void fuzzyCorrect() {
        QFETCH(QString, text);
        QFETCH(QString, written);
        QFETCH(QStringList, knownWords);
        QFETCH(QString, expected);
        QCOMPARE(TextCleaner::fuzzyCorrect(text, written, wordTest(knownWords)), expected);
    }

    // Through the whole cleaner, as a dictation meets it.
    void applyDictionary_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<DictionaryEntry>>("dictionary");
        QTest::addColumn<QStringList>("knownWords"); // empty: no word test
        QTest::addColumn<QString>("expected");

        // One entry holds two heard variants, separated by a comma. The capitals at the start of
        // the expected texts come from the full clean and not from the dictionary:
        // dictionaryInOrder calls applyDictionary directly and its texts keep their small first
        // letters.
        const DictionaryEntry kubectl = entry(u"cube control, cube cuddle"_qs, u"kubectl"_qs);
        QTest::newRow("heard variant any case")
            << u"run Cube Control"_qs << QList{kubectl} << QStringList() << u"Run kubectl"_qs;
        QTest::newRow("variant plural stays")
            << u"two cube controls"_qs << QList{kubectl} << QStringList{u"two"_qs, u"cube"_qs, u"controls"_qs}
            << u"Two cube controls"_qs;
        QTest::newRow("written form takes the user's case")
            << u"type KUBECTL"_qs << QList{kubectl} << QStringList() << u"Type kubectl"_qs;
        QTest::newRow("blank written does nothing")
            << u"cooper nettys"_qs << QList{entry(u"cooper nettys"_qs, u" "_qs)} << QStringList()
            << u"Cooper nettys"_qs;
        QTest::newRow("near miss by sound")
            << u"deploy to cooper nettys"_qs << QList{entry(QString(), u"Kubernetes"_qs)} << QStringList()
            << u"Deploy to Kubernetes"_qs;
        QTest::newRow("known words kept") << u"cooper nettys"_qs << QList{entry(QString(), u"Kubernetes"_qs)}
                                          << QStringList{u"cooper"_qs, u"nettys"_qs} << u"Cooper nettys"_qs;
        // AI is too short to be matched by sound, so "eye" stays. "a i" is replaced as a heard
        // variant, and "ai" because it differs from the written form in case alone.
        QTest::newRow("short written form by heard variant and case only")
            << u"ask a i or ai or eye"_qs << QList{entry(u"a i"_qs, u"AI"_qs)} << QStringList()
            << u"Ask AI or AI or eye"_qs;
        QTest::newRow("later entries see earlier corrections")
            << u"cooper nettys"_qs
            << QList{entry(QString(), u"Kubernetes"_qs), entry(u"kubernetes"_qs, u"K8s"_qs)} << QStringList()
            << u"K8s"_qs;
    }
    void applyDictionary() {
        QFETCH(QString, text);
        QFETCH(QList<DictionaryEntry>, dictionary);
        QFETCH(QStringList, knownWords);
        QFETCH(QString, expected);
        Options options;
        options.language = u"en"_qs;
        options.dictionary = dictionary;
        options.isKnownWord = wordTest(knownWords);
        QCOMPARE(TextCleaner::clean(text, options), expected);
    }

    // Entries apply one after the other, each to the text the ones before it left: the same as applying
    // them one at a time. Near-identical entries correct each other's spellings in turn; overlapping ones
    // correct next to, across or inside what an earlier one wrote.
    void dictionaryInOrder_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<DictionaryEntry>>("dictionary");
        QTest::addColumn<QStringList>("knownWords"); // empty: no word test
        QTest::addColumn<QString>("expected");

        const QString twice = u"kubarnotes is down and kubirnetus says the pool of kuburnatis is full"_qs;
        // The written forms share the key kprnts, so each entry takes over the spelling left by
        // the one before: Kubernetes, Kubernetis, Cubernetes, and Kubernetes again.
        QTest::newRow("near-identical spellings, the last one stays")
            << twice
            << QList{entry(QString(), u"Kubernetes"_qs), entry(QString(), u"Kubernetis"_qs),
                     entry(QString(), u"Cubernetes"_qs), entry(QString(), u"Kubernetes"_qs)}
            << QStringList() << u"Kubernetes is down and Kubernetes says the pool of Kubernetes is full"_qs;
        QTest::newRow("same word in other cases")
            << twice
            << QList{entry(QString(), u"Kubernetes"_qs), entry(QString(), u"kubernetes"_qs),
                     entry(QString(), u"KUBERNETES"_qs)}
            << QStringList() << u"KUBERNETES is down and KUBERNETES says the pool of KUBERNETES is full"_qs;
        // The first entry gives "visual Studio code and the Studio". The second replaces its two
        // heard words with three, which leaves the spoken "code" behind as a double. The third
        // finds its written form in place and changes nothing.
        QTest::newRow("a longer written form over a shorter one")
            << u"open visual studio code and the studio"_qs
            << QList{entry(QString(), u"Studio"_qs), entry(u"visual studio"_qs, u"Visual Studio Code"_qs),
                     entry(QString(), u"Visual Studio Code"_qs)}
            << QStringList{u"open"_qs, u"and"_qs, u"the"_qs, u"code"_qs}
            << u"open Visual Studio Code code and the Studio"_qs;
        // The first entry leaves "Kubernetes cluster". The second sees a window made of that
        // correction and an untouched word; c and k sound alike, so the keys are equal and both
        // words are replaced together.
        QTest::newRow("a window across a correction")
            << u"ping cooper nettys cluster now"_qs
            << QList{entry(QString(), u"Kubernetes"_qs), entry(QString(), u"Kubernetes Klaster"_qs)}
            << QStringList{u"ping"_qs, u"now"_qs} << u"ping Kubernetes Klaster now"_qs;
        QTest::newRow("written forms with signs and several words")
            << u"see plus plus and sea plus and c sharp"_qs
            << QList{entry(u"see plus plus, sea plus"_qs, u"C++"_qs), entry(u"c sharp"_qs, u"C#"_qs),
                     entry(QString(), u"Seaplus Lab"_qs)}
            << QStringList() << u"C++ and C++ and C#"_qs;
        QTest::newRow("corrections at both ends")
            << u"kubarnotes to kuburnatis"_qs
            << QList{entry(QString(), u"Kubernetes"_qs), entry(QString(), u"Kubernetis"_qs)} << QStringList()
            << u"Kubernetis to Kubernetis"_qs;
        QTest::newRow("right-to-left and emoji around")
            << u"שלום kubarnotes 🚀 kuburnatis עולם"_qs
            << QList{entry(QString(), u"Kubernetes"_qs), entry(QString(), u"Kubernetis"_qs)} << QStringList()
            << u"שלום Kubernetis 🚀 Kubernetis עולם"_qs;
        QTest::newRow("numbers beside a correction stay")
            << u"pod 2 kubarnotes 3"_qs << QList{entry(QString(), u"Kubernetes"_qs)} << QStringList()
            << u"pod 2 Kubernetes 3"_qs;
    }
    void dictionaryInOrder() {
        QFETCH(QString, text);
        QFETCH(QList<DictionaryEntry>, dictionary);
        QFETCH(QStringList, knownWords);
        QFETCH(QString, expected);
        const auto test = wordTest(knownWords);
        const QString result = TextCleaner::applyDictionary(text, dictionary, test);
        QString oneByOne = text;
        // The reference result: a list of one entry per call, with the output of one call as the
        // input of the next.
        for (const DictionaryEntry& e : dictionary)
            oneByOne = TextCleaner::applyDictionary(oneByOne, {e}, test);
        // Compared with the reference first, so that a failure here points to the combined run,
        // and one on the next line to what the entries themselves do.
        QCOMPARE(result, oneByOne);
        QCOMPARE(result, expected);
    }

    // A dictionary of hundreds of entries, as users grow them: every entry still applies, in order.
    void largeDictionary() {
        const char* syllables[] = {"kis", "pot", "fum", "ner"};
        // Writes i in base 4, lowest digit first, one syllable per digit. Five digits give 1024
        // different words, enough for 600 entries. Changing one syllable changes two consonants of
        // the key, so no coined word is within one edit of another and a near miss can't go to the
        // wrong entry.
        const auto coined = [&](int i) {
            QString word = u"W"_qs;
            for (int n = 0, rest = i; n < 5; ++n, rest /= 4)
                word += QString::fromLatin1(syllables[rest % 4]);
            return word;
        };
        Options options;
        options.language = u"en"_qs;
        for (int i = 0; i < 600; ++i)
            options.dictionary.append(entry(u"heard%1"_qs.arg(i), coined(i)));
        // The last entry by sound ("o" heard as "u"), the first by its heard form, one in between by case.
        const QString nearMiss = coined(599).toLower().replace(u"pot"_qs, u"put"_qs);
        // 599 has the digits 3, 1, 1, 1, 2, giving "Wnerpotpotpotfum". If the replacement had
        // found no "pot", the word would differ in case alone and the sound matching would go
        // untested.
        QVERIFY(nearMiss != coined(599).toLower());
        const QString text = u"please use "_qs + nearMiss + u" and heard0 and "_qs + coined(300).toUpper();
        QCOMPARE(TextCleaner::clean(text, options),
                 u"Please use "_qs + coined(599) + u" and "_qs + coined(0) + u" and "_qs + coined(300));
    }

    // The dictionary's sound matching never reaches into a snippet placeholder or its text.
    void fuzzyLeavesSnippetsAlone() {
        Options options;
        options.language = u"en"_qs;
        options.snippets = {snippet(u"my sig"_qs, u"cooper nettys"_qs)};
        options.dictionary = {entry(QString(), u"Kubernetes"_qs)};
        // The same words stand in the text twice over, once spoken and once as the snippet's text.
        // The spoken ones are corrected; the others come back from behind the placeholder as the
        // user wrote them.
        QCOMPARE(TextCleaner::clean(u"cooper nettys and my sig"_qs, options),
                 u"Kubernetes and cooper nettys"_qs);
    }
};

// The cleaner needs no window, so a core application is enough. The moc include below is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestVocabulary)
#include "tst_vocabulary.moc"
