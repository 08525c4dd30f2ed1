// The SDL2 audio output: a stereo float stream opened with SDL's audio callback, which pulls its
// frames from the engine's mixer on SDL's audio thread and counts them.
//
//   engine::setAudioOutput(std::make_unique<backends::SdlAudioOutput>());
//
// Position: the callback stamps the consumed frame count with the monotonic clock each time it
// runs. Latency: SDL double-buffers, so when the callback asks for a period, the period before it
// is just starting to play: the frame heard at a stamp is two periods behind the count. What the
// hardware adds beyond that is what the player's audio offset calibrates away.
//
// No sound device is not an error: when the default driver cannot open a device, the output
// opens SDL's "dummy" driver instead (same clock, no sound), says so once in the log and keeps
// the reason (missingDevice) for the program to tell the player. ALSA's own error lines from
// the probe go to the log (alsa_messages.h).
// SDL_AUDIODRIVER=disk writes the mixed stream to SDL_DISKAUDIOFILE (raw float32 stereo).
// Threads: everything but the callback runs on the frame thread; the stamp is guarded by a lock.
#pragma once

#include "engine/audio_output.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace backends {

class SdlAudioOutput : public engine::AudioOutput {
public:
    static constexpr int kPeriodFrames = 1024; // 23 ms at 44.1 kHz

    SdlAudioOutput() = default;
    ~SdlAudioOutput() override;

    bool open(int rate, engine::AudioSource& source, std::string& error) override;
    void close() override;
    bool isOpen() const override { return device_ != 0; }
    int sampleRate() const override { return rate_; }
    engine::DevicePosition position() const override;
    double outputLatency() const override;
    double now() const override;
    std::string name() const override { return "sdl:" + driver_; }

    // Frames the callback has handed to SDL so far.
    std::int64_t framesConsumed() const;
    // Why no sound device opened, when the output plays silently on SDL's dummy driver; empty
    // while a device plays (or the dummy driver was asked for).
    const std::string& missingDevice() const { return missingDevice_; }

private:
    static void callback(void* self, std::uint8_t* stream, int bytes);
    bool openDevice(std::string& error);

    engine::AudioSource* source_ = nullptr;
    std::uint32_t device_ = 0;
    int rate_ = 44100;
    int period_ = kPeriodFrames;
    std::string driver_ = "none";
    std::string missingDevice_;
    bool subsystem_ = false;
    mutable std::mutex lock_;
    std::int64_t consumed_ = 0; // frames, guarded
    double stampedAt_ = 0;      // now() of the last callback, guarded
    const std::chrono::steady_clock::time_point epoch_ = std::chrono::steady_clock::now();
};

} // namespace backends
