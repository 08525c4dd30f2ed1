// Settings store latency: one committed write (WAL, synchronous=NORMAL) and one read from
// memory, with p50 and p99 reported as counters.
#include "bench_util.h"
#include "engine/log.h"
#include "engine/settings_store.h"
#include "tests/engine/temp_dir.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using bench::quantile;

// Samples come in as nanoseconds and are divided by scale to match unit: 2500 with scale 1000 is
// reported as 2.5 in a "us" counter. quantile sorts its own copy, so ns keeps its order.
void reportPercentiles(benchmark::State& state, const std::vector<double>& ns, const char* unit,
                       double scale) {
    // Adds no counters at all here, since quantile would return 0 and read as a measured time.
    if (ns.empty()) return;
    state.counters[std::string("p50_") + unit] = quantile(ns, 0.50) / scale;
    state.counters[std::string("p99_") + unit] = quantile(ns, 0.99) / scale;
    state.counters[std::string("max_") + unit] = quantile(ns, 1.0) / scale;
}

// One setInt on a store of 200 keys, each returning after its commit.
void BM_SettingsWrite(benchmark::State& state) {
    // Declared before the store, so the store is destroyed first, while the folder object still
    // exists.
    testutil::TempDir folder;
    engine::SettingsStore store(folder.path());
    for (int i = 0; i < 200; ++i)
        store.setInt("key" + std::to_string(i), i);
    std::vector<double> samples;
    // 65,536 slots cover the 20,000 iterations, so push_back never reallocates during the run.
    samples.reserve(1 << 16);
    int i = 0;
    for (auto _ : state) {
        // Built before t0 to keep string work out of the sample; i = 203 writes key3, one of the
        // keys stored above.
        const std::string key = "key" + std::to_string(i % 200);
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = store.setInt(key, i);
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(ok);
        samples.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
        ++i;
    }
    reportPercentiles(state, samples, "us", 1000.0);
}
BENCHMARK(BM_SettingsWrite)->Iterations(20000)->Unit(benchmark::kMicrosecond);

// One getInt of a stored key; percentiles over batches of 1,000 reads.
void BM_SettingsRead(benchmark::State& state) {
    testutil::TempDir folder;
    engine::SettingsStore store(folder.path());
    std::vector<std::string> keys;
    for (int i = 0; i < 200; ++i) {
        keys.push_back("HigScore" + std::to_string(i));
        store.setInt(keys.back(), i);
    }
    std::vector<double> samples;
    size_t k = 0;
    // Spreads the cost of the two clock calls over 1,000 reads. Each sample is a batch mean, so
    // one read slower by 50,000 ns raises it by only 50 ns.
    constexpr int kBatch = 1000;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int j = 0; j < kBatch; ++j) {
            benchmark::DoNotOptimize(store.getInt(keys[k]));
            // Wraps without a division and carries on across batches; 1,000 reads go round the 200
            // keys five times.
            k = k + 1 == keys.size() ? 0 : k + 1;
        }
        const auto t1 = std::chrono::steady_clock::now();
        samples.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / kBatch);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    reportPercentiles(state, samples, "ns", 1.0);
}
BENCHMARK(BM_SettingsRead)->Iterations(5000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
