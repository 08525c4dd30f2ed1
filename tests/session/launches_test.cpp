// Launches one after another on one data folder: a newcomer's first launch goes straight into
// the first song; once a run has ended, whatever its outcome, the next launch opens the song list.
#include "engine/temp_dir.h"
#include "session/headless_game.h"
#include "tests/game/even_beat_song.h"

#include <gtest/gtest.h>

namespace {

HeadlessGameOutcome launch(const std::filesystem::path& dir, const char* bot) {
    HeadlessGameOptions options;
    options.logToStderr = false;
    options.catalogue = testutil::EvenBeatCatalogue(20, "Steady");
    options.dataDir = dir;
    options.seed = 2;
    std::string error;
    EXPECT_TRUE(ParseBotMode(bot, options.bot, error)) << error;
    return RunHeadlessGame(std::move(options));
}

TEST(Launches, ASecondLaunchAfterALostFirstRunOpensTheSongList) {
    struct Case {
        const char* name;
        const char* firstRunBot; // how the newcomer's first run ends
        bool firstRunWon;
    };
    for (const Case& c : {Case{"lost", "die:0", false}, Case{"won", "win", true}}) {
        SCOPED_TRACE(c.name);
        const testutil::TempDir dir;
        // First launch: the game starts song 0 by itself, and the run ends.
        const HeadlessGameOutcome first = launch(dir.path(), c.firstRunBot);
        ASSERT_TRUE(first.ok) << first.error;
        ASSERT_FALSE(first.results.empty());
        EXPECT_FALSE(first.results.front().botRun); // the game's own first run
        EXPECT_EQ(first.results.front().won, c.firstRunWon);
        // Second launch: the song list comes first, so every run is one the player chose.
        const HeadlessGameOutcome second = launch(dir.path(), "win");
        ASSERT_TRUE(second.ok) << second.error;
        ASSERT_FALSE(second.results.empty());
        for (const RunResult& r : second.results)
            EXPECT_TRUE(r.botRun);
    }
}

} // namespace
