// The platform log on spdlog: one stderr sink and an optional file sink, both thread-safe.
#include "engine/log.h"

#include <spdlog/sinks/basic_file_sink.h>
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
    std::shared_ptr<spdlog::sinks::basic_file_sink_mt> fileSink;
    std::atomic<bool> toStderr{true};
};

LogState& state() {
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
    spdlog::details::log_msg msg(spdlog::source_loc{}, "pitchrun", toLevel(type),
                                 spdlog::string_view_t(text.data(), text.size()));
    sink.log(msg);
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
    if (type != LogType::Verbose && s.toStderr.load(std::memory_order_relaxed))
        writeTo(*s.errSink, type, text);
    std::lock_guard lock(s.mutex);
    if (s.fileSink) {
        writeTo(*s.fileSink, type, text);
        s.fileSink->flush();
    }
    for (auto& [id, hook] : s.hooks)
        hook(type, text);
}

int addLogHook(LogHook hook) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    int id = s.nextId++;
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
    try {
        s.fileSink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path.string(), false);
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
