// The error-line guard, installed in every test program before main runs.
#include "support/error_guard.h"

#include "engine/log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

namespace {

std::atomic<int> g_claims{0};

class Guard : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        {
            std::lock_guard lock(mutex_);
            lines_.clear();
        }
        listener_.emplace([this](engine::LogType type, std::string_view text) {
            if (type == engine::LogType::Warning || type == engine::LogType::Log ||
                type == engine::LogType::Verbose)
                return;
            if (g_claims.load() > 0) return;
            std::lock_guard lock(mutex_);
            lines_.emplace_back(text);
        });
    }
    // End events reach listeners in reverse order, so this runs before the result is printed
    // and the failure counts for the test that wrote the line.
    void OnTestEnd(const ::testing::TestInfo&) override {
        listener_.reset();
        std::lock_guard lock(mutex_);
        for (const std::string& line : lines_)
            ADD_FAILURE() << "unexpected error line: " << line;
        lines_.clear();
    }
    void acknowledge(const std::vector<std::string>& texts) {
        std::lock_guard lock(mutex_);
        for (const std::string& text : texts)
            if (auto it = std::find(lines_.begin(), lines_.end(), text); it != lines_.end())
                lines_.erase(it);
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
    std::optional<engine::LogListener> listener_;
};

Guard* const g_guard = [] {
    auto* guard = new Guard;
    ::testing::UnitTest::GetInstance()->listeners().Append(guard); // the listeners own it
    return guard;
}();

} // namespace

void acknowledgeErrorLines(const std::vector<std::string>& texts) {
    g_guard->acknowledge(texts);
}

ClaimErrorLines::ClaimErrorLines() {
    ++g_claims;
}
ClaimErrorLines::~ClaimErrorLines() {
    --g_claims;
}

} // namespace testsupport
