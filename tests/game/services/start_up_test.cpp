// The start-up sequence of the loading scene: settings cases, the log switch, the console, the
// services it starts, the remote-configuration defaults and the fetched values, and the keys
// that never reach a log.
#include "services_fixture.h"

#include "game/ads/ad_helper.h"
#include "game/services/analytic_service.h"
#include "game/services/game_initial_manager.h"
#include "game/services/loading_scene_services.h"

namespace {

using servicestest::ServicesFixture;

constexpr const char* kNoSettingsLine =
    "GameInitialManager->Kes Cannot Initial any Service dueto Error setting Json, please drag "
    "BuildGame/BuildSetting.json to GameInitialManager->settingJson";

struct StartUp : ServicesFixture {
    engine::GameObject* console = nullptr;
    LoadingSceneServices placed;

    // Places the loading-scene services with `settings` as the settings file (none: no file).
    void place(const char* settings) {
        console = &rt.createObject("GMCommand"); // a bare object: nothing to start
        placed = placeServices(settings, console);
    }
    void startAndWait(double seconds = 0.2) {
        frames(1);
        run(seconds);
        settleWorker();
    }
};

TEST_F(StartUp, EmptySettingsStartEveryServiceWithLoggingOnAndTheConsoleHidden) {
    place("{}");
    frames(1);
    EXPECT_FALSE(console->activeSelf()); // hidden at once, until the settings decide
    run(0.2);
    settleWorker();
    EXPECT_FALSE(placed.initialManager->ErrorConfig());
    EXPECT_TRUE(Development::isActiveLog());
    EXPECT_FALSE(console->activeSelf());
    EXPECT_TRUE(placed.adHelper->Initialized());
    EXPECT_TRUE(placed.analytics->IsInitAppFlyerSuccess());
    EXPECT_TRUE(
        log.has(engine::LogType::Warning, "GameInitialManager->GameInitialManager:InitialService"));
    EXPECT_TRUE(log.has(engine::LogType::Warning,
                        "GameInitialManager->Finish Initilal all third party services"));
    EXPECT_EQ(callCount("mediation", "init"), 2); // interstitial and banner units so far
    EXPECT_EQ(callCount("attribution", "reportAppLaunch"), 1);
    EXPECT_EQ(rows().names("attribution"), std::vector<std::string>{"af_open_session"});
}

TEST_F(StartUp, ServicesStartATenthOfASecondAfterTheFirstFrame) {
    place("{}");
    frames(1);
    run(0.08, kFrame);
    EXPECT_FALSE(placed.adHelper->Initialized());
    run(0.03, kFrame);
    EXPECT_TRUE(placed.adHelper->Initialized());
}

TEST_F(StartUp, MissingSettingsStartOnlyTheAnalyticsService) {
    place(nullptr);
    startAndWait();
    EXPECT_TRUE(placed.initialManager->ErrorConfig());
    EXPECT_EQ(placed.initialManager->InitSettingData(), nullptr);
    EXPECT_TRUE(placed.initialManager->IsCanShowLog());
    EXPECT_TRUE(log.has(engine::LogType::Warning, kNoSettingsLine));
    EXPECT_EQ(rows().calls("mediation").size(), 0u);
    EXPECT_EQ(rows().calls("attribution").size(), 0u);
    EXPECT_EQ(callCount("analytics", "checkAndFixDependenciesAsync"), 1);
    EXPECT_FALSE(placed.adHelper->Initialized());
    EXPECT_TRUE(Development::isActiveLog()); // the log switch is left as it was
}

TEST_F(StartUp, InvalidJsonWritesTheExceptionLineAndStartsNoAdsOrAttribution) {
    place("{\"enable_gm_tool\": tr");
    startAndWait();
    auto errorLines = errors.take();
    ASSERT_EQ(errorLines.size(), 1u);
    EXPECT_TRUE(errorLines[0].starts_with("Kes GameInitialManager Exception:"));
    EXPECT_TRUE(placed.initialManager->ErrorConfig());
    EXPECT_TRUE(log.has(engine::LogType::Warning, kNoSettingsLine));
    EXPECT_EQ(rows().calls("mediation").size(), 0u);
    EXPECT_EQ(rows().calls("attribution").size(), 0u);
}

TEST_F(StartUp, LoggingSwitchedOffSilencesTheStartUpLinesAndEveryLaterLog) {
    // Lines written before start-up flips the switch (0.1 s in) are legitimately there: the
    // remote-configuration lines race with it on the analytics worker. None may follow it.
    std::vector<std::string> afterSwitch;
    engine::LogListener watch([&](engine::LogType, std::string_view text) {
        if (!Development::isActiveLog()) afterSwitch.emplace_back(text);
    });
    place(R"({"enable_log_analytics": false})");
    startAndWait();
    EXPECT_FALSE(Development::isActiveLog());
    for (const std::string& line : afterSwitch)
        EXPECT_FALSE(line.starts_with("GameInitialManager->")) << line;
    EXPECT_TRUE(placed.adHelper->Initialized()); // services still start
    log.clear();
    Development::Log("after start-up", 3);
    Development::Log("an error after start-up", 0);
    EXPECT_TRUE(log.all().empty());
}

TEST_F(StartUp, TheConsoleSwitchShowsTheConsoleATenthOfASecondAfterStart) {
    place(R"({"enable_gm_tool": true})");
    frames(1);
    EXPECT_FALSE(console->activeSelf());
    run(0.2);
    EXPECT_TRUE(console->activeSelf());
}

TEST_F(StartUp, AttributionStartsEvenWhenSwitchedOff) {
    place(R"({"enable_appsflyer": false})");
    startAndWait();
    EXPECT_EQ(callCount("attribution", "init"), 1);
    EXPECT_TRUE(placed.analytics->IsInitAppFlyerSuccess());
}

TEST_F(StartUp, RemoteConfigDefaultsAreSetWhenReadyAndTheFetchedValuesLogged) {
    place("{}");
    startAndWait();
    EXPECT_TRUE(
        log.has(engine::LogType::Warning, "GameInitialManager->SetDefaultValueForRemoteConfig"));
    EXPECT_TRUE(
        log.has(engine::LogType::Warning, "GameInitialManager->OnRemoteConfigFetchComplete:True"));
    // No server values: the defaults are in force.
    EXPECT_TRUE(log.has(engine::LogType::Warning,
                        "Get Remote Config ==>default value,1,2,not setup variable"));
}

TEST_F(StartUp, ServerValuesReplaceTheDefaultsInTheLoggedLine) {
    testutil::writeFile(
        dir / "remote_config.json",
        R"({"kes_test_value": "from server", "delay_in_seconds_between_interstitial_ads": 2.5,
                            "default_max_games_between_interstitial_ads": 4})");
    place("{}");
    startAndWait();
    EXPECT_TRUE(log.has("Get Remote Config ==>from server,4,2.5,not setup variable"));
}

TEST_F(StartUp, AFailedFetchReportsFalseAndLogsTheDefaults) {
    host.analytics().setFetchBehaviour(sdk::FetchBehaviour::Fail);
    place("{}");
    startAndWait();
    EXPECT_TRUE(log.has("RemoteConfig Fetch encountered an error."));
    EXPECT_TRUE(log.has("Firebase RemoteConfig Fetch Error"));
    EXPECT_TRUE(log.has("GameInitialManager->OnRemoteConfigFetchComplete:False"));
    EXPECT_TRUE(log.has("Get Remote Config ==>default value,1,2,not setup variable"));
}

TEST_F(StartUp, TheServiceKeysNeverReachTheLogOrTheEventLog) {
    place(
        R"({"ironsrc_android_key": "MEDIATION-SECRET-1", "appsflyer_dev_key": "ATTRIBUTION-SECRET-2"})");
    startAndWait(3.0); // past the rewarded-video unit's set-up
    EXPECT_TRUE(host.attribution().keysMatch());
    EXPECT_EQ(callCount("mediation", "init"), 3); // one per unit, each with the key
    EXPECT_FALSE(log.mentions("SECRET"));
    EXPECT_EQ(rows().allText().find("SECRET"), std::string::npos);
}

TEST_F(StartUp, ALaterLoadOfTheLoadingScenePlacesNothingNew) {
    place("{}");
    frames(1);
    const size_t objects = rt.objectCount();
    LoadingSceneServices again = PlaceLoadingSceneServices(rt);
    EXPECT_EQ(again.initialManager, nullptr);
    EXPECT_EQ(rt.objectCount(), objects);
}

} // namespace

// A start-up object placed inactive is the one found: looking it up never makes a second one,
// which would run start-up again.
TEST_F(StartUp, FindReturnsAnInactivePlacedOneWithoutCreatingAnother) {
    engine::GameObject* go = nullptr;
    GameInitialManager* placedManager = nullptr;
    {
        engine::Runtime::Batch batch(rt);
        go = &rt.createObject("GameInitialManager");
        placedManager = &go->addComponent<GameInitialManager>();
        go->setActive(false);
    }
    frames(1);
    EXPECT_EQ(GameInitialManager::Find(), placedManager);
    EXPECT_EQ(rt.findObjectsOfType<GameInitialManager>(true).size(), 1u);
}
