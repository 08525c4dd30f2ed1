// The seams between the engine and the machine it runs on. A backend is a set of these: a frame
// pacer (how long each frame is and when it starts), input sources (touches, keys, text, the back
// key, window close and focus), a presenter (draws the frame's draw list, see presenter.h) and an
// audio output (see audio_output.h). The engine's FrameLoop (frame_loop.h) drives a Runtime with
// them; game code never sees a backend, only the engine's Input, Time and Screen.
//
// Backends in this tree: backends/headless (fixed-length frames, scripted input, a null
// presenter, a silent device clock) and backends/sdl (a window, mouse and touch, vsync pacing,
// software or accelerated rendering, a sound device).
//
// Thread rules: every call here happens on the frame thread, between frames.
#pragma once

#include <cstdint>

namespace engine {

class Runtime;

// Decides each frame's length. beginFrame() is called once before every frame; it may wait (to
// pace frames to the wall clock or the display) and returns the frame's length in seconds (> 0).
class FramePacer {
public:
    virtual ~FramePacer() = default;
    virtual double beginFrame() = 0;
    // True when frames follow the wall clock (the runtime's real time is then the wall clock).
    virtual bool followsWallClock() const = 0;
};

// Feeds one frame's input into rt.input() (touches, keys, text, the back key), and reports what
// the application must react to: a close request (engine::requestQuit) and focus changes
// (rt.applicationPause). `frame` is the number of the frame about to run (1-based: the value
// rt.time().frameCount will have during it).
class InputSource {
public:
    virtual ~InputSource() = default;
    virtual void poll(Runtime& rt, std::int64_t frame) = 0;
};

} // namespace engine
