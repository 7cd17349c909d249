#include "AskSearch.h"

#include "TextUnits.h"

#include <algorithm>
#include <limits>

namespace talvo {

namespace {

constexpr int snippetRadius = 450;
constexpr qsizetype dictationSnippetLength = 500;
constexpr qint64 recentMSecs = 604800LL * 1000; // 7 days
constexpr int maxOccurrences = 10;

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
    return QStringLiteral("doc.text");
}

qint64 dateKey(const QDateTime& d) {
    return d.isValid() ? d.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

// A candidate before its passage is cut: the passages of the sources that survive the cut are built
// afterwards, which gives the same result at a fraction of the cost.
struct Candidate {
    int score = 0;
    qint64 date = 0;
    const Recording* recording = nullptr; // else a dictation
    const Dictation* dictation = nullptr;
    std::optional<qsizetype> firstMatch;
};

// Appends the folded copy of `part` (see text::foldForSearch). Lower-casing is free of context and the
// texts are joined at characters that never combine, so folding part by part gives the folded whole.
void appendFolded(QString& out, QStringView part) {
    const qsizetype old = out.size();
    out.resize(old + part.size());
    char16_t* dst = reinterpret_cast<char16_t*>(out.data()) + old;
    for (qsizetype i = 0; i < part.size(); ++i) {
        const char16_t c = part[i].unicode();
        if (c >= 0x80) {
            out.resize(old);
            out += text::foldForSearch(part.toString());
            return;
        }
        dst[i] = (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    }
}

// Writes the folded full text of `r` into `out`, laid out exactly as Recording::fullText(), and
// returns the length of the folded title at its start.
qsizetype foldFullText(QString& out, const Recording& r) {
    out.resize(0);
    appendFolded(out, r.title);
    const qsizetype titleLength = out.size();
    out += QLatin1Char('\n');
    if (r.summary)
        appendFolded(out, *r.summary);
    out += QLatin1Char('\n');
    if (r.noteText)
        appendFolded(out, *r.noteText);
    out += QLatin1Char('\n');
    for (qsizetype i = 0; i < r.highlights.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(' ');
        appendFolded(out, r.highlights[i]);
    }
    out += QLatin1Char('\n');
    for (qsizetype i = 0; i < r.tasks.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(' ');
        appendFolded(out, r.tasks[i].text);
    }
    out += QLatin1Char('\n');
    for (qsizetype i = 0; i < r.segments.size(); ++i) {
        const TranscriptSegment& s = r.segments[i];
        if (i > 0)
            out += QLatin1Char('\n');
        if (s.speaker) {
            appendFolded(out, *s.speaker);
            out += QLatin1String(": ");
        }
        appendFolded(out, s.text);
    }
    return titleLength;
}

QStringList openTaskTexts(const Recording& r) {
    QStringList texts;
    for (const TaskItem& t : r.tasks) {
        if (!t.done)
            texts.append(t.text);
    }
    return texts;
}

} // namespace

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
    const QSet<QString>& stop = questionStopWords();
    QStringList terms;
    QSet<QString> seen;
    for (const QString& piece : text::splitWhereNot(text::foldForSearch(question), text::isAlphanumeric)) {
        if (piece.size() < 2 || text::graphemeCount(piece) < 2 || stop.contains(piece) ||
            seen.contains(piece))
            continue;
        seen.insert(piece);
        terms.append(piece);
    }
    return terms;
}

QString snippetWindow(const QString& fullText, const QString& lowerText, std::optional<qsizetype> firstMatch,
                      int radius) {
    const qsizetype window = 2 * qsizetype(radius);
    if (!firstMatch)
        return text::leftGraphemes(fullText, window);

    // The position is counted in characters of the folded copy and applied to the text itself.
    const qsizetype d =
        text::graphemeCount(QStringView(lowerText).first(std::min(*firstMatch, lowerText.size())));
    const qsizetype total = text::graphemeCount(fullText);
    // A text that fits in the window is shown whole: cutting its start would only lose context.
    if (total <= window)
        return fullText;
    const qsizetype start = std::min(std::max<qsizetype>(d - radius, 0), total);
    const qsizetype end = std::min(start + window, total);
    const qsizetype from = text::graphemeIndex(fullText, start);
    const qsizetype to = text::graphemeIndex(fullText, end);

    QString out;
    if (start > 0)
        out += QChar(0x2026);
    out += QStringView(fullText).sliced(from, to - from);
    if (end < total)
        out += QChar(0x2026);
    return out;
}

QList<AskSource> searchLibrary(const QString& question, const QList<Recording>& recordings,
                               const QList<Dictation>& dictations, int limit, const QDateTime& now) {
    if (limit <= 0)
        return {};

    const QStringList terms = queryTerms(question);
    const QString lowerQuestion = text::foldForSearch(question);
    bool recency = terms.isEmpty();
    for (const char* cue : recencyCues)
        recency = recency || lowerQuestion.contains(QLatin1StringView(cue));
    const bool taskFlag = lowerQuestion.contains(QLatin1StringView("task"));
    const qint64 nowMSecs = now.toMSecsSinceEpoch();

    // One buffer serves every text of the call, so that scanning the library allocates almost nothing.
    QString folded;
    folded.reserve(64 * 1024);

    QList<Candidate> candidates;
    for (const Recording& r : recordings) {
        if (r.status != Recording::Status::ready)
            continue;
        int score = 0;
        std::optional<qsizetype> firstMatch;
        if (!terms.isEmpty()) {
            const qsizetype titleLength = foldFullText(folded, r);
            const QStringView lowerTitle = QStringView(folded).first(titleLength);
            for (const QString& term : terms) {
                if (lowerTitle.contains(term))
                    score += 3;
                qsizetype pos = folded.indexOf(term);
                if (pos < 0)
                    continue;
                firstMatch = firstMatch ? std::min(*firstMatch, pos) : pos;
                int count = 1;
                while (count < maxOccurrences) {
                    pos = folded.indexOf(term, pos + term.size());
                    if (pos < 0)
                        break;
                    ++count;
                }
                score += 2 + count;
            }
        }
        if (recency && r.date.isValid() && nowMSecs - r.date.toMSecsSinceEpoch() < recentMSecs)
            score += 2;
        if (taskFlag &&
            std::any_of(r.tasks.begin(), r.tasks.end(), [](const TaskItem& t) { return !t.done; }))
            score += 3;
        if (score < 2)
            continue;
        candidates.append({score, dateKey(r.date), &r, nullptr, firstMatch});
    }

    if (!terms.isEmpty()) {
        for (const Dictation& d : dictations) {
            folded.resize(0);
            appendFolded(folded, d.text);
            int matched = 0;
            for (const QString& term : terms)
                matched += folded.contains(term) ? 1 : 0;
            if (matched == 0)
                continue;
            candidates.append({2 * matched, dateKey(d.date), nullptr, &d, std::nullopt});
        }
    }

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
            const QString full = r->fullText();
            s.title = r->title;
            s.snippet = snippetWindow(full, text::foldForSearch(full), c.firstMatch, snippetRadius);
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
            s.snippet = text::leftGraphemes(d.text, dictationSnippetLength);
            s.date = d.date;
            s.icon = QStringLiteral("waveform");
        }
        sources.append(std::move(s));
    }
    return sources;
}

} // namespace talvo
