// The audio output: the device the audio players' mixed sound goes to, and the source of the
// music clock. A device takes frames from the mixer in chunks (a period, e.g. 1024 frames), counts
// the frames it has consumed, and plays them `outputLatency()` seconds later. The players turn
// that count into the heard position (engine/audio.h).
//
//   AudioOutput& out = ...;                 // an SDL device, or the headless device model
//   out.open(44100, source, error);         // the stream pulls frames from `source`
//   DevicePosition p = out.position();      // frames consumed, and when (monotonic seconds)
//
// Threads: open, close, position, outputLatency and now are called on the frame thread. A real
// device calls the source from its own thread; the source guards its state (AudioMixer does).
// The headless device calls it on the frame thread, from advance().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// What a device pulls its frames from (the mixer). Frames are interleaved stereo floats.
class AudioSource {
public:
    virtual ~AudioSource() = default;
    // Fills `frames` stereo frames at `rate` frames per second.
    virtual void render(float* out, int frames, int rate) = 0;
    // Moves on by `seconds` of playback without producing samples (a silent device).
    virtual void skip(double seconds) = 0;
};

// Frames the device has consumed, and the monotonic time (seconds, the output's now()) at which
// it took the last of them.
struct DevicePosition {
    double seconds = 0; // consumed frames / rate: the device's stream position
    double at = 0;      // now() when that position was reached
};

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Opens a stereo stream at `rate` frames per second that pulls from `source` (which must
    // outlive the stream). False with `error` set when no stream can be opened.
    virtual bool open(int rate, AudioSource& source, std::string& error) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual int sampleRate() const = 0;
    // The device's stream position. Moves in chunks; never backwards while open.
    virtual DevicePosition position() const = 0;
    // Seconds from a frame being consumed to it being heard.
    virtual double outputLatency() const = 0;
    // The monotonic clock the positions are stamped with, seconds.
    virtual double now() const = 0;
    // Lets `realDt` seconds of real time pass for a modelled device (the headless one); a real
    // device runs by itself and ignores it. Called once per frame by the frame loop.
    virtual void advance(double realDt) {}
    // A short name for the log ("headless", "sdl:pulseaudio", "sdl:disk").
    virtual std::string name() const = 0;
    // Whether the device plays samples (so players decode their files); a silent one only
    // needs the clock.
    virtual bool needsSamples() const { return true; }
};

// The headless device: silent, driven by the frame loop's real frame time. It models a real
// device's imperfections so the music clock is tested against them:
//  - `period`: frames are consumed in chunks of this many seconds (0: continuously, the exact
//    clock of a test that wants none of this);
//  - `drift`: device seconds per real second (1.005 is a device 0.5 % fast);
//  - `latency`: the reported output latency;
//  - `reportJitter`: each period's report is stamped up to this many seconds late (a callback
//    thread that woke late), by a fixed pseudo-random sequence;
//  - stalls: from real time `at`, the position stops for `length` seconds, then catches up at
//    once (a scheduler that starved the audio thread while the hardware kept playing), or with
//    `dropout` stays behind (an underrun: the sound stopped too).
class HeadlessAudioOutput : public AudioOutput {
public:
    struct Stall {
        double at = 0;     // real seconds since open
        double length = 0; // seconds
        bool dropout = false;
    };
    struct Model {
        double period = 0;
        double drift = 1.0;
        double latency = 0;
        double reportJitter = 0;
        std::vector<Stall> stalls;
        bool operator==(const Model&) const = default;
    };

    HeadlessAudioOutput() = default;
    explicit HeadlessAudioOutput(Model model) : model_(std::move(model)) {}

    bool open(int rate, AudioSource& source, std::string& error) override;
    void close() override;
    bool isOpen() const override { return source_ != nullptr; }
    int sampleRate() const override { return rate_; }
    DevicePosition position() const override { return {consumed_, reportedAt_}; }
    double outputLatency() const override { return model_.latency; }
    double now() const override { return now_; }
    void advance(double realDt) override;
    std::string name() const override { return "headless"; }
    bool needsSamples() const override { return false; }

    const Model& model() const { return model_; }

private:
    Model model_;
    AudioSource* source_ = nullptr;
    int rate_ = 44100;
    double now_ = 0;              // real seconds since the device was created
    double openedAt_ = 0;         // now_ at open
    double played_ = 0;           // device seconds the hardware has played
    double consumed_ = 0;         // device seconds handed out to the source, in whole periods
    double reportedAt_ = 0;       // now_ when consumed_ last moved
    std::uint32_t noise_ = 12345; // the report jitter's sequence
};

} // namespace engine
