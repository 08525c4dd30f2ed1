// Voices summed into the stream.
#include "engine/audio_mixer.h"

#include "engine/audio.h"

#include <algorithm>
#include <cmath>

namespace engine {

AudioMixer::VoiceId AudioMixer::addVoice() {
    std::lock_guard guard(lock_);
    const VoiceId id = next_++;
    voices_[id] = Voice{};
    return id;
}

void AudioMixer::removeVoice(VoiceId id) {
    std::lock_guard guard(lock_);
    voices_.erase(id);
}

// The caller must hold the lock, as this reads `stream_`. Pairing clip time with stream time lets
// a reader work out one from the other, and the new `cycle` tells it that the old pair no longer
// holds.
void AudioMixer::anchor(Voice& v) const {
    v.anchorPosition = v.position;
    v.anchorStream = stream_;
    ++v.cycle;
}

// `apply` runs with the lock held, and the mutex is not recursive, so it must not call a public
// method of the mixer. An unknown id is ignored.
template <class Change> void AudioMixer::change(VoiceId id, Change&& apply) {
    std::lock_guard guard(lock_);
    auto it = voices_.find(id);
    if (it != voices_.end()) apply(it->second);
}

void AudioMixer::setClip(VoiceId id, std::shared_ptr<const AudioClip> clip,
                         std::shared_ptr<const AudioPcm> pcm) {
    // The loop flag and the volume carry over to the new clip; playback does not, and needs a new
    // start().
    change(id, [&](Voice& v) {
        v.clip = std::move(clip);
        v.pcm = std::move(pcm);
        v.playing = v.ended = false;
        v.position = 0;
        anchor(v);
    });
}

void AudioMixer::start(VoiceId id, double from) {
    change(id, [&](Voice& v) {
        // Together with setClip clearing `playing`, this keeps the rule that a playing voice has a
        // clip, which move() relies on when it reads the length.
        if (!v.clip) return;
        v.position = from;
        v.playing = true;
        v.ended = false;
        anchor(v);
    });
}

void AudioMixer::halt(VoiceId id) {
    change(id, [&](Voice& v) {
        v.playing = false;
        anchor(v);
    });
}

void AudioMixer::seek(VoiceId id, double to) {
    change(id, [&](Voice& v) {
        v.position = to;
        anchor(v);
    });
}

void AudioMixer::setLoop(VoiceId id, bool loop) {
    change(id, [&](Voice& v) { v.loop = loop; });
}

void AudioMixer::setVolume(VoiceId id, float volume) {
    change(id, [&](Voice& v) { v.volume = volume; });
}

AudioMixer::VoiceState AudioMixer::state(VoiceId id) const {
    std::lock_guard guard(lock_);
    auto it = voices_.find(id);
    if (it == voices_.end()) return {};
    const Voice& v = it->second;
    return {v.position, stream_, v.anchorPosition, v.anchorStream, v.cycle, v.playing, v.ended};
}

void AudioMixer::setMasterVolume(float volume) {
    std::lock_guard guard(lock_);
    // NaN is handled first because clamp would pass it through, and it would then spread into the
    // mixed samples.
    master_ = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
}

float AudioMixer::masterVolume() const {
    std::lock_guard guard(lock_);
    return master_;
}

double AudioMixer::streamSeconds() const {
    std::lock_guard guard(lock_);
    return stream_;
}

// The caller holds the lock. With a looping 10 s clip at 9.9 s, a move of 0.3 s reaches 10.2,
// wraps to 0.2, and dates the restart 0.2 s before `streamAfter`.
void AudioMixer::move(Voice& v, double seconds, double streamAfter) {
    const double length = v.clip->length;
    v.position += seconds;
    if (v.position < length) return;
    // A looping clip of zero length takes the ending branch, as fmod by zero would make the
    // position NaN.
    if (v.loop && length > 0) {
        v.position = std::fmod(v.position, length);
        v.anchorPosition = 0;
        v.anchorStream = streamAfter - v.position; // when the clip began again
    } else {
        v.position = length;
        v.playing = false;
        v.ended = true;
        v.anchorPosition = length;
        v.anchorStream = streamAfter;
    }
    ++v.cycle;
}

void AudioMixer::skip(double seconds) {
    if (seconds <= 0) return;
    std::lock_guard guard(lock_);
    stream_ += seconds;
    for (auto& [id, v] : voices_)
        if (v.playing) move(v, seconds, stream_);
}

void AudioMixer::render(float* out, int frames, int rate) {
    // Cleared ahead of the checks, so a call with an unusable rate still leaves silence in the
    // buffer; voices are then added on top.
    std::fill(out, out + 2 * std::max(frames, 0), 0.0f);
    if (frames <= 0 || rate <= 0) return;
    std::lock_guard guard(lock_);
    const double step = 1.0 / rate;
    for (auto& [id, v] : voices_) {
        if (!v.playing) continue;
        const AudioPcm* pcm = v.pcm.get();
        const float gain = v.volume * master_;
        // Each voice counts its own time from the same start, which is why `stream_` moves only
        // after all voices are done.
        double t = stream_;
        for (int i = 0; i < frames && v.playing; ++i) {
            if (pcm && gain > 0) {
                // Picks the source frame by time, without interpolation, so clip and device rates
                // may differ: 0.5 s into a 22050 Hz clip is frame 11025 at any output rate.
                const auto frame = static_cast<std::size_t>(v.position * pcm->rate);
                if (frame < pcm->frames()) {
                    const float* s = &pcm->samples[frame * static_cast<std::size_t>(pcm->channels)];
                    out[2 * i] += s[0] * gain;
                    // A mono clip sends its one channel to both sides; channels past the second
                    // are not heard.
                    out[2 * i + 1] += s[pcm->channels > 1 ? 1 : 0] * gain;
                }
            }
            t += step;
            // Runs for silent voices too, so muting does not stop the clock. A voice that ends
            // here leaves the loop, and the rest of the buffer keeps what other voices added.
            move(v, step, t);
        }
    }
    stream_ += step * frames;
}

} // namespace engine
