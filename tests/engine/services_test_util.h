// Helpers for the service tests: a temporary folder per test, a capture of the error lines of the
// platform log, so a test asserts the errors it expects and fails on any other, a capture of
// every line, and a switch that keeps expected lines off stderr.
#pragma once

#include "engine/log.h"
#include "engine/temp_dir.h"
#include "support/error_guard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testutil {

inline void writeFile(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Collects Error, Assert and Exception lines from any thread. take() hands them to the test;
// lines nobody took fail the test when the capture ends.
class ErrorLines {
public:
    ErrorLines()
        : listener_([this](engine::LogType type, std::string_view text) {
              if (type == engine::LogType::Warning || type == engine::LogType::Log ||
                  type == engine::LogType::Verbose)
                  return;
              std::lock_guard lock(mutex_);
              lines_.emplace_back(text);
          }) {}
    ~ErrorLines() {
        std::lock_guard lock(mutex_);
        for (const auto& line : lines_)
            ADD_FAILURE() << "unexpected error line: " << line;
    }
    std::vector<std::string> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(lines_, {});
    }

private:
    testsupport::ClaimErrorLines claim_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
    engine::LogListener listener_;
};

// Every platform log line written while it lives, from any thread. The accessors read under the
// lock; `lines` itself is read or cleared directly only while no other thread logs. Reading
// through an accessor counts as looking at the error lines captured so far, so the error-line
// guard no longer counts them as unexpected (a direct read of `lines` does not).
class LogCapture {
public:
    using Line = std::pair<engine::LogType, std::string>;
    std::vector<Line> lines;

    std::vector<Line> all() const {
        std::vector<Line> out;
        {
            std::lock_guard lock(mutex_);
            out = lines;
        }
        if (acknowledged_ > out.size()) acknowledged_ = 0; // `lines` was cleared directly
        std::vector<std::string> errorTexts;
        for (size_t i = acknowledged_; i < out.size(); ++i)
            if (out[i].first != engine::LogType::Warning && out[i].first != engine::LogType::Log &&
                out[i].first != engine::LogType::Verbose)
                errorTexts.push_back(out[i].second);
        acknowledged_ = out.size();
        testsupport::acknowledgeErrorLines(errorTexts);
        return out;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (auto& [t, s] : all())
            out.push_back(s);
        return out;
    }
    // The texts of one type, in order.
    std::vector<std::string> of(engine::LogType type) const {
        std::vector<std::string> out;
        for (auto& [t, s] : all())
            if (t == type) out.push_back(s);
        return out;
    }
    // The Error and Exception texts, in order.
    std::vector<std::string> errors() const {
        std::vector<std::string> out;
        for (auto& [t, s] : all())
            if (t == engine::LogType::Error || t == engine::LogType::Exception) out.push_back(s);
        return out;
    }
    int count(std::string_view text) const {
        int n = 0;
        for (auto& [t, s] : all())
            if (s == text) ++n;
        return n;
    }
    bool has(std::string_view text) const { return count(text) > 0; }
    bool has(engine::LogType type, std::string_view text) const {
        for (auto& [t, s] : all())
            if (t == type && s == text) return true;
        return false;
    }
    bool hasPrefix(std::string_view prefix) const {
        for (auto& [t, s] : all())
            if (s.starts_with(prefix)) return true;
        return false;
    }
    // Whether any line contains `part` (for checks that a secret never appears).
    bool mentions(std::string_view part) const {
        for (auto& [t, s] : all())
            if (s.find(part) != std::string::npos) return true;
        return false;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        lines.clear();
        acknowledged_ = 0;
    }

private:
    mutable std::mutex mutex_;
    mutable size_t acknowledged_ = 0; // lines an accessor has handed to the test
    engine::LogListener listener_{[this](engine::LogType type, std::string_view text) {
        std::lock_guard lock(mutex_);
        lines.emplace_back(type, std::string(text));
    }};
};

// Keeps the platform log off stderr while it lives, for tests whose expected lines are checked
// through the log hook. A fixture declares it first, so it is switched back on last.
struct QuietLog {
    QuietLog() { engine::setLogToStderr(false); }
    ~QuietLog() { engine::setLogToStderr(true); }
};

} // namespace testutil
