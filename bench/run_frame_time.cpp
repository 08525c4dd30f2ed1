// Frame times of a whole headless session with the autoplay bot (loading scene, song list, one
// run of a 300-beat song at 60 frames a second, the result panel), each frame being the bot's
// input, the update and the draw-list build of the render stage:
//   BM_RunSceneFrame  the run's frames, from the tap to play to the result panel: p50, p99 and
//                     the longest frame in microseconds; and the draw-list build alone (built
//                     once more after each frame), p50 and p99.
//   BM_SessionFrames  every frame of the session from the first: the median, the longest, and
//                     how many took more than 1 ms, with the frames of the five longest (the
//                     scene changes show here).
// Five repetitions; read the medians.
#include "bench_util.h"
#include "engine/log.h"
#include "engine/runtime.h"
#include "engine/settings_store.h"
#include "game/run/control_main.h"
#include "session/headless_game.h"
#include "game/screens/scene_index.h"
#include "game/screens/ui_game_play_controller.h"
#include "tests/engine/temp_dir.h"
#include "tests/game/even_beat_song.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#if __has_include("engine/draw_list.h")
#define PITCHRUN_HAS_DRAW_LIST 1
#endif

namespace {

constexpr int kBeats = 300;
constexpr double kFps = 60;
using Clock = std::chrono::steady_clock;

std::shared_ptr<DataSong> catalogue() {
    return testutil::EvenBeatCatalogue(kBeats, "Bench 300");
}

struct Frames {
    std::vector<double> all;   // microseconds, every frame of the session
    std::vector<double> run;   // the run's frames
    std::vector<double> build; // one extra draw-list build per run frame
    double seconds = 0;        // the run's frames in all
};

Frames playOnce(std::uint32_t seed) {
    const testutil::TempDir folder;
    engine::settings().open(folder.path());
    engine::settings().setInt("landau", 1); // a later launch: the song list comes first
    HeadlessGameOptions options;
    options.catalogue = catalogue();
    options.dataDir = folder.path();
    options.seed = seed;
    options.frameLength = 1.0 / kFps;
    options.bot.song = 0;

    Frames f;
    Clock::time_point last{};
    bool wasRunning = false;
    // Called before every frame: the time since the last call is one frame.
    options.onFrame = [&](engine::Runtime& rt) {
        const Clock::time_point now = Clock::now();
        if (last != Clock::time_point{}) {
            const double us = std::chrono::duration<double, std::micro>(now - last).count();
            f.all.push_back(us);
            if (wasRunning) {
                f.run.push_back(us);
                f.seconds += us / 1e6;
            }
        }
        ControlMain* main = ControlMain::ins.get();
        UIGamePlayController* ui = UIGamePlayController::Instance();
        const bool result = ui && ui->panelReplay && ui->panelReplay->activeInHierarchy();
        wasRunning = rt.activeSceneIndex() == kSceneRun && main && main->startPos && !result;
#ifdef PITCHRUN_HAS_DRAW_LIST
        if (wasRunning) {
            const Clock::time_point b = Clock::now();
            benchmark::DoNotOptimize(rt.buildDrawList().commands().size());
            f.build.push_back(std::chrono::duration<double, std::micro>(Clock::now() - b).count());
        }
#endif
        last = Clock::now(); // the extra build is not part of the next frame
    };
    HeadlessGameOutcome outcome = RunHeadlessGame(std::move(options));
    if (!outcome.ok) std::fprintf(stderr, "run_frame_time: %s\n", outcome.error.c_str());
    return f;
}

void BM_RunSceneFrame(benchmark::State& state) {
    engine::setLogToStderr(false);
    std::vector<double> run, build;
    std::uint32_t seed = 1;
    for (auto _ : state) {
        Frames f = playOnce(seed++);
        state.SetIterationTime(f.seconds);
        run.insert(run.end(), f.run.begin(), f.run.end());
        build.insert(build.end(), f.build.begin(), f.build.end());
    }
    state.counters["frames"] = static_cast<double>(run.size());
    state.counters["p50_us"] = bench::quantile(run, 0.5);
    state.counters["p99_us"] = bench::quantile(run, 0.99);
    state.counters["max_us"] = bench::quantile(run, 1.0);
    state.counters["draw_p50_us"] = bench::quantile(build, 0.5);
    state.counters["draw_p99_us"] = bench::quantile(build, 0.99);
    engine::setLogToStderr(true);
}
BENCHMARK(BM_RunSceneFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_SessionFrames(benchmark::State& state) {
    engine::setLogToStderr(false);
    std::vector<double> all;
    std::vector<std::pair<double, size_t>> longest;
    std::uint32_t seed = 1;
    for (auto _ : state) {
        Frames f = playOnce(seed++);
        double total = 0;
        for (double us : f.all)
            total += us;
        state.SetIterationTime(total / 1e6);
        all = f.all;
    }
    for (size_t i = 0; i < all.size(); ++i)
        longest.emplace_back(all[i], i + 1);
    std::sort(longest.rbegin(), longest.rend());
    state.counters["frames"] = static_cast<double>(all.size());
    state.counters["median_us"] = bench::quantile(all, 0.5);
    state.counters["max_us"] = longest.empty() ? 0 : longest[0].first;
    state.counters["over_1ms"] = static_cast<double>(
        std::count_if(all.begin(), all.end(), [](double us) { return us > 1000; }));
    std::string top;
    for (size_t i = 0; i < std::min<size_t>(5, longest.size()); ++i)
        top += (i ? ", " : "") + std::string("frame ") + std::to_string(longest[i].second) + ": " +
               std::to_string(static_cast<int>(longest[i].first)) + " us";
    state.SetLabel(top);
    engine::setLogToStderr(true);
}
BENCHMARK(BM_SessionFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5);

} // namespace

BENCHMARK_MAIN();
