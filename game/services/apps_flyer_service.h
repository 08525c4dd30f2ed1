// AppsFlyerService: starts the attribution service once start-up has read the build settings,
// then opens the attribution back-end of the analytics dispatcher. A scene-placed single
// instance of the loading scene. Frame thread.
#pragma once

#include "game/utils/scene_instance.h"

class AppsFlyerService : public Kestrune::Utils::SceneInstance<AppsFlyerService> {
public:
    static constexpr const char* MissingInstanceError =
        "InterstitialManager instance is null, is this an error?";

    // Attribution start-up, once per run (whatever enable_appsflyer holds). Errors of the
    // attribution service reach the caller.
    void Init();
};
