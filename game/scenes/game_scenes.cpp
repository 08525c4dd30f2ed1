// Registration of the game's three scenes.
#include "game/scenes/game_scenes.h"

#include "engine/runtime.h"
#include "game/scenes/run_scene.h"
#include "game/screens/scene_index.h"

// Moves the setup into one shared copy and registers a builder for each scene. No scene is built
// here: a builder runs when the runtime loads its scene.
void RegisterGameScenes(engine::Runtime& rt, GameSceneSetup setup) {
    // The first two builders own this copy jointly, so it outlives this call.
    auto shared = std::make_shared<const GameSceneSetup>(std::move(setup));
    rt.registerScene(kSceneLoading, kSceneLoadingName,
                     [shared](engine::Runtime& r) { BuildLoadingScene(r, *shared); });
    rt.registerScene(kSceneListSong, kSceneListSongName,
                     [shared](engine::Runtime& r) { BuildListSongScene(r, *shared); });
    rt.registerScene(kSceneRun, kSceneRunName, [](engine::Runtime& r) { BuildRunScene(r); });
}
