// The start-up sequence: settings, dispatcher, analytics manager, then the services 0.1 s later.
#include "game/services/game_initial_manager.h"

#include "engine/log.h"
#include "game/ads/ad_helper.h"
#include "game/services/apps_flyer_service.h"
#include "game/services/firebase_manager.h"
#include "game/services/service_call.h"
#include "game/services/user_properties_tracker.h"
#include "game/utils/development.h"
#include "game/utils/do_on_main_thread.h"
#include "sdk/services.h"

// Runs start-up in two stages that meet through two members, initSettingData and errorConfig.
// start() parses the settings, readies the dispatcher and the analytics manager, and queues a
// routine that later either stops on errorConfig or turns the record into the log switch, the
// console state, advertising and attribution. Apart from this sequence, two handlers subscribed
// while the object is enabled set the remote-config defaults when the service is ready and log the
// values after each fetch. Find lets other code reach the behaviour without creating one, even
// when the placed object is inactive.
GameInitialManager* GameInitialManager::Find() {
    if (IsInstanceValid()) return Instance();
    if (!engine::Runtime::hasCurrent()) return nullptr;
    GameInitialManager* placed =
        engine::Runtime::current().findObjectOfType<GameInitialManager>(true);
    if (!placed) return nullptr;
    // Instance() looks among active objects only: for a placed one on an inactive object it
    // would create a second one, and start-up would run again.
    return placed->gameObject().activeInHierarchy() ? Instance() : placed;
}

void GameInitialManager::ShowGM(bool isShow) {
    if (auto* go = gmCommand.get()) go->setActive(isShow);
}

void GameInitialManager::ShowLog(std::string_view log) {
    if (IsCanShowLog()) engine::logWarning("GameInitialManager->" + std::string(log));
}

// Ends with either a parsed record or errorConfig set, and the delayed stage relies on that. Only
// an exception is logged here; a missing text just sets the flag, which nothing in this class
// clears again.
void GameInitialManager::ReadSettings() {
    if (!settingJson) {
        errorConfig = true;
        return;
    }
    try {
        initSettingData = Kestrune::Utils::InitialSettingData::FromJson(*settingJson);
    } catch (const std::exception& e) {
        engine::logError(std::string("Kes GameInitialManager Exception:") + e.what());
        // When FromJson throws, the assignment above never happens, so a record from an earlier
        // read would survive without this reset.
        initSettingData.reset();
    }
    // Catches both the exception case and a blank or "null" text, for which FromJson returns no
    // record without throwing.
    if (!initSettingData) errorConfig = true;
}

void GameInitialManager::onEnable() {
    FirebaseManager::onCheckFirebaseDependencyFinish += onDependencyFinish_;
    FirebaseManager::onRemoteConfigFetchComplete += onFetchComplete_;
}

void GameInitialManager::onDisable() {
    // The notifications are static and the callbacks capture this object, so they must be removed
    // here, using the same two members that onEnable added.
    FirebaseManager::onCheckFirebaseDependencyFinish -= onDependencyFinish_;
    FirebaseManager::onRemoteConfigFetchComplete -= onFetchComplete_;
}

void GameInitialManager::start() {
    ReadSettings();
    // The dispatcher must exist before any worker thread hands work to the frame thread.
    Kestrune::Utils::DoOnMainThread::Instance()->Initial();
    // Runs even when the settings failed to load: errorConfig holds back only the services of the
    // delayed stage, not the analytics manager.
    FirebaseManager::instance()->Init();
    startRoutine(InitialServiceAfterDelay());
    if (auto* go = gmCommand.get()) go->setActive(false); // hidden until the settings decide
}

engine::Routine GameInitialManager::InitialServiceAfterDelay() {
    co_await engine::waitSeconds(0.1);
    // InitialService dereferences initSettingData without a check, so this branch must come first.
    // The message still appears, because IsCanShowLog is true when there is no record.
    if (errorConfig) {
        ShowLog("Kes Cannot Initial any Service dueto Error setting Json, please drag "
                "BuildGame/BuildSetting.json to GameInitialManager->settingJson");
        co_return;
    }
    InitialService();
}

void GameInitialManager::InitialService() {
    ShowLog("GameInitialManager:InitialService");
    // Applied before the services start, so that their Development::Log lines already follow the
    // setting. A service whose Instance() is null is skipped and the rest still start.
    Development::SetActiveLog(initSettingData->enable_log_analytics);
    ShowGM(initSettingData->enable_gm_tool);
    if (auto* ads = Kestrune::Utils::AdHelper::Instance())
        ads->Initialize(initSettingData->ironsrc_android_key, UserPropertiesTracker::Instance());
    if (auto* attribution = AppsFlyerService::Instance()) attribution->Init();
    ShowLog("Finish Initilal all third party services");
}

void GameInitialManager::CheckFirebaseDependencyFinish(bool result) {
    if (result) SetDefaultValueForRemoteConfig();
}

void GameInitialManager::SetDefaultValueForRemoteConfig() {
    Development::Log("GameInitialManager->SetDefaultValueForRemoteConfig", 2);
    ServiceCall("GameInitialManager SetDefaultValueForRemoteConfig", [] {
        // The value types pair with the reads in OnRemoteConfigFetchComplete: text with
        // stringValue, the 32-bit 1 with longValue and 2.0 with doubleValue. A renamed key has to
        // change in both places.
        sdk::analytics().setDefaults({
            {"kes_test_value", std::string("default value")},
            {"default_max_games_between_interstitial_ads", std::int32_t{1}},
            {"delay_in_seconds_between_interstitial_ads", 2.0},
            {"variable_not_setup_in_remote_config", std::string("not setup variable")},
        });
    });
}

void GameInitialManager::OnRemoteConfigFetchComplete(bool result) {
    Development::Log(std::string("GameInitialManager->OnRemoteConfigFetchComplete:") +
                         (result ? "True" : "False"),
                     2);
    // The values are read whether the fetch succeeded or not; `result` only reaches the log line
    // above. If one read throws, the summary line is skipped and ServiceCall writes its error line
    // instead.
    ServiceCall("GameInitialManager OnRemoteConfigFetchComplete", [] {
        sdk::AnalyticsSdk& config = sdk::analytics();
        const std::string text = config.getValue("kes_test_value").stringValue();
        const std::int64_t games =
            config.getValue("default_max_games_between_interstitial_ads").longValue();
        const double delay =
            config.getValue("delay_in_seconds_between_interstitial_ads").doubleValue();
        const std::string other =
            config.getValue("variable_not_setup_in_remote_config").stringValue();
        Development::Log("Get Remote Config ==>" + text + "," + std::to_string(games) + "," +
                             sdk::numberText(delay) + "," + other,
                         2);
    });
}
