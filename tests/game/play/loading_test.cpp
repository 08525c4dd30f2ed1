// The loading scene: the choice between the song list and a first run, and the real scenes
// started together with the services.
#include "screens_fixture.h"

#include "engine/settings_store.h"
#include "game/screens/loadding.h"
#include "game/screens/player_prefs_controller.h"
#include "sdk/services.h"

namespace playtest {
namespace {

// Registers the loading scene with a single Loadding object, then loads it and advances the clock
// to see which scene follows and when. The stored "landau" key decides between the run and the
// song list, and the wait is measured in scaled game time.
class Loading : public ScreensFixture {
protected:
    Loading() {
        rt.registerScene(kSceneLoading, kSceneLoadingName, [](engine::Runtime& r) {
            r.createObject("Loadding").addComponent<Loadding>();
        });
    }
};

TEST_F(Loading, ChoosesTheFirstRunOrTheSongListByTheHintKey) {
    struct Case {
        const char* name;
        bool hintShown;
        int expectedScene;
        int expectedChosen;
    };
    for (const Case& c : {Case{"fresh install", false, kSceneRun, 0},
                          Case{"hint shown before", true, kSceneListSong, 4}}) {
        SCOPED_TRACE(c.name);
        engine::settings().deleteAll();
        if (c.hintShown) engine::settings().setInt("landau", 1);
        while (data->songs.size() < 5) // the remembered song 4 is in the catalogue
            addSong();
        PlayerPrefsController::MusicPlay(4);
        rt.loadScene(kSceneLoading);
        seconds(2.95);
        EXPECT_EQ(rt.activeSceneIndex(), kSceneLoading);
        seconds(0.1);
        EXPECT_EQ(rt.activeSceneIndex(), c.expectedScene);
        EXPECT_EQ(PlayerPrefsController::MusicPlay(), c.expectedChosen);
    }
}

TEST_F(Loading, TheTimerRunsInGameTime) {
    rt.loadScene(kSceneLoading);
    rt.time().timeScale = 0;
    seconds(5);
    EXPECT_EQ(rt.activeSceneIndex(), kSceneLoading);
    rt.time().timeScale = 1;
    seconds(3.05);
    EXPECT_EQ(rt.activeSceneIndex(), kSceneRun);
}

} // namespace
} // namespace playtest
