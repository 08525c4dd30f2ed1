// A song added from inside the game window: pitchrun with its SDL backend (offscreen video,
// dummy audio) gets a WAV file dropped onto its window while the loading scene shows (scripted
// input, as SDL's drop event feeds it), makes it into one of the player's songs on the song list,
// and the win bot, told to play that song, waits for it and wins it.
#include "engine/engine_context.h"
#include "engine/services_test_util.h"
#include "game/screens/player_prefs_controller.h"
#include "program_runner.h"
#include "tests/game/play/short_song_catalogue.h"
#include "tests/game/songs/song_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace playtest {
namespace {

// One shipped song, so the dropped one is song 1.
constexpr const char* kOneSong = kShortSongCatalogue;

TEST(WindowDrop, ADroppedWavBecomesASongTheWinBotWins) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the window run's frame timing is checked in the optimised build";
#endif
    testutil::TempDir dir;
    const auto catalogue = dir / "songs.json";
    testutil::writeFile(catalogue, kOneSong);
    const auto wav = dir / "Drop Me.wav";
    ASSERT_TRUE(songs_test::writeWav(
        wav, songs_test::clickTrack(songs_test::clickTimes(0.5, 120, 20), 11, 44100), 44100));
    const auto data = dir / "data";
    { // a player who has played before: the game opens on the song list
        engine::EngineContext context({.dataFolder = data, .logToStderr = false});
        PlayerPrefsController::SetFirstRunEnded();
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const ProgramRun r = runPitchrun({"--autoplay", "--catalogue", catalogue.string(), "--song",
                                      "1", "--seed", "3", "--window", "360x640", "--data-dir",
                                      data.string(), "--input", "drop@20:" + wav.string()},
                                     dir.path());
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("SDL_AUDIODRIVER");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("song 1 \"Drop Me\": won"), std::string::npos) << r.out << r.err;
}

} // namespace
} // namespace playtest
