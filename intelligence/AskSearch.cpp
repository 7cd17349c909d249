/*
 * Ranks the library by how often the question's terms occur in it, then cuts passages for the few
 * winners only. searchLibrary() turns the question into folded terms, lays each ready recording or
 * dictation out in one reused FoldedText, and gathers scored candidates that point into the
 * caller's lists. After sorting and trimming, passageText() rebuilds the unfolded text of each
 * surviving recording and snippetWindow() cuts it around the earliest match. That match position
 * comes from FoldedText, so its layout and passageText() must keep the same parts, order and
 * separators, or snippets drift away from the match.
 */
#include "intelligence/AskSearch.h"

#include "model/TextUnits.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace talvo {

namespace {

constexpr int snippetRadius = 450;
constexpr qsizetype dictationSnippetLength = 500;
constexpr qint64 recentMSecs = 604800LL * 1000; // 7 days
// Caps what repetition can earn: a term is worth at most 3 (title) + 2 + 10 = 15 points, so a long
// transcript that repeats one word cannot drown out the rest.
constexpr int maxOccurrences = 10;

// Looked for anywhere inside the folded question, not as whole words: "weekly" triggers "week".
// They must be lower case to match.
const char* const recencyCues[] = {"task", "tasks", "todo", "to-do", "week", "today", "recent", "latest"};

QString iconFor(RecordingKind kind) {
    switch (kind) {
    case RecordingKind::meeting:
        return QStringLiteral("person.2");
    case RecordingKind::note:
        return QStringLiteral("mic");
    case RecordingKind::file:
        return QStringLiteral("doc.text");
    }
    // Reached only for a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new kind is added.
    return QStringLiteral("doc.text");
}

// An invalid date becomes the smallest key, so among equal scores an undated item sorts last.
qint64 dateKey(const QDateTime& d) {
    return d.isValid() ? d.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

// A candidate before its passage is cut: the passages of the sources that survive the cut are built
// afterwards, which gives the same result at a fraction of the cost.
struct Candidate {
    int score = 0;
    qint64 date = 0;
    // Exactly one of the two pointers is set. Both point into the lists passed to searchLibrary(),
    // so a candidate must not outlive that call.
    const Recording* recording = nullptr; // else a dictation
    const Dictation* dictation = nullptr;
    // A code-unit index into the folded text, not the original. Empty when a recording qualified
    // without a term match, and for dictations.
    std::optional<qsizetype> firstMatch;
};

// The folded copy of a text (see text::foldForSearch), built part by part into a buffer that is reused
// for every text of a call. Lower-casing is free of context and the parts are joined at characters that
// never combine, so folding part by part gives the folded whole. Texts that are all ASCII, as most are,
// are folded into bytes, which halves what the scan reads.
class FoldedText {
public:
    FoldedText() {
        m_bytes.reserve(64 * 1024);
        m_wide.reserve(64 * 1024);
    }

    /// Lays out `r` exactly as passageText(), folded.
    void setRecording(const Recording& r) {
        m_ascii = true;
        m_bytes.resize(0);
        // The byte layout stops at the first part that is not ASCII; the half-filled bytes are
        // then ignored and everything is laid out again in UTF-16. The second pass also sets the
        // title length anew and cannot fail.
        if (!layOut(m_bytes, r)) {
            m_ascii = false;
            m_wide.resize(0);
            layOut(m_wide, r);
        }
    }

    void setText(const QString& text) {
        m_ascii = appendAscii(m_bytes, text, true);
        m_titleLength = 0;
        if (!m_ascii) {
            m_wide.resize(0);
            appendWide(m_wide, text);
        }
    }

    // Counted in the folded text, without the newline after it; passed to find() as `within` to
    // search the title alone.
    qsizetype titleLength() const { return m_titleLength; }

    /// The code-unit position of `term` at or after `from`, or -1.
    qsizetype find(const QString& term, const std::optional<std::string>& asciiTerm, qsizetype from,
                   qsizetype within = -1) const {
        // `within` cuts the text off at that length, so a match must lie wholly before it; a
        // negative value means the whole text.
        if (!m_ascii)
            return QStringView(m_wide).first(within < 0 ? m_wide.size() : within).indexOf(term, from);
        if (!asciiTerm)
            return -1; // a term with other characters cannot occur in an ASCII text
        const size_t size = size_t(within < 0 ? m_bytes.size() : within);
        // Must come before the subtraction below: with `from` past the end, the unsigned `size -
        // from` would wrap round to a huge length.
        if (size_t(from) + asciiTerm->size() > size)
            return -1;
        const void* hit = memmem(m_bytes.data() + from, size - from, asciiTerm->data(), asciiTerm->size());
        return hit ? static_cast<const char*>(hit) - m_bytes.data() : -1;
    }

private:
    static bool appendAscii(QByteArray& out, QStringView part, bool reset = false) {
        if (reset)
            out.resize(0); // keeps the allocation
        // Tested before the buffer grows, so a refused part adds nothing to it.
        if (!QtPrivate::isAscii(part))
            return false;
        const qsizetype old = out.size();
        out.resize(old + part.size());
        lowerAscii(part.utf16(), out.data() + old, part.size());
        return true;
    }

    // Lower-cases ASCII text into bytes, sixteen characters at a time where the processor allows:
    // this loop is most of what a search costs.
    static void lowerAscii(const char16_t* src, char* dst, qsizetype n) {
        qsizetype i = 0;
#if defined(__SSE2__)
        const __m128i beforeA = _mm_set1_epi16(u'A' - 1);
        const __m128i afterZ = _mm_set1_epi16(u'Z' + 1);
        const __m128i delta = _mm_set1_epi16(32);
        auto lower = [&](__m128i v) { // every unit is below 0x80, so signed compares are exact
            // Each lane becomes all ones for A to Z and zero otherwise; masking the 32 with it
            // adds 32 to capitals only, so 'A' (65) becomes 'a' (97) and '[' (91) stays.
            const __m128i upper = _mm_and_si128(_mm_cmpgt_epi16(v, beforeA), _mm_cmplt_epi16(v, afterZ));
            return _mm_add_epi16(v, _mm_and_si128(upper, delta));
        };
        // Whole blocks of sixteen only, so nothing is read or written past the end: of 20
        // characters this loop takes 16 and the next one the last 4.
        for (; i + 16 <= n; i += 16) {
            const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
            const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 8));
            // Packing saturates at 255, but every unit is below 0x80, so narrowing to bytes loses
            // nothing.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lower(lo), lower(hi)));
        }
#endif
        for (; i < n; ++i) {
            const char16_t c = src[i];
            dst[i] = char(c >= u'A' && c <= u'Z' ? c + 32 : c);
        }
    }

    static bool appendWide(QString& out, QStringView part) {
        out += text::foldForSearch(part.toString());
        return true;
    }

    // These overloads let the one layOut() template fill either buffer, so the byte and UTF-16
    // layouts cannot differ in structure.
    static bool append(QByteArray& out, QStringView part) {
        return appendAscii(out, part);
    }
    static bool append(QString& out, QStringView part) {
        return appendWide(out, part);
    }
    static void separator(QByteArray& out, const char* sep) {
        out += sep;
    }
    static void separator(QString& out, const char* sep) {
        out += QLatin1StringView(sep);
    }

    // Returns false as soon as a part does not fit the buffer type. Any change here needs the same
    // change in passageText(). A recording with only the title "Plan" gives "plan" and five
    // newlines, with a title length of 4.
    template <typename Buffer> bool layOut(Buffer& out, const Recording& r) {
        if (!append(out, r.title))
            return false;
        m_titleLength = qsizetype(out.size());
        separator(out, "\n");
        // An absent part still gets its separator, because passageText() joins an empty string in
        // its place; skipping it would shift every later position by one.
        if (r.summary && !append(out, *r.summary))
            return false;
        separator(out, "\n");
        if (r.noteText && !append(out, *r.noteText))
            return false;
        separator(out, "\n");
        for (qsizetype i = 0; i < r.highlights.size(); ++i) {
            if (i > 0)
                separator(out, "\n");
            if (!append(out, r.highlights[i]))
                return false;
        }
        separator(out, "\n");
        for (qsizetype i = 0; i < r.tasks.size(); ++i) {
            if (i > 0)
                separator(out, "\n");
            if (!append(out, r.tasks[i].text))
                return false;
        }
        separator(out, "\n");
        for (qsizetype i = 0; i < r.segments.size(); ++i) {
            const TranscriptSegment& s = r.segments[i];
            if (i > 0)
                separator(out, "\n");
            // The speaker label is part of the searched text, so a speaker's name can match a term
            // too.
            if (s.speaker) {
                if (!append(out, *s.speaker))
                    return false;
                separator(out, ": ");
            }
            if (!append(out, s.text))
                return false;
        }
        return true;
    }

    // Tells find() which buffer holds the current text; the other may still hold an earlier one.
    bool m_ascii = true;
    QByteArray m_bytes;
    QString m_wide;
    qsizetype m_titleLength = 0;
};

QStringList openTaskTexts(const Recording& r) {
    QStringList texts;
    for (const TaskItem& t : r.tasks) {
        if (!t.done)
            texts.append(t.text);
    }
    return texts;
}

} // namespace

// Besides common function words, this drops words that phrase a request. "what did we decide this
// week" leaves no terms at all, so searchLibrary() falls back to recent recordings; "week" still
// works there as a recency cue.
const QSet<QString>& questionStopWords() {
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char* w :
             {"what",  "which", "when",   "where",   "who",       "why",  "how",   "did", "does",  "do",
              "is",    "are",   "was",    "were",    "the",       "a",    "an",    "of",  "in",    "on",
              "for",   "to",    "my",     "me",      "i",         "we",   "our",   "and", "or",    "it",
              "that",  "this",  "with",   "from",    "at",        "by",   "about", "can", "could", "should",
              "would", "you",   "tell",   "any",     "there",     "have", "has",   "had", "be",    "been",
              "say",   "said",  "decide", "decided", "summarize", "week"})
            set.insert(QString::fromLatin1(w));
        return set;
    }();
    return words;
}

QStringList queryTerms(const QString& question) {
    return text::searchTerms(question, questionStopWords(), true);
}

// The unfolded twin of FoldedText::layOut(): six parts, always joined by newlines even when some
// are empty.
QString passageText(const Recording& r) {
    QStringList taskTexts;
    taskTexts.reserve(r.tasks.size());
    for (const TaskItem& t : r.tasks)
        taskTexts << t.text;
    return QStringList{r.title,
                       r.summary.value_or(QString()),
                       r.noteText.value_or(QString()),
                       r.highlights.join(QLatin1Char('\n')),
                       taskTexts.join(QLatin1Char('\n')),
                       r.transcriptText()}
        .join(QLatin1Char('\n'));
}

QString snippetWindow(const QString& fullText, const QString& lowerText, std::optional<qsizetype> firstMatch,
                      int radius) {
    return text::passageAround(fullText, lowerText, firstMatch, radius, true);
}

QList<AskSource> searchLibrary(const QString& question, const QList<Recording>& recordings,
                               const QList<Dictation>& dictations, int limit, const QDateTime& now) {
    // Also keeps a negative limit from reaching the resize() further down.
    if (limit <= 0)
        return {};

    const QStringList terms = queryTerms(question);
    const QString lowerQuestion = text::foldForSearch(question);
    // With no terms to match, recency is what lets recordings qualify, unless the question also
    // mentions tasks.
    bool recency = terms.isEmpty();
    for (const char* cue : recencyCues)
        recency = recency || lowerQuestion.contains(QLatin1StringView(cue));
    const bool taskFlag = lowerQuestion.contains(QLatin1StringView("task"));
    const qint64 nowMSecs = now.toMSecsSinceEpoch();

    // Runs parallel to `terms`, converted once here rather than for every text searched.
    std::vector<std::optional<std::string>> asciiTerms;
    for (const QString& term : terms)
        asciiTerms.push_back(QtPrivate::isAscii(term) ? std::optional(term.toStdString()) : std::nullopt);

    FoldedText folded;
    QList<Candidate> candidates;
    for (const Recording& r : recordings) {
        if (r.status != Recording::Status::ready)
            continue;
        int score = 0;
        std::optional<qsizetype> firstMatch;
        if (!terms.isEmpty()) {
            folded.setRecording(r);
            for (qsizetype t = 0; t < terms.size(); ++t) {
                const QString& term = terms[t];
                // A title hit earns its 3 on top of the whole-text score, which counts the title
                // again. A term once in the title and twice in the body gives 3 + 2 + 3 = 8.
                if (folded.find(term, asciiTerms[t], 0, folded.titleLength()) >= 0)
                    score += 3;
                qsizetype pos = folded.find(term, asciiTerms[t], 0);
                if (pos < 0)
                    continue;
                // Keeps the earliest hit of any term, so the snippet opens near the first relevant
                // spot.
                firstMatch = firstMatch ? std::min(*firstMatch, pos) : pos;
                int count = 1;
                while (count < maxOccurrences) {
                    // Resumes after the whole match, so occurrences never overlap and the loop
                    // always advances.
                    pos = folded.find(term, asciiTerms[t], pos + term.size());
                    if (pos < 0)
                        break;
                    ++count;
                }
                score += 2 + count;
            }
        }
        // Strictly less than: a recording exactly seven days old gets no bonus.
        if (recency && r.date.isValid() && nowMSecs - r.date.toMSecsSinceEpoch() < recentMSecs)
            score += 2;
        if (taskFlag &&
            std::any_of(r.tasks.begin(), r.tasks.end(), [](const TaskItem& t) { return !t.done; }))
            score += 3;
        // Any single signal reaches 2 (recency 2, an open task 3, one term 3), so this drops just
        // the recordings with no signal.
        if (score < 2)
            continue;
        candidates.append({score, dateKey(r.date), &r, nullptr, firstMatch});
    }

    // Dictations compete on terms alone; without terms none is returned, however recent.
    if (!terms.isEmpty()) {
        for (const Dictation& d : dictations) {
            folded.setText(d.text);
            int matched = 0;
            for (qsizetype t = 0; t < terms.size(); ++t)
                matched += folded.find(terms[t], asciiTerms[t], 0) >= 0 ? 1 : 0;
            if (matched == 0)
                continue;
            // Each matched term counts once, whatever its repeats: two of three terms found give
            // 4.
            candidates.append({2 * matched, dateKey(d.date), nullptr, &d, std::nullopt});
        }
    }

    // Best score first, newer first on a tie. Being stable, the sort leaves full ties in library
    // order, with recordings ahead of dictations.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.score != b.score)
            return a.score > b.score;
        return a.date > b.date;
    });
    if (candidates.size() > limit)
        candidates.resize(limit);

    QList<AskSource> sources;
    sources.reserve(candidates.size());
    for (const Candidate& c : std::as_const(candidates)) {
        AskSource s;
        s.id = QUuid::createUuid();
        s.score = c.score;
        if (const Recording* r = c.recording) {
            const QString full = passageText(*r);
            s.title = r->title;
            s.snippet = snippetWindow(full, text::foldForSearch(full), c.firstMatch, snippetRadius);
            // The open tasks go in front of the cut passage, as in "Open tasks: book room; send
            // deck. ", so this snippet can exceed twice the radius.
            if (taskFlag) {
                const QStringList open = openTaskTexts(*r);
                if (!open.isEmpty())
                    s.snippet = QStringLiteral("Open tasks: ") + open.join(QStringLiteral("; ")) +
                                QStringLiteral(". ") + s.snippet;
            }
            s.date = r->date;
            s.icon = iconFor(r->kind);
            s.recordingID = r->id;
        } else {
            const Dictation& d = *c.dictation;
            s.title = QStringLiteral("Dictation in ") + d.appName.value_or(QStringLiteral("an app"));
            // Taken from the start of the dictation, not around the match, and cut between whole
            // characters.
            s.snippet = text::leftGraphemes(d.text, dictationSnippetLength);
            s.date = d.date;
            s.icon = QStringLiteral("waveform");
        }
        sources.append(std::move(s));
    }
    return sources;
}

} // namespace talvo
