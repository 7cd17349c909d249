/*
 * Answers a tool call by name with plain text: a ranked search, a list of recent items, one item
 * in full or the open tasks. callTool loads the access switches first and passes that one copy on,
 * so a single call never mixes two states of them. A tool checks the arguments it requires, writes
 * its log line, and only then walks the library through the reader, which filters by kind. Where
 * results need an order, they carry an EntryKey, so the outcome does not depend on the sort used.
 * Failures meant for the client leave as ToolError.
 */
#include "mcp/LibraryTools.h"

#include "mcp/TextSearch.h"

#include <QHash>
#include <QJsonValue>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>

namespace talvo {

namespace {

const QString searchTool = QStringLiteral("search_library");
const QString listRecentTool = QStringLiteral("list_recent");
const QString getItemTool = QStringLiteral("get_item");
const QString openTasksTool = QStringLiteral("open_tasks");

constexpr int snippetRadius = 220;
constexpr qsizetype lineCharacters = 200;
constexpr qsizetype maxTaskLines = 100;
constexpr std::size_t scoringBatch = 256;

std::optional<QString> textArgument(const QJsonObject& args, QLatin1String key) {
    const QJsonValue v = args.value(key);
    return v.isString() ? std::optional(v.toString()) : std::nullopt;
}

// A JSON number with a whole value that fits 64 bits; anything else (a string, a fraction, a Boolean)
// takes the default.
qint64 integerArgument(const QJsonObject& args, QLatin1String key, qint64 fallback) {
    const QJsonValue v = args.value(key);
    if (!v.isDouble())
        return fallback;
    const double d = v.toDouble();
    // The upper bound is exclusive because the largest 64-bit integer has no exact double: it
    // rounds up to 9223372036854775808, which would overflow the cast. The finiteness test comes
    // first, since infinity equals its own truncation.
    if (!std::isfinite(d) || std::trunc(d) != d || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        return fallback;
    // Read again as an integer because a double is exact only up to 2^53: 9007199254740993 would
    // come out of d as 9007199254740992. The cast value serves only as the fallback.
    return v.toInteger(static_cast<qint64>(d));
}

// Only a JSON Boolean counts; the numbers 0 and 1 take the default like any other type.
bool booleanArgument(const QJsonObject& args, QLatin1String key, bool fallback) {
    const QJsonValue v = args.value(key);
    return v.isBool() ? v.toBool() : fallback;
}

// Each distinct term once, with how often the query repeats it: a repeated word scores as often as it
// is repeated, but is looked for only once.
QList<std::pair<QString, qint64>> countedTerms(const QStringList& terms) {
    QList<std::pair<QString, qint64>> counted;
    // Maps a term to its position in the result, so the terms keep the order of their first
    // appearance. The terms "plan", "budget", "plan" give (plan, 2), (budget, 1).
    QHash<QString, qsizetype> at;
    for (const QString& term : terms) {
        const auto found = at.constFind(term);
        if (found != at.cend()) {
            ++counted[*found].second;
            continue;
        }
        at.insert(term, counted.size());
        counted.append({term, 1});
    }
    return counted;
}

bool kindAdmitsDictations(const QString& kind) {
    return kind == QLatin1String("any") || kind == QLatin1String("dictation");
}

KindFilter kindsOf(const Access& access) {
    return {access.meetings, access.notes, access.files};
}

// The recording kinds both the switches and the "kind" argument admit; "any" admits every kind, a
// kind's raw value only that kind, and any other text none.
KindFilter kindsOf(const Access& access, const QString& kind) {
    if (kind == QLatin1String("any"))
        return kindsOf(access);
    const std::optional<RecordingKind> only = recordingKindFromRaw(kind);
    // An unknown kind leaves the optional empty, which equals none of the kinds, so all three
    // flags come out false. "dictation" is meant to admit no recordings either; dictations are
    // tested separately.
    return {access.meetings && only == RecordingKind::meeting, access.notes && only == RecordingKind::note,
            access.files && only == RecordingKind::file};
}

bool admitsAny(const KindFilter& kinds) {
    return kinds.meetings || kinds.notes || kinds.files;
}

QString dictationLead(const LibraryReader& reader, const Dictation& d) {
    return QStringLiteral("Dictation \u00B7 ") + reader.formatDate(d.date) + QStringLiteral(" \u00B7 ") +
           d.appName.value_or(QStringLiteral("app"));
}

// Sort key of search and list entries: equal keys never occur, since (group, order) is unique, so
// any sort of these keys gives the order of a stable sort of the collected entries.
struct EntryKey {
    // Stays 0 where nothing is ranked, so the date decides there.
    qint64 score = 0;
    QDateTime date;
    int group = 0; // recordings before dictations
    qsizetype order = 0;

    // "Less" means shown earlier: higher score, then later date, then recordings before
    // dictations, then the lower place in the library's order.
    bool operator<(const EntryKey& o) const {
        if (score != o.score)
            return score > o.score;
        if (date != o.date)
            return date > o.date;
        if (group != o.group)
            return group < o.group;
        return order < o.order;
    }
};

} // namespace

LibraryTools::LibraryTools(const LibraryReader& reader, Clock clock)
    : m_reader(reader), m_clock(std::move(clock)) {}

QString LibraryTools::refusalText() {
    return QStringLiteral("Access for AI apps is turned off in Talvo \u203A Settings \u203A Integrations.");
}

// The master switch is tested before the name, so with access off even an unknown tool gets the
// refusal. A refused or unknown call throws before any log line is written. A "kind" that is
// missing or not a string counts as "any".
QString LibraryTools::callTool(const QString& name, const QJsonObject& arguments,
                               const QString& clientName) const {
    const Access access = loadAccess(m_reader.libraryFolder());
    if (!access.enabled)
        throw ToolError(refusalText());
    const QString kind = textArgument(arguments, QLatin1String("kind")).value_or(QStringLiteral("any"));
    if (name == searchTool)
        return searchLibrary(arguments, kind, access, clientName);
    if (name == listRecentTool)
        return listRecent(arguments, kind, access, clientName);
    if (name == getItemTool)
        return getItem(arguments, access, clientName);
    if (name == openTasksTool)
        return openTasks(arguments, access, clientName);
    throw ToolError(QStringLiteral("Unknown tool ") + name);
}

void LibraryTools::log(const QString& tool, const QString& detail, const QString& client) const {
    // An empty clock means the system time; a supplied one makes the logged times predictable.
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
    logToolCall(m_reader.libraryFolder(), tool, detail, client, now);
}

// Scores recordings and dictations against the folded query terms, keeps the best few and shows a
// passage for each recording. The checks come before the log line, so a rejected query is not
// logged.
QString LibraryTools::searchLibrary(const QJsonObject& args, const QString& kind, const Access& access,
                                    const QString& client) const {
    const std::optional<QString> query = textArgument(args, QLatin1String("query"));
    if (!query || query->trimmed().isEmpty())
        throw ToolError(QStringLiteral("query is required"));
    // Each distinct word is looked for in every item, so what one query may cost is bounded.
    if (text::graphemeIndex(*query, maxQueryCharacters) < query->size())
        throw ToolError(QStringLiteral("query is too long: at most %1 characters").arg(maxQueryCharacters));
    const QStringList terms = mcpQueryTerms(*query);
    // The limit on words applies to different ones; repeats raise the score but cost no further
    // lookup.
    const QList<std::pair<QString, qint64>> counted = countedTerms(terms);
    if (counted.size() > maxQueryTerms)
        throw ToolError(QStringLiteral("query has too many different words: at most %1").arg(maxQueryTerms));
    log(searchTool, *query, client);
    // Out-of-range limits are pulled in rather than refused: 0 becomes 1 and 100 becomes 25.
    const qsizetype limit = std::clamp<qint64>(integerArgument(args, QLatin1String("limit"), 8), 1, 25);

    struct Candidate {
        EntryKey key;
        QString lead;   // header line, or the dictation's first line
        QString text;   // full text of a recording, or the dictation's text
        QString folded; // folded full text of a recording, for the passage
    };
    std::vector<Candidate> best;
    auto byKey = [](const Candidate& a, const Candidate& b) { return a.key < b.key; };
    // Only the best `limit` entries are ever shown, so the candidates are cut back now and then
    // instead of holding every match of a large library in memory.
    auto offer = [&](Candidate&& c) {
        best.push_back(std::move(c));
        if (qsizetype(best.size()) >= 4 * limit) {
            // Moves the best `limit` candidates to the front, in no particular order, in linear
            // time. With a limit of 8 the vector grows to 32 and is cut back to 8. A dropped
            // candidate could not have been shown, since `limit` better ones remain.
            std::nth_element(best.begin(), best.begin() + (limit - 1), best.end(), byKey);
            best.resize(size_t(limit));
        }
    };

    const KindFilter kinds = kindsOf(access, kind);
    // With no terms or no admitted kind the recordings are not read at all, and the search ends in
    // the "No matches" text.
    if (!terms.isEmpty() && admitsAny(kinds)) {
        // Recordings are scored a batch at a time on every core; the offers keep the library's order.
        struct Scored {
            Recording recording;
            qsizetype index = 0;
            QString text;
            QString folded;
            qint64 score = 0;
        };
        std::vector<Scored> batch;
        const auto scoreBatch = [&] {
            // Workers run in parallel, so each may write only to its own element; the terms are
            // shared and only read.
            QtConcurrent::blockingMap(batch, [&counted](Scored& s) {
                s.text = s.recording.fullText();
                s.folded = text::foldForSearch(s.text);
                const QString foldedTitle = text::foldForSearch(s.recording.title);
                // A term found in the text adds its repeat count, and twice that again if the
                // title holds it too. For "plan budget plan", with both words in the text and
                // "plan" in the title, that is 2 + 4 + 1 = 7. A term absent from the text adds
                // nothing, even if the title has it.
                for (const auto& [term, times] : counted) {
                    if (!containsTerm(s.folded, term))
                        continue;
                    s.score += times;
                    if (containsTerm(foldedTitle, term))
                        s.score += 2 * times;
                }
            });
            // Offers are made after the parallel part, on one thread, because the candidate list
            // has no lock.
            for (Scored& s : batch)
                if (s.score >= 1)
                    offer({{s.score, s.recording.date, 0, s.index}, m_reader.itemHeaderLine(s.recording),
                           std::move(s.text), std::move(s.folded)});
            // The texts were moved out above; clearing makes room for the next batch.
            batch.clear();
        };
        m_reader.forEachRecording(kinds, [&](Recording&& r, qsizetype index) {
            batch.push_back({std::move(r), index, {}, {}, 0});
            if (batch.size() == scoringBatch)
                scoreBatch();
        });
        // Scores the last, partly filled batch, which would otherwise be lost; an empty batch does
        // nothing.
        scoreBatch();
    }
    if (!terms.isEmpty() && access.dictations && kindAdmitsDictations(kind)) {
        const QList<Dictation> dictations = m_reader.loadDictations();
        for (qsizetype i = 0; i < dictations.size(); ++i) {
            const Dictation& d = dictations[i];
            // Folded the same way as the recordings, so both match the terms alike; dictations
            // have no title to add to the score.
            const QString folded = text::foldForSearch(d.text);
            qint64 score = 0;
            for (const auto& [term, times] : counted)
                score += containsTerm(folded, term) ? times : 0;
            if (score >= 1)
                offer({{score, d.date, 1, i}, dictationLead(m_reader, d), d.text, {}});
        }
    }

    // The cutting back leaves the candidates unsorted and possibly more than `limit`, so the final
    // order and length are settled here.
    std::sort(best.begin(), best.end(), byKey);
    if (qsizetype(best.size()) > limit)
        best.resize(size_t(limit));
    if (best.empty())
        return QStringLiteral("No matches for \u201C") + *query + QStringLiteral("\u201D.");
    QStringList entries;
    // A recording shows only a passage around the match, taken with the folded text kept from
    // scoring; a dictation is shown whole, which is why its folded text is left empty.
    for (const Candidate& c : best) {
        if (c.key.group == 0)
            entries << c.lead + QLatin1Char('\n') + matchSnippet(c.text, c.folded, terms, snippetRadius);
        else
            entries << c.lead + QLatin1Char('\n') + c.text;
    }
    return entries.join(QLatin1String("\n\n---\n\n"));
}

// Lists recordings and dictations merged by date, newest first. It has no required argument, so it
// logs at once, with the requested kind as the detail.
QString LibraryTools::listRecent(const QJsonObject& args, const QString& kind, const Access& access,
                                 const QString& client) const {
    log(listRecentTool, kind, client);
    const qsizetype limit = std::clamp<qint64>(integerArgument(args, QLatin1String("limit"), 10), 1, 50);

    std::vector<std::pair<EntryKey, QString>> entries;
    const KindFilter kinds = kindsOf(access, kind);
    if (admitsAny(kinds)) {
        m_reader.forEachRecording(kinds, [&](Recording&& r, qsizetype index) {
            // Only the finished lines are kept, not the recording, so transcripts do not pile up
            // in memory.
            QString text = m_reader.itemHeaderLine(r);
            const QString line = firstLine(r);
            if (!line.isEmpty())
                text += QLatin1String("\n  ") + text::leftGraphemes(line, lineCharacters);
            entries.emplace_back(EntryKey{0, r.date, 0, index}, std::move(text));
        });
    }
    if (access.dictations && kindAdmitsDictations(kind)) {
        const QList<Dictation> dictations = m_reader.loadDictations();
        // Only the first `limit` dictations in file order take part, so the file's order matters
        // here as well as the dates.
        for (qsizetype i = 0; i < std::min(limit, dictations.size()); ++i) {
            const Dictation& d = dictations[i];
            entries.emplace_back(EntryKey{0, d.date, 1, i}, dictationLead(m_reader, d) +
                                                                QLatin1String("\n  ") +
                                                                text::leftGraphemes(d.text, lineCharacters));
        }
    }
    // Compares the keys alone; the texts play no part in the order.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (entries.empty())
        return QStringLiteral("Nothing yet.");
    QStringList lines;
    for (qsizetype i = 0; i < std::min<qsizetype>(limit, qsizetype(entries.size())); ++i)
        lines << entries[size_t(i)].second;
    return lines.join(QLatin1Char('\n'));
}

// Finds one recording by id among the admitted kinds and returns its detail text. An id of a kind
// that is turned off gives the same error as an unknown one, so the answer does not reveal that
// the item exists.
QString LibraryTools::getItem(const QJsonObject& args, const Access& access, const QString& client) const {
    const std::optional<QString> id = textArgument(args, QLatin1String("id"));
    if (!id)
        throw ToolError(QStringLiteral("id is required"));
    log(getItemTool, *id, client);
    // Both sides are lowered, so an id matches whatever its letter case.
    const QString wanted = id->toLower();

    // The first match in newest-first order wins, should two files carry the same id.
    std::optional<Recording> found;
    // Holds a meaningful key only once `found` is set; the test below looks at `found` first for
    // that reason.
    EntryKey foundKey;
    m_reader.forEachRecording(kindsOf(access), [&](Recording&& r, qsizetype index) {
        if (uuidText(r.id).toLower() != wanted)
            return;
        const EntryKey key{0, r.date, 0, index};
        // Keeping the smallest key during the walk gives the newest match without collecting and
        // sorting the library.
        if (!found || key < foundKey) {
            found = std::move(r);
            foundKey = key;
        }
    });
    if (!found)
        throw ToolError(
            QStringLiteral("No item with that id (or its kind is turned off in Talvo's settings)."));
    const bool includeTranscript = booleanArgument(args, QLatin1String("include_transcript"), true);
    return m_reader.itemDetailText(*found, includeTranscript);
}

// Collects the undone tasks per recording, orders the recordings newest first and then prints the
// tasks up to the cap. Within one recording the tasks keep their own order.
QString LibraryTools::openTasks(const QJsonObject& args, const Access& access, const QString& client) const {
    log(openTasksTool, QString(), client);
    // Raised to at least 1 here; the upper bound follows at the cap, so a limit of 500 ends as 100
    // and one of -3 as 1.
    const qint64 limit = std::max<qint64>(integerArgument(args, QLatin1String("limit"), 30), 1);

    std::vector<std::pair<EntryKey, QStringList>> perRecording;
    m_reader.forEachRecording(kindsOf(access), [&](Recording&& r, qsizetype index) {
        QStringList lines;
        // Repeated on each task line, so a line still names its source when read alone.
        const QString from = QStringLiteral("  (from ") + LibraryReader::kindLabel(r.kind).toLower() +
                             QStringLiteral(" \u201C") + r.title + QStringLiteral("\u201D, ") +
                             m_reader.formatDate(r.date) + QLatin1Char(')');
        for (const TaskItem& t : r.tasks) {
            if (!t.done)
                lines << QLatin1String("- ") + t.text + from;
        }
        if (!lines.isEmpty())
            perRecording.emplace_back(EntryKey{0, r.date, 0, index}, std::move(lines));
    });
    std::sort(perRecording.begin(), perRecording.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    const qsizetype cap = qsizetype(std::min<qint64>(limit, maxTaskLines));
    QStringList lines;
    for (const auto& [key, recordingLines] : perRecording) {
        for (const QString& line : recordingLines) {
            // Leaves only the inner loop; the recordings that follow stop at their first line, so
            // the cap holds.
            if (lines.size() == cap)
                break;
            lines << line;
        }
    }
    if (lines.isEmpty())
        return QStringLiteral("No open tasks.");
    return lines.join(QLatin1Char('\n'));
}

} // namespace talvo
