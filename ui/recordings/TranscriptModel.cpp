/*
 * Feeds the transcript list from the segments and two flag vectors, one for bookmarks and one for
 * playback, that are worked out ahead so data() only looks them up. Both setters compute fresh
 * flags and compare them with the stored ones, so the view hears only about rows that differ. The
 * flags must stay as long as the segment list: a reset swaps everything at once, and the in-place
 * path runs only when the row count is unchanged.
 */
#include "ui/recordings/TranscriptModel.h"

#include "ui/recordings/PaperTexts.h"

#include "model/TextUnits.h"

namespace talvo {

TranscriptModel::TranscriptModel(QObject* parent) : QAbstractListModel(parent) {}

int TranscriptModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_segments.size());
}

QVariant TranscriptModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= m_segments.size())
        return {};
    const auto row = std::size_t(index.row());
    const TranscriptSegment& s = m_segments[index.row()];
    switch (role) {
    case TimeRole:
        return timeLabel(s.start);
    case StartRole:
        return s.start;
    case SpeakerRole:
        return s.speaker ? s.speaker->toUpper() : QString();
    case SpeakerNameRole:
        return s.speaker ? QVariant(*s.speaker) : QVariant();
    case TextRole:
        return text::shownStart(s.text, recordings::longestShownSegment);
    case BookmarkedRole:
        return bool(m_bookmarked[row]);
    case PlayingRole:
        return bool(m_playing[row]);
    default:
        return {};
    }
}

QHash<int, QByteArray> TranscriptModel::roleNames() const {
    return {{TimeRole, "time"},         {StartRole, "start"},          {SpeakerRole, "speaker"},
            {SpeakerNameRole, "speakerName"}, {TextRole, "text"}, {BookmarkedRole, "bookmarked"},
            {PlayingRole, "playing"}};
}

void TranscriptModel::setSegments(const QList<TranscriptSegment>& segments, const QList<double>& bookmarks) {
    // The same list (shared, or equal) with the same bookmarks: nothing to do, the common case of an
    // edit to the title or the note.
    if (segments == m_segments && bookmarks == m_bookmarks)
        return;
    // Worked out against the stored playback state, so a list that arrives during playback shows
    // its playing row at once, without waiting for the next setPlayback().
    std::vector<bool> bookmarked(std::size_t(segments.size()));
    std::vector<bool> playing(std::size_t(segments.size()));
    for (qsizetype i = 0; i < segments.size(); ++i) {
        bookmarked[std::size_t(i)] = recordings::hasBookmark(segments[i], bookmarks);
        playing[std::size_t(i)] = recordings::isPlayingSegment(segments[i], m_isPlaying, m_time);
    }
    // Order counts as well as membership: ids a, b, c against a, c, b differ at index 1 and lead
    // to a reset. Comparing sizes first keeps the loop from reading past the old list.
    bool sameRows = segments.size() == m_segments.size();
    for (qsizetype i = 0; sameRows && i < segments.size(); ++i)
        sameRows = segments[i].id == m_segments[i].id;
    if (!sameRows) {
        beginResetModel();
        m_segments = segments;
        m_bookmarks = bookmarks;
        m_bookmarked = std::move(bookmarked);
        m_playing = std::move(playing);
        endResetModel();
        emit countChanged();
        return;
    }
    // The old list is kept for the comparison because the members change first: a view may call
    // data() from inside dataChanged and must find the new segment there. QList shares its
    // storage, so the copy is cheap.
    const QList<TranscriptSegment> before = m_segments;
    m_segments = segments;
    m_bookmarks = bookmarks;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (!(segments[i] == before[i])) {
            const QModelIndex at = index(int(i));
            emit dataChanged(at, at);
        }
    }
    markRows(m_bookmarked, bookmarked, BookmarkedRole);
    markRows(m_playing, playing, PlayingRole);
}

void TranscriptModel::setPlayback(bool playing, double time) {
    if (playing == m_isPlaying && time == m_time)
        return;
    m_isPlaying = playing;
    m_time = time;
    std::vector<bool> next(std::size_t(m_segments.size()));
    for (qsizetype i = 0; i < m_segments.size(); ++i)
        next[std::size_t(i)] = recordings::isPlayingSegment(m_segments[i], playing, time);
    markRows(m_playing, next, PlayingRole);
}

// Needs `marks` to be at least as long as `next`. Each flag is stored before its signal, and only
// `role` is named, so other roles need not be read again. When playback moves from row 1 to row 2,
// {0,1,0} becomes {0,0,1} and just those two rows are signalled.
void TranscriptModel::markRows(std::vector<bool>& marks, const std::vector<bool>& next, int role) {
    for (std::size_t i = 0; i < next.size(); ++i) {
        if (marks[i] == next[i])
            continue;
        marks[i] = next[i];
        const QModelIndex at = index(int(i));
        emit dataChanged(at, at, {role});
    }
}

} // namespace talvo
