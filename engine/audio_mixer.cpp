// Voices summed into the stream.
#include "engine/audio_mixer.h"

#include "engine/audio.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// The gain `done` seconds into a fade-in (a fade-out runs it backwards from what is left): a
// raised cosine, flat at both ends, so the wave bends into and out of the fade without a step.
float fadeGain(double done) {
    const double x = std::clamp(done / AudioMixer::kFadeSeconds, 0.0, 1.0);
    return static_cast<float>(0.5 - 0.5 * std::cos(M_PI * x));
}

// A gain `from` moved towards `to` by at most `by`: volume changes ramp over kFadeSeconds for
// the whole range, so a mute or a slider step bends the wave instead of stepping it.
float ramp(float from, float to, double by) {
    const auto most = static_cast<float>(by);
    return from < to ? std::min(to, from + most) : std::max(to, from - most);
}

} // namespace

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
    change(id, [&](Voice& v) {
        fadeOut(v); // what played fades out under whatever starts next
        v.clip = std::move(clip);
        v.pcm = std::move(pcm);
        v.playing = v.ended = false;
        v.position = 0;
        anchor(v);
    });
}

bool AudioMixer::sounding(const Voice& v) {
    return v.playing && v.pcm && (v.volume > 0 || v.gain > 0);
}

double AudioMixer::fadeFrames() const {
    return std::floor(kFadeSeconds * rate_) / rate_;
}

void AudioMixer::fadeOut(Voice& v) const {
    if (!sounding(v)) return;
    // A voice still fading in fades out from where its fade-in got to.
    const float from = v.gain * fadeGain(kFadeSeconds - v.fadeIn);
    v.tail = {v.pcm, v.position, fadeFrames(), from};
}

void AudioMixer::start(VoiceId id, double from) {
    change(id, [&](Voice& v) {
        if (!v.clip) return;
        fadeOut(v);
        v.position = from;
        v.playing = true;
        v.ended = false;
        v.fadeIn = kFadeSeconds;
        v.gain = v.volume; // the fade-in brings the voice in at its volume
        anchor(v);
    });
}

double AudioMixer::halt(VoiceId id) {
    double stopped = 0;
    change(id, [&](Voice& v) {
        if (sounding(v)) {
            fadeOut(v);
            // The tail is heard: the sound stops where it ends.
            v.position += v.tail.left;
            if (v.clip && v.position >= v.clip->length)
                v.position = v.loop && v.clip->length > 0 ? std::fmod(v.position, v.clip->length)
                                                          : v.clip->length;
        }
        v.playing = false;
        anchor(v);
        stopped = v.position;
    });
    return stopped;
}

void AudioMixer::seek(VoiceId id, double to) {
    change(id, [&](Voice& v) {
        if (sounding(v)) {
            fadeOut(v);
            v.fadeIn = kFadeSeconds;
        }
        v.position = to;
        anchor(v);
    });
}

void AudioMixer::setLoop(VoiceId id, bool loop) {
    change(id, [&](Voice& v) { v.loop = loop; });
}

void AudioMixer::setVolume(VoiceId id, float volume) {
    change(id, [&](Voice& v) {
        v.volume = volume;
        if (!v.playing) v.gain = volume; // nothing sounds to ramp
    });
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

void AudioMixer::move(Voice& v, double seconds, double streamAfter) {
    const double length = v.clip->length;
    v.position += seconds;
    if (v.position < length) return;
    if (v.loop && length > 0) {
        v.position = std::fmod(v.position, length);
        v.fadeIn = kFadeSeconds; // the clip's end faded out; its start fades in again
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
    masterGain_ = master_;
    for (auto& [id, v] : voices_) {
        v.gain = v.volume;
        v.tail.left = std::max(0.0, v.tail.left - seconds);
        if (v.tail.left == 0) v.tail.pcm.reset();
        if (!v.playing) continue;
        v.fadeIn = std::max(0.0, v.fadeIn - seconds);
        move(v, seconds, stream_);
    }
}

const float* AudioMixer::frameAt(const AudioPcm& pcm, double position) {
    if (position < 0) return nullptr; // a lead-in
    // Positions move by sums of 1 / rate: a hair below a whole frame is that frame.
    const auto frame = static_cast<std::size_t>(position * pcm.rate + 1e-6);
    if (frame >= pcm.frames()) return nullptr;
    return &pcm.samples[frame * static_cast<std::size_t>(pcm.channels)];
}

void AudioMixer::render(float* out, int frames, int rate) {
    std::fill(out, out + 2 * std::max(frames, 0), 0.0f);
    if (frames <= 0 || rate <= 0) return;
    std::lock_guard guard(lock_);
    rate_ = rate;
    const double step = 1.0 / rate;
    // A gain's ramp per frame, and the master gain at frame i of this block.
    const double slope = step / kFadeSeconds;
    const float master0 = masterGain_;
    auto master = [&](int i) { return ramp(master0, master_, slope * (i + 1)); };
    auto add = [out](int i, const AudioPcm& pcm, const float* s, float gain) {
        out[2 * i] += s[0] * gain;
        out[2 * i + 1] += s[pcm.channels > 1 ? 1 : 0] * gain;
    };
    for (auto& [id, v] : voices_) {
        // What played before the last transition, fading out.
        if (v.tail.pcm) {
            for (int i = 0; i < frames && v.tail.left > step * 0.5; ++i) {
                if (const float* s = frameAt(*v.tail.pcm, v.tail.position))
                    add(i, *v.tail.pcm, s,
                        v.tail.volume * master(i) * fadeGain(v.tail.left - step));
                v.tail.position += step;
                v.tail.left -= step;
            }
            if (v.tail.left <= step * 0.5) v.tail = {};
        }
        if (!v.playing) continue;
        const AudioPcm* pcm = v.pcm.get();
        const double length = v.clip->length;
        double t = stream_;
        for (int i = 0; i < frames && v.playing; ++i) {
            v.gain = ramp(v.gain, v.volume, slope);
            const float gain = v.gain * master(i);
            if (const float* s = pcm && gain > 0 ? frameAt(*pcm, v.position) : nullptr) {
                float g = gain;
                // A looping clip fades out into its wrap (and in after it): no step at the seam.
                if (v.loop && length - v.position < kFadeSeconds)
                    g *= fadeGain(length - v.position - step);
                if (v.fadeIn > 0) {
                    // The fade-in starts with the clip's first sample, after any lead-in.
                    v.fadeIn = std::max(0.0, v.fadeIn - step);
                    g *= fadeGain(kFadeSeconds - v.fadeIn);
                }
                add(i, *pcm, s, g);
            }
            t += step;
            move(v, step, t);
        }
    }
    stream_ += step * frames;
    masterGain_ = master(frames - 1);
}

} // namespace engine
