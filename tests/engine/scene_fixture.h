// A runtime with a fixed frame length, and a behaviour that records its lifecycle calls.
#pragma once

#include "engine/behaviour.h"
#include "engine/engine_context.h"
#include "engine/log.h"
#include "engine/runtime.h"
#include "support/error_guard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace enginetest {

struct Recorder : engine::Behaviour {
    std::vector<std::string>* out = nullptr;
    std::string id;
    void rec(const char* what) {
        if (out) out->push_back(id + ":" + what);
    }
    void awake() override { rec("awake"); }
    void onEnable() override { rec("enable"); }
    void start() override { rec("start"); }
    void update() override { rec("update"); }
    void onDisable() override { rec("disable"); }
    void onDestroy() override { rec("destroy"); }
};

// Collects error lines for a test that expects some; it checks them and clears `lines`, and
// lines left at the end fail the test.
struct ErrorLog {
    testsupport::ClaimErrorLines claim;
    std::vector<std::string> lines;
    engine::LogListener listener{[this](engine::LogType t, std::string_view s) {
        if (t != engine::LogType::Warning && t != engine::LogType::Log &&
            t != engine::LogType::Verbose)
            lines.emplace_back(s);
    }};
    ~ErrorLog() {
        for (const std::string& line : lines)
            ADD_FAILURE() << "unexpected error line: " << line;
    }
};

inline engine::EngineContextOptions quietContext() {
    engine::EngineContextOptions o;
    o.logToStderr = false;
    return o;
}

// A runtime in a fresh engine context (no settings store: engine tests that need one open it).
struct SceneFixture : ::testing::Test {
    static constexpr double kFrame = 1.0 / 60.0;
    engine::EngineContext context{quietContext()};
    std::vector<std::string> events; // outlives the runtime: hooks may record at teardown
    engine::Runtime rt;
    void frames(int n, double dt = kFrame) {
        for (int i = 0; i < n; ++i)
            rt.step(dt);
    }
};

} // namespace enginetest
