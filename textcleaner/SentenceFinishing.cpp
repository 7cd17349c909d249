// The closing passes of the text cleaner: spacing, sentence case and the chat style.

#include "model/TextUnits.h"
#include "textcleaner/CleanerRegex.h"
#include "textcleaner/TextCleanerPasses.h"

#include <algorithm>
#include <array>

namespace talvo::TextCleaner {

namespace {

struct Rule {
    QRegularExpression re;
    ReplacementTemplate replacement;
};

const std::array<Rule, 11>& spacingRules() {
    static const std::array<Rule, 11> rules = {{
        // No blank before closing punctuation, a closing quotation mark or parenthesis, or a percent sign.
        {makePattern(u"[ \\t]+([,.;:!?…”)%])"_qs), ReplacementTemplate(u"$1")},
        // No blank after an opening quotation mark or parenthesis.
        {makePattern(u"([“(])[ \\t]+"_qs), ReplacementTemplate(u"$1")},
        {makePattern(u",+"_qs), ReplacementTemplate(u",")},
        {makePattern(u",([.!?;:])"_qs), ReplacementTemplate(u"$1")},
        {makePattern(u"([.!?])[ \\t]*,"_qs), ReplacementTemplate(u"$1")},
        // A blank after ",;!?" glued to a word; "." and ":" are left alone so 3.5 and 10:30 survive.
        {makePattern(u"([,;!?])(?=[\\p{L}“(])"_qs), ReplacementTemplate(u"$1 ")},
        {makePattern(u"[ \\t]{2,}"_qs), ReplacementTemplate(u" ")},
        {makePattern(u"[ \\t]*\\n[ \\t]*"_qs), ReplacementTemplate(u"\n")},
        {makePattern(u"^[\\s,;:.]+"_qs), ReplacementTemplate(u"")},
        // Chinese and Japanese are written without blanks between characters and their punctuation.
        {makePattern(u"(?<=[\\p{Han}\\p{Hiragana}\\p{Katakana}，。、！？：；「」…])[ \\t]+"
                     "(?=[\\p{Han}\\p{Hiragana}\\p{Katakana}，。、！？：；「」…])"_qs),
         ReplacementTemplate(u"")},
        {makePattern(u"[ \\t]+(?=[，。、！？：；」])"_qs), ReplacementTemplate(u"")},
    }};
    return rules;
}

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

bool isSentenceEnd(QStringView ch) {
    return ch == u"." || ch == u"!" || ch == u"?";
}

char32_t firstCodePoint(QStringView ch) {
    if (ch.size() >= 2 && ch[0].isHighSurrogate() && ch[1].isLowSurrogate())
        return QChar::surrogateToUcs4(ch[0], ch[1]);
    return ch.isEmpty() ? 0 : ch[0].unicode();
}

} // namespace

QList<QStringView> graphemes(QStringView text) {
    QList<QStringView> out;
    out.reserve(text.size());
    talvo::text::GraphemeCursor cursor(text);
    for (qsizetype start = 0, end; (end = cursor.next()) != -1; start = end)
        out.append(text.sliced(start, end - start));
    return out;
}

QString normalizeSpacing(const QString& input) {
    QString text = input;
    for (const Rule& rule : spacingRules())
        text = replaceAll(text, rule.re, rule.replacement);
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

QString protectMarkup(const QString& input, QStringList& placeholders) {
    // Alternatives in order of precedence; none ends in sentence punctuation, which stays outside.
    static const QRegularExpression markup = makePattern(
        // A link with a scheme, or starting with "www.".
        u"(?i)(?<![\\p{L}\\p{N}])(?:[a-z][a-z0-9+.-]*://|www\\.)[^\\s<>\"“”]*[^\\s<>\"“”.,;:!?)]"
        // An e-mail address.
        u"|[\\p{L}\\p{N}._%+-]+@[\\p{L}\\p{N}-]+(?:\\.[\\p{L}\\p{N}-]+)+"
        // A path from the root, the home folder or the current folder.
        u"|(?<![\\p{L}\\p{N}/])(?:~|\\.{1,2})?/[^\\s<>\"“”]*[^\\s<>\"“”.,;:!?)]"
        // A tag.
        u"|</?[A-Za-z][\\w-]*(?:\\s[^<>\\n]*)?/?>"
        // Code in backticks.
        u"|`[^`\\n]+`"
        // A dotted name ("notes.txt", "example.com", "a.b()"): group 1, sorted out below.
        u"|(?<![\\p{L}\\p{N}_.])([\\p{L}\\p{N}_-]+(?:\\.[\\p{L}\\p{N}_-]+)+(\\(\\))?)"_qs);
    QString out;
    qsizetype copied = 0;
    for (auto it = markup.globalMatch(input); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedStart(1) >= 0 && m.capturedStart(2) < 0) {
            // Letters glued by periods one at a time are an abbreviation ("e.g", "U.S"), digits a
            // number ("3.14"): both stay text.
            const QStringList pieces = m.captured(1).split(u'.');
            const bool abbreviation = std::all_of(pieces.cbegin(), pieces.cend(), [](const QString& p) {
                return p.size() == 1;
            });
            bool number = true;
            for (const QChar c : m.captured(1))
                number = number && (c.isDigit() || c == u'.');
            if (abbreviation || number)
                continue;
        }
        out += QStringView(input).sliced(copied, m.capturedStart() - copied);
        out += markupPlaceholder(placeholders.size());
        placeholders.append(m.captured());
        copied = m.capturedEnd();
    }
    if (placeholders.isEmpty())
        return input;
    out += QStringView(input).sliced(copied);
    return out;
}

QString capitalizeSentences(const QString& text, bool english) {
    QString out;
    out.reserve(text.size());
    bool capitalizeNext = true;
    bool afterTerminator = false;
    for (QStringView ch : graphemes(text)) {
        const char32_t cp = firstCodePoint(ch);
        const bool whitespace = QChar::isSpace(cp);
        const bool letter = QChar::isLetter(cp);
        const bool closingMark = ch == u"\"" || ch == u"\u201D" || ch == u")";
        if (afterTerminator && !whitespace && !closingMark) {
            // Glued to a period ("e.g", "3.14"): no new sentence.
            capitalizeNext = false;
        } else if (capitalizeNext && letter) {
            out += ch.toString().toUpper();
            capitalizeNext = false;
            afterTerminator = false;
            continue;
        }
        out += ch;
        const bool terminator = isSentenceEnd(ch);
        afterTerminator = terminator;
        capitalizeNext = ch == u"\n" || ch == u"\u2022" || terminator ||
                         (capitalizeNext && !letter && !QChar::isNumber(cp));
    }
    if (english) {
        // The end of a line is as much an end as the end of the text.
        static const QRegularExpression loneI = makePattern(u"\\bi\\b(?=['’ ,.!?\\n]|$)"_qs);
        out = replaceAllLiteral(out, loneI, u"I"_qs);
    }
    return out;
}

QString dropChatFinalPeriod(const QString& text, AppCategory category) {
    if (category != AppCategory::chat || text.contains(u'\n'))
        return text;
    const QList<QStringView> chars = graphemes(text);
    qsizetype marks = 0;
    for (QStringView ch : chars)
        marks += isSentenceEnd(ch) ? 1 : 0;
    const qsizetype n = chars.size();
    if (marks > 1 || n == 0 || chars[n - 1] != u"." || (n >= 2 && chars[n - 2] == u"."))
        return text;
    return text.left(text.size() - 1);
}

} // namespace talvo::TextCleaner
