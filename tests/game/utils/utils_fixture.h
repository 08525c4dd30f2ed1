// A runtime with a fixed frame length for the shared utilities, with the platform log captured.
#pragma once

#include "engine/runtime.h"
#include "engine/scene_fixture.h"
#include "engine/services_test_util.h"

#include <string>

namespace utilstest {

using LogCapture = testutil::LogCapture;

using UtilsFixture = enginetest::SceneFixture;

// Live root objects of that name.
inline int countRoots(const engine::Runtime& rt, const std::string& name) {
    int n = 0;
    for (auto* r : rt.roots())
        if (r->alive() && r->name() == name) ++n;
    return n;
}

} // namespace utilstest
