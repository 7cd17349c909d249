#include "model/TextUnits.h"

#include <QChar>

#include <algorithm>

namespace talvo::text {

namespace {

// With nothing at or above U+0300 and no CR, code units and characters agree.
bool isTrivial(QStringView text) {
    for (QChar c : text) {
        if (!GraphemeCursor::isSimple(c))
            return false;
    }
    return true;
}

} // namespace

qsizetype GraphemeCursor::nextSlow() {
    const qsizetype n = m_text.size();
    if (m_pos >= n)
        return -1;
    if (m_pos >= m_stretchEnd) {
        // The stretch runs from here (a boundary) to where two simple units first meet, which is always a
        // boundary: every rule that decides a break inside it looks only at units inside it.
        qsizetype end = m_pos + 1;
        while (end < n && !(isSimple(m_text[end - 1]) && isSimple(m_text[end])))
            ++end;
        m_stretchStart = m_pos;
        m_stretchEnd = end;
        m_finder.emplace(QTextBoundaryFinder::Grapheme, m_text.data() + m_pos, end - m_pos, m_buffer,
                         qsizetype(sizeof m_buffer));
    }
    const qsizetype boundary = m_finder->toNextBoundary();
    m_pos = boundary <= 0 ? m_stretchEnd : std::min(m_stretchStart + boundary, m_stretchEnd);
    return m_pos;
}

qsizetype graphemeCount(QStringView text) {
    if (isTrivial(text))
        return text.size();
    GraphemeCursor cursor(text);
    qsizetype count = 0;
    while (cursor.next() != -1)
        ++count;
    return count;
}

qsizetype graphemeIndex(QStringView text, qsizetype n) {
    if (n <= 0)
        return 0;
    if (n >= text.size())
        return text.size(); // a character is at least one unit long
    if (isTrivial(text.first(n + 1)))
        return n;
    GraphemeCursor cursor(text);
    for (qsizetype i = 0; i < n; ++i) {
        if (cursor.next() == -1)
            return text.size();
    }
    return cursor.position();
}

QString shownStart(const QString& text, qsizetype longest) {
    if (text.size() <= longest)
        return text;
    const QString start = text.left(longest);
    return leftGraphemes(start, graphemeCount(start) - 1) + QChar(0x2026);
}

bool tooLongToEdit(const QString& text) {
    constexpr qsizetype longest = 100000;
    constexpr qsizetype longestRun = 20000;
    if (text.size() > longest)
        return true;
    qsizetype run = 0;
    for (const QChar c : text) {
        run = c == u' ' || c == u'\n' || c == u'\t' || c == u'\r' ? 0 : run + 1;
        if (run > longestRun)
            return true;
    }
    return false;
}

QString leftGraphemes(const QString& text, qsizetype n) {
    return text.left(graphemeIndex(text, n));
}

QStringList splitWhereNot(QStringView text, bool (*keep)(char32_t)) {
    QStringList pieces;
    qsizetype start = 0;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        char32_t c = text[i].unicode();
        qsizetype width = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            width = 2;
        }
        if (!keep(c)) {
            pieces.append(text.sliced(start, i - start).toString());
            start = i + width;
        }
        i += width;
    }
    pieces.append(text.sliced(start).toString());
    return pieces;
}

QString foldForSearch(const QString& text) {
    // Qt's lowercasing walks every character through the Unicode tables, which dominates a search
    // over a whole library; ASCII runs are mapped here directly and only the rest goes through Qt.
    // Lowercasing is context-free in Qt, so converting run by run gives the same text.
    QString lower;
    lower.reserve(text.size());
    const QChar* p = text.constData();
    const qsizetype n = text.size();
    bool composed = true;
    for (qsizetype i = 0; i < n;) {
        qsizetype j = i;
        if (p[i].unicode() < 0x80) {
            while (j < n && p[j].unicode() < 0x80)
                ++j;
            const qsizetype at = lower.size();
            lower.resize(at + (j - i));
            QChar* out = lower.data() + at;
            for (qsizetype k = i; k < j; ++k) {
                const char16_t c = p[k].unicode();
                out[k - i] = QChar(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
            }
        } else {
            while (j < n && p[j].unicode() >= 0x80) {
                // Text below U+0300 (Latin, no combining marks) is already composed.
                composed = composed && p[j].unicode() < 0x300;
                ++j;
            }
            lower += QString::fromRawData(p + i, j - i).toLower();
        }
        i = j;
    }
    return composed ? lower : lower.normalized(QString::NormalizationForm_C);
}

QStringList searchTerms(const QString& query, const QSet<QString>& stopWords, bool distinct) {
    QStringList terms;
    QSet<QString> seen;
    for (const QString& piece : splitWhereNot(foldForSearch(query), isAlphanumeric)) {
        if (piece.size() < 2 || graphemeCount(piece) < 2 || stopWords.contains(piece))
            continue;
        if (distinct) {
            if (seen.contains(piece))
                continue;
            seen.insert(piece);
        }
        terms.append(piece);
    }
    return terms;
}

QString passageAround(const QString& text, const QString& folded, std::optional<qsizetype> match, int radius,
                      bool wholeIfFits) {
    const qsizetype window = 2 * qsizetype(radius);
    if (!match)
        return leftGraphemes(text, window);
    if (wholeIfFits && graphemeCount(text) <= window)
        return text;

    // Folding keeps the characters (canonically equivalent forms have the same clusters), so the match's
    // character position in the folded copy is its position in the text.
    const qsizetype at = graphemeCount(QStringView(folded).first(std::min(*match, folded.size())));
    const qsizetype from = graphemeIndex(text, std::max<qsizetype>(0, at - radius));
    const qsizetype to = from + graphemeIndex(QStringView(text).sliced(from), window);
    QString out;
    if (from > 0)
        out += QChar(0x2026);
    out += QStringView(text).sliced(from, to - from);
    if (to < text.size())
        out += QChar(0x2026);
    return out;
}

} // namespace talvo::text
