// AnalyticService::LogEvent with a three-entry map to both back-ends (the engine's analytics and
// the analytics service), each event written to the SQLite event log by its writer thread.
//   LogEvent/frame      cost on the frame thread per event (the goal is under 5 us)
//   LogEvent/debugLines the same with the debug lines written (stderr off)
//   EventLog/absorb     events per second the event log commits, measured to the last commit
#include "bench_util.h"
#include "engine/log.h"
#include "engine/runtime.h"
#include "game/services/analytic_service.h"
#include "game/services/firebase_manager.h"
#include "game/utils/do_on_main_thread.h"
#include "sdk/services.h"
#include "tests/engine/temp_dir.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

// A runtime with the services on a fresh data folder and the analytics service switched on.
struct Services {
    testutil::TempDir folder; // first, so it is removed after the services are gone
    const std::filesystem::path& dir = folder.path();
    std::unique_ptr<engine::Runtime> rt;
    std::unique_ptr<sdk::ServiceHost> host;
    AnalyticService* analytics = nullptr;
    EventParams params{{"song", "Demo Song"}, {"level", 3}, {"progress", 0.75}};

    Services() {
        engine::setLogToStderr(false);
        rt = std::make_unique<engine::Runtime>();
        host = std::make_unique<sdk::ServiceHost>(*rt, sdk::ServiceOptions::in(dir));
        Kestrune::Utils::DoOnMainThread::Instance()->Initial();
        auto& firebase = rt->createObject("FirebaseManager").addComponent<FirebaseManager>();
        firebase.enableFirebaseAnalytic = true;
        firebase.Init();
        host->analytics().drain();
        rt->step(1.0 / 60);
        analytics = AnalyticService::Instance();
        analytics->isShowDebugLog = false;
    }
    ~Services() {
        host.reset();
        rt.reset();
        engine::setLogToStderr(true);
    }
    void send() {
        analytics->LogEvent("button_click", &params, ANALYTIC_MODULE::ALL_EXCLUDE_APPSFLYER);
    }
};

void LogEventFrame(benchmark::State& state) {
    Services s;
    s.analytics->isShowDebugLog = state.range(0) != 0;
    for (auto _ : state)
        s.send();
    state.SetItemsProcessed(state.iterations());
    s.host->eventLog().flush();
    if (s.host->eventLog().dropped() != 0) state.SkipWithError("event log dropped records");
}
BENCHMARK(LogEventFrame)->Name("LogEvent/frame")->Arg(0);
BENCHMARK(LogEventFrame)->Name("LogEvent/debugLines")->Arg(1);

// Sends a burst and waits until the writer has committed it: rows per second absorbed.
void EventLogAbsorb(benchmark::State& state) {
    Services s;
    const int burst = static_cast<int>(state.range(0));
    std::uint64_t rows = 0;
    for (auto _ : state) {
        const std::uint64_t before = s.host->eventLog().written();
        for (int i = 0; i < burst; ++i)
            s.send();
        s.host->eventLog().flush();
        rows += s.host->eventLog().written() - before;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(rows));
    state.counters["rows_per_event"] = static_cast<double>(rows) / (state.iterations() * burst);
}
BENCHMARK(EventLogAbsorb)
    ->Name("EventLog/absorb")
    ->Arg(10000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
