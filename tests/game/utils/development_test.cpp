/*
 * Checks which log lines reach the engine's log for a given level, in the number form and the enum
 * form, and that a program-wide switch mutes them all. Each test writes through Development::Log
 * and reads the result back from a LogCapture or a LogListener. The switch outlives a test, so the
 * fixture turns it on again at the end. The last test flips it from one thread while others log,
 * so there only an upper bound on the count is certain until the switch rests at on.
 */
#include "game/utils/development.h"

#include "utils_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using utilstest::LogCapture;

namespace {

struct LevelCase {
    int level;
    std::optional<engine::LogType> written; // none: nothing is written
};

class DevelopmentLog : public ::testing::Test {
protected:
    // Runs even when an ASSERT leaves a test early, so a test that stopped with the log off cannot
    // mute the ones after it.
    ~DevelopmentLog() override { Development::SetActiveLog(true); }

    testutil::QuietLog quiet;
};

} // namespace

TEST_F(DevelopmentLog, EachLevelIsWrittenAtItsPlatformLevel) {
    // Only 1 is silent. Numbers outside 0 to 3, such as 7 and -1, are written as errors instead of
    // being dropped.
    const LevelCase cases[] = {
        {0, engine::LogType::Error},  {1, std::nullopt},           {2, engine::LogType::Warning},
        {3, engine::LogType::Log},    {4, engine::LogType::Error}, {7, engine::LogType::Error},
        {-1, engine::LogType::Error},
    };
    ASSERT_TRUE(Development::isActiveLog()); // on from program start
    for (const auto& c : cases) {
        LogCapture cap;
        Development::Log("line " + std::to_string(c.level), c.level);
        if (!c.written) {
            EXPECT_TRUE(cap.all().empty()) << "level " << c.level;
            continue;
        }
        ASSERT_EQ(cap.all().size(), 1u) << "level " << c.level;
        EXPECT_EQ(cap.lines[0].first, *c.written) << "level " << c.level;
        EXPECT_EQ(cap.lines[0].second, "line " + std::to_string(c.level));
    }
}

TEST_F(DevelopmentLog, EnumAndNumberFormsAgree) {
    LogCapture cap;
    Development::Log("w", LogLevel::Warning);
    Development::Log("i", LogLevel::Log);
    Development::Log("a", LogLevel::Assert);
    // Three calls but two lines: Assert writes nothing, like number 1 in the table above.
    ASSERT_EQ(cap.all().size(), 2u);
    EXPECT_EQ(cap.lines[0], std::make_pair(engine::LogType::Warning, std::string("w")));
    EXPECT_EQ(cap.lines[1], std::make_pair(engine::LogType::Log, std::string("i")));
}

TEST_F(DevelopmentLog, SwitchedOffWritesNothingAtAnyLevelUntilSwitchedOn) {
    LogCapture cap;
    Development::SetActiveLog(false);
    EXPECT_FALSE(Development::isActiveLog());
    // The range takes in -1, 4 and 5, so the fallback to Error must not get past the switch
    // either.
    for (int level = -1; level <= 5; ++level)
        Development::Log("quiet", level);
    EXPECT_TRUE(cap.all().empty());
    Development::SetActiveLog(true);
    Development::Log("loud", LogLevel::Error);
    ASSERT_EQ(cap.all().size(), 1u);
    EXPECT_EQ(cap.lines[0].second, "loud");
}

TEST_F(DevelopmentLog, WorkerThreadsLogWhileTheFrameThreadSwitches) {
    // Worker threads log while the switch is flipped on the frame thread: every line is either
    // written whole or not at all, and lines written after the switch is back on all arrive.
    std::mutex m;
    int written = 0;
    // Lines can arrive from several workers at once, hence the lock around the count. Comparing
    // the whole text means a torn line would not be counted.
    engine::LogListener listener([&](engine::LogType, std::string_view s) {
        std::lock_guard<std::mutex> g(m);
        if (s == "worker line") ++written;
    });
    // Holds the workers back until all four exist, so that their logging overlaps with the flips
    // below.
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&] {
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < 200; ++i)
                Development::Log("worker line", LogLevel::Log);
        });
    go = true;
    for (int i = 0; i < 100; ++i)
        Development::SetActiveLog(i % 2 == 1);
    Development::SetActiveLog(true);
    for (auto& w : workers)
        w.join();
    {
        std::lock_guard<std::mutex> g(m);
        // 4 workers times 200 lines is the most that can arrive. There is no lower bound, because
        // scheduling decides how many lines meet the switch while it is off.
        EXPECT_LE(written, 800);
        written = 0;
    }
    // This thread starts after the switch was set to on for good, so it must see it on and all ten
    // lines have to arrive.
    std::thread late([] {
        for (int i = 0; i < 10; ++i)
            Development::Log("worker line", 3);
    });
    late.join();
    std::lock_guard<std::mutex> g(m);
    EXPECT_EQ(written, 10);
}
