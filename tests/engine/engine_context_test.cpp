// The engine context: what one session sets up is put back when it ends, so the next starts clean.
#include "engine/engine_context.h"

#include "engine/audio.h"
#include "engine/file_request.h"
#include "engine/platform.h"
#include "engine/random.h"
#include "engine/screen.h"
#include "engine/services_test_util.h"
#include "engine/settings_store.h"

#include <gtest/gtest.h>

TEST(EngineContext, SetsUpEveryPieceAndPutsItBackWhenItEnds) {
    testutil::TempDir dir;
    testutil::writeFile(dir / "assets" / "song.bin", "bytes");
    // Read before the context replaces the path, so the check after the block compares with what
    // was really there.
    const auto defaultData = engine::persistentDataPath();
    // A separate generator with the context's seed: as neither has drawn yet, their first draws
    // over the same range must agree.
    engine::Random expected(7);
    {
        engine::EngineContext context({.dataFolder = dir / "data",
                                       .streamingAssets = dir / "assets",
                                       .seed = 7,
                                       .screenWidth = 720,
                                       .screenHeight = 1280,
                                       .logToStderr = false});
        ASSERT_TRUE(context.ok()) << context.error();
        EXPECT_TRUE(engine::settings().isOpen());
        EXPECT_TRUE(engine::settings().setInt("k", 1));
        EXPECT_EQ(engine::persistentDataPath(), dir / "data");
        EXPECT_EQ(engine::streamingAssetsPath(), dir / "assets");
        EXPECT_EQ(engine::Screen::width(), 720);
        EXPECT_EQ(engine::random().range(0, 1000000), expected.range(0, 1000000));
        // The audio offset, the quit request and the unfinished file request live outside the
        // context object, so they are left changed here for the checks after the block.
        engine::setAudioOffset(0.25);
        engine::requestQuit();
        engine::FileRequest::get("song.bin"); // still pending when the context ends
        EXPECT_EQ(engine::FileRequest::pendingCount(), 1u);
    }
    EXPECT_FALSE(engine::settings().isOpen());
    EXPECT_EQ(engine::persistentDataPath(), defaultData);
    EXPECT_NE(engine::streamingAssetsPath(), dir / "assets");
    EXPECT_EQ(engine::Screen::width(), engine::Screen::kDefaultWidth);
    EXPECT_FALSE(engine::quitRequested());
    EXPECT_EQ(engine::audioOffset(), 0.0);
    EXPECT_EQ(engine::FileRequest::pendingCount(), 0u);
    // Equal first draws show that neither the seed 7 nor the draw made inside the block carries
    // over into the shared generator.
    engine::Random unseeded;
    EXPECT_EQ(engine::random().range(0, 1000000), unseeded.range(0, 1000000));
}

TEST(EngineContext, ADataFolderItCannotCreateIsReportedNotThrown) {
    testutil::TempDir dir;
    testutil::writeFile(dir / "file", "x");
    // The parent of this path is a regular file, so no directory can be made beneath it.
    engine::EngineContext context({.dataFolder = dir / "file" / "data", .logToStderr = false});
    EXPECT_FALSE(context.ok());
    // With position 0, rfind can match only at the start, so the message must begin with this text
    // and whatever follows is left open.
    EXPECT_EQ(context.error().rfind(
                  "cannot create the data folder " + (dir / "file" / "data").string(), 0),
              0u)
        << context.error();
    EXPECT_FALSE(engine::settings().isOpen());
}
