/*
 * Plays the audio files of one loaded recording together as a single mix and keeps its current
 * time up to date. Loading opens a reader per file; playing builds a mix over those readers from
 * m_position and opens a stream that pulls frames from it. A tick loop then polls the stream's
 * played frames for the time, the end or a lost output. The stream calls the mix, and the mix gets
 * the readers, through raw pointers, so teardown runs stream, mix, tracks.
 */
#include "recordings/RecordingPlayer.h"

#include "audio/AudioFileReader.h"
#include "model/MonotonicClock.h"
#include "model/Library.h"
#include "platform/SoundServer.h"
#include "recordings/PlaybackMix.h"

#include <QPointer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>

namespace talvo {

namespace {

// About 43 ms queued at the server: sound starts and stops that soon after play and pause.
constexpr int outputLatencyFrames = 2048;

} // namespace

RecordingPlayer::RecordingPlayer(const Library& library, std::shared_ptr<SoundServer> soundServer,
                                 MonotonicClock& timers, QObject* parent)
    : QObject(parent), m_library(library), m_soundServer(std::move(soundServer)), m_timers(timers) {}

RecordingPlayer::~RecordingPlayer() {
    m_stream.reset();
    m_mix.reset();
}

QList<double> RecordingPlayer::trackDurations() const {
    QList<double> out;
    for (const Track& track : m_tracks)
        out << track.duration;
    return out;
}

QList<double> RecordingPlayer::trackPositions() const {
    // Read once, so all tracks are measured at the same moment; at 12 s a 10 s track reports 10.
    const double mix = mixPosition();
    QList<double> out;
    for (const Track& track : m_tracks)
        out << std::min(mix, track.duration);
    return out;
}

void RecordingPlayer::load(const Recording& recording) {
    // Loading the recording already loaded leaves its playback and position alone.
    if (!m_loadedID.isNull() && m_loadedID == recording.id)
        return;
    stop();
    std::vector<Track> tracks;
    for (const QString& path : m_library.audioFilePaths(recording)) {
        try {
            Track track;
            track.reader = std::make_unique<AudioFileReader>(path);
            track.duration = sourceDuration(*track.reader);
            tracks.push_back(std::move(track));
        } catch (const std::exception&) {
            // An unreadable file is left out; the others still play.
        }
    }
    // A recording that names no audio files is merely empty; failure means it names some and none
    // could be opened.
    setFailed(tracks.empty() && !recording.audioFiles.isEmpty());
    m_tracks = std::move(tracks);
    // stop() keeps the old recording's position, so without this the new one would start there.
    m_position = 0;
    if (m_loadedID != recording.id) {
        m_loadedID = recording.id;
        emit loadedIDChanged();
    }
    setCurrentTime(0);
}

void RecordingPlayer::unload() {
    stop();
    m_tracks.clear();
    m_position = 0;
    setFailed(false);
    if (!m_loadedID.isNull()) {
        m_loadedID = QUuid();
        emit loadedIDChanged();
    }
    setCurrentTime(0);
}

void RecordingPlayer::play(std::optional<double> from) {
    if (m_tracks.empty())
        return;
    // Saves the position reached, so a play without `from` while already playing carries on from
    // there.
    halt();
    if (from) {
        double longest = 0;
        for (const Track& track : m_tracks)
            longest = std::max(longest, track.duration);
        // With a longest track of 60 s, 75 becomes 60 and -3 becomes 0; NaN or infinity starts at
        // 0.
        m_position = std::isfinite(*from) ? std::clamp(*from, 0.0, longest) : 0.0;
    }
    std::vector<PlaybackMix::Source> sources;
    for (const Track& track : m_tracks)
        sources.push_back({track.reader.get(), track.duration});
    auto mix = std::make_unique<PlaybackMix>(std::move(sources), m_position);
    // Shared with the callback, which therefore touches no member of the player; tick() polls it.
    auto failed = std::make_shared<std::atomic<bool>>(false);
    SoundServer::PlaybackCallbacks callbacks;
    callbacks.onNeedFrames = [raw = mix.get()](float* interleaved, int frames) { raw->fill(interleaved, frames); };
    callbacks.onFailure = [failed] { failed->store(true); };
    try {
        m_stream = m_soundServer->play({PlaybackMix::sampleRate, PlaybackMix::channelCount},
                                       outputLatencyFrames, std::move(callbacks));
    } catch (const std::exception&) {
        // No output to play to: nothing plays.
        setPlaying(false);
        setFailed(true);
        // Ends the tick loop of a playback that halt() has just cut off.
        ++m_tickRun;
        return;
    }
    m_mix = std::move(mix);
    m_streamFailed = std::move(failed);
    setFailed(false);
    setPlaying(true);
    // The new number retires any earlier loop: one started as run 4 quits at its next wake once
    // the counter reads 5.
    runTicks(++m_tickRun);
}

void RecordingPlayer::pause() {
    halt();
    setPlaying(false);
    ++m_tickRun;
}

void RecordingPlayer::stop() {
    pause();
}

// Ends the running stream and mix, keeping their position for the next play.
void RecordingPlayer::halt() {
    if (!m_mix)
        return;
    // Must come before the resets, since the position is computed from the stream's played frames.
    m_position = mixPosition();
    m_stream.reset();
    m_mix.reset();
    m_streamFailed.reset();
}

double RecordingPlayer::mixPosition() const {
    if (!m_mix)
        return m_position;
    return m_mix->position(m_stream->playedFrames());
}

// Caps the time at the longest track: with tracks of 10 s and 30 s, a mix at 12 gives 12 and one
// at 35 gives 30.
double RecordingPlayer::furthestPosition(double mix) const {
    double furthest = 0;
    for (const Track& track : m_tracks)
        furthest = std::max(furthest, std::min(mix, track.duration));
    return furthest;
}

QCoro::Task<> RecordingPlayer::runTicks(std::uint64_t run) {
    QPointer<RecordingPlayer> self(this);
    for (;;) {
        co_await m_timers.sleep(tickInterval);
        if (!self || m_tickRun != run)
            co_return;
        tick();
        if (!self || m_tickRun != run)
            co_return; // playback ended with this tick
    }
}

void RecordingPlayer::tick() {
    if (!m_mix) {
        setCurrentTime(furthestPosition(m_position));
        return;
    }
    const std::int64_t played = m_stream->playedFrames();
    setCurrentTime(furthestPosition(m_mix->position(played)));
    const bool ended = m_mix->ended(played);
    const bool lost = m_streamFailed->load();
    if (!ended && !lost)
        return;
    // Comes before the position is set to 0 below, because halt() writes the position reached. If
    // the end and a lost output coincide, the end wins and no failure is reported.
    halt();
    // A finished recording plays from its start next time, as a player at its end does; one cut off by
    // a lost output resumes where it was.
    if (ended)
        m_position = 0;
    else
        setFailed(true);
    setPlaying(false);
    ++m_tickRun;
}

void RecordingPlayer::setPlaying(bool playing) {
    if (m_isPlaying == playing)
        return;
    m_isPlaying = playing;
    emit isPlayingChanged();
}

void RecordingPlayer::setFailed(bool failed) {
    if (m_failed == failed)
        return;
    m_failed = failed;
    emit failedChanged();
}

void RecordingPlayer::setCurrentTime(double seconds) {
    if (m_currentTime == seconds)
        return;
    m_currentTime = seconds;
    emit currentTimeChanged();
}

} // namespace talvo
