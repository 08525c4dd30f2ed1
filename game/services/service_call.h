// One call into an outside service: a failure is caught at the call and written as one error
// line, the context, " Exception:" and the message ("Firebase LogEvent Exception:..."), and the
// game goes on.
#pragma once

#include "engine/log.h"

#include <exception>
#include <string>
#include <string_view>

// Returns whether the call went through.
template <class F> bool ServiceCall(std::string_view context, F&& call) {
    try {
        call();
        return true;
    } catch (const std::exception& e) {
        engine::logError(std::string(context) + " Exception:" + e.what());
        return false;
    }
}
