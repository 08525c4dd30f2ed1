// A runtime with the local services on a temporary data folder, a settings store of its own,
// a capture of every log line, and readers of the event log: the scene for the start-up,
// analytics and advertising tests.
#pragma once

#include "engine/log.h"
#include "engine/runtime.h"
#include "engine/services_test_util.h"
#include "engine/settings_store.h"
#include "game/services/firebase_manager.h"
#include "game/utils/development.h"
#include "sdk/event_log_rows.h"
#include "sdk/services.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace servicestest {

// Every line of the platform log, from any thread.
class LogCapture {
public:
    LogCapture()
        : listener_([this](engine::LogType type, std::string_view text) {
              std::lock_guard lock(mutex_);
              lines_.push_back({type, std::string(text)});
          }) {}
    struct Line {
        engine::LogType type;
        std::string text;
    };
    std::vector<Line> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (auto& l : lines())
            out.push_back(l.text);
        return out;
    }
    int count(std::string_view text) const {
        int n = 0;
        for (auto& l : lines())
            if (l.text == text) ++n;
        return n;
    }
    bool has(std::string_view text) const { return count(text) > 0; }
    bool hasPrefix(std::string_view prefix) const {
        for (auto& l : lines())
            if (l.text.starts_with(prefix)) return true;
        return false;
    }
    bool has(engine::LogType type, std::string_view text) const {
        for (auto& l : lines())
            if (l.type == type && l.text == text) return true;
        return false;
    }
    // Whether any line contains `part` (for checks that a secret never appears).
    bool mentions(std::string_view part) const {
        for (auto& l : lines())
            if (l.text.find(part) != std::string::npos) return true;
        return false;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
    engine::LogListener listener_;
};

struct ServicesFixture : ::testing::Test {
    static constexpr double kFrame = 1.0 / 60.0;

    testutil::TempDir dir;
    LogCapture log;              // declared before the error check, so it outlives nothing it needs
    testutil::ErrorLines errors; // unexpected error lines fail the test
    engine::Runtime rt;
    sdk::ServiceHost host{rt, options()};

    ServicesFixture() {
        engine::setLogToStderr(false);
        Development::SetActiveLog(true);
        engine::settings().open(dir.path());
    }
    ~ServicesFixture() override {
        Development::SetActiveLog(true);
        engine::setLogToStderr(true);
    }
    void TearDown() override { engine::settings().close(); }

    sdk::ServiceOptions options() {
        sdk::ServiceOptions o = sdk::ServiceOptions::in(dir.path());
        o.mediation.loadSeconds = 0.5;
        return o;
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
