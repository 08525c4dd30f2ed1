// The loading scene: the choice between the song list and a first run, and the real scenes
// started together with the services.
#include "screens_fixture.h"

#include "engine/settings_store.h"
#include "game/screens/loadding.h"
#include "game/screens/player_prefs_controller.h"
#include "sdk/services.h"

namespace playtest {
namespace {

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

// The registered scenes as the program runs them: services in the loading scene, the song
// list after three seconds, SoundManager and the catalogue kept across the load.
TEST_F(Loading, RegisteredScenesGoFromLoadingToTheSongListWithTheCatalogue) {
    for (int i = 0; i < 3; ++i)
        addSong();
    engine::settings().setInt("landau", 1);
    engine::setPersistentDataPath(dir.path());
    engine::Runtime game;
    {
        sdk::ServiceHost services(game, sdk::ServiceOptions::in(dir.path()));
        GameSceneSetup scenesSetup;
        scenesSetup.catalogue = data;
        RegisterGameScenes(game, scenesSetup);
        game.loadScene(kSceneLoading);
        EXPECT_EQ(game.activeSceneName(), kSceneLoadingName);
        ASSERT_NE(SoundManager::Instance(), nullptr);
        EXPECT_EQ(SoundManager::Instance()->dataSong, data);
        for (int i = 0; i < 200; ++i)
            game.step(kFrame);
        EXPECT_EQ(game.activeSceneIndex(), kSceneListSong);
        EXPECT_EQ(game.activeSceneName(), kSceneListSongName);
        ASSERT_NE(SoundManager::Instance(), nullptr);
        auto* listed = game.findObjectOfType<ListSongController>();
        ASSERT_NE(listed, nullptr);
        EXPECT_EQ(listed->content->childCount(), 3 + 2);
    }
    engine::setPersistentDataPath({});
    errors.clear(); // the local services may report their own start-up lines
}

} // namespace
} // namespace playtest
