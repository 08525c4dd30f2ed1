// A whole headless game with the autoplay bot: the loading scene, the song list, one run of a
// 300-beat song at 60 frames a second, the result panel. Reported for the run's frames (from the
// tap to play to the result panel): simulated frames per second, microseconds per frame, how many
// times faster than real time, and the heap allocations per frame on the frame thread (average
// and maximum; operator new is counted here); and of those microseconds, the bot's own (its look,
// plan and input, timed around its call: bot_us_per_frame). Five repetitions; read the medians.
#include "bench_util.h"
#include "engine/log.h"
#include "engine/settings_store.h"
#include "game/run/control_main.h"
#include "game/screens/scene_index.h"
#include "game/screens/ui_game_play_controller.h"
#include "session/headless_game.h"
#include "tests/engine/count_allocations.h"
#include "tests/engine/temp_dir.h"
#include "tests/game/even_beat_song.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <sstream>
#include <unistd.h>

// ---------------------------------------------------------------- the session

namespace {

constexpr int kBeats = 300;
constexpr double kFps = 60;

std::shared_ptr<DataSong> catalogue() {
    return testutil::EvenBeatCatalogue(kBeats, "Bench 300");
}

struct RunStats {
    long long frames = 0;
    double seconds = 0;
    double botSeconds = 0; // of `seconds`, in the bot
    long long allocations = 0, maxAllocations = 0;
    bool won = false;
};

RunStats playOnce(std::uint32_t seed) {
    const testutil::TempDir folder;
    const std::filesystem::path& dir = folder.path();
    // A later launch: the loading scene goes to the song list, whose bot starts song 0.
    engine::settings().open(dir);
    engine::settings().setInt("landau", 1);

    HeadlessGameOptions options;
    options.catalogue = catalogue();
    options.dataDir = dir;
    options.seed = seed;
    options.frameLength = 1.0 / kFps;
    options.bot.song = 0;

    RunStats stats;
    bool counting = false;
    long long before = 0;
    std::chrono::steady_clock::time_point started, botCalled;
    options.beforeBot = [&](engine::Runtime&) { botCalled = std::chrono::steady_clock::now(); };
    // Called before every frame: the allocations since the last call are those of one frame
    // (the bot's input and the engine step).
    options.onFrame = [&](engine::Runtime& rt) {
        const auto botDone = std::chrono::steady_clock::now();
        if (counting)
            stats.botSeconds += std::chrono::duration<double>(botDone - botCalled).count();
        ControlMain* main = ControlMain::ins.get();
        UIGamePlayController* ui = UIGamePlayController::Instance();
        const bool resultShown = ui && ui->panelReplay && ui->panelReplay->activeInHierarchy();
        const bool running = rt.activeSceneIndex() == kSceneRun && main && !resultShown &&
                             (main->startPos || main->win || stats.frames > 0);
        const long long now = allocations::count();
        if (counting) {
            const long long frame = now - before;
            stats.allocations += frame;
            stats.maxAllocations = std::max(stats.maxAllocations, frame);
            ++stats.frames;
        }
        if (running && !counting) started = std::chrono::steady_clock::now();
        if (!running && counting)
            stats.seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (running && main->win) stats.won = true;
        counting = running;
        before = now;
    };
    HeadlessGameOutcome outcome;
    {
        allocations::Counting on; // the frame thread's allocations only
        outcome = RunHeadlessGame(std::move(options));
    }
    if (counting)
        stats.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!outcome.ok) std::fprintf(stderr, "whole_run: %s\n", outcome.error.c_str());
    return stats;
}

void BM_WholeRun(benchmark::State& state) {
    engine::setLogToStderr(false);
    RunStats total;
    std::uint32_t seed = 1;
    for (auto _ : state) {
        RunStats s = playOnce(seed++);
        state.SetIterationTime(s.seconds);
        total.frames += s.frames;
        total.seconds += s.seconds;
        total.botSeconds += s.botSeconds;
        total.allocations += s.allocations;
        total.maxAllocations = std::max(total.maxAllocations, s.maxAllocations);
        if (!s.won) state.SkipWithError("the bot did not win the run");
    }
    const double frames = static_cast<double>(total.frames);
    state.counters["frames"] = frames / static_cast<double>(state.iterations());
    state.counters["sim_fps"] = frames / total.seconds;
    state.counters["us_per_frame"] = total.seconds * 1e6 / frames;
    state.counters["bot_us_per_frame"] = total.botSeconds * 1e6 / frames;
    state.counters["x_realtime"] = (frames / kFps) / total.seconds;
    state.counters["allocs_avg"] = static_cast<double>(total.allocations) / frames;
    state.counters["allocs_max"] = static_cast<double>(total.maxAllocations);
    engine::setLogToStderr(true);
}
BENCHMARK(BM_WholeRun)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
