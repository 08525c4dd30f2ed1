// A runtime with a fixed frame length for the shared utilities, with the platform log captured.
#pragma once

#include "engine/log.h"
#include "engine/runtime.h"
#include "engine/scene_fixture.h"

#include <string>
#include <utility>
#include <vector>

namespace utilstest {

// Every platform log line written while it lives.
struct LogCapture {
    std::vector<std::pair<engine::LogType, std::string>> lines;
    engine::LogListener listener{
        [this](engine::LogType t, std::string_view s) { lines.emplace_back(t, std::string(s)); }};
    std::vector<std::string> errors() const {
        std::vector<std::string> out;
        for (auto& [t, s] : lines)
            if (t == engine::LogType::Error || t == engine::LogType::Exception) out.push_back(s);
        return out;
    }
};

using UtilsFixture = enginetest::SceneFixture;

// Live root objects of that name.
inline int countRoots(const engine::Runtime& rt, const std::string& name) {
    int n = 0;
    for (auto* r : rt.roots())
        if (r->alive() && r->name() == name) ++n;
    return n;
}

} // namespace utilstest
