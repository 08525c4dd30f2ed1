// Web request cost: a 5 MB download from a local server, with the frame-thread time of each
// WebRequest::updateAll() call (the per-frame cost) and the throughput, next to the curl command
// line fetching the same file from the same server. Frames either spin or are paced at 60 per
// second. Counters named *_p50 / *_p99 are over every download or frame of the run.
#include "bench_util.h"
#include "engine/web_request.h"

#include "tests/engine/http_test_server.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using bench::quantile;

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kSize = 5u << 20;
constexpr auto kFrame = std::chrono::microseconds(16667);

testutil::HttpTestServer& server() {
    static testutil::HttpTestServer s(
        [] {
            std::string body(kSize, '\0');
            for (size_t i = 0; i < body.size(); ++i)
                body[i] = static_cast<char>(i * 131);
            return std::map<std::string, testutil::HttpTestServer::Response>{
                {"/big.bin", testutil::HttpTestServer::Response{200, "OK", body}}};
        }(),
        std::chrono::minutes(30));
    return s;
}

double microsSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

// One download per iteration, from get() until the frame that sees it done.
void BM_WebDownload5MB(benchmark::State& state) {
    const bool paced = state.range(0) != 0;
    const std::string url = server().url("/big.bin");
    std::vector<double> frameUs, mbPerS;
    size_t frames = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto r = engine::WebRequest::get(url);
        while (!r->isDone()) {
            const auto t0 = Clock::now();
            engine::WebRequest::updateAll();
            frameUs.push_back(microsSince(t0));
            ++frames;
            if (paced) std::this_thread::sleep_until(t0 + kFrame);
        }
        mbPerS.push_back(static_cast<double>(kSize) / microsSince(start));
        if (!r->error().empty() || r->bytesReceived() != kSize)
            state.SkipWithError("download failed");
    }
    state.counters["MB_per_s_p50"] = quantile(mbPerS, 0.5);
    state.counters["frame_p50_us"] = quantile(frameUs, 0.5);
    state.counters["frame_p99_us"] = quantile(frameUs, 0.99);
    state.counters["frame_max_us"] = quantile(frameUs, 1.0);
    state.counters["frames"] =
        static_cast<double>(frames) / static_cast<double>(state.iterations());
}
// Argument: paced (0 = frames back to back, 1 = 60 per second).
BENCHMARK(BM_WebDownload5MB)->Arg(0)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebDownload5MB)->Arg(1)->Iterations(30)->Unit(benchmark::kMillisecond);

// Frames at 60 per second for 5 s with four 5 MB downloads always in flight (a finished one is
// replaced at once): the frame cost while the worker is busy the whole time.
void BM_WebPacedFramesUnderLoad(benchmark::State& state) {
    constexpr int kInFlight = 4;
    constexpr int kFrames = 300;
    const std::string url = server().url("/big.bin");
    std::vector<double> frameUs;
    size_t completed = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        std::deque<std::shared_ptr<engine::WebRequest>> running;
        const auto start = Clock::now();
        for (int frame = 0; frame < kFrames; ++frame) {
            while (running.size() < kInFlight)
                running.push_back(engine::WebRequest::get(url));
            const auto t0 = Clock::now();
            engine::WebRequest::updateAll();
            frameUs.push_back(microsSince(t0));
            for (auto it = running.begin(); it != running.end();) {
                if (!(*it)->isDone()) {
                    ++it;
                    continue;
                }
                if (!(*it)->error().empty()) state.SkipWithError("download failed");
                ++completed;
                it = running.erase(it);
            }
            std::this_thread::sleep_until(t0 + kFrame);
        }
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        for (auto& r : running)
            r->abort();
    }
    state.counters["frame_p50_us"] = quantile(frameUs, 0.5);
    state.counters["frame_p99_us"] = quantile(frameUs, 0.99);
    state.counters["frame_max_us"] = quantile(frameUs, 1.0);
    state.counters["MB_per_s"] = static_cast<double>(completed * kSize) / seconds / 1e6;
}
BENCHMARK(BM_WebPacedFramesUnderLoad)->Iterations(1)->Unit(benchmark::kMillisecond);

// The curl command line on the same file from the same server. MB_per_s_p50 is curl's own
// measure (bytes over its transfer time, without starting the process); wall_MB_per_s_p50
// includes starting it.
void BM_CurlCommandLine5MB(benchmark::State& state) {
    const std::string url = server().url("/big.bin");
    std::vector<double> mbPerS, wallMbPerS;
    for (auto _ : state) {
        int out[2];
        if (pipe(out) != 0) {
            state.SkipWithError("pipe failed");
            break;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        char arg0[] = "curl", arg1[] = "-s", arg2[] = "-o", arg3[] = "/dev/null", arg4[] = "-w",
             arg5[] = "%{speed_download}";
        std::string target = url;
        char* argv[] = {arg0, arg1, arg2, arg3, arg4, arg5, target.data(), nullptr};
        const auto start = Clock::now();
        pid_t pid = 0;
        const int spawned = posix_spawnp(&pid, "curl", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        std::string printed;
        char buf[256];
        for (ssize_t n; spawned == 0 && (n = read(out[0], buf, sizeof buf)) > 0;)
            printed.append(buf, static_cast<size_t>(n));
        close(out[0]);
        int status = 0;
        if (spawned == 0) waitpid(pid, &status, 0);
        const double wallUs = microsSince(start);
        if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("curl command line failed (not installed?)");
            break;
        }
        mbPerS.push_back(std::stod(printed) / 1e6);
        wallMbPerS.push_back(static_cast<double>(kSize) / wallUs);
    }
    state.counters["MB_per_s_p50"] = quantile(mbPerS, 0.5);
    state.counters["wall_MB_per_s_p50"] = quantile(wallMbPerS, 0.5);
}
BENCHMARK(BM_CurlCommandLine5MB)->Iterations(30)->Unit(benchmark::kMillisecond);

// The frame cost of updateAll when nothing is running.
void BM_WebUpdateIdle(benchmark::State& state) {
    for (auto _ : state)
        engine::WebRequest::updateAll();
}
BENCHMARK(BM_WebUpdateIdle);

} // namespace

BENCHMARK_MAIN();
