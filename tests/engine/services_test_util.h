// Helpers for the engine service tests: a temporary folder per test and a capture of the error
// lines of the platform log, so a test asserts the errors it expects and fails on any other.
#pragma once

#include "engine/log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace testutil {

class TempDir {
public:
    TempDir() {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "pitchrun-test-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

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
              if (type == engine::LogType::Warning || type == engine::LogType::Log) return;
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
    std::mutex mutex_;
    std::vector<std::string> lines_;
    engine::LogListener listener_;
};

} // namespace testutil
