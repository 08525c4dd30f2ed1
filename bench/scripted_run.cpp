// The game's own frame, without the bot: one run of a 300-beat song at 60 frames a second played
// by scripted input. The script is the win bot's play, taken once from the touches the game saw
// on each frame (press, move, release), and fed back frame for frame with no bot running, so
// the run is the bot's (the same result, checked) while each frame is only the game: input,
// update, late tests, tweens, effects and the draw list. Reported for the run's frames (from the
// tap to play to the result panel): microseconds per frame (median of the repetitions), p99, how
// many times faster than real time, and heap allocations per frame. Five repetitions; read the
// medians.
#include "bench_util.h"
#include "engine/frame_loop.h"
#include "engine/log.h"
#include "engine/settings_store.h"
#include "game/run/control_main.h"
#include "game/screens/scene_index.h"
#include "game/screens/ui_game_play_controller.h"
#include "session/game_session.h"
#include "session/run_report.h"
#include "session/session_bot.h"
#include "tests/engine/count_allocations.h"
#include "tests/engine/temp_dir.h"
#include "tests/game/even_beat_song.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int kBeats = 300;
constexpr double kFps = 60;

// One touch as a frame saw it, to be fed again before that frame.
struct Fed {
    std::int64_t frame;
    engine::Touch touch;
};

struct Played {
    std::vector<Fed> script;
    RunResult result;
    std::vector<double> frameMicros; // the run's frames
    long long allocations = 0;
};

// Whether the run is on: from the tap to play until the result panel shows.
bool Running(engine::Runtime& rt, bool wasRunning) {
    ControlMain* main = ControlMain::ins.get();
    UIGamePlayController* ui = UIGamePlayController::Instance();
    const bool resultShown = ui && ui->panelReplay && ui->panelReplay->activeInHierarchy();
    return rt.activeSceneIndex() == kSceneRun && main && !resultShown &&
           (main->startPos || main->win || wasRunning);
}

// Plays the session once: with the win bot (recording what it fed) or from `script`.
Played Play(std::uint32_t seed, const std::vector<Fed>* script) {
    const testutil::TempDir folder;
    // A later launch: the loading scene goes to the song list, whose bot (or script) starts song 0.
    engine::settings().open(folder.path());
    engine::settings().setInt("landau", 1);
    SessionOptions options;
    options.catalogue = testutil::EvenBeatCatalogue(kBeats, "Bench 300");
    options.dataDir = folder.path();
    options.seed = seed;
    options.logToStderr = false;
    options.services.analytics.completeEachFrame = true;
    GameSession session(options);
    engine::Runtime& rt = session.runtime();
    SessionBot bot({.song = 0});
    session.start();

    engine::FixedFramePacer pacer({.frameLength = 1.0 / kFps});
    engine::FrameLoop loop(rt, pacer, {.maxFrames = 0});
    Played out;
    std::size_t next = 0;
    bool running = false;
    long long before = 0;
    std::chrono::steady_clock::time_point began;
    const std::int64_t scriptEnd = script && !script->empty() ? script->back().frame : 0;
    loop.addBot([&](engine::Runtime& r, std::int64_t frame) {
        const auto now = std::chrono::steady_clock::now();
        const long long allocated = allocations::count();
        if (running) {
            out.frameMicros.push_back(
                std::chrono::duration<double, std::micro>(now - began).count());
            out.allocations += allocated - before;
        }
        if (!script) {
            // The touches the last frame saw are what was fed before it.
            for (int i = 0; i < r.input().touchCount(); ++i)
                out.script.push_back({frame - 1, r.input().getTouch(i)});
            bot(r, frame);
            if (bot.finished() || !bot.failure().empty()) loop.stop();
            if (!bot.results().empty()) out.result = bot.results().back();
        } else {
            for (; next < script->size() && (*script)[next].frame <= frame; ++next) {
                const engine::Touch& t = (*script)[next].touch;
                if ((*script)[next].frame < frame) continue;
                if (t.phase == engine::TouchPhase::Began)
                    r.input().pressFinger(t.fingerId, t.position);
                if (t.phase == engine::TouchPhase::Moved)
                    r.input().moveFinger(t.fingerId, t.position);
                if (t.phase == engine::TouchPhase::Ended || t.phase == engine::TouchPhase::Canceled)
                    r.input().releaseFinger(t.fingerId);
            }
        }
        const bool wasRunning = running;
        running = Running(r, running);
        if (script && wasRunning && !running) {
            out.result = ReadRunResult();
            loop.stop();
        }
        if (script && frame > scriptEnd + 600) loop.stop();
        before = allocations::count();
        began = std::chrono::steady_clock::now();
    });
    {
        allocations::Counting on;
        loop.run();
    }
    return out;
}

void BM_ScriptedRun(benchmark::State& state) {
    engine::setLogToStderr(false);
    std::vector<double> micros;
    long long allocations = 0;
    std::uint32_t seed = 1;
    for (auto _ : state) {
        state.PauseTiming();
        const Played recorded = Play(seed, nullptr);
        state.ResumeTiming();
        const Played played = Play(seed, &recorded.script);
        ++seed;
        if (!recorded.result.won || !played.result.won ||
            played.result.score != recorded.result.score) {
            char why[160];
            std::snprintf(
                why, sizeof why, "the script did not replay the bot's run: won %d/%d, score %d/%d",
                recorded.result.won, played.result.won, recorded.result.score, played.result.score);
            state.SkipWithError(why);
            break;
        }
        double total = 0;
        for (double us : played.frameMicros)
            total += us;
        state.SetIterationTime(total / 1e6);
        micros.insert(micros.end(), played.frameMicros.begin(), played.frameMicros.end());
        allocations += played.allocations;
    }
    const auto frames = static_cast<double>(micros.size());
    double total = 0;
    for (double us : micros)
        total += us;
    if (frames > 0) {
        state.counters["frames"] = frames / static_cast<double>(state.iterations());
        state.counters["us_per_frame"] = total / frames;
        state.counters["us_p50"] = bench::quantile(micros, 0.5);
        state.counters["us_p99"] = bench::quantile(micros, 0.99);
        state.counters["x_realtime"] = (frames / kFps) / (total / 1e6);
        state.counters["allocs_avg"] = static_cast<double>(allocations) / frames;
    }
    engine::setLogToStderr(true);
}
BENCHMARK(BM_ScriptedRun)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
