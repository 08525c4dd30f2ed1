// The platform log on spdlog: one stderr sink and an optional file sink (rotated at a size),
// both thread-safe. A failing write (a full disk) stops the file output and says so on stderr;
// it never throws to the caller.
#include "engine/log.h"

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace engine {
namespace {

struct LogState {
    std::mutex mutex; // guards the hooks and the file sink
    std::map<int, LogHook> hooks;
    int nextId = 1;
    std::shared_ptr<spdlog::sinks::stderr_sink_mt> errSink =
        std::make_shared<spdlog::sinks::stderr_sink_mt>();
    std::shared_ptr<spdlog::sinks::rotating_file_sink_mt> fileSink;
    std::filesystem::path filePath;
    // Atomic because log() reads it before taking the mutex.
    std::atomic<bool> toStderr{true};
};

LogState& state() {
    // A local static is initialised once, even with several threads, and is ready for logging done
    // during static initialisation elsewhere.
    static LogState s;
    return s;
}

spdlog::level::level_enum toLevel(LogType type) {
    switch (type) {
    case LogType::Error:
    case LogType::Exception:
    case LogType::Assert:
        return spdlog::level::err;
    case LogType::Warning:
        return spdlog::level::warn;
    case LogType::Log:
        return spdlog::level::info;
    case LogType::Verbose:
        return spdlog::level::debug;
    }
    return spdlog::level::info;
}

void writeTo(spdlog::sinks::sink& sink, LogType type, std::string_view text) {
    // The sink is called directly, without a logger and its level filter. The text is passed as
    // finished payload, not as a format string, so braces in it come out unchanged.
    spdlog::details::log_msg msg(spdlog::source_loc{}, "pitchrun", toLevel(type),
                                 spdlog::string_view_t(text.data(), text.size()));
    sink.log(msg);
}

// Writes one line to the file; on a failure (spdlog throws) the file output stops, the log goes
// to stderr from then on, and that is said there once.
void writeToFile(LogState& s, LogType type, std::string_view text) {
    try {
        writeTo(*s.fileSink, type, text);
        s.fileSink->flush();
    } catch (const std::exception& e) {
        s.fileSink.reset();
        const bool wasOnStderr = s.toStderr.exchange(true);
        try {
            writeTo(*s.errSink, LogType::Error,
                    "the log file " + s.filePath.string() + " cannot be written (" + e.what() +
                        "); the log goes to standard error from now on");
            if (!wasOnStderr) writeTo(*s.errSink, type, text);
        } catch (const std::exception&) {
        }
    }
}

} // namespace

const char* logTypeName(LogType type) {
    switch (type) {
    case LogType::Error:
        return "Error";
    case LogType::Assert:
        return "Assert";
    case LogType::Warning:
        return "Warning";
    case LogType::Log:
        return "Log";
    case LogType::Exception:
        return "Exception";
    case LogType::Verbose:
        return "Verbose";
    }
    return "Log";
}

void log(LogType type, std::string_view text) {
    auto& s = state();
    if (type != LogType::Verbose && s.toStderr.load(std::memory_order_relaxed)) {
        try {
            writeTo(*s.errSink, type, text);
        } catch (const std::exception&) {
            // stderr closed: nowhere left to say it
        }
    }
    std::lock_guard lock(s.mutex);
    if (s.fileSink) writeToFile(s, type, text);
    for (auto& [id, hook] : s.hooks)
        hook(type, text);
}

int addLogHook(LogHook hook) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    int id = s.nextId++;
    // Ids only grow and the map is ordered by id, so hooks are called in the order they were
    // added.
    s.hooks.emplace(id, std::move(hook));
    return id;
}

void removeLogHook(int id) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.hooks.erase(id);
}

bool setLogFile(const std::filesystem::path& path, std::string* error) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.fileSink.reset();
    if (path.empty()) return true;
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    // The log is written only to a regular file of its own: a link (to /dev/full, or to a file
    // somewhere else) is refused rather than followed.
    const auto status = std::filesystem::symlink_status(path, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        if (error)
            *error = "the log file " + path.string() + " is " +
                     (std::filesystem::is_symlink(status)     ? "a link"
                      : std::filesystem::is_directory(status) ? "a folder"
                                                              : "not a regular file") +
                     "; only a regular file is written";
        return false;
    }
    try {
        s.fileSink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
            path.string(), kLogFileBytes, kLogFileBackups);
        s.filePath = path;
    } catch (const std::exception& e) {
        // spdlog reports an unopenable file by throwing; the caller decides how to go on.
        if (error) *error = e.what();
        return false;
    }
    return true;
}

void setLogToStderr(bool enabled) {
    state().toStderr.store(enabled);
}

} // namespace engine
