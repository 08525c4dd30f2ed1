// The downloader on a 5 MB file from a local server: its throughput next to the curl command line
// fetching the same file from the same server, and the frame-thread time of each whole frame
// (runtime step: the web requests' publishing, the download routine's check, the result callback)
// while the download runs. Frames are paced at 60 per second or run back to back. Counters named
// *_p50 / *_p99 are over every download or frame of the run.
#include "bench_util.h"
#include "engine/runtime.h"
#include "engine/web_request.h"
#include "game/utils/download_file_util.h"

#include "tests/engine/http_test_server.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using bench::quantile;

namespace {

using Clock = std::chrono::steady_clock;
using Kestrune::Utils::DownloadFileUtil;
constexpr size_t kSize = 5u << 20;
constexpr auto kFrame = std::chrono::microseconds(16667);

testutil::HttpTestServer& server() {
    static testutil::HttpTestServer s(
        {{"/five.bin", testutil::HttpTestServer::Response(200, "OK", std::string(kSize, 'f'))}},
        std::chrono::minutes(30));
    return s;
}

// Argument: 1 = frames paced at 60 per second, 0 = back to back.
void BM_DownloadFileUtil5MB(benchmark::State& state) {
    const bool paced = state.range(0) != 0;
    engine::Runtime rt; // its frame step moves the web requests on
    DownloadFileUtil* downloader = DownloadFileUtil::Instance();
    const std::string url = server().url("/five.bin");
    std::vector<double> frameUs, mbPerS;
    double frames = 0;
    for (auto _ : state) {
        DownloadFileUtil::Request result;
        bool done = false;
        const auto start = Clock::now();
        downloader->OnDownloadFile(
            url,
            [&](DownloadFileUtil::Request r) {
                result = std::move(r);
                done = true;
            },
            // The stall limit counts frames: back to back they come in microseconds, so only a
            // limit far beyond the transfer lets the download finish.
            nullptr, paced ? 60.0f : 1e6f, false, 0, 0);
        while (!done) {
            const auto t0 = Clock::now();
            rt.step(1.0 / 60.0);
            frameUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
            ++frames;
            if (paced) std::this_thread::sleep_until(t0 + kFrame);
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!result || result->bytesReceived() != kSize) {
            state.SkipWithError("download failed");
            break;
        }
        mbPerS.push_back(static_cast<double>(kSize) / seconds / 1e6);
    }
    state.counters["MB_per_s_p50"] = quantile(mbPerS, 0.5);
    state.counters["frame_p50_us"] = quantile(frameUs, 0.5);
    state.counters["frame_p99_us"] = quantile(frameUs, 0.99);
    state.counters["frame_max_us"] = quantile(frameUs, 1.0);
    state.counters["frames_per_download"] = frames / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DownloadFileUtil5MB)->Arg(0)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownloadFileUtil5MB)->Arg(1)->Iterations(30)->Unit(benchmark::kMillisecond);

// The curl command line on the same file: its own transfer speed (process start not counted).
void BM_Curl5MB(benchmark::State& state) {
    const std::string cmd =
        "curl -s -o /dev/null -w '%{speed_download}' '" + server().url("/five.bin") + "'";
    std::vector<double> mbPerS;
    for (auto _ : state) {
        FILE* p = popen(cmd.c_str(), "r");
        double bytesPerSecond = 0;
        const bool read = p && std::fscanf(p, "%lf", &bytesPerSecond) == 1;
        if (!p || pclose(p) != 0 || !read) {
            state.SkipWithError("the curl command failed (not installed?)");
            break;
        }
        mbPerS.push_back(bytesPerSecond / 1e6);
    }
    state.counters["MB_per_s_p50"] = quantile(mbPerS, 0.5);
}
BENCHMARK(BM_Curl5MB)->Iterations(30)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
