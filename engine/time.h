// Frame time as behaviours read it. All values in seconds unless named otherwise.
#pragma once

#include <cstdint>
#include <functional>

namespace engine {

struct Time {
    double deltaTime = 0;         // game time of this frame (scaled)
    double unscaledDeltaTime = 0; // real length of this frame
    double timeScale = 1;         // 0 stops game time (game-time waits and tweens stop)
    double time = 0;              // game time since start (scaled)
    double unscaledTime = 0;      // frame time since start, ignoring the scale
    double smoothDeltaTime = 0;   // exponentially smoothed unscaled frame time
    std::int64_t frameCount = 0;  // frames begun so far
    // The real length of the frame about to run, once the frame loop's pacer has decided it (0
    // before): input sources and bots feed that frame's input knowing when it ends, as a hand on
    // a screen is wherever it is at the moment the frame reads it.
    double comingDeltaTime = 0;

    // Real time since start. The headless backend makes it advance with the frames (so a run can
    // go faster than the clock); a test can set its own clock.
    double realtimeSinceStartup() const { return realClock ? realClock() : unscaledTime; }
    std::function<double()> realClock;
};

// The current runtime's time.
Time& time();

} // namespace engine
