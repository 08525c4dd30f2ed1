// The frame loop: drives a Runtime with a backend's pacer and input sources until the game asks
// to quit, a frame limit is reached or stop() is called. One frame:
//   1. the pacer decides the frame's length (and waits, when it paces to the wall clock)
//   2. every input source feeds its input, in the order they were added (bots come last, so a
//      scripted test or the autoplay bot sees the device's input of the same frame)
//   3. the runtime steps (see runtime.h for the stages inside a frame; its render stage hands
//      the draw list to the presenter)
//   4. the after-step hook, when set (a window finishes and shows its frame here)
// A quit request (the runtime's or the platform's) ends the loop after the current frame.
//
//   engine::FixedFramePacer pacer({.frameLength = 1.0 / 60});
//   engine::FrameLoop loop(rt, pacer);
//   loop.addBot(script.bot());         // e.g. a backends::InputScript
//   auto result = loop.run();
#pragma once

#include "engine/backend.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace engine {

class Runtime;

// Called before each frame with the runtime and the number of the frame about to run (1-based,
// the value frameCount will have). Feeds input through rt.input().
using Bot = std::function<void(Runtime& rt, std::int64_t frame)>;

// Frames of one fixed length; unpaced (as fast as the machine runs) or paced to the wall clock.
// A frame that starts late moves the schedule: the next ones do not run faster to make up for it.
class FixedFramePacer : public FramePacer {
public:
    struct Options {
        double frameLength = 1.0 / 60.0; // seconds (> 0)
        bool realtime = false;           // pace frames to the wall clock
    };
    explicit FixedFramePacer(Options options);
    double beginFrame() override;
    bool followsWallClock() const override { return options_.realtime; }
    double frameLength() const { return options_.frameLength; }

private:
    Options options_;
    std::chrono::steady_clock::time_point due_{};
    bool started_ = false;
};

// Frames as long as the real time between them (a window's loop). A frame longer than
// `maxFrame` counts as `maxFrame` (a stall, a debugger break or a dragged window does not move
// the game by seconds at once); with `targetRate` > 0 the pacer sleeps so frames come no faster
// than that (the display rate when vsync is not available).
class ElapsedFramePacer : public FramePacer {
public:
    struct Options {
        double maxFrame = 1.0 / 3.0; // seconds
        double targetRate = 0;       // frames per second; 0: no sleeping (vsync paces)
    };
    explicit ElapsedFramePacer(Options options);
    double beginFrame() override;
    bool followsWallClock() const override { return true; }

private:
    Options options_;
    std::chrono::steady_clock::time_point last_{};
    bool started_ = false;
};

// Frames of seeded, varying lengths between `shortest` and `longest`, as a busy machine or an
// uneven display gives them (the same seed draws the same lengths). Unpaced, each frame is as
// long as drawn; paced, the pacer sleeps until the drawn length has passed and the frame is as
// long as the real time between the two frames (clamped to `maxFrame`, as a window's frame).
class VaryingFramePacer : public FramePacer {
public:
    struct Options {
        std::uint32_t seed = 1;
        double shortest = 1.0 / 144.0; // seconds (> 0)
        double longest = 1.0 / 30.0;   // seconds (>= shortest)
        bool realtime = false;         // sleep the drawn lengths and report the real ones
        double maxFrame = 1.0 / 3.0;   // paced: longer real frames count as this long
    };
    explicit VaryingFramePacer(Options options);
    double beginFrame() override;
    bool followsWallClock() const override { return options_.realtime; }

private:
    double draw();

    Options options_;
    std::mt19937 lengths_;
    std::chrono::steady_clock::time_point last_{};
    bool started_ = false;
};

class FrameLoop {
public:
    enum class StopReason { QuitRequested, FrameLimit, Stopped };
    struct Result {
        std::int64_t frames = 0; // frames run by this call
        StopReason reason = StopReason::Stopped;
    };
    struct Options {
        std::int64_t maxFrames = 0; // stop after this many frames; 0: no limit
        bool quitAtEnd = true;      // run the runtime's quit hooks when run() ends
    };

    FrameLoop(Runtime& rt, FramePacer& pacer, Options options);
    FrameLoop(Runtime& rt, FramePacer& pacer) : FrameLoop(rt, pacer, Options{}) {}

    // Sources live at least as long as the loop runs.
    void addInput(InputSource& source);
    void addBot(Bot bot);
    // Called after every step, before the loop decides whether to go on.
    void setAfterStep(std::function<void()> fn) { afterStep_ = std::move(fn); }
    const Options& options() const { return options_; }

    // Runs frames until the runtime or the platform asks to quit, the frame limit is reached or
    // stop() is called (from a bot or a behaviour). While the pacer follows the wall clock, the
    // runtime's real time is the wall clock (continuing from its value at the start).
    Result run();
    // One frame: pacing, input, the step. Returns false when the run should end.
    bool stepOnce();
    // Ends run() after the current frame.
    void stop() { stopRequested_ = true; }
    std::int64_t framesRun() const { return framesRun_; }

private:
    bool shouldStop(StopReason& reason) const;

    Runtime& rt_;
    FramePacer& pacer_;
    Options options_;
    std::vector<InputSource*> inputs_;
    std::vector<Bot> bots_;
    std::function<void()> afterStep_;
    std::int64_t framesRun_ = 0;
    bool stopRequested_ = false;
};

} // namespace engine
