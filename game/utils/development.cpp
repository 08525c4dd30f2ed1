// Development: the log switch and the level mapping onto the platform log.
#include "game/utils/development.h"

#include "engine/log.h"

#include <atomic>

namespace {
std::atomic<bool> g_activeLog{true};
} // namespace

bool Development::isActiveLog() {
    return g_activeLog.load(std::memory_order_relaxed);
}

void Development::SetActiveLog(bool isActive) {
    g_activeLog.store(isActive, std::memory_order_relaxed);
}

void Development::Log(std::string_view s, LogLevel type) {
    if (!isActiveLog()) return;
    switch (type) {
    case LogLevel::Assert:
        return; // asserts are never written
    case LogLevel::Warning:
        engine::log(engine::LogType::Warning, s);
        return;
    case LogLevel::Log:
        engine::log(engine::LogType::Log, s);
        return;
    case LogLevel::Error:
    case LogLevel::Exception:
    default:
        engine::log(engine::LogType::Error, s);
        return;
    }
}
