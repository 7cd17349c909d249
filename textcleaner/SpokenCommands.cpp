// Commands people speak along with their words: walking back what they just said, English filler
// sounds and stutters, spoken punctuation and layout, and emoji names.

#include "textcleaner/CleanerRegex.h"
#include "textcleaner/TextCleanerPasses.h"

#include <QHash>

#include <algorithm>
#include <iterator>

namespace talvo::TextCleaner {

namespace {

bool isOneOf(QChar c, QStringView set) {
    return set.contains(c);
}

// The marks that close a sentence in English and in the scripts of the language packs.
bool closesSentence(QChar c) {
    return isOneOf(c, u".!?।。！？");
}

bool endsSentence(QChar c) {
    return c == u'\n' || closesSentence(c);
}

// Where the last sentence of `head` begins: past its own closing marks, back to the character after the
// previous sentence end or line break.
qsizetype lastSentenceStart(QStringView head) {
    qsizetype i = head.size();
    while (i > 0 && isOneOf(head[i - 1], u".!? "))
        --i;
    if (i == 0)
        return 0;
    --i; // this character belongs to the last sentence, whatever it is
    while (i > 0 && !endsSentence(head[i - 1]))
        --i;
    return i;
}

// Where a walk-back cuts `head`: the whole last sentence, or, when that is an unfinished fragment of at
// most two words, the sentence before it too.
qsizetype walkBackCut(QStringView head) {
    const qsizetype start = lastSentenceStart(head);
    const QStringView last = head.mid(start).trimmed();
    static const QRegularExpression whitespace = makePattern(u"\\s+"_qs);
    const qsizetype words = last.isEmpty() ? 0 : last.toString().split(whitespace, Qt::SkipEmptyParts).size();
    if ((!last.isEmpty() && closesSentence(last.back())) || words > 2)
        return start;
    // The sentence before ends at the same marks that ended the fragment's: a danda or an ideographic
    // full stop must stop the walk as a period does, or every earlier sentence would go with it.
    qsizetype p = start;
    while (p > 0 && (head[p - 1] == u' ' || endsSentence(head[p - 1])))
        --p;
    while (p > 0 && !endsSentence(head[p - 1]))
        --p;
    return p;
}

QRegularExpression walkBackPattern(const QStringList& phrases) {
    return cachedPattern(u"(?i)(?<![\\p{L}])(?:"_qs + escapedJoin(phrases) + u")(?![\\p{L}])[.,!?।]?"_qs);
}

QStringView trimSpacesAndCommas(QStringView s) {
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && (s[b] == u' ' || s[b] == u','))
        ++b;
    while (e > b && (s[e - 1] == u' ' || s[e - 1] == u','))
        --e;
    return s.mid(b, e - b);
}

struct PunctuationRow {
    QRegularExpression re;
    QString replacement;
};

// Sized by its rows: a row left out must not leave an empty pattern that matches everywhere.
const QList<PunctuationRow>& punctuationRows() {
    static const QList<PunctuationRow> rows = [] {
        const std::pair<const char16_t*, const char16_t*> table[] = {
            {u"[\\s,.]*\\bnew paragraph\\b[\\s,.]*", u"\n\n"},
            {u"[\\s,.]*\\b(?:new line|next line|line break)\\b[\\s,.]*", u"\n"},
            {u"[\\s,.]*\\b(?:new bullet|bullet point)\\b[\\s,.]*", u"\n\u2022 "},
            {u"[\\s,]*\\bfull stop\\b[.,]?", u"."},
            // "period" is a mark only at the end of a line or of the text; elsewhere it is a word.
            {u"[\\s,]*\\bperiod\\b[.,]?(?=\\s*(?:\\n|$))", u"."},
            {u"[\\s,]*\\bcomma\\b,?", u","},
            {u"[\\s,.]*\\bquestion mark\\b[?.,]?", u"?"},
            {u"[\\s,.]*\\bexclamation (?:mark|point)\\b[!.,]?", u"!"},
            {u"[\\s,]*\\bsemicolon\\b[;.,]?", u";"},
            {u"[\\s,]*\\b(?:ellipsis|dot dot dot)\\b[.,]?", u"\u2026"},
            {u"[\\s,]*\\bcolon\\b[:.,]?", u":"},
            {u"\\s*\\b(?:open quote|begin quote|quote on)\\b[,.]?\\s*", u" \u201C"},
            {u"[\\s,.]*\\b(?:close quote|end quote|unquote|quote off)\\b", u"\u201D"},
            {u"\\s*\\b(?:open paren(?:thesis)?|open bracket)\\b[,.]?\\s*", u" ("},
            {u"[\\s,.]*\\b(?:close paren(?:thesis)?|close bracket)\\b", u")"},
            // The em dash comes first, so "em dash" never becomes "em" and an en dash.
            {u"\\s*\\bem dash\\b[,.]?\\s*", u" \u2014 "},
            {u"\\s*\\bdash\\b[,.]?\\s*", u" \u2013 "},
            {u"\\s*\\bhyphen\\b\\s*", u"-"},
            {u"\\s*\\bslash\\b\\s*", u"/"},
            {u"\\s*\\bampersand\\b\\s*", u" & "},
            {u"\\s*\\bat sign\\b\\s*", u"@"},
            {u"\\b(?:hashtag|hash sign)\\s+", u"#"},
            {u"\\s*\\bdollar sign\\s*", u" $"},
            {u"\\s*\\bpercent sign\\b", u"%"},
            {u"\\s*\\bunderscore\\b\\s*", u"_"},
            {u"\\s*\\basterisk\\b\\s*", u"*"},
            {u"\\bsmiley\\b(?! face)", u"\U0001F642"},
        };
        QList<PunctuationRow> built;
        built.reserve(std::size(table));
        for (const auto& [pattern, replacement] : table)
            built.append(
                {makePattern(u"(?i)"_qs + QString::fromUtf16(pattern)), QString::fromUtf16(replacement)});
        return built;
    }();
    return rows;
}

struct EmojiName {
    const char16_t* name;
    const char16_t* emoji;
};

constexpr EmojiName emojiNames[] = {
    {u"smiley face", u"\U0001F642"},  {u"smile", u"\U0001F60A"},
    {u"smiling", u"\U0001F60A"},      {u"grin", u"\U0001F601"},
    {u"grinning", u"\U0001F600"},     {u"laughing", u"\U0001F602"},
    {u"joy", u"\U0001F602"},          {u"rolling on the floor", u"\U0001F923"},
    {u"wink", u"\U0001F609"},         {u"winking", u"\U0001F609"},
    {u"heart eyes", u"\U0001F60D"},   {u"kiss", u"\U0001F618"},
    {u"thinking", u"\U0001F914"},     {u"sad", u"\U0001F622"},
    {u"sad face", u"\U0001F61E"},     {u"crying", u"\U0001F62D"},
    {u"angry", u"\U0001F620"},        {u"shocked", u"\U0001F62E"},
    {u"mind blown", u"\U0001F92F"},   {u"cool", u"\U0001F60E"},
    {u"sunglasses", u"\U0001F60E"},   {u"eye roll", u"\U0001F644"},
    {u"facepalm", u"\U0001F926"},     {u"shrug", u"\U0001F937"},
    {u"heart", u"\u2764\uFE0F"},      {u"red heart", u"\u2764\uFE0F"},
    {u"broken heart", u"\U0001F494"}, {u"fire", u"\U0001F525"},
    {u"hundred", u"\U0001F4AF"},      {u"100", u"\U0001F4AF"},
    {u"thumbs up", u"\U0001F44D"},    {u"thumbs down", u"\U0001F44E"},
    {u"clap", u"\U0001F44F"},         {u"clapping", u"\U0001F44F"},
    {u"pray", u"\U0001F64F"},         {u"praying hands", u"\U0001F64F"},
    {u"wave", u"\U0001F44B"},         {u"waving", u"\U0001F44B"},
    {u"ok hand", u"\U0001F44C"},      {u"muscle", u"\U0001F4AA"},
    {u"eyes", u"\U0001F440"},         {u"raised hands", u"\U0001F64C"},
    {u"party", u"\U0001F389"},        {u"party popper", u"\U0001F389"},
    {u"tada", u"\U0001F389"},         {u"confetti", u"\U0001F38A"},
    {u"rocket", u"\U0001F680"},       {u"sparkles", u"\u2728"},
    {u"star", u"\u2B50\uFE0F"},       {u"check mark", u"\u2705"},
    {u"checkmark", u"\u2705"},        {u"cross mark", u"\u274C"},
    {u"warning", u"\u26A0\uFE0F"},    {u"light bulb", u"\U0001F4A1"},
    {u"lightbulb", u"\U0001F4A1"},    {u"coffee", u"\u2615\uFE0F"},
    {u"sun", u"\u2600\uFE0F"},        {u"moon", u"\U0001F319"},
    {u"rainbow", u"\U0001F308"},      {u"pizza", u"\U0001F355"},
    {u"cake", u"\U0001F382"},         {u"gift", u"\U0001F381"},
    {u"money", u"\U0001F4B0"},        {u"chart", u"\U0001F4C8"},
    {u"calendar", u"\U0001F4C5"},     {u"laptop", u"\U0001F4BB"},
    {u"phone", u"\U0001F4F1"},        {u"bug", u"\U0001F41B"},
    {u"skull", u"\U0001F480"},        {u"ghost", u"\U0001F47B"},
    {u"robot", u"\U0001F916"},        {u"dog", u"\U0001F436"},
    {u"cat", u"\U0001F431"},          {u"unicorn", u"\U0001F984"},
    {u"plant", u"\U0001F331"},        {u"salute", u"\U0001FAE1"},
    {u"melting face", u"\U0001FAE0"}, {u"upside down face", u"\U0001F643"},
    {u"sweat smile", u"\U0001F605"},  {u"nerd", u"\U0001F913"},
};

struct EmojiMatcher {
    QRegularExpression re;
    QHash<QString, QString> emojiByFoldedName;
};

// One alternation of every name, longest first. Every match ends at the same word "emoji", so two
// candidate names can only overlap when one is a suffix of the other, and then the longer one starts
// first: scanning once with the longest alternative first gives what one pass per name, longest name
// first, would give.
const EmojiMatcher& emojiMatcher() {
    static const EmojiMatcher matcher = [] {
        QStringList names;
        EmojiMatcher m;
        for (const EmojiName& e : emojiNames) {
            const QString name = QString::fromUtf16(e.name);
            names.append(name);
            m.emojiByFoldedName.insert(name.toCaseFolded(), QString::fromUtf16(e.emoji));
        }
        std::stable_sort(names.begin(), names.end(),
                         [](const QString& a, const QString& b) { return a.size() > b.size(); });
        m.re = makePattern(u"(?i)\\b("_qs + escapedJoin(names) + u")\\s+emoji(?:s)?\\b[.,]?"_qs);
        return m;
    }();
    return matcher;
}

} // namespace

const QStringList& walkBackPhrases() {
    static const QStringList phrases = {u"scratch that"_qs, u"delete that"_qs, u"strike that"_qs};
    return phrases;
}

QString applyScratchThat(const QString& input, const QStringList& packPhrases) {
    static const QRegularExpression englishOnly = walkBackPattern(walkBackPhrases());
    const QRegularExpression re =
        packPhrases.isEmpty() ? englishOnly : walkBackPattern(walkBackPhrases() + packPhrases);
    if (!re.isValid())
        return input;
    QString text = input;
    // Every phrase is longer than the one space put in its place, so each round shortens the text.
    // What stays in front of the cut held no match before and ends at a sentence end, so the search
    // goes on from there.
    qsizetype from = 0;
    for (QRegularExpressionMatch m = re.match(text); m.hasMatch(); m = re.match(text, from)) {
        const QStringView head = trimSpacesAndCommas(QStringView(text).left(m.capturedStart()));
        const QString kept = head.left(walkBackCut(head)).toString();
        const QString joined = kept + u' ' + QStringView(text).mid(m.capturedEnd()).trimmed().toString();
        qsizetype lead = 0;
        while (lead < joined.size() && joined[lead].isSpace())
            ++lead;
        text = joined.trimmed();
        from = std::max<qsizetype>(0, kept.size() - lead);
    }
    return text;
}

QString removeEnglishFillers(const QString& text) {
    static const QRegularExpression fillers =
        makePattern(u"(?i)(^|[\\s,])(?:u+m+|u+h+m*|e+r+m+|h+m+|a+h+|e+r)(?=[\\s,.!?]|$),?"_qs);
    static const QRegularExpression stutter =
        makePattern(u"(?i)\\b(I|the|a|an|and|to|we|it|is|so|but|in|of|that's|it's)(\\s+\\1\\b)+"_qs);
    static const ReplacementTemplate firstGroup(u"$1");
    return replaceAll(replaceAll(text, fillers, firstGroup), stutter, firstGroup);
}

QString applyEnglishPunctuation(const QString& input) {
    QString text = input;
    for (const PunctuationRow& row : punctuationRows())
        text = replaceAllLiteral(text, row.re, row.replacement);
    return applyEmoji(text);
}

QString applyEmoji(const QString& text) {
    const EmojiMatcher& matcher = emojiMatcher();
    return replaceEach(text, matcher.re, [&](QString& out, const QRegularExpressionMatch& m) {
        const auto found = matcher.emojiByFoldedName.constFind(m.captured(1).toCaseFolded());
        out += found != matcher.emojiByFoldedName.cend() ? *found : m.captured();
    });
}

} // namespace talvo::TextCleaner
