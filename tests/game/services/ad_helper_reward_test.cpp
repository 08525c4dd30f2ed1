// The orchestrator's rewarded-video flow (time-out, fall-back interstitial, a second request)
// and its banners, as sequences of analytics events and callbacks.
#include "ads_fixture.h"

namespace {

using Kestrune::Utils::AdHelper;
using Kestrune::Utils::ClickShowAdsType;
using Kestrune::Utils::RewardType;
using servicestest::AdsFixture;

// The tests drive AdHelper with a simulated clock: each one sets how the local mediation service
// behaves, initialises, calls startTable, asks for an ad and lets time run. Events and callbacks
// land in one ordered list, so an exact comparison also catches extra, missing or swapped entries.
// These constants are the parameter texts of those entries, compared character by character, so
// key order matters.
constexpr const char* kReward = R"({"reward":"MultiplyRewards"})";
// The click type joins the reward only once the video opens; the click event itself still carries
// kReward alone.
constexpr const char* kShown = R"({"reward":"MultiplyRewards","ClickType":"RewardAds"})";
// The fall-back's events carry no reward key, although a reward request started them.
constexpr const char* kFallBack = R"({"ClickType":"NoRewardCallIntertitial"})";
// After a fall-back interstitial the video's events carry that interstitial's click type.
constexpr const char* kShownAfterFallBack =
    R"({"reward":"MultiplyRewards","ClickType":"NoRewardCallIntertitial"})";
// Also sent when the request that ran out of time was for a video: the time-out reports under
// fullads_request_fail in either case.
constexpr const char* kTimeOut = R"({"Error":"Time out"})";

// With no video to show, the interstitial takes over the request's callbacks: finishing it runs
// "watched", and "failed" stays silent.
TEST_F(AdsFixture, WithoutAVideoTheFallBackInterstitialCarriesTheCallbacks) {
    // Set before initialise, so no video is loaded at any point of the test.
    mediation().options().videosFill = false; // interstitials still fill
    initialise();
    startTable();
    ads->ShowRewardVideo(RewardType::MultiplyRewards, marker("watched"), marker("failed"));
    // Four seconds take in the 3 s time-out, which still fires after the fall-back has finished.
    // It must then add its log line and event but no second callback.
    run(4);
    EXPECT_EQ(table(), (std::vector<std::string>{
                           "videoads_enter", with("videoads_click", kReward), "videoads_fail_load",
                           "fullads_enter", "fullads_click", "fullads_request",
                           "fullads_user_all_show", with("fullads_show", kFallBack),
                           with("fullads_finish", kFallBack), "callback:watched",
                           "fullads_request_finish", // the next interstitial, preloaded
                           with("fullads_request_fail", kTimeOut) /* 3 s: only logs */}));
    EXPECT_TRUE(
        log.has("Ads - Loading rewarded video time out False isOpen False callback Action"));
    // The flag has to drop on the fall-back path too, although no video ever opened.
    EXPECT_FALSE(ads->LoadingRewardVideo());
}

// The plain path. The callback runs between videoads_end and videoads_finish, so code in it runs
// before the finish event is sent.
TEST_F(AdsFixture, AVideoWatchedToTheRewardCallsWatchedOnce) {
    initialise();
    startTable();
    ads->ShowRewardVideo(RewardType::MultiplyRewards, marker("watched"), marker("failed"));
    // True as soon as the call returns, before any time has run.
    EXPECT_TRUE(ads->LoadingRewardVideo());
    run(5);
    EXPECT_EQ(table(), (std::vector<std::string>{
                           "videoads_enter", with("videoads_click", kReward),
                           with("videoads_show", kShown), with("videoads_show", kShown),
                           "videoads_end", "callback:watched", with("videoads_finish", kShown)}));
    EXPECT_FALSE(ads->LoadingRewardVideo());
    EXPECT_EQ(engine::settings().getInt("videoads_click"), 1);
    // Two, because one viewing sends videoads_show twice; the stored counter follows the events
    // sent, not the videos watched.
    EXPECT_EQ(engine::settings().getInt("videoads_show"), 2);
    EXPECT_EQ(engine::settings().getInt("videoads_finish"), 1);
}

// Closing before the end leaves out both videoads_end and videoads_finish, yet the player is still
// paid. Completed views must therefore be counted by the finish event, not by the callback.
TEST_F(AdsFixture, AVideoClosedEarlyStillCallsWatchedButSendsNoFinish) {
    initialise();
    startTable();
    ads->ShowRewardVideo(RewardType::MultiplyRewards, marker("watched"), marker("failed"));
    // Half a second is enough for the video to open and too short for it to reach its end.
    run(0.5);
    mediation().closeRewardedVideo();
    run(5);
    EXPECT_EQ(table(),
              (std::vector<std::string>{"videoads_enter", with("videoads_click", kReward),
                                        with("videoads_show", kShown),
                                        with("videoads_show", kShown), "callback:watched"}));
    EXPECT_FALSE(ads->LoadingRewardVideo());
}

// The time-out and a late opening compete for one pair of callbacks. Whichever comes first uses
// them up, so the video that opens at 5 s still sends its show, end and finish events but runs
// nothing.
TEST_F(AdsFixture, AVideoOpeningAfterItsTimeOutPaysTheRewardOnlyOnce) {
    mediation().setFillMode(sdk::FillMode::Slow); // loads and openings take 5 s
    // The default 3 s would be too short here: the rewarded unit comes up after 2 s and loads for
    // 5 s, so it is ready at about 7 s.
    initialise(8);
    startTable();
    ads->ShowRewardVideo(RewardType::MultiplyRewards, marker("watched"), marker("failed"));
    // Covers the time-out at 3 s, the opening at 5 s and the viewing that follows.
    run(8);
    EXPECT_EQ(
        table(),
        (std::vector<std::string>{
            "videoads_enter", with("videoads_click", kReward),
            // 3 s: the time-out turns the request into a fall-back interstitial
            with("fullads_request_fail", kTimeOut), "videoads_fail_load", "fullads_enter",
            "fullads_click", "fullads_request", "fullads_user_all_show",
            with("fullads_show", kFallBack), with("fullads_finish", kFallBack), "callback:watched",
            // 5 s: the video opens after all and is watched; the fall-back already paid
            with("videoads_show", kShownAfterFallBack), with("videoads_show", kShownAfterFallBack),
            "videoads_end", with("videoads_finish", kShownAfterFallBack)}));
    // Repeats the point of the table on its own, so a changed event order and a double payment
    // show up as separate failures.
    EXPECT_EQ(countOf("callback:watched"), 1);
    EXPECT_EQ(countOf("callback:failed"), 0);
}

// While one request is opening, another sends only videoads_enter. Its callbacks are dropped, and
// the later events keep the first reward, MultiplyRewards rather than Ruby.
TEST_F(AdsFixture, ASecondRequestWhileOpeningOnlyEnters) {
    initialise();
    startTable();
    ads->ShowRewardVideo(RewardType::MultiplyRewards, marker("first"), marker("failed"));
    ads->ShowRewardVideo(RewardType::Ruby, marker("second"), marker("failed"));
    run(5);
    EXPECT_EQ(table(), (std::vector<std::string>{
                           "videoads_enter", with("videoads_click", kReward), "videoads_enter",
                           with("videoads_show", kShown), with("videoads_show", kShown),
                           "videoads_end", "callback:first", with("videoads_finish", kShown)}));
}

// An armed time-out has a generation above 0, and 0 means none is pending. A failed interstitial
// request resets it even though a video request armed it, so the slow video gets its full 5 s and
// no fall-back steps in.
TEST_F(AdsFixture, ARequestFailureWhileOpeningDisarmsTheTimeOut) {
    mediation().setFillMode(sdk::FillMode::Slow);
    // The long settle gets the slow video loaded first, so the request goes into opening and arms
    // the time-out.
    initialise(8);
    startTable();
    ads->ShowRewardVideo(RewardType::MultiplyRewards, marker("watched"), marker("failed"));
    const int generation = ads->TimeoutGeneration();
    EXPECT_GT(generation, 0);
    mediation().events().interstitialLoadFailed.emit({509, "No ads to show"}); // a request failed
    EXPECT_EQ(ads->TimeoutGeneration(), 0);
    run(8);
    EXPECT_EQ(countOf("fullads_request_fail"), 0); // no time-out came
    EXPECT_EQ(countOf("callback:watched"), 1);     // the video opened at 5 s and was watched
}

// These texts go into the event parameters as they stand, so a changed spelling changes the data
// sent. A value outside the enumeration gives empty text instead of an error.
TEST_F(AdsFixture, RewardAndClickTexts) {
    const std::pair<RewardType, const char*> rewards[] = {
        {RewardType::Ruby, "Ruby"},         {RewardType::Energy, "Energy"},
        {RewardType::Continue, "Continue"}, {RewardType::MultiplyRewards, "MultiplyRewards"},
        {RewardType::Custom, "Custom"},     {static_cast<RewardType>(9), ""}};
    for (auto [type, text] : rewards)
        EXPECT_EQ(AdHelper::ConvertTypeReward(type), text);
    const std::pair<ClickShowAdsType, const char*> clicks[] = {
        {ClickShowAdsType::IntertitialAds, "Intertitial"},
        {ClickShowAdsType::RewardVideoAds, "RewardAds"},
        {ClickShowAdsType::NoRewardCallIntertitial, "NoRewardCallIntertitial"},
        {static_cast<ClickShowAdsType>(-1), ""}};
    for (auto [type, text] : clicks)
        EXPECT_EQ(AdHelper::ConvertTypeClick(type), text);
}

// The reward key is still sent, with empty text. Index 1 is the click event, since videoads_enter
// comes first, and both are in the table as soon as the call returns. Null callbacks are accepted.
TEST_F(AdsFixture, ARewardOutsideTheEnumerationIsSentAsEmptyText) {
    initialise();
    startTable();
    ads->ShowRewardVideo(static_cast<RewardType>(9), nullptr, nullptr);
    EXPECT_EQ(table().at(1), with("videoads_click", R"({"reward":""})"));
}

TEST_F(AdsFixture, AvailabilityFollowsTheService) {
    EXPECT_FALSE(ads->RewardVideoAvailable()); // no provider yet
    initialise();
    EXPECT_TRUE(ads->RewardVideoAvailable());
    // The answer changes with no time run in between, so it is not fixed at initialisation.
    mediation().setFillMode(sdk::FillMode::NoFill);
    EXPECT_FALSE(ads->RewardVideoAvailable());
}

// A banner needs no reward step: showing and clicking it send one event each, and neither callback
// runs.
TEST_F(AdsFixture, BannersAreShownThroughTheFirstVideoProvider) {
    initialise();
    startTable();
    ads->ShowBannerAds(RewardType::Ruby, AdsBannerPosition::BOTTOM, marker("bannerWatched"),
                       marker("bannerFailed"));
    run(1);
    // The last call to the service must be the banner request, so nothing else may call it in
    // between. The size is the same for both positions.
    EXPECT_EQ(rows().calls("mediation").back().args,
              R"({"width":350,"height":100,"position":"BOTTOM"})");
    EXPECT_TRUE(mediation().bannerVisible());
    ads->DestroyBannerAds(); // has no effect
    EXPECT_TRUE(mediation().bannerVisible());
    EXPECT_EQ(callCount("mediation", "destroyBanner"), 0);
    mediation().clickBanner();
    EXPECT_EQ(table(), (std::vector<std::string>{"bannerads_show", "bannerads_click"}));
    EXPECT_EQ(engine::settings().getInt("bannerads_show"), 1);
    EXPECT_EQ(engine::settings().getInt("bannerads_click"), 1);
    // Hiding is what takes the banner off the screen; DestroyBannerAds above left it visible.
    ads->HideBannerAds();
    EXPECT_FALSE(mediation().bannerVisible());
    // The placement variant adds one key to the same request.
    ads->ShowBannerAdsPlacement(RewardType::Ruby, AdsBannerPosition::TOP, "menu", nullptr, nullptr);
    EXPECT_EQ(rows().calls("mediation").back().args,
              R"({"width":350,"height":100,"position":"TOP","placement":"menu"})");
    EXPECT_TRUE(ads->IsBannerReady());
}

TEST_F(AdsFixture, ABannerRequestThatFailsCallsTheBannerFailure) {
    initialise();
    startTable();
    // Makes the request itself fail, so the failure callback runs inside ShowBannerAds, without
    // time passing and without a bannerads_show event.
    mediation().setFailingCall("loadBanner", true);
    ads->ShowBannerAds(RewardType::Ruby, static_cast<AdsBannerPosition>(0), marker("bannerWatched"),
                       marker("bannerFailed"));
    EXPECT_EQ(table(), std::vector<std::string>{"callback:bannerFailed"});
    // The service records a call with its arguments even when that call fails.
    EXPECT_EQ(rows().calls("mediation").back().args,
              R"({"width":350,"height":100,"position":"BOTTOM"})"); // not TOP: the bottom
}

// The pause goes from the runtime through the orchestrator and its adapter to the service. An
// error there must not escape into the runtime's own pause handling; the recorded argument shows
// that the failing call was made.
TEST_F(AdsFixture, PauseStateIsPassedToEveryProvider) {
    initialise();
    rt.applicationPause(true);
    EXPECT_TRUE(mediation().paused());
    mediation().setFailingCall("onApplicationPause", true);
    rt.applicationPause(false); // the error stays in the adapter
    EXPECT_EQ(rows().calls("mediation").back().args, R"({"paused":false})");
}

TEST_F(AdsFixture, MoreListenersCanBeAttachedToTheCallbacks) {
    initialise();
    startTable();
    ads->ShowRewardVideo(RewardType::MultiplyRewards, marker("watched"), nullptr);
    // Added while the video is still opening; it runs beside the callback given with the request,
    // once each.
    ads->onRewardVideoWatched += marker("also");
    run(5);
    EXPECT_EQ(countOf("callback:watched"), 1);
    EXPECT_EQ(countOf("callback:also"), 1);
}

// Uses plain TEST because AdsFixture creates an AdHelper in its constructor, and this case needs a
// runtime without one.
TEST(AdHelperInstance, WithoutAnOrchestratorInstanceWritesTheErrorAndGivesNone) {
    engine::Runtime rt;
    // Keeps the expected error off the console. The setting is not tied to this runtime, so it is
    // switched back on at the end for the tests that follow.
    engine::setLogToStderr(false);
    testutil::ErrorLines errors;
    EXPECT_EQ(AdHelper::Instance(), nullptr);
    EXPECT_EQ(errors.take(),
              std::vector<std::string>{"Adhelper instance is null, is this an error?"});
    engine::setLogToStderr(true);
}

} // namespace
