// The longest frames of a whole headless session as a first launch meets it: the loading scene,
// the first run of song 0, home to the song list (its first build seeds every song's progress),
// and one run chosen from the list, on 1/60 s frames with the autoplay bot. Each frame's wall
// time is the time between two calls of the session's before-frame hook (the bot's input and
// the engine's step). Reported: the median frame, the longest, how many frames took more than
// 1 ms, and the five longest with their frame numbers and scenes (the content load of the song
// list is one of them by design: it reads and decrypts a file). Five repetitions, fresh folders.
#include "bench_util.h"
#include "game/screens/song.h"
#include "session/headless_game.h"
#include "tests/engine/temp_dir.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Frame {
    double us;
    std::int64_t number;
    int scene;
};

std::vector<Frame> playOnce(std::uint32_t seed) {
    const testutil::TempDir dir;
    HeadlessGameOptions options;
    options.catalogue = DataSong::LoadFile(DataSong::ShippedFile());
    options.dataDir = dir.path();
    options.seed = seed;
    options.logToStderr = false;
    options.bot.song = 1;
    std::vector<Frame> frames;
    frames.reserve(20000);
    auto last = std::chrono::steady_clock::now();
    int scene = -1;
    options.onFrame = [&](engine::Runtime& rt) {
        const auto now = std::chrono::steady_clock::now();
        if (scene >= 0)
            frames.push_back({std::chrono::duration<double, std::micro>(now - last).count(),
                              rt.time().frameCount, scene});
        scene = rt.activeSceneIndex();
        last = std::chrono::steady_clock::now();
    };
    const HeadlessGameOutcome outcome = RunHeadlessGame(std::move(options));
    if (!outcome.ok) std::fprintf(stderr, "frame_spikes: %s\n", outcome.error.c_str());
    return frames;
}

void BM_FrameSpikes(benchmark::State& state) {
    std::vector<double> medians, longest, over;
    std::uint32_t seed = 1;
    for (auto _ : state) {
        std::vector<Frame> frames = playOnce(seed++);
        std::vector<double> us;
        for (const Frame& f : frames)
            us.push_back(f.us);
        medians.push_back(bench::quantile(us, 0.5));
        std::sort(frames.begin(), frames.end(),
                  [](const Frame& a, const Frame& b) { return a.us > b.us; });
        longest.push_back(frames.empty() ? 0 : frames.front().us);
        over.push_back(static_cast<double>(std::count_if(
            frames.begin(), frames.end(), [](const Frame& f) { return f.us > 1000; })));
        std::string top;
        for (size_t i = 0; i < std::min<size_t>(5, frames.size()); ++i)
            top += " frame " + std::to_string(frames[i].number) + " (scene " +
                   std::to_string(frames[i].scene) + ") " +
                   std::to_string(static_cast<long>(frames[i].us)) + " us;";
        std::fprintf(stderr, "longest:%s\n", top.c_str());
        state.SetIterationTime(1);
    }
    state.counters["frame_p50_us"] = bench::quantile(medians, 0.5);
    state.counters["longest_us"] = bench::quantile(longest, 0.5);
    state.counters["frames_over_1ms"] = bench::quantile(over, 0.5);
}
BENCHMARK(BM_FrameSpikes)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
