/*
 * Puts a recording player behind properties and calls that a player bar can bind to. Playing
 * state, position and failure are read from the player at each call and its signals are passed on,
 * so there is no copy to fall out of date. The player is held by reference and must outlive this
 * object.
 */
#include "ui/recordings/PlayerBarModel.h"

#include "model/Records.h"
#include "recordings/RecordingPlayer.h"
#include "ui/recordings/PaperTexts.h"

#include <algorithm>

namespace talvo {

PlayerBarModel::PlayerBarModel(RecordingPlayer& player, QObject* parent) : QObject(parent), m_player(player) {
    connect(&player, &RecordingPlayer::isPlayingChanged, this, &PlayerBarModel::playingChanged);
    connect(&player, &RecordingPlayer::failedChanged, this, &PlayerBarModel::noticeChanged);
    // The time text contains the position, so it changes along with it.
    connect(&player, &RecordingPlayer::currentTimeChanged, this, [this] {
        emit currentTimeChanged();
        emit timeTextChanged();
    });
}

bool PlayerBarModel::playing() const {
    return m_player.isPlaying();
}

double PlayerBarModel::currentTime() const {
    return m_player.currentTime();
}

void PlayerBarModel::setDuration(double seconds) {
    if (seconds == m_duration)
        return;
    m_duration = seconds;
    emit durationChanged();
    emit timeTextChanged();
}

QString PlayerBarModel::timeText() const {
    return timeLabel(m_player.currentTime()) + QStringLiteral(" / ") + timeLabel(m_duration);
}

QString PlayerBarModel::notice() const {
    return m_player.failed() ? QStringLiteral("Can't play this audio") : QString();
}

void PlayerBarModel::setBookmarks(const QList<double>& bookmarks) {
    if (bookmarks == m_bookmarks)
        return;
    m_bookmarks = bookmarks;
    emit bookmarksChanged();
}

void PlayerBarModel::toggle() {
    if (m_player.isPlaying())
        m_player.pause();
    else
        m_player.play();
}

// Starts playback even when the player was paused.
void PlayerBarModel::seek(double x, double width) {
    m_player.play(recordings::scrubTime(x, width, m_duration));
}

// At 3 seconds, a step of -5 plays from 0; at 118 of 120, a step of 5 goes to 120. The scale is at
// least 1, which keeps the bounds in the order std::clamp requires.
void PlayerBarModel::step(double seconds) {
    const double to = std::clamp(m_player.currentTime() + seconds, 0.0, recordings::scrubScale(m_duration));
    m_player.play(to);
}

double PlayerBarModel::offset(double time, double width) const {
    return recordings::scrubOffset(time, width, m_duration);
}

} // namespace talvo
