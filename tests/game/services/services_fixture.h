// A runtime with the local services on a temporary data folder, a settings store of its own,
// a capture of every log line, the placing of the loading-scene services, and readers of the
// event log: the scene for the start-up, analytics and advertising tests.
#pragma once

#include "engine/engine_context.h"
#include "engine/log.h"
#include "engine/runtime.h"
#include "engine/services_test_util.h"
#include "engine/settings_store.h"
#include "game/services/firebase_manager.h"
#include "game/services/loading_scene_services.h"
#include "game/utils/development.h"
#include "sdk/event_log_rows.h"
#include "sdk/services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace servicestest {

struct ServicesFixture : ::testing::Test {
    static constexpr double kFrame = 1.0 / 60.0;

    testutil::TempDir dir;
    testutil::LogCapture log;    // declared before the error check, so it outlives nothing it needs
    testutil::ErrorLines errors; // unexpected error lines fail the test
    engine::EngineContext context{{.dataFolder = dir.path(), .logToStderr = false}};
    engine::Runtime rt;
    sdk::ServiceHost host{rt, options()};

    ServicesFixture() { Development::SetActiveLog(true); }
    ~ServicesFixture() override { Development::SetActiveLog(true); }

    sdk::ServiceOptions options() {
        sdk::ServiceOptions o = sdk::ServiceOptions::in(dir.path());
        o.mediation.loadSeconds = 0.5;
        return o;
    }

    // Places the loading-scene services with `settings` as the settings file (none: no file) and
    // `console` as the developer console's object, when given.
    LoadingSceneServices placeServices(const char* settings,
                                       engine::GameObject* console = nullptr) {
        const auto file = dir / "BuildSetting.json";
        if (settings) testutil::writeFile(file, settings);
        engine::Runtime::Batch batch(rt);
        LoadingSceneServicesOptions o;
        o.buildSettingFile = file;
        o.gmCommand = console;
        return PlaceLoadingSceneServices(rt, o);
    }

    void frames(int n, double dt = kFrame) {
        for (int i = 0; i < n; ++i)
            rt.step(dt);
    }
    // Runs frames for `seconds` of game time (frames of 0.1 s unless told).
    void run(double seconds, double dt = 0.1) {
        const double end = rt.time().time + seconds - 1e-9;
        while (rt.time().time < end)
            rt.step(dt);
    }
    // Lets the analytics worker finish and the frame thread take over what it handed on.
    void settleWorker() {
        for (int i = 0; i < 3; ++i) {
            host.analytics().drain();
            frames(1);
        }
    }

    testutil::EventLogRows rows() {
        host.eventLog().flush();
        return testutil::EventLogRows(host.eventLog().filePath());
    }
    // Engine analytics events (name and params) with seq above `after`.
    std::vector<std::string> engineEvents(std::int64_t after = 0, bool withParams = true) {
        std::vector<std::string> out;
        for (auto& e : rows().events("engine"))
            if (e.seq > after)
                out.push_back(withParams && e.params != "null" ? e.name + " " + e.params : e.name);
        return out;
    }
    std::int64_t lastSeq() {
        std::int64_t last = 0;
        auto r = rows();
        for (auto& e : r.events())
            last = std::max(last, e.seq);
        for (auto& c : r.calls())
            last = std::max(last, c.seq);
        return last;
    }
    int callCount(const std::string& sdkName, const std::string& call) {
        int n = 0;
        for (auto& c : rows().calls(sdkName))
            if (c.call == call) ++n;
        return n;
    }
};

} // namespace servicestest
