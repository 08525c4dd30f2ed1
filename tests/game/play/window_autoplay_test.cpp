// The win bot in the window: pitchrun with its SDL backend (offscreen video, dummy audio, the
// music heard through the SDL device) on frames paced to the clock at varying lengths, as a busy
// machine gives them. It must win there what it wins headless on even frames.
#include "engine/services_test_util.h"
#include "program_runner.h"
#include "tests/game/play/short_song_catalogue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace playtest {
namespace {

using nlohmann::json;

TEST(WindowAutoplay, WinBotWinsOnPacedVaryingFrames) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Paced frames under a sanitizer run several times longer than a player's machine gives
    // them, so what this checks is checked in the optimised build.
    GTEST_SKIP() << "the window run's frame timing is checked in the optimised build";
#endif
    testutil::TempDir dir;
    const auto catalogue = dir / "songs.json";
    testutil::writeFile(catalogue, kShortSongCatalogue);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    // One after another (a window beside another would share the machine's cores), each with its
    // own seed for the run and for the frame lengths; the first launch plays the song as the
    // game's first run, then the bot's own run.
    const std::vector<int> seeds{1, 2, 3};
    for (int seed : seeds) {
        const std::string name = "s" + std::to_string(seed);
        SCOPED_TRACE("seed " + std::to_string(seed));
        const int pid = startPitchrun(
            {"--autoplay", "--catalogue", catalogue.string(), "--song", "0", "--seed",
             std::to_string(seed), "--vary-frames", std::to_string(seed), "--window", "360x640",
             "--data-dir", (dir / name).string(), "--trace", (dir / (name + ".jsonl")).string()},
            dir.path(), name);
        const ProgramRun r = waitPitchrun(pid, dir.path(), name);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find("varying frames"), std::string::npos) << r.err;
        const auto events = readTrace(dir / (name + ".jsonl"));
        int starts = 0, wins = 0;
        for (const json& e : events) {
            starts += e["event"] == "start";
            wins += e["event"] == "win";
            EXPECT_NE(e["event"], "death") << e.dump();
        }
        EXPECT_EQ(starts, 2);
        EXPECT_EQ(wins, 2);
    }
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("SDL_AUDIODRIVER");
}

} // namespace
} // namespace playtest
