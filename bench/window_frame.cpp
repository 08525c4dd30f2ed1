// The run scene in the window at 720 x 1280: one whole run of the catalogue's first song (a
// first launch plays it straight away) with the autoplay bot on fixed 1/60 s frames, each frame
// stepped (update, draw list) and presented by the SDL presenter. Reported over the run scene's
// frames, in milliseconds: the whole frame (p50, p99), the backend-independent part (input and
// the step without the presenter) and presentation (the presenter's calls and showing the
// frame, where the renderer does its work); and the heap allocations on the frame thread
// while the presenter runs (average and maximum per frame: a loaded scene's frames should allocate
// nothing in the draw path; operator new is counted here); and how many frames started from the
// world's kept layer (the sky and the stands, backends/sdl/world_batch.h).
//   Software: the offscreen driver (always available).
//   Accelerated: the display's renderer without vsync, skipped without a display (run it under
//   `xvfb-run -s "-screen 0 1280x1400x24" build/bench_window_frame` for llvmpipe).
#include "backends/sdl/sdl_backend.h"
#include "bench_util.h"
#include "session/session_bot.h"
#include "engine/log.h"
#include "game/screens/scene_index.h"
#include "session/game_session.h"
#include "tests/engine/count_allocations.h"
#include "tests/engine/temp_dir.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>

// ---------------------------------------------------------------- the run

namespace {

using Clock = std::chrono::steady_clock;

// Times the window's presenter and counts what it allocates.
class TimingPresenter : public engine::Presenter {
public:
    engine::Presenter* inner = nullptr;
    double lastSeconds = 0;
    long long lastAllocations = 0;
    void present(const engine::DrawList& list) override {
        const long long before = allocations::count();
        const auto start = Clock::now();
        {
            allocations::Counting on;
            inner->present(list);
        }
        lastSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        lastAllocations = allocations::count() - before;
    }
};

struct Samples {
    std::vector<double> frame, step, present; // milliseconds
    long long allocations = 0, maxAllocations = 0;
    long long framesAllocating = 0; // frames whose presenting allocated at all
    long long worldLayered = 0;     // run frames whose world started from its kept layer
};

bool playRun(bool software, Samples& out, std::string& error) {
    const testutil::TempDir folder;
    backends::SdlWindowOptions windowOptions;
    windowOptions.software = software;
    windowOptions.vsync = false; // measure the work, not the display's refresh
    backends::SdlWindow window(windowOptions);
    TimingPresenter timing;

    SessionOptions options;
    options.catalogue = DataSong::LoadFile(DataSong::ShippedFile());
    options.dataDir = folder.path();
    options.seed = 1;
    options.logToStderr = false;
    options.screenWidth = window.geometry().pixelWidth;
    options.screenHeight = window.geometry().pixelHeight;
    GameSession session(options);
    engine::Runtime& rt = session.runtime();
    backends::SdlBackend backend(window, rt, {.fixedFrameLength = 1.0 / 60});
    timing.inner = &backend.presenter();
    rt.setPresenter(&timing);
    SessionBot bot({});
    backend.addBot([&](engine::Runtime& r, std::int64_t frame) { bot(r, frame); });

    session.start();
    std::int64_t runSceneFrames = 0;
    std::uint64_t worldLayered = 0;
    for (std::int64_t frame = 0; frame < 60 * 600 && !bot.finished(); ++frame) {
        const auto start = Clock::now();
        if (!backend.stepOnce()) break;
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        const std::uint64_t layered = backend.presenter().world().layered();
        const bool fromLayer = layered != worldLayered;
        worldLayered = layered;
        // The run scene's frames after its first second (its loading frame is not one of them).
        if (rt.activeSceneIndex() != kSceneRun || ++runSceneFrames <= 60) continue;
        // The presenter's calls queue the renderer's work; the renderer does most of it when
        // the frame is shown, so presentation is the presenter's calls plus showing.
        const auto& times = backend.lastFrameTimes();
        out.frame.push_back(ms);
        out.present.push_back((timing.lastSeconds + times.show) * 1e3);
        out.step.push_back((times.loop - timing.lastSeconds) * 1e3);
        out.allocations += timing.lastAllocations;
        out.maxAllocations = std::max(out.maxAllocations, timing.lastAllocations);
        if (timing.lastAllocations > 0) ++out.framesAllocating;
        if (fromLayer) ++out.worldLayered;
    }
    rt.setPresenter(nullptr);
    if (!bot.failure().empty()) error = bot.failure();
    if (!bot.finished() && error.empty()) error = "the bot did not finish its run";
    return error.empty();
}

void report(benchmark::State& state, bool software) {
    engine::setLogToStderr(false);
    Samples all;
    for (auto _ : state) {
        Samples s;
        std::string error;
        if (!playRun(software, s, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        all.frame.insert(all.frame.end(), s.frame.begin(), s.frame.end());
        all.step.insert(all.step.end(), s.step.begin(), s.step.end());
        all.present.insert(all.present.end(), s.present.begin(), s.present.end());
        all.allocations += s.allocations;
        all.maxAllocations = std::max(all.maxAllocations, s.maxAllocations);
        all.framesAllocating += s.framesAllocating;
        all.worldLayered += s.worldLayered;
        double total = 0;
        for (double ms : s.frame)
            total += ms;
        state.SetIterationTime(total / 1e3);
    }
    const auto frames = static_cast<double>(all.frame.size());
    state.counters["frames"] = frames;
    state.counters["frame_p50_ms"] = bench::quantile(all.frame, 0.5);
    state.counters["frame_p99_ms"] = bench::quantile(all.frame, 0.99);
    state.counters["step_p50_ms"] = bench::quantile(all.step, 0.5);
    state.counters["step_p99_ms"] = bench::quantile(all.step, 0.99);
    state.counters["present_p50_ms"] = bench::quantile(all.present, 0.5);
    state.counters["present_p99_ms"] = bench::quantile(all.present, 0.99);
    state.counters["present_allocs_avg"] =
        frames > 0 ? static_cast<double>(all.allocations) / frames : 0;
    state.counters["present_allocs_max"] = static_cast<double>(all.maxAllocations);
    state.counters["present_allocating_frames"] = static_cast<double>(all.framesAllocating);
    state.counters["world_layered_frames"] = static_cast<double>(all.worldLayered);
    engine::setLogToStderr(true);
}

void BM_RunSceneSoftwareOffscreen(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    report(state, true);
}
BENCHMARK(BM_RunSceneSoftwareOffscreen)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

void BM_RunSceneAccelerated(benchmark::State& state) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        state.SkipWithError("no display (run under xvfb-run for the accelerated renderer)");
        for (auto _ : state) {
        }
        return;
    }
    setenv("SDL_VIDEODRIVER", "x11", 1);
    report(state, false);
}
BENCHMARK(BM_RunSceneAccelerated)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
