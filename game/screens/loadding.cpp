// Loadding: the choice between the song list and a first run.
#include "game/screens/loadding.h"

#include "engine/runtime.h"
#include "engine/settings_store.h"
#include "game/screens/player_prefs_controller.h"
#include "game/screens/scene_index.h"

// Starting the scene launches a routine that waits, then picks the next scene by the presence of
// one stored key.
void Loadding::start() {
    startRoutine(LoadNextScene());
}

engine::Routine Loadding::LoadNextScene() {
    co_await engine::waitSeconds(kDelaySeconds);
    engine::Runtime& rt = gameObject().runtime();
    if (engine::settings().hasKey("landau")) {
        rt.loadScene(kSceneListSong);
    } else {
        // Stored before the run scene is requested, replacing any song chosen earlier.
        PlayerPrefsController::MusicPlay(0);
        rt.loadScene(kSceneRun);
    }
}
