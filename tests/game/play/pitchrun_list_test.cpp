// pitchrun with songs of the player's own: a damaged one is named at start and the game plays
// on; --list prints every song with its type, stars and high score.
#include "engine/services_test_util.h"
#include "game/screens/player_songs.h"
#include "game/screens/song.h"
#include "program_runner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace playtest {
namespace {

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

TEST(ProgramSongList, ListsEverySongAndADamagedSongOfYourOwnStopsNothing) {
    testutil::TempDir dir;
    const auto data = dir / "data";
    std::filesystem::create_directories(data / "songs");
    std::ofstream(data / "songs/songs.json")
        << R"({"songs": [{"id": 0, "s_Name": "Broken", "name_bin": "broken",
              "distanceBeat": 0.3, "typeSong": "Default", "s_TimeBeat": "1#2#3#4#5#6",
              "audio": "broken.ogg", "audio_length": 10}]})";
    const size_t shipped = DataSong::LoadFile(DataSong::ShippedFile())->songs.size();
    const std::string mine = std::to_string(shipped);

    ProgramRun run =
        runPitchrun({"--headless", "--data-dir", data.string(), "--seed", "3"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("pitchrun: song " + mine +
                           " \"Broken\" cannot be played: audio file broken.ogg is missing"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("song 0 \"Warm-Up\": won"), std::string::npos) << run.out;

    run = runPitchrun({"--list", "--data-dir", data.string()}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto rows = lines(run.out);
    ASSERT_EQ(rows.size(), shipped + 2) << run.out;
    EXPECT_EQ(rows[0], "song\ttitle\ttype\tstars\thigh score");
    // The first launch's run of song 0 left its stars and high score.
    EXPECT_EQ(rows[1].rfind("0\tWarm-Up\tshipped, Default\t***\t", 0), 0u) << rows[1];
    EXPECT_NE(rows[1].substr(rows[1].rfind('\t') + 1), "0") << rows[1];
    EXPECT_EQ(rows.back().rfind(mine + "\t" + kPlayerSongMark +
                                    "Broken\tyours, unplayable: audio file broken.ogg is missing",
                                0),
              0u)
        << rows.back();
    EXPECT_TRUE(rows.back().ends_with("\t...\t0")) << rows.back();
}

} // namespace
} // namespace playtest
