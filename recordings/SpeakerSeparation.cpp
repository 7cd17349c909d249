/*
 * Labels transcript segments with speakers by comparing their voices. diarize picks a span of
 * audio per segment, has one pool job read and embed the spans, a second one cluster the
 * embeddings, and then writes the names back. Segments without a usable voice keep an empty slot,
 * so results still match segments by index. When there is too little to compare or the file cannot
 * be opened, the segments come back unchanged.
 */
#include "recordings/SpeakerSeparation.h"

#include "model/PoolWork.h"
#include "recordings/SegmentReader.h"
#include "recordings/SpeakerClustering.h"
#include "recordings/VoiceEmbedding.h"

#include <algorithm>
#include <set>
#include <vector>

namespace talvo {

namespace {

constexpr qsizetype fewestSegments = 4;
constexpr double shortestSpan = 0.6;  // seconds
constexpr double longestSpan = 10.0;  // seconds read from a segment's start
constexpr std::size_t fewestEmbeddings = 4;

using Span = SpeakerSeparation::Span;

using Measured = std::vector<std::optional<VoiceEmbedding>>;

// One entry per span, or none at all when the file cannot be opened. The reader holds the file open for
// the whole pass and reads span by span.
QCoro::Task<std::optional<Measured>> measureOnPool(QString path, std::vector<std::optional<Span>> spans) {
    // The enclosing function is no coroutine: it returns the pool's task and its parameters are
    // gone by then, so the closure has to own the path and spans.
    std::function<std::optional<Measured>()> work = [path = std::move(path), spans = std::move(spans)] {
        std::optional<Measured> measured;
        std::unique_ptr<SegmentReader> reader = SegmentReader::open(path);
        if (!reader)
            return measured;
        measured.emplace(spans.size());
        for (std::size_t i = 0; i < spans.size(); ++i) {
            if (!spans[i])
                continue;
            // A span that cannot be read leaves its slot empty and the pass goes on; one bad
            // segment does not spoil the others.
            if (std::optional<std::vector<float>> samples = reader->read(spans[i]->start, spans[i]->length))
                (*measured)[i] = speakerEmbedding(*samples);
        }
        return measured;
    };
    return onPool<std::optional<Measured>>(std::move(work));
}

QCoro::Task<SpeakerLabels> clusterOnPool(std::vector<VoiceEmbedding> embeddings) {
    std::function<SpeakerLabels()> work = [embeddings = std::move(embeddings)] {
        return clusterSpeakers(standardizeEmbeddings(embeddings));
    };
    return onPool<SpeakerLabels>(std::move(work));
}

} // namespace

// A segment from 12 s to 30 s is measured from 12 s for 10 s. One of 0.5 s is too short and gives
// none, as does one whose end lies before its start, because its length is clamped to 0.
std::optional<SpeakerSeparation::Span> SpeakerSeparation::measuredSpan(const TranscriptSegment& segment) {
    const double length = std::clamp(segment.end - segment.start, 0.0, longestSpan);
    if (!(length >= shortestSpan))
        return std::nullopt;
    return Span{segment.start, length};
}

QCoro::Task<QList<TranscriptSegment>> SpeakerSeparation::diarize(QList<TranscriptSegment> segments,
                                                                 QString audioPath, std::optional<QString> speaker) {
    if (segments.size() < fewestSegments)
        co_return segments;

    std::vector<std::optional<Span>> spans;
    spans.reserve(std::size_t(segments.size()));
    for (const TranscriptSegment& s : segments)
        spans.push_back(measuredSpan(s));
    const std::optional<Measured> measured = co_await measureOnPool(audioPath, std::move(spans));
    if (!measured || measured->size() != std::size_t(segments.size()))
        co_return segments;

    // Parallel lists: positions[k] is the segment that embeddings[k] came from. Filled in index
    // order, so the positions ascend as speakerNumbers requires.
    std::vector<std::size_t> positions;
    std::vector<VoiceEmbedding> embeddings;
    for (std::size_t i = 0; i < measured->size(); ++i)
        if ((*measured)[i]) {
            positions.push_back(i);
            embeddings.push_back(*(*measured)[i]);
        }
    if (embeddings.size() < fewestEmbeddings)
        co_return segments;

    const SpeakerLabels clusters = co_await clusterOnPool(std::move(embeddings));
    // One voice throughout: every segment takes the caller's speaker, and when that is absent any
    // earlier label is cleared.
    if (std::set<int>(clusters.begin(), clusters.end()).size() < 2) {
        for (TranscriptSegment& s : segments)
            s.speaker = speaker;
        co_return segments;
    }
    const std::vector<int> numbers = speakerNumbers(std::size_t(segments.size()), positions, clusters);
    // Unmeasured segments are named too, through their nearest measured neighbour.
    for (qsizetype i = 0; i < segments.size(); ++i)
        segments[i].speaker = QStringLiteral("Speaker %1").arg(numbers[std::size_t(i)]);
    co_return segments;
}

} // namespace talvo
