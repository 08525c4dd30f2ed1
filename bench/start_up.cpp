// Launch to the first frame, headless: a fresh game (shipped songs, a first launch on an empty
// data folder) from making its session to the end of its first frame (the time the second frame
// begins). Every repetition is a fresh process forked before anything was made, so no picture,
// mesh or key made once for the program is left from the one before. Reported: the median of
// five, in milliseconds.
#include "bench_util.h"
#include "engine/runtime.h"
#include "game/screens/song.h"
#include "session/headless_game.h"
#include "tests/engine/temp_dir.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double firstFrameMs() {
    const auto began = std::chrono::steady_clock::now();
    const testutil::TempDir dir;
    HeadlessGameOptions options;
    options.catalogue = DataSong::LoadFile(DataSong::ShippedFile());
    options.dataDir = dir.path();
    options.seed = 1;
    options.logToStderr = false;
    double ms = -1;
    int calls = 0;
    options.onFrame = [&](engine::Runtime& rt) {
        if (++calls < 2) return;
        ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began)
                 .count();
        rt.quit();
    };
    RunHeadlessGame(std::move(options));
    return ms;
}

// firstFrameMs in a child process; -1 when it gave nothing.
double inFreshProcess() {
    int ends[2];
    if (pipe(ends) != 0) return -1;
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        close(ends[0]);
        const double ms = firstFrameMs();
        const bool written = write(ends[1], &ms, sizeof ms) == static_cast<ssize_t>(sizeof ms);
        _exit(written ? 0 : 1);
    }
    close(ends[1]);
    double ms = -1;
    if (read(ends[0], &ms, sizeof ms) != static_cast<ssize_t>(sizeof ms)) ms = -1;
    close(ends[0]);
    waitpid(child, nullptr, 0);
    return ms;
}

void BM_StartUp(benchmark::State& state) {
    std::vector<double> ms;
    for (auto _ : state) {
        const double m = inFreshProcess();
        if (m < 0) {
            state.SkipWithError("the game in the child process showed no first frame");
            return;
        }
        ms.push_back(m);
        state.SetIterationTime(m / 1000);
    }
    state.counters["first_frame_ms_p50"] = bench::quantile(ms, 0.5);
    state.counters["first_frame_ms_max"] = bench::quantile(ms, 1.0);
}
BENCHMARK(BM_StartUp)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
