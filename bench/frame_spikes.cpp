// The longest frames of a whole headless session as a first launch meets it: the loading scene,
// the first run of song 0, home to the song list (its first build seeds every song's progress),
// and one run chosen from the list, on 1/60 s frames with the autoplay bot. Each frame's wall
// time is the time between two calls of the session's before-frame hook (the bot's input and
// the engine's step). Every repetition is a fresh process (forked from this one before it has
// played anything), so nothing a session makes once for the program (pictures, meshes, the
// content key) is left from the one before: what a player's first launch meets.
// Reported, as medians over the repetitions: the median frame, the longest, how many frames
// took more than 1 ms, and how many of those were not the song list's content load (the frame
// that reads, decrypts and parses the content file: the one heavy frame by design); and the
// five longest frames of each repetition with their frame numbers and scenes.
#include "bench_util.h"
#include "game/content/sample_read_contents.h"
#include "game/screens/song.h"
#include "session/headless_game.h"
#include "tests/engine/temp_dir.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Frame {
    double us;
    std::int64_t number;
    int scene;
    bool contentLoad; // the frame in which the song list's content file was loaded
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
    size_t loaded = 0;
    options.onFrame = [&](engine::Runtime& rt) {
        const auto now = std::chrono::steady_clock::now();
        const SampleReadContents* content = SampleReadContents::instance();
        const size_t bits = content ? content->bitMusic.size() : loaded;
        if (scene >= 0)
            frames.push_back({std::chrono::duration<double, std::micro>(now - last).count(),
                              rt.time().frameCount, scene, bits != loaded});
        loaded = bits;
        scene = rt.activeSceneIndex();
        last = std::chrono::steady_clock::now();
    };
    const HeadlessGameOutcome outcome = RunHeadlessGame(std::move(options));
    if (!outcome.ok) std::fprintf(stderr, "frame_spikes: %s\n", outcome.error.c_str());
    return frames;
}

// playOnce in a child process; its frames come back through a pipe.
std::vector<Frame> playInFreshProcess(std::uint32_t seed) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {};
    const pid_t child = fork();
    if (child < 0) return {};
    if (child == 0) {
        close(pipeEnds[0]);
        const std::vector<Frame> frames = playOnce(seed);
        const char* at = reinterpret_cast<const char*>(frames.data());
        size_t left = frames.size() * sizeof(Frame);
        while (left > 0) {
            const ssize_t n = write(pipeEnds[1], at, left);
            if (n <= 0) break;
            at += n;
            left -= static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(pipeEnds[1]);
    std::vector<char> bytes;
    char buffer[65536];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    close(pipeEnds[0]);
    waitpid(child, nullptr, 0);
    std::vector<Frame> frames(bytes.size() / sizeof(Frame));
    std::copy(bytes.begin(),
              bytes.begin() + static_cast<std::ptrdiff_t>(frames.size() * sizeof(Frame)),
              reinterpret_cast<char*>(frames.data()));
    return frames;
}

void BM_FrameSpikes(benchmark::State& state) {
    std::vector<double> medians, longest, over, overBesidesLoad;
    std::uint32_t seed = 1;
    for (auto _ : state) {
        std::vector<Frame> frames = playInFreshProcess(seed++);
        if (frames.empty()) {
            state.SkipWithError("the session in the child process gave no frames");
            return;
        }
        std::vector<double> us;
        for (const Frame& f : frames)
            us.push_back(f.us);
        medians.push_back(bench::quantile(us, 0.5));
        std::sort(frames.begin(), frames.end(),
                  [](const Frame& a, const Frame& b) { return a.us > b.us; });
        longest.push_back(frames.front().us);
        const auto slow = [](const Frame& f) { return f.us > 1000; };
        over.push_back(static_cast<double>(std::count_if(frames.begin(), frames.end(), slow)));
        overBesidesLoad.push_back(
            static_cast<double>(std::count_if(frames.begin(), frames.end(), [&](const Frame& f) {
                return slow(f) && !f.contentLoad;
            })));
        std::string top;
        for (size_t i = 0; i < std::min<size_t>(5, frames.size()); ++i)
            top += " frame " + std::to_string(frames[i].number) + " (scene " +
                   std::to_string(frames[i].scene) +
                   (frames[i].contentLoad ? ", content load" : "") + ") " +
                   std::to_string(static_cast<long>(frames[i].us)) + " us;";
        std::fprintf(stderr, "longest:%s\n", top.c_str());
        state.SetIterationTime(1);
    }
    state.counters["frame_p50_us"] = bench::quantile(medians, 0.5);
    state.counters["longest_us"] = bench::quantile(longest, 0.5);
    state.counters["frames_over_1ms"] = bench::quantile(over, 0.5);
    state.counters["over_1ms_besides_load"] = bench::quantile(overBesidesLoad, 0.5);
}
BENCHMARK(BM_FrameSpikes)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
