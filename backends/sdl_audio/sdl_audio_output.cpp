// The SDL2 audio output.
#include "backends/sdl_audio/sdl_audio_output.h"

#include "backends/sdl_audio/alsa_messages.h"
#include "engine/log.h"

#include <SDL2/SDL.h>

namespace backends {

// Plays a source through an SDL device whose audio thread pulls the frames, and reports how far it
// has got. open() sets the source and counters, opens the device paused and only then lets it run,
// turning to the dummy driver if the default one fails. Each callback adds to the frame count and
// stamps it, and position() reads that pair under the same lock.
SdlAudioOutput::~SdlAudioOutput() {
    close();
}

double SdlAudioOutput::now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - epoch_).count();
}

bool SdlAudioOutput::openDevice(std::string& error) {
    SDL_AudioSpec want{}, have{};
    want.freq = rate_;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(kPeriodFrames);
    want.callback = &SdlAudioOutput::callback;
    want.userdata = this;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        error = SDL_GetError();
        return false;
    }
    // Rendering, position and latency use the rate and period SDL reports back, not those
    // requested.
    rate_ = have.freq;
    period_ = have.samples;
    const char* driver = SDL_GetCurrentAudioDriver();
    driver_ = driver ? driver : "unknown";
    return true;
}

bool SdlAudioOutput::open(int rate, engine::AudioSource& source, std::string& error) {
    close();
    source_ = &source;
    rate_ = rate;
    {
        std::lock_guard guard(lock_);
        consumed_ = 0;
        stampedAt_ = now();
    }
    std::string why;
    RouteAlsaMessagesToLog(); // SDL's probe of ALSA reports into the log, not the terminal
    missingDevice_.clear();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        subsystem_ = true;
        if (openDevice(why)) {
            SDL_PauseAudioDevice(device_, 0);
            return true;
        }
    } else {
        why = SDL_GetError();
    }
    // No sound device: SDL's dummy driver keeps the same clock without sound.
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
    if (SDL_AudioInit("dummy") == 0) {
        subsystem_ = true;
        std::string dummyError;
        if (openDevice(dummyError)) {
            engine::logWarning("Audio: no sound device (" + why +
                               "); playing silently on SDL's dummy driver");
            missingDevice_ = why;
            SDL_PauseAudioDevice(device_, 0);
            return true;
        }
        why += "; dummy driver: " + dummyError;
        SDL_AudioQuit();
        subsystem_ = false;
    }
    error = why;
    source_ = nullptr;
    return false;
}

void SdlAudioOutput::close() {
    // SDL_CloseAudioDevice waits for a running callback, which still uses source_, so the pointer
    // is cleared only afterwards.
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);
        device_ = 0;
    }
    if (subsystem_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystem_ = false;
    }
    source_ = nullptr;
}

void SdlAudioOutput::callback(void* self, std::uint8_t* stream, int bytes) {
    auto* out = static_cast<SdlAudioOutput*>(self);
    // The device takes the period when it asks for it: the stamp is the moment of the call, not
    // of its end, so neither the mixing time nor the thread losing the processor while it mixes
    // moves the stamp. The count is published after the mix, with the mixer's stream moved on.
    const double at = out->now();
    const int frames = bytes / static_cast<int>(2 * sizeof(float));
    out->source_->render(reinterpret_cast<float*>(stream), frames, out->rate_);
    std::lock_guard guard(out->lock_);
    out->consumed_ += frames;
    out->stampedAt_ = at;
}

engine::DevicePosition SdlAudioOutput::position() const {
    std::lock_guard guard(lock_);
    return {static_cast<double>(consumed_) / rate_, stampedAt_};
}

std::int64_t SdlAudioOutput::framesConsumed() const {
    std::lock_guard guard(lock_);
    return consumed_;
}

double SdlAudioOutput::outputLatency() const {
    // 1024 frames at 44100 Hz give 2048 / 44100, about 46 ms.
    return 2.0 * period_ / rate_;
}

} // namespace backends
