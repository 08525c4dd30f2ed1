// The headless backend: drives a Runtime without a window. Each frame has the same length
// (default 1/60 s); frames run as fast as possible, or paced to the wall clock (`realtime`).
// Before each frame the backend lets its bots feed input (touches, the back key), so a test or the
// command-line autoplay steers the game exactly as a player's device would. Nothing is drawn: the
// runtime's presenter (a null presenter unless one is set) keeps each frame's draw list, so a
// test can read what a player would see.
//
//   backends::HeadlessBackend backend(rt, {.frameLength = 1.0 / 60, .maxFrames = 600});
//   backend.addBot(script.bot());      // e.g. a backends::InputScript
//   auto result = backend.run();       // until a quit request or the frame limit
//
// Real time: unpaced, the runtime's real time advances with the frames (its default), so a run
// goes faster than the clock and gives the same result every time. Paced, the wall clock is the
// runtime's real-time clock for the run (and the previous one comes back after).
#pragma once

#include "engine/frame_loop.h"
#include "engine/math.h"
#include "engine/runtime.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace backends {

using engine::Bot;
using engine::Runtime;
using engine::Vec2;

struct HeadlessOptions {
    double frameLength = 1.0 / 60.0; // seconds of frame time per step (> 0)
    bool realtime = false;           // pace frames to the wall clock
    // Non-zero: frames of varying lengths (1/144 to 1/30 s) drawn from this seed, in place of
    // `frameLength` (see engine::VaryingFramePacer).
    std::uint32_t varyFrames = 0;
    std::int64_t maxFrames = 0; // stop after this many frames; 0: no limit
    bool quitAtEnd = true;      // run the runtime's quit hooks when the run ends
};

// A bot that replays input scheduled by frame number.
class InputScript {
public:
    InputScript& press(std::int64_t frame, int finger, Vec2 pos);
    InputScript& move(std::int64_t frame, int finger, Vec2 pos);
    InputScript& release(std::int64_t frame, int finger);
    InputScript& back(std::int64_t frame);
    // A file dropped onto the window.
    InputScript& drop(std::int64_t frame, std::string path);
    // A tap: press on `frame`, release `holdFrames` later.
    InputScript& tap(std::int64_t frame, Vec2 pos, int finger = 0, std::int64_t holdFrames = 1);
    // A drag from `from` to `to` in `frames` equal moves, starting with a press on `frame`.
    InputScript& drag(std::int64_t frame, Vec2 from, Vec2 to, std::int64_t frames, int finger = 0);

    // Feeds the events of `frame` (in the order they were scheduled).
    void operator()(Runtime& rt, std::int64_t frame) const;
    // As a Bot (copies the script).
    Bot bot() const;

private:
    enum class Kind { Press, Move, Release, Back, Drop };
    struct Event {
        std::int64_t frame;
        Kind kind;
        int finger;
        Vec2 pos;
        std::string path = {};
    };
    std::vector<Event> events_; // sorted by frame, stable
    InputScript& add(Event e);
};

class HeadlessBackend {
public:
    using StopReason = engine::FrameLoop::StopReason;
    using Result = engine::FrameLoop::Result;

    explicit HeadlessBackend(Runtime& rt, HeadlessOptions options = {});

    void addBot(Bot bot) { loop_.addBot(std::move(bot)); }
    void addInput(engine::InputSource& source) { loop_.addInput(source); }
    const HeadlessOptions& options() const { return options_; }

    // Runs frames until the runtime or the platform asks to quit, the frame limit is reached or
    // stop() is called (from a bot or a behaviour). A quit request ends the loop after the
    // current frame.
    Result run() { return loop_.run(); }
    // One frame: the bots, then the step. Returns false when the run should end.
    bool stepOnce() { return loop_.stepOnce(); }
    // Ends run() after the current frame.
    void stop() { loop_.stop(); }
    std::int64_t framesRun() const { return loop_.framesRun(); }

private:
    HeadlessOptions options_;
    std::unique_ptr<engine::FramePacer> pacer_;
    engine::FrameLoop loop_;
};

} // namespace backends
