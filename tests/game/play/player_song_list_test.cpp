// The player's own songs on the song list: their mark before the title, and the lock text of
// one that cannot be played.
#include "screens_fixture.h"

#include "game/screens/player_prefs_controller.h"
#include "game/screens/player_songs.h"

namespace playtest {
namespace {

class PlayerSongList : public ScreensFixture {};

TEST_F(PlayerSongList, ShowsTheMarkAndUnplayableSongsAsSuch) {
    addSong();
    addSong(TypeSong::Default, /*audio=*/false); // a shipped song without audio
    addSong().playerSong = true;
    Song& broken = addSong(TypeSong::Default, /*audio=*/false);
    broken.playerSong = true;
    broken.unplayable = "its audio file is missing";
    openList();
    seconds(0.5);

    EXPECT_EQ(item(0).txtName->text, "Song 0");
    EXPECT_EQ(item(2).txtName->text, std::string(kPlayerSongMark) + "Song 2");
    EXPECT_TRUE(item(2).txtName->gameObject().activeSelf());
    EXPECT_EQ(item(1).txtLock->text, "NO AUDIO");
    EXPECT_EQ(item(3).txtLock->text, "NO AUDIO"); // its audio file is missing
    EXPECT_FALSE(item(3).btnPlayGame->interactable);
    EXPECT_TRUE(item(2).btnPlayGame->interactable);
    EXPECT_TRUE(item(3).txtLock->gameObject().activeSelf());
    tap(item(3).btnPlayGame);
    EXPECT_EQ(PlayerPrefsController::MusicPlay(), 0) << "an unplayable song is never chosen";
    tap(item(2).btnPlayGame);
    EXPECT_EQ(PlayerPrefsController::MusicPlay(), 2) << "the player's playable song starts";
}

} // namespace
} // namespace playtest
