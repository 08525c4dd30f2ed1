// Throughput of the main-thread action queue: four worker threads queue actions while the frame
// thread steps frames and drains them.
#include "engine/runtime.h"
#include "game/utils/do_on_main_thread.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

using Kestrune::Utils::DoOnMainThread;

namespace {

void BM_QueueFromFourThreadsDrainOnFrames(benchmark::State& state) {
    constexpr int kProducers = 4;
    const int perProducer = static_cast<int>(state.range(0));
    engine::Runtime rt;
    DoOnMainThread::Instance()->Initial();
    rt.step(1.0 / 60.0);
    // A plain integer is enough: the actions that raise it run inside rt.step, on the thread that
    // also reads it.
    std::int64_t ran = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        // ran carries over between iterations, so the target is cumulative: with 100000 per
        // producer, 400000 first, then 800000.
        const std::int64_t target = ran + std::int64_t(kProducers) * perProducer;
        std::vector<std::thread> workers;
        for (int p = 0; p < kProducers; ++p)
            workers.emplace_back([&] {
                for (int i = 0; i < perProducer; ++i)
                    DoOnMainThread::QueueOnMainThread([&ran] { ++ran; });
            });
        // Frames that find the queue empty count too; the loop ends only once every queued action
        // has run.
        while (ran < target) {
            rt.step(1.0 / 60.0);
            ++frames;
        }
        // A std::thread destroyed while still joinable would terminate the program.
        for (auto& w : workers)
            w.join();
    }
    state.SetItemsProcessed(state.iterations() * kProducers * perProducer);
    state.counters["frames_per_iteration"] = double(frames) / double(state.iterations());
}

} // namespace

// Wall-clock time, because the main thread's CPU time would leave out the producers' work.
BENCHMARK(BM_QueueFromFourThreadsDrainOnFrames)
    ->Arg(100000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
