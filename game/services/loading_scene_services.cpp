// The scene configuration of the start-up services.
#include "game/services/loading_scene_services.h"

#include "engine/runtime.h"
#include "game/ads/ad_helper.h"
#include "game/ads/ads_setting_manager.h"
#include "game/services/analytic_service.h"
#include "game/services/apps_flyer_service.h"
#include "game/services/firebase_manager.h"
#include "game/services/game_initial_manager.h"
#include "game/services/user_properties_tracker.h"

namespace {

// Creates the object, marks it to outlive scene loads, then attaches the component. The returned
// reference belongs to that object, so callers configure it but do not delete it.
template <class T> T& place(engine::Runtime& rt, const char* name) {
    engine::GameObject& go = rt.createObject(name);
    rt.dontDestroyOnLoad(go);
    return go.addComponent<T>();
}

} // namespace

LoadingSceneServices PlaceLoadingSceneServices(engine::Runtime& rt,
                                               const LoadingSceneServicesOptions& options) {
    LoadingSceneServices out;
    // The start-up behaviour stands for the whole set: if it exists, nothing is placed and every
    // pointer in the result stays null. Find also sees an inactive one and never creates one,
    // which Instance() could do.
    if (GameInitialManager::Find()) return out; // placed by an earlier load

    GameInitialManager& init = place<GameInitialManager>(rt, "GameInitialManager");
    // Both scene fields must be set before start() runs, since start() parses the text and hides
    // the console object. An unreadable file leaves settingJson empty, which start-up reports as
    // errorConfig.
    init.settingJson = Kestrune::Utils::ReadSettingText(options.buildSettingFile);
    init.gmCommand = options.gmCommand;
    out.initialManager = &init;

    out.analytics = &place<AnalyticService>(rt, "AnalyticService");

    // The shipped configuration switches every part of the analytics service on.
    FirebaseManager& firebase = place<FirebaseManager>(rt, "FirebaseManager");
    firebase.enableFirebaseAnalytic = true;
    firebase.enableFirebaseCloudMessage = true;
    firebase.enableFirebaseRemoteConfig = true;
    // In hours, so a fetched configuration counts as fresh for half a day.
    firebase.remoteConfigFetchTimeExpire = 12;
    firebase.topic = "TestTopic";
    out.firebase = &firebase;

    out.userProperties = &place<UserPropertiesTracker>(rt, "UserPropertiesTracker");
    out.appsFlyer = &place<AppsFlyerService>(rt, "AppsFlyerService");
    out.adHelper = &place<Kestrune::Utils::AdHelper>(rt, "AdHelper");
    out.adsSetting = &place<AdsSettingManager>(rt, "AdsSettingManager");
    return out;
}
