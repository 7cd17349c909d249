#pragma once

// Plays one dictation clip at a time for the history page and publishes which dictation is playing and
// how far it has got. One instance serves the whole program, so starting a clip stops any other; it
// outlives the page, so a clip plays on when the page or the window goes.
//
// A clip is never paused: stopping drops it, and playing the same dictation again starts at its
// beginning. Opening a clip (reading the file, finding its length, connecting to the sound server) runs
// on a thread of the player's own, so the main thread never waits for the disk or the server; the clip
// plays once it is open, unless another command came meanwhile. The file is only read.
//
// Main thread only.

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

namespace talvo {

class MonotonicClock;
class SoundServer;

class ClipPlayer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made once by the application")
    /// The dictation whose clip plays; null while none does.
    Q_PROPERTY(QUuid playingID READ playingID NOTIFY playingIDChanged FINAL)
    /// The played fraction of the clip, 0 to 1; 0 while nothing plays.
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged FINAL)

public:
    /// How often the progress is read while a clip plays.
    static constexpr std::chrono::milliseconds tickInterval{50};

    /// Plays to `soundServer`'s default output; `timers` paces the progress.
    ClipPlayer(std::shared_ptr<SoundServer> soundServer, MonotonicClock& timers, QObject* parent = nullptr);
    /// Stops the clip; waits for an open under way.
    ~ClipPlayer() override;

    QUuid playingID() const { return m_playingID; }
    double progress() const { return m_progress; }
    /// Whether a clip is being opened (and will play, unless stopped first).
    bool isOpening() const { return !m_openingID.isNull(); }

    /// The same dictation again stops its clip (also while it is still opening); any other stops what
    /// plays and starts the clip at `path`. A clip that cannot be opened (missing, empty, not audio, no
    /// sound output) leaves everything idle and reports `failed`.
    Q_INVOKABLE void toggle(const QUuid& id, const QString& path);
    /// Stops the clip and drops it; nothing playing only confirms that.
    Q_INVOKABLE void stop();

signals:
    void playingIDChanged();
    void progressChanged();
    /// An open finished: the clip plays now, or it could not be opened. For tests and benchmarks.
    void opened(bool playing);
    /// The clip of dictation `id` could not be played: it did not open, or the sound output failed
    /// while it played.
    void failed(const QUuid& id);

private:
    struct Playback;
    void started(std::uint64_t generation, std::shared_ptr<Playback> playback);
    void tick();
    QCoro::Task<> runTicks(std::uint64_t generation);
    void setPlayingID(const QUuid& id);
    void setProgress(double progress);

    std::shared_ptr<SoundServer> m_soundServer;
    MonotonicClock& m_timers;
    QThreadPool m_opener;

    QUuid m_playingID;
    double m_progress = 0;
    QUuid m_openingID;
    /// Every command moves it on; an open or a tick of an earlier one is dropped.
    std::uint64_t m_generation = 0;
    std::shared_ptr<Playback> m_playback;
};

} // namespace talvo
