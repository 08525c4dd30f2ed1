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
    // A player who has seen a run end (or the god-mode hint) chooses from the list; only a
    // newcomer is taken straight into the first song.
    if (engine::settings().hasKey("landau") || PlayerPrefsController::FirstRunEnded()) {
        rt.loadScene(kSceneListSong);
    } else {
        PlayerPrefsController::MusicPlay(0);
        rt.loadScene(kSceneRun);
    }
}
