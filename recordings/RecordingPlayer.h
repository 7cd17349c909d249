#pragma once

// Plays every audio track of one recording together (a meeting's microphone and system audio) and
// publishes the play position for the detail page. The tracks are mixed in this process into one
// stream to the default output, so they stay in step to the sample.
//
// Main thread only. Tracks are opened when a recording is loaded, so play starts at once; decoding runs
// on a mixer thread while playing (see PlaybackMix).

#include "audio/AudioFileReader.h"
#include "model/Records.h"

#include <QCoroTask>
#include <QObject>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace talvo {

class Library;
class MonotonicClock;
class PlaybackMix;
class SoundPlaybackStream;
class SoundServer;

class RecordingPlayer : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(QUuid loadedID READ loadedID NOTIFY loadedIDChanged)
    Q_PROPERTY(double currentTime READ currentTime NOTIFY currentTimeChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY failedChanged)

public:
    /// How often the position is read while playing.
    static constexpr std::chrono::milliseconds tickInterval{250};

    /// `library` finds a recording's audio files; `timers` paces the position updates.
    RecordingPlayer(const Library& library, std::shared_ptr<SoundServer> soundServer, MonotonicClock& timers,
                    QObject* parent = nullptr);
    ~RecordingPlayer() override;

    bool isPlaying() const { return m_isPlaying; }
    /// The loaded recording's id; null when none is loaded.
    QUuid loadedID() const { return m_loadedID; }
    /// The play position in seconds: the furthest track's, as of the last update.
    double currentTime() const { return m_currentTime; }
    /// The loaded recording's audio cannot be played: it names audio files but none could be opened, or
    /// the sound output refused or lost the last play. Cleared by a play that starts, or another load.
    bool failed() const { return m_failed; }

    /// The loaded tracks: one per readable audio file of the recording, in its order.
    int trackCount() const { return int(m_tracks.size()); }
    QList<double> trackDurations() const;
    /// Where each track is now, in seconds: the mix position, but never past the track's end.
    QList<double> trackPositions() const;

    /// Opens the recording's tracks, unless that recording is loaded already (playback then goes on).
    /// Anything else playing stops; files that are missing or unreadable are left out, and when that
    /// leaves none the player has failed.
    void load(const Recording& recording);
    /// Stops and closes the tracks: nothing is loaded, so the next load opens the files again (a
    /// recording whose audio was finished or replaced since).
    void unload();
    /// Plays every track together; with a time, each track first moves there (or to its end, when it is
    /// shorter). Without a time, each resumes where it was. Nothing happens without tracks; nothing plays
    /// and the player has failed when the sound server refuses the stream.
    void play(std::optional<double> from = std::nullopt);
    /// Both stop the sound and keep every track's position.
    void pause();
    void stop();

signals:
    void isPlayingChanged();
    void loadedIDChanged();
    void currentTimeChanged();
    void failedChanged();

private:
    struct Track {
        std::unique_ptr<AudioFileReader> reader;
        double duration = 0;
    };

    void halt();
    double mixPosition() const;
    double furthestPosition(double mix) const;
    void tick();
    QCoro::Task<> runTicks(std::uint64_t run);
    void setPlaying(bool playing);
    void setCurrentTime(double seconds);
    void setFailed(bool failed);

    const Library& m_library;
    std::shared_ptr<SoundServer> m_soundServer;
    MonotonicClock& m_timers;

    std::vector<Track> m_tracks;
    bool m_isPlaying = false;
    QUuid m_loadedID;
    double m_currentTime = 0;
    bool m_failed = false;

    /// The mix position while nothing plays: where the next play without a time starts.
    double m_position = 0;
    std::unique_ptr<PlaybackMix> m_mix;
    std::unique_ptr<SoundPlaybackStream> m_stream;
    std::shared_ptr<std::atomic<bool>> m_streamFailed;
    std::uint64_t m_tickRun = 0;
};

} // namespace talvo
