// Places the start-up services in the loading scene (build index 0): the start-up behaviour, the
// analytics dispatcher and manager, the scene-placed single instances (ad orchestrator,
// user-property tracker, attribution) and the ad facade, each on its own scene object named after
// its class and kept across scene loads, since the services live for the whole application. Call
// it from the loading scene's recipe (inside its batch). On a later load of the loading scene
// nothing new is placed.
#pragma once

#include "game/services/initial_setting_data.h"

#include <filesystem>

namespace engine {
class Runtime;
class GameObject;
} // namespace engine

class GameInitialManager;
class AnalyticService;
class FirebaseManager;
class UserPropertiesTracker;
class AppsFlyerService;
class AdsSettingManager;
namespace Kestrune::Utils {
class AdHelper;
}

struct LoadingSceneServicesOptions {
    // The settings text resource; a file that cannot be read leaves it missing.
    std::filesystem::path buildSettingFile = Kestrune::Utils::DefaultBuildSettingPath();
    engine::GameObject* gmCommand = nullptr; // the developer console's object, when there is one
};

struct LoadingSceneServices {
    GameInitialManager* initialManager = nullptr;
    AnalyticService* analytics = nullptr;
    FirebaseManager* firebase = nullptr;
    UserPropertiesTracker* userProperties = nullptr;
    AppsFlyerService* appsFlyer = nullptr;
    Kestrune::Utils::AdHelper* adHelper = nullptr;
    AdsSettingManager* adsSetting = nullptr;
};

// Empty result fields on a later load, when the services already exist.
LoadingSceneServices PlaceLoadingSceneServices(engine::Runtime& runtime,
                                               const LoadingSceneServicesOptions& options = {});
