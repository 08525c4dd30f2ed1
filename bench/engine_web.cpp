// Web request cost on the frame thread: a 5 MB download from a local server, with the time of
// each WebRequest::updateAll() call (the per-frame cost) and the throughput. Frames either spin
// or are paced at 60 per second.
#include "engine/web_request.h"

#include "tests/engine/http_test_server.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

constexpr size_t kSize = 5u << 20;

void BM_WebDownload5MB(benchmark::State& state) {
    const bool paced = state.range(0) != 0;
    const auto savedBudget = engine::WebRequest::frameBudget();
    engine::WebRequest::setFrameBudget(std::chrono::microseconds(state.range(1)));
    std::string body(kSize, '\0');
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>(i * 131);
    testutil::HttpTestServer server(
        {{"/big.bin", testutil::HttpTestServer::Response{200, "OK", body}}},
        std::chrono::minutes(5));
    std::vector<double> frameUs;
    double seconds = 0.0;
    size_t frames = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto r = engine::WebRequest::get(server.url("/big.bin"));
        while (!r->isDone()) {
            const auto t0 = std::chrono::steady_clock::now();
            engine::WebRequest::updateAll();
            const auto t1 = std::chrono::steady_clock::now();
            frameUs.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
            ++frames;
            if (paced) std::this_thread::sleep_until(t0 + std::chrono::microseconds(16667));
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!r->error().empty() || r->bytesReceived() != kSize)
            state.SkipWithError("download failed");
    }
    engine::WebRequest::setFrameBudget(savedBudget);
    std::sort(frameUs.begin(), frameUs.end());
    auto at = [&](double q) {
        return frameUs.empty()
                   ? 0.0
                   : frameUs[static_cast<size_t>(q * static_cast<double>(frameUs.size() - 1))];
    };
    state.counters["frame_p50_us"] = at(0.5);
    state.counters["frame_p99_us"] = at(0.99);
    state.counters["frame_max_us"] = frameUs.empty() ? 0.0 : frameUs.back();
    state.counters["frames"] =
        static_cast<double>(frames) / static_cast<double>(state.iterations());
    state.counters["MB_per_s"] =
        static_cast<double>(kSize) * static_cast<double>(state.iterations()) / seconds / 1e6;
}
// Arguments: paced (0 = frames back to back, 1 = 60 per second), frame budget in microseconds.
BENCHMARK(BM_WebDownload5MB)
    ->Args({0, 25})
    ->Args({1, 25})
    ->Args({1, 200})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// The frame cost of updateAll when nothing is running.
void BM_WebUpdateIdle(benchmark::State& state) {
    for (auto _ : state)
        engine::WebRequest::updateAll();
}
BENCHMARK(BM_WebUpdateIdle);

} // namespace

BENCHMARK_MAIN();
