// The platform log: levelled lines to stderr and a log file, safe from any thread, with hooks
// that receive every line (the developer console and tests listen through them).
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

// The engine's log types; the numbers are the ones game code passes around. Verbose lines are
// the chatty detail (each analytics event, say): they go to the log file and the hooks (the
// developer console's Verbose page), not to the terminal.
enum class LogType { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4, Verbose = 5 };

const char* logTypeName(LogType type);

// Writes one line. Thread-safe. Hooks are called on the calling thread, after the line is written.
void log(LogType type, std::string_view text);
inline void logError(std::string_view text) {
    log(LogType::Error, text);
}
inline void logWarning(std::string_view text) {
    log(LogType::Warning, text);
}
inline void logInfo(std::string_view text) {
    log(LogType::Log, text);
}
inline void logVerbose(std::string_view text) {
    log(LogType::Verbose, text);
}

using LogHook = std::function<void(LogType, std::string_view)>;
// Returns an id for removeLogHook. A hook must not add or remove hooks.
int addLogHook(LogHook hook);
void removeLogHook(int id);

// The log file keeps a bounded size: past kLogFileBytes it is renamed NAME.1.EXT (the older
// NAME.1 to NAME.2, and so on; the oldest of kLogFileBackups is removed) and a new one begun.
constexpr std::size_t kLogFileBytes = 512 * 1024;
constexpr std::size_t kLogFileBackups = 2;

// Also writes every line to this file (appending); empty path stops the file output. Returns
// false, with the reason in `error` and no file output, when the file cannot be opened (it is a
// folder, a link or a special file, or not writable); the stderr output is unchanged either way.
// A write that fails later (a full disk) never throws: the file output stops, the log goes to
// stderr, and that is said there once.
bool setLogFile(const std::filesystem::path& path, std::string* error = nullptr);
// Stderr output can be silenced (tests and the headless bot keep their own output clean).
void setLogToStderr(bool enabled);

// Scoped hook, removed when it goes out of scope.
class LogListener {
public:
    explicit LogListener(LogHook hook) : id_(addLogHook(std::move(hook))) {}
    ~LogListener() { removeLogHook(id_); }
    LogListener(const LogListener&) = delete;
    LogListener& operator=(const LogListener&) = delete;

private:
    int id_;
};

} // namespace engine
