// Clips, the process-wide mixer and output, and the players with their music clock.
#include "engine/audio.h"

#include "engine/audio_file.h"
#include "engine/log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace engine {
namespace {

struct AudioSystem {
    AudioMixer mixer;
    std::unique_ptr<AudioOutput> output;
    double streamBase = 0; // the mixer's stream seconds when the output was opened
    double offset = 0;
};

AudioSystem& system() {
    static AudioSystem s;
    return s;
}

// Live players in creation order; frame thread only, like the players themselves.
std::vector<AudioPlayer*>& livePlayers() {
    static std::vector<AudioPlayer*> players;
    return players;
}

} // namespace

// ---- clips

std::shared_ptr<const AudioPcm> AudioClip::decode(std::string* error) const {
    if (samples) return samples;
    if (file.empty()) return nullptr;
    std::lock_guard guard(decodeLock_);
    if (auto held = decoded_.lock()) return held;
    if (failed_) return nullptr;
    std::string why;
    std::shared_ptr<const AudioPcm> pcm;
    try {
        pcm = decodeAudioFile(file, why);
    } catch (const std::bad_alloc&) {
        // A long song on a machine short of memory: a failure to report, not an abort.
        why = "audio file " + file.string() + " is too large to decode in the memory there is";
    }
    if (pcm && pcm->rate > 0) {
        why = audioLengthFault(file.string(), static_cast<double>(pcm->frames()) / pcm->rate,
                               wholeLength);
        if (!why.empty()) pcm.reset();
    }
    if (!pcm) {
        failed_ = true;
        damage_ = why;
        if (error) *error = why;
    }
    decoded_ = pcm;
    return pcm;
}

std::string AudioClip::damage() const {
    std::lock_guard guard(decodeLock_);
    return damage_;
}

std::string audioLengthFault(const std::string& name, double held, double whole) {
    if (whole <= 0 || held >= whole - kAudioLengthTolerance) return {};
    char text[160];
    std::snprintf(text, sizeof text,
                  " is cut short: it holds %.1f s of the %.1f s the catalogue gives", held, whole);
    return "audio file " + name + text;
}

std::shared_ptr<const AudioPcm> AudioClip::pcm() const {
    std::string error;
    std::shared_ptr<const AudioPcm> pcm = decode(&error);
    if (!error.empty()) logError("Audio: " + error);
    return pcm;
}

std::shared_ptr<AudioClip> makeClip(std::string name, std::shared_ptr<const AudioPcm> pcm) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = std::move(name);
    if (pcm && pcm->rate > 0) clip->length = static_cast<double>(pcm->frames()) / pcm->rate;
    clip->samples = std::move(pcm);
    return clip;
}

// ---- the output

AudioMixer& audioMixer() {
    return system().mixer;
}

AudioOutput& audioOutput() {
    AudioSystem& s = system();
    if (!s.output) {
        auto headless = std::make_unique<HeadlessAudioOutput>();
        std::string error;
        s.streamBase = s.mixer.streamSeconds();
        headless->open(kMixRate, s.mixer, error);
        s.output = std::move(headless);
    }
    return *s.output;
}

AudioOutput& setAudioOutput(std::unique_ptr<AudioOutput> output) {
    AudioSystem& s = system();
    if (s.output) s.output->close();
    s.output.reset();
    std::string error;
    s.streamBase = s.mixer.streamSeconds();
    if (output && !output->open(kMixRate, s.mixer, error)) {
        logWarning("Audio: the " + output->name() + " output cannot be opened (" + error +
                   "); the game plays silently on the headless clock");
        output.reset();
    }
    s.output = std::move(output);
    AudioOutput& now = audioOutput();
    // The clocks follow the new device from here.
    for (AudioPlayer* p : livePlayers())
        if (p->isPlaying()) p->setTime(p->time());
    return now;
}

void setAudioOffset(double seconds) {
    system().offset =
        std::isfinite(seconds) ? std::clamp(seconds, -kMaxAudioOffset, kMaxAudioOffset) : 0.0;
}

double audioOffset() {
    return system().offset;
}

// ---- players

AudioPlayer::AudioPlayer() : voice_(audioMixer().addVoice()) {
    livePlayers().push_back(this);
}

AudioPlayer::~AudioPlayer() {
    audioMixer().removeVoice(voice_);
    auto& players = livePlayers();
    players.erase(std::remove(players.begin(), players.end(), this), players.end());
}

void AudioPlayer::sendClip() {
    pcmForSamples_ = audioOutput().needsSamples();
    pcm_ = !clip_           ? nullptr
           : clip_->samples ? clip_->samples
           : pcmForSamples_ ? clip_->pcm()
                            : nullptr;
    audioMixer().setClip(voice_, clip_, pcm_);
}

void AudioPlayer::setClip(std::shared_ptr<const AudioClip> clip) {
    clip_ = std::move(clip);
    sendClip(); // what played fades out
    playing_ = paused_ = false;
    position_ = 0.0;
    rewound_ = true;
}

double AudioPlayer::clampToClip(double t) const {
    const double length = clip_ ? clip_->length : 0.0;
    return std::isnan(t) ? 0.0 : std::clamp(t, 0.0, length);
}

double AudioPlayer::heard(bool* waiting) const {
    const AudioOutput& out = audioOutput();
    // The device's count and the mixer's stream are read under two locks; a device thread that
    // rendered between the reads would make them disagree by a period, so read again then.
    DevicePosition p = out.position();
    AudioMixer::VoiceState st = audioMixer().state(voice_);
    for (int tries = 0; tries < 3; ++tries) {
        const DevicePosition again = out.position();
        if (again.seconds == p.seconds) break;
        p = again;
        st = audioMixer().state(voice_);
    }
    // The stream time being heard now, in the mixer's stream seconds: what the device consumed,
    // extrapolated since it said so (a little), minus what sits in its buffers.
    const double extrapolated = std::clamp(out.now() - p.at, 0.0, MusicClock::kMaxExtrapolation);
    const double lag =
        (st.stream - system().streamBase - p.seconds) - extrapolated + out.outputLatency();
    double t = std::fabs(lag) <= MusicClock::kExact ? st.position : st.position - lag;
    // Before the sound of the last start, seek or wrap reaches the ear, the clock waits there.
    if (waiting) *waiting = t < st.anchorPosition;
    t = std::max(t, st.anchorPosition);
    return clampToClip(t + audioOffset());
}

void AudioPlayer::startVoice(double from) {
    AudioMixer& mixer = audioMixer();
    // The output changed to one that plays samples since the clip was given: decode now.
    if (clip_ && !pcmForSamples_ && audioOutput().needsSamples()) sendClip();
    mixer.setLoop(voice_, loop);
    loopSent_ = loop;
    mixer.setVolume(voice_, volume_);
    mixer.start(voice_, from);
    cycle_ = mixer.state(voice_).cycle;
    clock_.reset(heard(&waiting_), audioOutput().now());
}

void AudioPlayer::play() {
    if (!clip_ || clip_->length <= 0.0) return;
    if (playing_) rewound_ = true;
    const double from = !rewound_ ? position_ : leadIn ? std::min(0.0, -audioOffset()) : 0.0;
    startVoice(from);
    playing_ = true;
    paused_ = false;
}

void AudioPlayer::pause() {
    if (!playing_) return;
    position_ = audioMixer().halt(voice_);
    rewound_ = false;
    playing_ = false;
    paused_ = true;
}

void AudioPlayer::unPause() {
    if (!paused_) return;
    startVoice(position_);
    paused_ = false;
    playing_ = true;
}

void AudioPlayer::stop() {
    audioMixer().halt(voice_);
    playing_ = false;
    paused_ = false;
    position_ = 0.0;
    rewound_ = true;
}

double AudioPlayer::time() const {
    if (!playing_) return rewound_ ? 0.0 : clampToClip(position_ + audioOffset());
    // Held until the sound is heard: extrapolating from the held value would run ahead of it.
    if (waiting_) return clampToClip(clock_.value());
    return clampToClip(clock_.at(audioOutput().now()));
}

void AudioPlayer::setTime(double seconds) {
    position_ = clip_ ? clampToClip(seconds) - audioOffset() : 0.0;
    rewound_ = false;
    if (!playing_) return;
    audioMixer().seek(voice_, position_);
    cycle_ = audioMixer().state(voice_).cycle;
    clock_.reset(heard(&waiting_), audioOutput().now());
}

void AudioPlayer::setVolume(float v) {
    volume_ = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
    audioMixer().setVolume(voice_, volume_);
}

void AudioPlayer::update() {
    if (!playing_) return;
    AudioMixer& mixer = audioMixer();
    if (loop != loopSent_) {
        mixer.setLoop(voice_, loop);
        loopSent_ = loop;
    }
    const AudioMixer::VoiceState st = mixer.state(voice_);
    if (st.ended) {
        stop(); // the natural end: stopped and rewound
        return;
    }
    if (st.cycle != cycle_) {
        cycle_ = st.cycle; // wrapped around: the clock starts over with the clip
        clock_.reset(heard(&waiting_), audioOutput().now());
        return;
    }
    bool waiting = false;
    const double target = heard(&waiting);
    // While nothing new is heard the clock holds; when the sound first reaches the ear the clock
    // starts from the position heard, not from a prediction made while it held (which would
    // put it up to a frame ahead of the sound, to be pulled back only slowly).
    if (waiting || waiting_)
        clock_.reset(target, audioOutput().now());
    else
        clock_.update(target, audioOutput().now());
    waiting_ = waiting;
}

void AudioPlayer::advanceAll(double realDt) {
    if (realDt > 0) audioOutput().advance(realDt);
    for (AudioPlayer* player : livePlayers())
        player->update();
}

} // namespace engine
