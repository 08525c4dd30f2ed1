// The headless audio clock and the registry of live players.
#include "engine/audio.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// Live players in creation order; frame thread only, like the players themselves.
std::vector<AudioPlayer*>& livePlayers() {
    static std::vector<AudioPlayer*> players;
    return players;
}

AudioClock& defaultClockValue() {
    static AudioClock clock;
    return clock;
}

} // namespace

AudioPlayer::AudioPlayer() : clock_(defaultClockValue()) {
    livePlayers().push_back(this);
}

AudioPlayer::~AudioPlayer() {
    auto& players = livePlayers();
    players.erase(std::remove(players.begin(), players.end(), this), players.end());
}

void AudioPlayer::setDefaultClock(AudioClock clock) {
    defaultClockValue() = clock;
}
AudioClock AudioPlayer::defaultClock() {
    return defaultClockValue();
}

void AudioPlayer::setClip(std::shared_ptr<const AudioClip> clip) {
    clip_ = std::move(clip);
    stop();
}

void AudioPlayer::play() {
    if (!clip_ || clip_->length <= 0.0) return;
    if (playing_) position_ = 0.0;
    playing_ = true;
    paused_ = false;
}

void AudioPlayer::pause() {
    if (!playing_) return;
    playing_ = false;
    paused_ = true;
}

void AudioPlayer::unPause() {
    if (!paused_) return;
    paused_ = false;
    playing_ = true;
}

void AudioPlayer::stop() {
    playing_ = false;
    paused_ = false;
    position_ = 0.0;
}

double AudioPlayer::time() const {
    if (clock_.granularity <= 0.0) return position_;
    // The small bias keeps a position that lies on a step (0.1 with steps of 0.02) on that step
    // despite binary rounding.
    return std::floor(position_ / clock_.granularity + 1e-9) * clock_.granularity;
}

void AudioPlayer::setTime(double seconds) {
    const double length = clip_ ? clip_->length : 0.0;
    position_ = std::isnan(seconds) ? 0.0 : std::clamp(seconds, 0.0, length);
}

void AudioPlayer::setVolume(float v) {
    volume_ = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
}

void AudioPlayer::advance(double realDt) {
    if (!playing_ || realDt <= 0.0) return;
    const double length = clip_->length;
    position_ += realDt * clock_.rate;
    if (position_ < length) return;
    if (loop)
        position_ = std::fmod(position_, length);
    else
        stop();
}

void AudioPlayer::advanceAll(double realDt) {
    for (AudioPlayer* player : livePlayers())
        player->advance(realDt);
}

} // namespace engine
