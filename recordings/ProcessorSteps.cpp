// What follows a transcription: the echo filter, the write-up and the notice.

#include "recordings/Processor.h"
#include "recordings/RecordingSteps.h"

#include "intelligence/AIWriter.h"
#include "model/Library.h"
#include "model/Prefs.h"
#include "model/TextUnits.h"
#include "platform/Notifications.h"

#include <QPointer>

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace talvo {

QString Processor::noSpeechMessage() {
    return QStringLiteral("There's no speech in this recording to summarize.");
}

QString Processor::noticeTitle(RecordingKind kind) {
    switch (kind) {
    case RecordingKind::meeting:
        return QStringLiteral("Meeting transcribed");
    case RecordingKind::note:
        return QStringLiteral("Voice Note transcribed");
    case RecordingKind::file:
        break;
    }
    return QStringLiteral("File transcribed");
}

// ---- echo filter ----------------------------------------------------------------------------------

QSet<QString> Processor::wordSet(const QString& text) {
    // A user-perceived character is a letter when its first code point is alphabetic; its marks go with it.
    const QString lower = text.toLower();
    QSet<QString> words;
    QString word;
    text::GraphemeCursor cursor(lower);
    for (qsizetype start = 0, end; (end = cursor.next()) != -1; start = end) {
        const QStringView character = QStringView(lower).sliced(start, end - start);
        const char32_t first = character.toUcs4().value(0);
        if (u_hasBinaryProperty(UChar32(first), UCHAR_ALPHABETIC)) {
            word += character;
        } else if (!word.isEmpty()) {
            words.insert(word);
            word.clear();
        }
    }
    if (!word.isEmpty())
        words.insert(word);
    return words;
}

QList<TranscriptSegment> Processor::dropEcho(const QList<TranscriptSegment>& segments) {
    const auto isMicrophone = [](const TranscriptSegment& s) {
        return s.speaker && *s.speaker == QLatin1String("You");
    };

    // Whether a microphone segment is dropped does not depend on which near segment matches first, so
    // the other side is searched in start order: only those starting before the segment's end (plus the
    // slack) can be near, and among them the search stops once no earlier one can still reach its start.
    // A segment without times is never near anything.
    struct Other {
        double start;
        double end;
        const QString* text;
        QSet<QString> words;
    };
    std::vector<Other> others;
    for (const TranscriptSegment& s : segments) {
        if (!isMicrophone(s) && !std::isnan(s.start) && !std::isnan(s.end))
            others.push_back({s.start, s.end, &s.text, {}});
    }
    std::vector<std::size_t> order(others.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return others[a].start < others[b].start; });
    std::vector<double> starts(order.size());
    std::vector<double> latestEnd(order.size()); // the latest end among the first i + 1 in start order
    for (std::size_t i = 0; i < order.size(); ++i) {
        starts[i] = others[order[i]].start;
        latestEnd[i] = std::max(i ? latestEnd[i - 1] : others[order[i]].end, others[order[i]].end);
    }
    // Word sets of the other side, made when first needed.
    std::vector<bool> measured(others.size(), false);

    QList<TranscriptSegment> kept;
    kept.reserve(segments.size());
    for (const TranscriptSegment& m : segments) {
        if (!isMicrophone(m)) {
            kept.append(m);
            continue;
        }
        const QSet<QString> words = wordSet(m.text);
        bool echo = false;
        if (words.size() >= echoMinimumWords) {
            const double from = m.start - echoSlack;
            const double to = m.end + echoSlack;
            // Those starting strictly before `to`, latest start first.
            std::size_t j = std::size_t(std::lower_bound(starts.begin(), starts.end(), to) - starts.begin());
            while (j > 0 && latestEnd[j - 1] > from && !echo) {
                --j;
                const std::size_t index = order[j];
                Other& o = others[index];
                if (!(o.end > from))
                    continue;
                if (!measured[index]) {
                    o.words = wordSet(*o.text);
                    measured[index] = true;
                }
                qsizetype shared = 0;
                for (const QString& w : words)
                    shared += o.words.contains(w) ? 1 : 0;
                echo = double(shared) / double(words.size()) > echoShare;
            }
        }
        if (!echo)
            kept.append(m);
    }
    // Segments without a start go last, so the order stays a strict one.
    const auto startKey = [](const TranscriptSegment& s) {
        return std::isnan(s.start) ? std::numeric_limits<double>::infinity() : s.start;
    };
    std::stable_sort(kept.begin(), kept.end(), [&](const TranscriptSegment& a, const TranscriptSegment& b) {
        return startKey(a) < startKey(b);
    });
    return kept;
}

// ---- write-up -------------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> Processor::summarize(QUuid id, bool force) {
    QPointer<Processor> self(this);
    const auto recording = m_services.library->findRecording(id);
    if (!recording)
        co_return std::nullopt;
    if (recording->segments.isEmpty())
        co_return noSpeechMessage();

    if (recording->kind == RecordingKind::note) {
        QStringList texts;
        texts.reserve(recording->segments.size());
        for (const TranscriptSegment& s : recording->segments)
            texts.append(s.text);
        QCoro::Task<AIWriter::VoiceNote> writing = AIWriter::voiceNote(texts.join(QLatin1Char(' ')), *m_services.model);
        const AIWriter::VoiceNote note = co_await std::move(writing);
        if (self)
            steps::applyVoiceNote(*self->m_services.library, id, note);
        co_return note.error;
    }

    if (!force && !m_services.prefs->summarizeAutomatically())
        co_return std::nullopt;
    const RecordingKind kind = recording->kind;
    QCoro::Task<AIWriter::MeetingNotes> writing =
        AIWriter::meetingNotes(recording->transcriptText(), recording->title, *m_services.model);
    const AIWriter::MeetingNotes notes = co_await std::move(writing);
    if (self) {
        if (kind == RecordingKind::meeting)
            steps::applyMeetingNotes(*self->m_services.library, id, notes);
        else
            steps::applyFileSummary(*self->m_services.library, id, notes);
    }
    co_return notes.error;
}

// ---- notice ---------------------------------------------------------------------------------------

void Processor::notifyTranscribed(const QUuid& id) {
    const auto recording = m_services.library->findRecording(id);
    if (!recording)
        return;
    if (m_services.applicationIsActive && m_services.applicationIsActive())
        return;
    NotificationRequest request;
    request.identifier = uuidText(id);
    request.title = noticeTitle(recording->kind);
    request.body = recording->title;
    request.userInfo.insert(QStringLiteral("recording"), uuidText(id));
    request.silent = true;
    m_services.notifications->post(request);
}

} // namespace talvo
