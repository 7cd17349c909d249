#include "ui/history/ClipPlayer.h"

#include "audio/AudioFileReader.h"
#include "model/MonotonicClock.h"
#include "platform/SoundServer.h"
#include "recordings/PlaybackMix.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>

namespace talvo {

namespace {

// About 43 ms queued at the server: a clip stops that soon after its button is pressed.
constexpr int outputLatencyFrames = 2048;

} // namespace

// One open clip: its file, its mix into the output's format and its stream. The stream goes first (no
// callback runs after it), then the mix, then the file.
struct ClipPlayer::Playback {
    std::unique_ptr<AudioFileReader> reader;
    double duration = 0;
    std::unique_ptr<PlaybackMix> mix;
    // The stream runs from the moment it opens, before the main thread has taken the clip: until then it
    // plays silence, which `silentFrames` counts so that the position leaves it out.
    std::atomic<bool> audible{false};
    std::atomic<std::int64_t> silentFrames{0};
    std::atomic<bool> failed{false};
    std::unique_ptr<SoundPlaybackStream> stream;

    ~Playback() {
        stream.reset();
        mix.reset();
    }

    std::int64_t playedOfClip() {
        return std::max<std::int64_t>(0, stream->playedFrames() - silentFrames.load());
    }

    static std::shared_ptr<Playback> open(SoundServer& server, const QString& path) {
        auto playback = std::make_shared<Playback>();
        try {
            playback->reader = std::make_unique<AudioFileReader>(path);
            playback->duration = sourceDuration(*playback->reader);
            playback->mix = std::make_unique<PlaybackMix>(
                std::vector<PlaybackMix::Source>{{playback->reader.get(), playback->duration}}, 0.0);
            SoundServer::PlaybackCallbacks callbacks;
            Playback* raw = playback.get();
            callbacks.onNeedFrames = [raw](float* interleaved, int frames) {
                if (raw->audible.load()) {
                    raw->mix->fill(interleaved, frames);
                    return;
                }
                std::fill_n(interleaved, std::size_t(frames) * PlaybackMix::channelCount, 0.0f);
                raw->silentFrames += frames;
            };
            callbacks.onFailure = [raw] { raw->failed = true; };
            playback->stream = server.play({PlaybackMix::sampleRate, PlaybackMix::channelCount},
                                           outputLatencyFrames, std::move(callbacks));
        } catch (const std::exception&) {
            // Missing, unreadable or no output: nothing plays (the player says so).
            return nullptr;
        }
        return playback;
    }
};

ClipPlayer::ClipPlayer(std::shared_ptr<SoundServer> soundServer, MonotonicClock& timers, QObject* parent)
    : QObject(parent), m_soundServer(std::move(soundServer)), m_timers(timers) {
    // One open at a time, in the order asked.
    m_opener.setMaxThreadCount(1);
}

ClipPlayer::~ClipPlayer() {
    ++m_generation;
    m_playback.reset();
    m_opener.waitForDone();
}

void ClipPlayer::toggle(const QUuid& id, const QString& path) {
    if (!id.isNull() && (id == m_playingID || id == m_openingID)) {
        stop();
        return;
    }
    stop();
    if (id.isNull() || path.isEmpty())
        return;
    m_openingID = id;
    const std::uint64_t generation = m_generation;
    QtConcurrent::run(&m_opener, [server = m_soundServer, path] { return Playback::open(*server, path); })
        .then(this, [this, generation](std::shared_ptr<Playback> playback) {
            started(generation, std::move(playback));
        });
}

void ClipPlayer::started(std::uint64_t generation, std::shared_ptr<Playback> playback) {
    if (generation != m_generation)
        return; // stopped or replaced while it opened
    const QUuid id = m_openingID;
    m_openingID = QUuid();
    if (!playback) {
        emit opened(false);
        emit failed(id);
        return;
    }
    m_playback = std::move(playback);
    m_playback->audible = true;
    setPlayingID(id);
    runTicks(m_generation);
    emit opened(true);
}

void ClipPlayer::stop() {
    ++m_generation;
    m_openingID = QUuid();
    m_playback.reset();
    setPlayingID(QUuid());
    setProgress(0);
}

QCoro::Task<> ClipPlayer::runTicks(std::uint64_t generation) {
    QPointer<ClipPlayer> self(this);
    for (;;) {
        co_await m_timers.sleep(tickInterval);
        if (!self || m_generation != generation)
            co_return;
        tick();
    }
}

void ClipPlayer::tick() {
    if (!m_playback)
        return;
    const std::int64_t played = m_playback->playedOfClip();
    if (m_playback->failed.load()) {
        const QUuid id = m_playingID;
        stop();
        emit failed(id);
        return;
    }
    if (m_playback->mix->ended(played)) {
        stop();
        return;
    }
    // A clip of length 0 plays without a moving ring.
    if (m_playback->duration > 0)
        setProgress(std::clamp(m_playback->mix->position(played) / m_playback->duration, 0.0, 1.0));
}

void ClipPlayer::setPlayingID(const QUuid& id) {
    if (m_playingID == id)
        return;
    m_playingID = id;
    emit playingIDChanged();
}

void ClipPlayer::setProgress(double progress) {
    if (m_progress == progress)
        return;
    m_progress = progress;
    emit progressChanged();
}

} // namespace talvo
