// The window backend: drives a Runtime in an SDL window. One frame:
//   1. pacing: real elapsed time (clamped for long frames), waiting for vsync at present or,
//      where the renderer cannot sync, sleeping to the display's rate; a fixed frame length
//      instead when one is given (screenshots and benchmarks, so a frame number is the same
//      moment of the game on every run)
//   2. input: SDL's events (sdl_input.h), the console window's first; then the bots
//   3. the runtime's step
//   4. drawing: the game's frame (the presenter), the console window over it, an optional
//      screenshot, then present
//
//   backends::SdlWindow window({.width = 720, .height = 1280});
//   GameSession session(...);        // its screen is the window's drawable size
//   backends::SdlBackend backend(window, session.runtime(), {});
//   backend.run();                   // until the window closes or the game quits
#pragma once

#include "backends/sdl/console_window.h"
#include "backends/sdl/sdl_input.h"
#include "backends/sdl/sdl_presenter.h"
#include "backends/sdl/sdl_window.h"
#include "engine/frame_loop.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace backends {

struct SdlBackendOptions {
    double fixedFrameLength = 0;       // seconds; 0: real elapsed time
    double maxFrameLength = 1.0 / 3.0; // longer real frames count as this long
    // Non-zero (and no fixed length): frames paced to varying lengths (1/144 to 1/30 s) drawn
    // from this seed, each as long as the real time it took (a busy machine's uneven frames).
    std::uint32_t varyFrames = 0;
    std::int64_t maxFrames = 0; // 0: no limit
    bool quitAtEnd = true;
    // Writes the frame `screenshotFrame` (1-based) as a PNG file and then stops.
    std::filesystem::path screenshot{};
    std::int64_t screenshotFrame = 0;
    bool console = true; // the developer console's window
    // What the console window shows (the game's console, wired by the program; outlives the
    // backend); none: the console's keys say it is off.
    engine::DebugOverlay* overlay = nullptr;
};

class SdlBackend {
public:
    using Result = engine::FrameLoop::Result;

    SdlBackend(SdlWindow& window, engine::Runtime& rt, SdlBackendOptions options); // SdlError
    ~SdlBackend();

    void addBot(engine::Bot bot) { loop_->addBot(std::move(bot)); }
    Result run();
    bool stepOnce();
    void stop() { loop_->stop(); }
    std::int64_t framesRun() const { return loop_->framesRun(); }

    // Why the screenshot could not be written, or empty.
    const std::string& screenshotError() const { return screenshotError_; }
    bool screenshotWritten() const { return screenshotWritten_; }

    SdlPresenter& presenter() { return *presenter_; }
    SdlInput& input() { return input_; }
    ConsoleWindow* console() { return console_.get(); }
    engine::FramePacer& pacer() { return *pacer_; }
    // What paces the frames, for the start-up line: "vsync", "60 Hz timer" or "fixed 1/60 s".
    const std::string& pacing() const { return pacing_; }

    // Where the last frame's time went, in seconds: the frame loop's part (pacing, input, the
    // runtime's step with its draw list and the presenter's drawing calls) and the window's
    // part after it (the console window, the renderer finishing the frame and showing it).
    struct FrameTimes {
        double loop = 0, show = 0;
    };
    const FrameTimes& lastFrameTimes() const { return times_; }

private:
    void resized();
    void drawFrame();
    void afterStep();

    SdlWindow& window_;
    engine::Runtime& rt_;
    bool platformHooks_ = false; // the URL opener and clipboard writer are ours to take back
    SdlBackendOptions options_;
    SdlInput input_;
    std::unique_ptr<SdlPresenter> presenter_;
    std::unique_ptr<ConsoleWindow> console_;
    std::unique_ptr<engine::FramePacer> pacer_;
    std::unique_ptr<engine::FrameLoop> loop_;
    std::string pacing_;
    FrameTimes times_;
    std::chrono::steady_clock::time_point frameBegan_{};
    std::string screenshotError_;
    bool screenshotWritten_ = false;
};

// Writes RGBA8 pixels (rows from the top) as a PNG file; false with `error` set on failure.
bool WritePng(const std::filesystem::path& file, int width, int height,
              const std::vector<std::uint8_t>& rgba, std::string& error);

} // namespace backends
