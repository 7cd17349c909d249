#pragma once

// The transcript of the recording on screen, one row per segment in stored order, for the page's
// virtualised list. Rows change one by one: a new bookmark or the playing segment moving on touches
// only the rows whose marks change, and a transcript whose segments keep their ids is updated in place.
// Main thread only.

#include "model/Records.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace talvo {

class TranscriptModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the recording's page")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged FINAL)

public:
    enum Role {
        TimeRole = Qt::UserRole + 1, ///< "1:05": the segment's start
        StartRole,                   ///< seconds
        SpeakerRole,                 ///< the speaker's name upper-cased; empty without one
        SpeakerNameRole,             ///< the name as stored, for its colour; undefined without one
        TextRole,
        BookmarkedRole,
        PlayingRole,
    };

    explicit TranscriptModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// Shows these segments and bookmarks. Segments with the same ids in the same order update in place;
    /// any other list replaces the rows.
    void setSegments(const QList<TranscriptSegment>& segments, const QList<double>& bookmarks);
    /// Marks the segments playing at `time` (none while not playing).
    void setPlayback(bool playing, double time);

    const QList<TranscriptSegment>& segments() const { return m_segments; }

signals:
    void countChanged();

private:
    void markRows(std::vector<bool>& marks, const std::vector<bool>& next, int role);

    QList<TranscriptSegment> m_segments;
    QList<double> m_bookmarks;
    std::vector<bool> m_bookmarked;
    std::vector<bool> m_playing;
    bool m_isPlaying = false;
    double m_time = 0;
};

} // namespace talvo
