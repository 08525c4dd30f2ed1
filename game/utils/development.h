// The game's diagnostic log switch and its levelled log call. Safe from any thread: the switch is
// one atomic flag and the platform log accepts calls from every thread.
#pragma once

#include <cstdint>
#include <string_view>

// Levels of Development::Log. The numbers are the engine's log-type numbers; callers pass them.
enum class LogLevel : std::int32_t { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

class Development {
public:
    // True from program start until SetActiveLog changes it.
    static bool isActiveLog();
    static void SetActiveLog(bool isActive);

    // Writes `s` to the platform log while logging is active: Error -> error, Assert -> nothing,
    // Warning -> warning, Log -> information, Exception and any other value -> error.
    static void Log(std::string_view s, LogLevel type = LogLevel::Log);
    // The same with the level given as its number (every caller's form).
    static void Log(std::string_view s, int type) { Log(s, static_cast<LogLevel>(type)); }
};
