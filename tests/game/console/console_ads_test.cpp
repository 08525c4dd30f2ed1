// The console's ad commands against the ad orchestrator on the local mediation service.
#include "game/console/gm_command_mobile_console.h"

#include "game/services/ads_fixture.h"
#include "game/services/game_initial_manager.h"

#include <gtest/gtest.h>

using namespace Vexa::GMConsole;

namespace {

struct ConsoleAds : servicestest::AdsFixture {
    GMCommandMobileConsole* console =
        &rt.createObject("GMCommand").addComponent<GMCommandMobileConsole>();
};

} // namespace

TEST_F(ConsoleAds, AdsFullAsksTheOrchestratorForAnInterstitial) {
    initialise();
    startTable();
    const int shown = callCount("mediation", "showInterstitial");
    EXPECT_EQ(RunCommandLine("adsfull"), "Call Open Ads Full");
    EXPECT_TRUE(log.has("Ads - Trigger interstitial"));
    const auto events = table();
    EXPECT_NE(std::find(events.begin(), events.end(), "fullads_enter"), events.end());
    EXPECT_EQ(callCount("mediation", "showInterstitial"), shown + 1);
}

TEST_F(ConsoleAds, AdsRewardReportsItsOutcomeAndAdsBannerLoadsABanner) {
    initialise();
    EXPECT_EQ(RunCommandLine("adsreward"), "Call Open Ads reward");
    run(5);
    EXPECT_TRUE(log.has(engine::LogType::Log, "GMTool: on watched ad reward"));
    const int banners = callCount("mediation", "loadBanner");
    EXPECT_EQ(RunCommandLine("AdsBanner"), "Call Open Ads Banner");
    EXPECT_EQ(callCount("mediation", "loadBanner"), banners + 1);
}

TEST_F(ConsoleAds, InitAdsUsesTheKeyOfTheBuildSettings) {
    // Without the start-up behaviour there are no build settings to take the key from.
    EXPECT_EQ(RunCommandLine("initads"), "ERROR: The build settings are not loaded");
    EXPECT_FALSE(ads->Initialized());

    auto& start = rt.createObject("GameInitialManager").addComponent<GameInitialManager>();
    start.settingJson = R"({"ironsrc_android_key": "console-key"})";
    frames(1); // start-up reads the settings; its services start 0.1 s later
    ASSERT_NE(start.InitSettingData(), nullptr);
    EXPECT_EQ(RunCommandLine("initads"), "Call Open Ads initialized");
    EXPECT_TRUE(ads->Initialized());
    EXPECT_FALSE(log.mentions("console-key")); // the key is a secret of the build
}
