// The whole start-up from the loading scene, then what the screens use: a rewarded video
// through the facade that completes by itself, and a button event through SendEventFirebase.
#include "services_fixture.h"

#include "game/ads/ad_helper.h"
#include "game/ads/ads_setting_manager.h"
#include "game/services/analytic_service.h"
#include "game/services/app_services.h"
#include "game/services/apps_flyer_service.h"
#include "game/services/firebase_manager.h"
#include "game/services/game_initial_manager.h"
#include "game/services/loading_scene_services.h"
#include "game/services/send_event_firebase.h"
#include "game/services/user_properties_tracker.h"

namespace {

// Builds the loading scene with the shipped settings file and keeps pointers to the services it
// placed. Both scenes are registered before the first is loaded, so a test can step frames, move
// on to the song list and check that the services are still there and working. The command-line
// test at the end needs no runtime and only parses an option.
struct LoadingScene : servicestest::ServicesFixture {
    LoadingSceneServices placed;
    LoadingScene() {
        rt.registerScene(0, "Loading", [this](engine::Runtime& r) {
            placed = PlaceLoadingSceneServices(r); // the shipped settings file
        });
        rt.registerScene(1, "ListSong", [](engine::Runtime& r) { r.createObject("SongList"); });
        rt.loadScene(0);
    }
};

TEST_F(LoadingScene, ServicesSurviveTheNextSceneAndServeARewardedVideo) {
    // Long enough for the services to start, 0.1 s after the first frame, and for the
    // rewarded-video unit to be set up later.
    run(3);
    settleWorker();
    rt.loadScene("ListSong");
    frames(2);
    ASSERT_NE(AdsSettingManager::Instance(), nullptr);
    ASSERT_TRUE(Kestrune::Utils::AdHelper::HasInstance());
    ASSERT_TRUE(UserPropertiesTracker::HasInstance());
    EXPECT_TRUE(AnalyticService::Instance()->IsInitAppFlyerSuccess());

    int watched = 0, failed = 0;
    // The callbacks refer to local counters, so the video has to finish within this test, which
    // the run below ensures.
    AdsSettingManager::Instance()->ShowRewardVideoAds(
        Kestrune::Utils::RewardType::MultiplyRewards, [&] { ++watched; }, [&] { ++failed; });
    run(2.5); // the placeholder video plays 2 s and completes by itself
    EXPECT_EQ(watched, 1);
    EXPECT_EQ(failed, 0);

    SendEventFirebase::sendEvent1Param("button_click", "btnReplay", "success");
    auto r = rows();
    // Start-up has already logged events of its own, so only the newest row of each source is
    // compared. One send reaches both the engine's analytics and the analytics service, with the
    // same parameters.
    EXPECT_EQ(r.events("engine").back().params, R"({"btnReplay":"success"})");
    EXPECT_EQ(r.events("analytics").back().name, "button_click");
    EXPECT_EQ(r.events("analytics").back().params, R"({"btnReplay":"success"})");
}

TEST_F(LoadingScene, EveryServiceObjectIsPersistent) {
    frames(1);
    const std::vector<engine::Component*> services = {
        placed.initialManager, placed.analytics, placed.firebase,  placed.userProperties,
        placed.appsFlyer,      placed.adHelper,  placed.adsSetting};
    for (engine::Component* c : services) {
        // Stops the test at a service that was not placed, before the next line uses the pointer.
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(c->gameObject().persistent()) << c->gameObject().name();
    }
}

TEST(AdsCommandLine, ParsesTheFillModeAndRejectsOthers) {
    sdk::ServiceOptions o;
    std::string error;
    EXPECT_TRUE(ApplyAdsOption("nofill", o, error));
    EXPECT_EQ(o.mediation.fill, sdk::FillMode::NoFill);
    EXPECT_TRUE(ApplyAdsOption("fail-init", o, error));
    EXPECT_EQ(o.mediation.fill, sdk::FillMode::FailInit);
    EXPECT_FALSE(ApplyAdsOption("sometimes", o, error));
    EXPECT_EQ(error, "--ads: expected fill, nofill, slow or fail-init, got \"sometimes\"");
    // A rejected word leaves the options alone: the mode is still the one set by the accepted
    // "fail-init" above.
    EXPECT_EQ(o.mediation.fill, sdk::FillMode::FailInit); // unchanged
}

} // namespace
