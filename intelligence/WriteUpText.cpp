/*
 * Applies fixed text rules to transcripts, notes and model replies: it finds tasks, ranks
 * sentences by their keywords, cuts long text into chunks and cleans up lists and titles. The
 * public functions do not depend on an order of calls, and the only shared data are constants.
 * Trimming goes through trimmedOf with a character predicate, so what is stripped from a task, a
 * list item or a title is decided by the predicate passed in.
 */
#include "intelligence/WriteUpText.h"

#include "intelligence/ExtractiveAnswer.h"
#include "model/Records.h"
#include "model/TextUnits.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace talvo::AIWriter {

namespace {

// The space is part of each label: flatten removes exactly the label's length, and extractTasks
// cuts after the first space.
const QString youLabel = QStringLiteral("You: ");
const QString themLabel = QStringLiteral("Them: ");

bool isSpaceOrTab(QChar c) {
    return c == u' ' || c == u'\t';
}

QString trimmedOf(const QString& text, bool (*strip)(QChar)) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && strip(text[start]))
        ++start;
    while (end > start && strip(text[end - 1]))
        --end;
    return text.sliced(start, end - start);
}

bool isListMarker(QChar c) {
    return c == u'-' || c == u'*' || c == QChar(0x2022) || (c >= u'0' && c <= u'9') || c == u'.' ||
           c == u')' || c == u' ' || c == u'\t';
}

bool isTitleEnd(QChar c) {
    return c == u'.' || c == u'!' || c == u'?' || c == u',';
}

bool isModelTitleTrim(QChar c) {
    return c == u'"' || c == QChar(0x201C) || c == QChar(0x201D) || c == u'.' || c == u'#' || c == u' ' ||
           c == u'\n';
}

// Besides the ASCII marks this takes the ideographic full stop and the full-width exclamation and
// question marks, so a first sentence in Chinese or Japanese is found too.
bool endsSentence(QChar c) {
    return c == u'.' || c == u'!' || c == u'?' || c == QChar(0x3002) || c == QChar(0xFF01) ||
           c == QChar(0xFF1F) || c == u'\n';
}

// Compares plain substrings against lower-case phrases, so the caller has to lower the text first.
bool containsCuePhrase(const QString& lowered) {
    const QStringList& cues = taskCuePhrases();
    return std::any_of(cues.begin(), cues.end(), [&](const QString& cue) { return lowered.contains(cue); });
}

// Takes a whole user-perceived character, so a letter stays together with its combining marks. The
// rest is cut by the original length, because upper-casing can change it, as when ß becomes SS.
// Empty text stays empty.
QString withUpperFirstCharacter(const QString& text) {
    const QString first = text::leftGraphemes(text, 1);
    return first.toUpper() + text.sliced(first.size());
}

} // namespace

const QStringList& taskCuePhrases() {
    static const QStringList phrases{
        QStringLiteral("need to"),     QStringLiteral("needs to"),     QStringLiteral("have to"),
        QStringLiteral("has to"),      QStringLiteral("should"),       QStringLiteral("remind me to"),
        QStringLiteral("follow up"),   QStringLiteral("to-do"),        QStringLiteral("todo"),
        QStringLiteral("action item"), QStringLiteral("don't forget"), QStringLiteral("let's make sure"),
        QStringLiteral("will send"),   QStringLiteral("i'll"),
    };
    return phrases;
}

QString flatten(const QString& transcript) {
    QStringList lines;
    for (QStringView line : QStringView(transcript).split(u'\n', Qt::SkipEmptyParts)) {
        // At most one label is removed, and only at the start of the line: "You: Them: hi" becomes
        // "Them: hi".
        if (line.startsWith(youLabel))
            line = line.sliced(youLabel.size());
        else if (line.startsWith(themLabel))
            line = line.sliced(themLabel.size());
        lines.append(line.toString());
    }
    return lines.join(QLatin1Char(' '));
}

QStringList extractTasks(const QString& text) {
    QStringList tasks;
    qsizetype start = 0;
    // Runs one step past the last character, so that a final piece without a closing mark is
    // examined as well.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size()) {
            const QChar c = text[i];
            if (c != u'.' && c != u'!' && c != u'?' && c != u'\n')
                continue;
        }
        const QString piece = trimmedOf(text.sliced(start, i - start), isSpaceOrTab);
        start = i + 1;
        const qint64 words = wordCount(piece);
        // The word limits and the cue are tested while a speaker label is still in front of the
        // piece. Empty pieces, as between the dots of "...", fall out here too.
        if (words < 3 || words > 30 || !containsCuePhrase(piece.toLower()))
            continue;
        QString task = piece;
        if (task.startsWith(themLabel) || task.startsWith(youLabel))
            task = task.sliced(task.indexOf(u' ') + 1);
        tasks.append(withUpperFirstCharacter(task));
        if (tasks.size() == 12)
            break;
    }
    return tasks;
}

QString followUpTemplate(const QString& title, const QString& recap, const QStringList& tasks) {
    QString mail = QStringLiteral("Subject: Follow-up: ") + title +
                   QStringLiteral("\n\nHi all,\n\nThanks for your time today. A quick recap:\n\n") + recap +
                   QLatin1Char('\n');
    if (!tasks.isEmpty()) {
        QStringList lines;
        for (const QString& task : tasks)
            lines.append(QStringLiteral("- ") + task);
        mail += QStringLiteral("\nNext steps:\n") + lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    mail += QStringLiteral("\nBest,");
    return mail;
}

QStringList keySentences(const QString& text, qsizetype count) {
    const QStringList all = sentences(text);

    QHash<QString, qsizetype> occurrences;
    for (const QString& word : keywords(text))
        ++occurrences[word];

    struct Ranked {
        double score;
        qsizetype position;
    };
    QList<Ranked> ranked;
    ranked.reserve(all.size());
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QStringList words = keywords(all[i]);
        double score = 0;
        if (!words.isEmpty()) {
            qsizetype sum = 0;
            for (const QString& word : words)
                sum += occurrences.value(word);
            // Dividing by the square root lies between a plain sum, which favours long sentences,
            // and an average, which favours short ones. Four keywords with counts adding up to 8
            // score 8 / 2 = 4 and beat a single keyword that occurs 3 times, which scores 3; an
            // average would rank them 2 against 3.
            score = double(sum) / std::sqrt(double(words.size()));
        }
        ranked.append({score, i});
    }
    // Stable, so that among equal scores the earlier sentence is kept when the list is cut. The
    // clamp turns a negative count into none and a large one into all sentences, and the second
    // sort restores the text order.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const Ranked& a, const Ranked& b) { return a.score > b.score; });
    ranked.resize(std::clamp<qsizetype>(count, 0, ranked.size()));
    std::sort(ranked.begin(), ranked.end(),
              [](const Ranked& a, const Ranked& b) { return a.position < b.position; });

    QStringList out;
    for (const Ranked& r : ranked)
        out.append(all[r.position]);
    return out;
}

// Joined together, the chunks give back the text exactly, line feeds included. With "abc\ndef" and
// a size of 5, the first stretch "abc\nd" is shortened to "abc\n", and the next chunk is "def".
QStringList noteChunks(const QString& text, qsizetype chunkSize) {
    // With a size of 0 the end would stay at start and the loop would never finish.
    chunkSize = std::max<qsizetype>(chunkSize, 1);
    QStringList chunks;
    qsizetype start = 0;
    while (start < text.size()) {
        // chunkSize characters forward, never stopping inside one.
        qsizetype end = start + talvo::text::graphemeIndex(QStringView(text).sliced(start), chunkSize);
        if (start == 0 && end == text.size())
            return {text};
        if (end < text.size()) {
            // A line feed always ends a character, so cutting right after one is safe.
            const qsizetype lastLineFeed = text.lastIndexOf(u'\n', end - 1);
            // A line feed before start belongs to an earlier chunk, and -1 means there is none.
            // Cutting at either would not move past start, so the chunk then keeps its full
            // length.
            if (lastLineFeed >= start)
                end = lastLineFeed + 1;
        }
        chunks.append(text.sliced(start, end - start));
        start = end;
    }
    // Only empty text gets here without a chunk; the caller still receives one, the empty text
    // itself.
    if (chunks.isEmpty())
        chunks.append(text);
    return chunks;
}

QStringList parseListReply(const QString& reply) {
    // Looks only at how the reply begins, in any case, so "None." or "none found" gives an empty
    // list whatever follows.
    if (reply.trimmed().toUpper().startsWith(QLatin1String("NONE")))
        return {};
    QStringList items;
    for (const QString& line : reply.split(u'\n', Qt::SkipEmptyParts)) {
        // "2) Call Ana" becomes "Call Ana", and a line of dashes becomes empty and is skipped. The
        // comparison with NONE has to follow the trimming to catch "- none".
        const QString item = trimmedOf(line, isListMarker);
        if (item.isEmpty() || item.compare(QLatin1String("NONE"), Qt::CaseInsensitive) == 0)
            continue;
        items.append(item);
    }
    return items;
}

QString plainTitle(const QString& cleanedText) {
    const QString trimmed = cleanedText.trimmed();
    qsizetype end = trimmed.size();
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        if (endsSentence(trimmed[i])) {
            end = i + 1;
            break;
        }
    }
    // A sentence that ends at a line feed keeps it out of the title.
    QStringView sentence = QStringView(trimmed).first(end);
    if (sentence.endsWith(u'\n'))
        sentence.chop(1);
    // The words are views into trimmed, so they are copied out while it is still alive.
    const QList<QStringView> words = sentence.split(u' ', Qt::SkipEmptyParts);
    QStringList first;
    for (qsizetype i = 0; i < std::min<qsizetype>(6, words.size()); ++i)
        first.append(words[i].toString());
    // Runs after the cut to six words, so it also removes a comma left at the end: "Buy milk,
    // eggs, bread and butter, then rest." gives "Buy milk, eggs, bread and butter".
    return trimmedOf(first.join(QLatin1Char(' ')), isTitleEnd);
}

// One mixed set handles nested marks: # "Budget review." loses the hash sign, the space, both
// quotes and the period.
QString modelTitle(const QString& reply) {
    return trimmedOf(reply, isModelTitleTrim);
}

} // namespace talvo::AIWriter
