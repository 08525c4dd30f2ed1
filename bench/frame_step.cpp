// Cost of one frame step of the engine runtime: per behaviour with trivial each-frame hooks, and
// with running routines that wait one frame at a time.
#include "engine/behaviour.h"
#include "engine/routine.h"
#include "engine/runtime.h"

#include <benchmark/benchmark.h>

namespace {

constexpr double kFrame = 1.0 / 60.0;

struct Ticker : engine::Behaviour {
    int ticks = 0;
    void update() override { benchmark::DoNotOptimize(++ticks); }
};

struct Looper : engine::Behaviour {
    int resumes = 0;
    engine::Routine loop() {
        for (;;) {
            benchmark::DoNotOptimize(++resumes);
            co_await engine::nextFrame();
        }
    }
    void start() override { startRoutine(loop()); }
};

// Each object carries one behaviour, as scene objects mostly do.
template <class B> void FrameStep(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    engine::Runtime rt;
    for (int i = 0; i < count; ++i)
        rt.createObject("object " + std::to_string(i)).addComponent<B>();
    rt.step(kFrame); // starts everything
    for (auto _ : state)
        rt.step(kFrame);
    state.counters["behaviours"] = count;
    // Seconds per behaviour per frame (shown with an SI prefix: "n" is nanoseconds).
    state.counters["per_behaviour"] =
        benchmark::Counter(double(state.iterations()) * count,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FrameStepBehaviours(benchmark::State& state) {
    FrameStep<Ticker>(state);
}
void BM_FrameStepRoutines(benchmark::State& state) {
    FrameStep<Looper>(state);
}

} // namespace

BENCHMARK(BM_FrameStepBehaviours)->Arg(1000)->Arg(10000);
BENCHMARK(BM_FrameStepRoutines)->Arg(100)->Arg(1000);

BENCHMARK_MAIN();
