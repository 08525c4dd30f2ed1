// A runtime with a fixed frame length, and a behaviour that records its lifecycle calls.
#pragma once

#include "engine/behaviour.h"
#include "engine/log.h"
#include "engine/runtime.h"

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

// Collects error lines; a test that expects none asserts the list is empty.
struct ErrorLog {
    std::vector<std::string> lines;
    engine::LogListener listener{[this](engine::LogType t, std::string_view s) {
        if (t == engine::LogType::Error || t == engine::LogType::Exception) lines.emplace_back(s);
    }};
};

struct SceneFixture : ::testing::Test {
    static constexpr double kFrame = 1.0 / 60.0;
    std::vector<std::string> events; // outlives the runtime: hooks may record at teardown
    engine::Runtime rt;
    SceneFixture() { engine::setLogToStderr(false); }
    ~SceneFixture() override { engine::setLogToStderr(true); }
    void frames(int n, double dt = kFrame) {
        for (int i = 0; i < n; ++i)
            rt.step(dt);
    }
};

} // namespace enginetest
