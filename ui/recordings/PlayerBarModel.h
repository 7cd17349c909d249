#pragma once

// The player bar of a recording's page over that page's `RecordingPlayer`: play and pause, the
// scrubber (a click or the end of a drag plays from that point, held to the bar; the arrow keys move
// five seconds), the bookmarks' ticks and "elapsed / total". It keeps no state of its own besides the
// recording's length and bookmarks, which the page sets. Main thread only.

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace talvo {

class RecordingPlayer;

class PlayerBarModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the recording's page")
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged FINAL)
    Q_PROPERTY(double currentTime READ currentTime NOTIFY currentTimeChanged FINAL)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged FINAL)
    /// "0:42 / 12:34".
    Q_PROPERTY(QString timeText READ timeText NOTIFY timeTextChanged FINAL)
    Q_PROPERTY(QList<double> bookmarks READ bookmarks NOTIFY bookmarksChanged FINAL)
    /// Says that the audio cannot be played (none of its files opens, or the sound output refused or lost
    /// it), in place of the time; empty while it can.
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged FINAL)

public:
    explicit PlayerBarModel(RecordingPlayer& player, QObject* parent = nullptr);

    bool playing() const;
    double currentTime() const;
    double duration() const { return m_duration; }
    void setDuration(double seconds);
    QString timeText() const;
    QList<double> bookmarks() const { return m_bookmarks; }
    void setBookmarks(const QList<double>& bookmarks);
    QString notice() const;

    /// Pauses while playing, else plays on from where the tracks are (nothing without tracks).
    Q_INVOKABLE void toggle();
    /// A click or drag on the scrubber ended at `x` of `width`: plays from there.
    Q_INVOKABLE void seek(double x, double width);
    /// The arrow keys: plays from `seconds` later (earlier when negative), held to the recording.
    Q_INVOKABLE void step(double seconds);
    /// Where `time` lies on a scrubber `width` wide (the progress's width, a tick's centre).
    Q_INVOKABLE double offset(double time, double width) const;

signals:
    void playingChanged();
    void currentTimeChanged();
    void durationChanged();
    void timeTextChanged();
    void bookmarksChanged();
    void noticeChanged();

private:
    RecordingPlayer& m_player;
    double m_duration = 0;
    QList<double> m_bookmarks;
};

} // namespace talvo
