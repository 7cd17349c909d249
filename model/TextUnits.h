#pragma once

// Small text tools shared by every search over the library (Ask and the MCP server) and the answer
// composer. Lengths and positions here
// are counted in user-perceived characters (grapheme clusters), the way a person counts, not in UTF-16
// code units.

#include "model/TextClasses.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QTextBoundaryFinder>

#include <optional>

namespace talvo::text {

using talvo::isAlphanumeric;
using talvo::isLetter;

/// Steps through the user-perceived characters of a text, front to back: the one segmenter every count,
/// cut and walk over characters uses. Code units below U+0300 (but CR) that another such unit follows are
/// characters of their own and are stepped over directly; only the stretches around anything else go
/// through Qt's segmenter. The text must outlive the cursor.
class GraphemeCursor {
public:
    explicit GraphemeCursor(QStringView text) : m_text(text) {}
    GraphemeCursor(const GraphemeCursor&) = delete; // the finder points into this cursor's buffer
    GraphemeCursor& operator=(const GraphemeCursor&) = delete;

    /// The end of the character at the current position, which becomes the new position; -1 at the end.
    qsizetype next() {
        const qsizetype n = m_text.size();
        if (m_pos < m_stretchEnd || m_pos >= n)
            return nextSlow();
        if (isSimple(m_text[m_pos]) && (m_pos + 1 == n || isSimple(m_text[m_pos + 1])))
            return ++m_pos;
        return nextSlow();
    }
    /// Where the current character starts: 0 at first, then the last value `next` gave.
    qsizetype position() const { return m_pos; }

    /// Whether `c` can only be a character of its own or the start of one.
    static bool isSimple(QChar c) { return c.unicode() < 0x300 && c.unicode() != u'\r'; }

private:
    qsizetype nextSlow();

    QStringView m_text;
    qsizetype m_pos = 0;
    // The stretch the finder works on, [m_stretchStart, m_stretchEnd); empty outside one.
    qsizetype m_stretchStart = 0;
    qsizetype m_stretchEnd = 0;
    std::optional<QTextBoundaryFinder> m_finder;
    unsigned char m_buffer[256]; // the finder's working memory for short stretches
};

/// Number of user-perceived characters in `text`.
qsizetype graphemeCount(QStringView text);
/// The code-unit index at which the character numbered `n` (0-based) begins; the text's length when it
/// has `n` characters or fewer.
qsizetype graphemeIndex(QStringView text, qsizetype n);
/// The first `n` user-perceived characters of `text`.
QString leftGraphemes(const QString& text, qsizetype n);
/// What a view shows of a text that may be huge: all of it when it has at most `longest` code units, else
/// its start (cut between characters) and an ellipsis. Laying out a text costs in proportion to its
/// length, and no line or page shows more than this.
QString shownStart(const QString& text, qsizetype longest = 2000);
/// Whether a field that lays its text out whole at every keystroke should rather show its start: more
/// than 100,000 code units (a tenth of a second a key), or a run of more than 20,000 without a space or
/// line break (laid out at a cost that grows with the square of its length).
bool tooLongToEdit(const QString& text);

/// The pieces of `text` between code points that `keep` rejects, in order; empty pieces included.
QStringList splitWhereNot(QStringView text, bool (*keep)(char32_t));

/// Lower-cased independently of the locale and put into normalisation form C, so that plain substring
/// tests treat canonically equivalent texts as equal.
QString foldForSearch(const QString& text);

/// The search terms of `query`: its folded copy split at every character that is not a letter, mark or
/// digit, keeping the pieces of at least two characters that are not in `stopWords`, in order. With
/// `distinct`, a repeated term is kept once, where it first appears.
QStringList searchTerms(const QString& query, const QSet<QString>& stopWords = {}, bool distinct = false);

/// The passage of `text` around a match: `radius` characters before it, up to 2 × `radius` long, with "…"
/// on the sides where text was cut. `match` is a code-unit index into `folded`, the folded copy of `text`;
/// without one, the first 2 × `radius` characters. With `wholeIfFits`, a text of at most 2 × `radius`
/// characters comes back whole (a cut start would only lose context).
QString passageAround(const QString& text, const QString& folded, std::optional<qsizetype> match, int radius,
                      bool wholeIfFits);

} // namespace talvo::text
