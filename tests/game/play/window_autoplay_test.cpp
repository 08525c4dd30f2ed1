// The win bot in the window: pitchrun with its SDL backend (offscreen video, dummy audio, the
// music heard through the SDL device) on frames paced to the clock at varying lengths, as a busy
// machine gives them. It must win there what it wins headless on even frames.
#include "engine/services_test_util.h"
#include "program_runner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace playtest {
namespace {

using nlohmann::json;

// A short song (14 beats, 0.85 s apart, as close as the shipped songs' closest gaps) keeps each
// paced run about a quarter of a minute.
constexpr const char* kShortSong = R"({"songs": [
    {"id": 0, "s_Name": "Short", "name_bin": "short", "distanceBeat": 0.3, "typeSong": "Default",
     "s_TimeBeat": "2#2.85#3.7#4.55#5.4#6.25#7.1#7.95#8.8#9.65#10.5#11.35#12.2#13.05",
     "audio": "audio/demo_stride.ogg", "audio_length": 16}]})";

TEST(WindowAutoplay, WinBotWinsOnPacedVaryingFrames) {
    testutil::TempDir dir;
    const auto catalogue = dir / "songs.json";
    testutil::writeFile(catalogue, kShortSong);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    // Side by side, each with its own seed for the run and for the frame lengths; the first
    // launch plays the song as the game's first run, then the bot's own run.
    const std::vector<int> seeds{1, 2, 3};
    std::vector<int> pids;
    for (int seed : seeds) {
        const std::string name = "s" + std::to_string(seed);
        pids.push_back(startPitchrun({"--autoplay", "--catalogue", catalogue.string(), "--song",
                                      "0", "--seed", std::to_string(seed), "--vary-frames",
                                      std::to_string(seed), "--data-dir", (dir / name).string(),
                                      "--trace", (dir / (name + ".jsonl")).string()},
                                     dir.path(), name));
    }
    for (size_t i = 0; i < seeds.size(); ++i) {
        const std::string name = "s" + std::to_string(seeds[i]);
        SCOPED_TRACE("seed " + std::to_string(seeds[i]));
        const ProgramRun r = waitPitchrun(pids[i], dir.path(), name);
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
