// The clip loader: files decoded on its worker thread and handed out once on the frame thread,
// the newest request only, and a file that does not decode reported on the frame thread.
#include "engine/clip_loader.h"
#include "engine/log.h"
#include "support/error_guard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

// A rendered song of the build (the loader's test needs real files to decode).
std::shared_ptr<engine::AudioClip> renderedClip(const char* name) {
    const char* bin = std::getenv("PITCHRUN_BIN_DIR");
    auto clip = std::make_shared<engine::AudioClip>();
    clip->name = name;
    clip->file =
        std::filesystem::path(bin ? bin : ".") / "assets" / "audio" / (std::string(name) + ".ogg");
    return clip;
}

// Takes from the loader until something comes or five seconds pass.
std::optional<engine::ClipLoader::Ready> waitForReady(engine::ClipLoader& loader) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
        if (auto ready = loader.take()) return ready;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return std::nullopt;
}

class ClipLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"demo_solo", "marathon"})
            if (!std::filesystem::exists(renderedClip(name)->file))
                GTEST_SKIP() << renderedClip(name)->file << " is not rendered";
    }
};

TEST_F(ClipLoaderTest, DecodesOnItsThreadAndHandsTheSamplesOutOnce) {
    engine::ClipLoader loader;
    auto clip = renderedClip("demo_solo");
    EXPECT_FALSE(loader.pending());
    ASSERT_TRUE(loader.request(clip));
    EXPECT_TRUE(loader.pending());
    auto ready = waitForReady(loader);
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->clip, clip);
    ASSERT_TRUE(ready->pcm);
    EXPECT_NEAR(static_cast<double>(ready->pcm->frames()) / ready->pcm->rate, 54.4, 0.1);
    EXPECT_FALSE(loader.pending());
    EXPECT_FALSE(loader.take()); // once
    // While the result is held, the clip's samples are those: the player decodes nothing again.
    EXPECT_EQ(clip->pcm(), ready->pcm);
}

TEST_F(ClipLoaderTest, OnlyTheNewestRequestIsHandedOut) {
    struct Case {
        const char* name;
        bool cancel; // the last request is cancelled instead of superseded
    };
    for (const Case c : {Case{"superseded", false}, Case{"cancelled", true}}) {
        SCOPED_TRACE(c.name);
        engine::ClipLoader loader;
        auto first = renderedClip("marathon"); // the worker is busy with it for a while
        auto second = renderedClip("demo_solo");
        ASSERT_TRUE(loader.request(first));
        ASSERT_TRUE(loader.request(second));
        if (c.cancel) {
            loader.cancel();
            EXPECT_FALSE(loader.pending());
            // The next request's clip is the first thing handed out: the worker finishes the
            // marathon's decode before it, and neither it nor the cancelled one comes.
            auto third = renderedClip("demo_solo");
            third->name = "third";
            ASSERT_TRUE(loader.request(third));
            auto ready = waitForReady(loader);
            ASSERT_TRUE(ready);
            EXPECT_EQ(ready->clip, third);
        } else {
            auto ready = waitForReady(loader);
            ASSERT_TRUE(ready);
            EXPECT_EQ(ready->clip, second);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(loader.take()); // the marathon's decode was never handed out
    }
}

TEST_F(ClipLoaderTest, AFileThatDoesNotDecodeIsHandedOutWithoutSamplesAndLoggedHere) {
    testsupport::ClaimErrorLines claim;
    std::vector<std::string> lines;
    std::vector<std::thread::id> threads;
    const int hook = engine::addLogHook([&](engine::LogType t, std::string_view s) {
        if (t != engine::LogType::Error) return;
        lines.emplace_back(s);
        threads.push_back(std::this_thread::get_id());
    });
    engine::setLogToStderr(false);
    engine::ClipLoader loader;
    auto missing = renderedClip("no_such_song");
    ASSERT_TRUE(loader.request(missing));
    auto ready = waitForReady(loader);
    engine::removeLogHook(hook);
    engine::setLogToStderr(true);
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->clip, missing);
    EXPECT_FALSE(ready->pcm);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("no_such_song.ogg"), std::string::npos) << lines[0];
    EXPECT_EQ(threads[0], std::this_thread::get_id());
}

} // namespace
