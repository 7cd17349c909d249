#pragma once

// Tells the voices of one transcribed track apart: each segment's audio is read again at 16 kHz and
// summarised into a voice embedding, the embeddings are clustered, and the segments are labelled
// "Speaker 1", "Speaker 2", … in order of first appearance. No trained model is involved.

#include "model/Records.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace talvo {

class SpeakerSeparation {
public:
    /// The segments, same length and order, with only `speaker` changed. Never fails: with fewer than 4
    /// segments (the file is not opened), an unreadable file or 3 or fewer measurable segments they come
    /// back unchanged; when one voice is found every segment gets the track's `speaker` label (none stays
    /// none). A segment too short to measure takes the label of the nearest measured one (the earlier
    /// when two are equally near).
    ///
    /// Awaited from the main thread; the reading and measuring, then the clustering, run on the thread
    /// pool one after the other.
    static QCoro::Task<QList<TranscriptSegment>> diarize(QList<TranscriptSegment> segments, QString audioPath,
                                                        std::optional<QString> speaker);

    struct Span {
        double start = 0;  ///< seconds
        double length = 0; ///< seconds
        bool operator==(const Span&) const = default;
    };
    /// The audio a segment is measured on: its first 10 s; none when it lasts less than 0.6 s.
    static std::optional<Span> measuredSpan(const TranscriptSegment& segment);
};

} // namespace talvo
