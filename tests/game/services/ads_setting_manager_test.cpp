// The game ad facade: its gates on interstitials (first delay, interval, quiet interval after a
// rewarded video, early deaths), its real-time timers and its single instance.
#include "ads_fixture.h"

#include "game/ads/ads_setting_manager.h"

namespace {

using Kestrune::Utils::ClickShowAdsType;
using Kestrune::Utils::RewardType;

struct Facade : servicestest::AdsFixture {
    AdsSettingManager* facade = nullptr;
    Facade() { facade = &rt.createObject("AdsSettingManager").addComponent<AdsSettingManager>(); }
    // Whether an interstitial was requested (each request starts with "fullads_enter").
    int requests() { return countOf("fullads_enter"); }
    void askInterstitial(int nodes) {
        facade->ShowFullScreenVideoAds(nodes, nullptr, nullptr, ClickShowAdsType::IntertitialAds);
    }
    void openFirstDelay() {
        facade->TimerShowFSBeforFirst();
        run(30.1);
    }
};

TEST_F(Facade, BeforeTheFirstDelayEveryInterstitialIsRefusedButTheCountAdvances) {
    startTable();
    askInterstitial(3);
    askInterstitial(3);
    EXPECT_EQ(facade->CountDieEarly(), 3);
    askInterstitial(3); // qualifies, still refused
    EXPECT_EQ(facade->CountDieEarly(), 1);
    EXPECT_TRUE(facade->IsShowMaxGamesBetweenFS());
    EXPECT_EQ(requests(), 0);
    facade->TimerShowFSBeforFirst();
    run(29.9);
    EXPECT_FALSE(facade->IsShowBeforeFirstFS());
    run(0.2);
    EXPECT_TRUE(facade->IsShowBeforeFirstFS());
}

TEST_F(Facade, EarlyDeathsQualifyEveryThirdAndALongRunAtOnce) {
    openFirstDelay();
    startTable();
    const std::tuple<int, int, int> calls[] = {
        // nodes, requests so far, counter after
        {3, 0, 2},
        {4, 0, 3},
        {2, 1, 1}, // the third early death qualifies
    };
    for (auto [nodes, want, counter] : calls) {
        askInterstitial(nodes);
        EXPECT_EQ(requests(), want) << nodes;
        EXPECT_EQ(facade->CountDieEarly(), counter) << nodes;
    }
    run(31); // past the interval
    askInterstitial(3);
    EXPECT_EQ(facade->CountDieEarly(), 2);
    askInterstitial(6); // past node 5: qualifies at once and resets the counter
    EXPECT_EQ(requests(), 2);
    EXPECT_EQ(facade->CountDieEarly(), 1);
}

TEST_F(Facade, TheIntervalRefusesASecondInterstitialWithinThirtySeconds) {
    openFirstDelay();
    startTable();
    askInterstitial(6);
    run(10);
    askInterstitial(6);
    EXPECT_EQ(requests(), 1);
    run(20.1);
    askInterstitial(6);
    EXPECT_EQ(requests(), 2);
}

TEST_F(Facade, ARewardedVideoStartsAQuietIntervalOfFifteenSeconds) {
    initialise();
    openFirstDelay();
    startTable();
    facade->ShowRewardVideoAds(RewardType::MultiplyRewards, marker("watched"), marker("failed"));
    run(5);
    askInterstitial(6);
    EXPECT_EQ(requests(), 0);
    run(10.1); // 15 s after the rewarded request
    askInterstitial(6);
    EXPECT_EQ(requests(), 1);
    EXPECT_EQ(countOf("callback:watched"), 1); // the callbacks pass through unchanged
}

TEST_F(Facade, ASecondRewardedRequestRestartsTheQuietInterval) {
    facade->ShowRewardVideoAds(RewardType::MultiplyRewards, nullptr, nullptr);
    run(10);
    facade->ShowRewardVideoAds(RewardType::MultiplyRewards, nullptr, nullptr);
    run(14.9);
    EXPECT_FALSE(facade->IsShowDelayBetweenRVAndFS());
    run(0.2);
    EXPECT_TRUE(facade->IsShowDelayBetweenRVAndFS());
}

TEST_F(Facade, TheTimersCountRealTimeWhileTheGameIsPaused) {
    facade->TimerShowFSBeforFirst();
    rt.time().timeScale = 0;
    for (int i = 0; i < 301; ++i)
        rt.step(0.1);
    EXPECT_TRUE(facade->IsShowBeforeFirstFS());
}

TEST_F(Facade, ALaterFacadeRemovesItsWholeObject) {
    EXPECT_EQ(AdsSettingManager::Instance(), facade);
    engine::GameObject& second = rt.createObject("Another");
    engine::Ref<engine::GameObject> secondRef(&second);
    second.addComponent<AdsSettingManager>();
    frames(1);
    EXPECT_FALSE(secondRef); // destroyed with its facade
    EXPECT_EQ(AdsSettingManager::Instance(), facade);
    EXPECT_TRUE(facade->gameObject().persistent());
}

} // namespace
