// The orchestrator's providers, initialisation and interstitial flow, and the adapter's
// interstitial requests, as sequences of analytics events and callbacks.
#include "ads_fixture.h"

#include "game/services/loading_scene_services.h"

namespace {

using Kestrune::Utils::ClickShowAdsType;
using servicestest::AdsFixture;

// Parameter text that `with()` attaches to the show and finish events. The spelling has to match
// what the helper sends letter for letter, because the tables are compared as whole strings.
constexpr const char* kIntertitial = R"({"ClickType":"Intertitial"})";

TEST_F(AdsFixture, AnInterstitialAlreadyLoadedIsShownAndClosed) {
    initialise(); // the preload is ready 1.5 s after start
    // Starting the table only after initialisation keeps the first preload's own
    // `fullads_request_finish` out of it, so the one expected at the end can only come from the
    // reload after the close.
    startTable();
    ads->ShowInterstitial(marker("watched"), marker("failed"), ClickShowAdsType::IntertitialAds);
    run(3);
    EXPECT_EQ(table(), (std::vector<std::string>{
                           "fullads_enter", "fullads_click", "fullads_request",
                           "fullads_user_all_show", with("fullads_show", kIntertitial),
                           with("fullads_finish", kIntertitial), "callback:watched",
                           "fullads_request_finish" /* the next one, preloaded after close */}));
    // The helper also keeps a running count per event in the settings, under the event's own name.
    // One pass through the flow must raise each by exactly one.
    EXPECT_EQ(engine::settings().getInt("fullads_click"), 1);
    EXPECT_EQ(engine::settings().getInt("fullads_show"), 1);
    EXPECT_EQ(engine::settings().getInt("fullads_finish"), 1);
}

// Here the load happens inside the request, so `fullads_request_finish` comes before
// `fullads_show`. With an ad already loaded it comes last, after the callback.
TEST_F(AdsFixture, AnInterstitialThatHasToLoadFirst) {
    mediation().setFillMode(sdk::FillMode::NoFill); // the preload fails three times
    initialise();
    // The switch to filling must come after `initialise()`. Set earlier, the preload would succeed
    // and the trigger would find an ad ready, which is the previous case.
    mediation().setFillMode(sdk::FillMode::Fills);
    startTable();
    ads->ShowInterstitial(marker("watched"), marker("failed"), ClickShowAdsType::IntertitialAds);
    run(2);
    EXPECT_EQ(table(),
              (std::vector<std::string>{"fullads_enter", "fullads_click", "fullads_request",
                                        "fullads_user_all_show", "fullads_request_finish",
                                        with("fullads_show", kIntertitial),
                                        with("fullads_finish", kIntertitial), "callback:watched"}));
}

TEST_F(AdsFixture, AnInterstitialThatNeverLoadsFailsTwelveSecondsAfterTheTrigger) {
    mediation().setFillMode(sdk::FillMode::NoFill);
    initialise();
    startTable();
    const double t0 = rt.time().time;
    // Initialisation may already have queried readiness, so the checks count from this baseline.
    const int before = callCount("mediation", "isInterstitialReady");
    ads->ShowInterstitial(marker("watched"), marker("failed"), ClickShowAdsType::IntertitialAds);
    // The trigger asks the provider once, and each watchdog tick (3, 6, 9, 12 s) asks again: one
    // readiness query per ask.
    const std::pair<double, int> asks[] = {{2.95, 1}, {3.05, 2},  {5.95, 2}, {6.05, 3},
                                           {9.05, 4}, {11.95, 4}, {12.05, 5}};
    for (auto [at, count] : asks) {
        // Each step runs only the time left to a checkpoint measured from `t0`, so rounding to
        // whole frames does not add up. From 2.95 to 3.05, for example, it runs about 0.1 s, just
        // enough to cross the 3 s tick and raise the count from 1 to 2.
        run(t0 + at - rt.time().time, 0.05);
        EXPECT_EQ(callCount("mediation", "isInterstitialReady") - before, count) << at;
        // The fourth tick asks once more and, still finding nothing, gives up. The failure
        // therefore arrives together with the fifth query, not at any earlier tick.
        EXPECT_EQ(countOf("callback:failed"), at > 12 ? 1 : 0) << at;
    }
    EXPECT_EQ(table(), (std::vector<std::string>{"fullads_enter", "fullads_click",
                                                 "fullads_request", "fullads_user_all_show",
                                                 "fullads_fail_load", "callback:failed"}));
    // Giving up puts the retry counter back to zero, so the next trigger gets its full number of
    // ticks.
    EXPECT_EQ(ads->InterstitialRetryCount(), 0);
    // Longer than a whole 12 s watchdog run: a watchdog still ticking after the failure would
    // report a second time within it.
    run(20);
    EXPECT_EQ(countOf("callback:failed"), 1);
    EXPECT_EQ(countOf("callback:watched"), 0);
}

TEST_F(AdsFixture, TheWatchdogCountsGameTimeAndStopsWhileTheGameIsPaused) {
    mediation().setFillMode(sdk::FillMode::NoFill);
    initialise();
    startTable();
    ads->ShowInterstitial(nullptr, marker("failed"), ClickShowAdsType::IntertitialAds);
    // The 300 steps of 0.1 s make 30 s of real time, well past the 12 s limit. A watchdog on real
    // time would fail here.
    rt.time().timeScale = 0; // no game time passes; frames of real time do
    for (int i = 0; i < 300; ++i)
        rt.step(0.1);
    EXPECT_EQ(countOf("callback:failed"), 0);
    rt.time().timeScale = 1;
    // The trigger and the pause happen at the same game time, so the full 12 s are still to run
    // after resuming.
    run(12.1);
    EXPECT_EQ(countOf("callback:failed"), 1);
}

TEST_F(AdsFixture, ASecondTriggerReplacesTheCallbacksAndTheWatchdog) {
    mediation().setFillMode(sdk::FillMode::NoFill);
    initialise();
    startTable();
    ads->ShowInterstitial(marker("watched1"), marker("failed1"), ClickShowAdsType::IntertitialAds);
    run(1);
    ads->ShowInterstitial(marker("watched2"), marker("failed2"), ClickShowAdsType::IntertitialAds);
    // Now 12.9 s after the first trigger but 11.9 s after the second. A first watchdog left
    // running would have expired at 12 s and called the replaced callback, `failed2`, too early.
    run(11.9);
    EXPECT_EQ(countOf("callback:failed2"), 0); // 12 s after the second trigger, not the first
    run(0.2);
    EXPECT_EQ(countOf("callback:failed2"), 1);
    run(20);
    EXPECT_EQ(countOf("callback:failed1"), 0);
    EXPECT_EQ(countOf("callback:failed2"), 1); // one watchdog only
    EXPECT_EQ(countOf("fullads_fail_load"), 1);
}

TEST_F(AdsFixture, WithoutAProviderOnlyTheEnterEventIsSent) {
    // The provider list has to be set before `initialise()`, which creates adapters only for the
    // names in it.
    ads->adsProviders = {"OtherNetwork"};
    initialise();
    EXPECT_EQ(ads->GetAdsProvider(AdsIronSource::NAME), nullptr);
    EXPECT_FALSE(ads->IsAdsProviderInitialized(AdsIronSource::NAME));
    startTable();
    ads->ShowInterstitial(marker("watched"), marker("failed"), ClickShowAdsType::IntertitialAds);
    ads->ShowRewardVideo(Kestrune::Utils::RewardType::Ruby, marker("watched"), marker("failed"));
    // Outlasts the watchdog, showing that none was started. Without a provider the caller hears
    // neither success nor failure, so it must not wait for a callback.
    run(20);
    EXPECT_EQ(table(), (std::vector<std::string>{"fullads_enter", "videoads_enter"}));
    EXPECT_TRUE(log.has("Ads - There is no interstitial provider"));
    EXPECT_TRUE(log.has("Ads - There is no rewarded video provider"));
}

TEST_F(AdsFixture, InitialisingTwiceCreatesAndWiresTheProviderOnce) {
    initialise();
    AdsIronSource* first = adapter();
    const int inits = callCount("mediation", "init");
    // A second call must neither create another adapter nor subscribe again. Doubled subscriptions
    // would not show here, only later as every show and finish event being sent twice.
    ads->Initialize("app-key", tracker);
    run(3);
    EXPECT_EQ(adapter(), first);
    EXPECT_EQ(callCount("mediation", "init"), inits);
    startTable();
    ads->ShowInterstitial(nullptr, nullptr, ClickShowAdsType::IntertitialAds); // no callbacks
    run(2);
    EXPECT_EQ(countOf("fullads_show"), 1); // one listener per notification
    EXPECT_EQ(countOf("fullads_finish"), 1);
}

// The adapter object still exists after the failure, but it reports nothing ready and is not
// offered to the show calls. A reward request then stops after its enter event, as if no provider
// were configured.
TEST_F(AdsFixture, AFailedInitialisationLeavesTheProviderOutOfBothLists) {
    mediation().setFillMode(sdk::FillMode::FailInit);
    initialise();
    ASSERT_NE(adapter(), nullptr);
    EXPECT_FALSE(adapter()->Initialized());
    EXPECT_FALSE(adapter()->IsInterstitialReady());
    EXPECT_FALSE(adapter()->IsRewardVideoReady());
    EXPECT_FALSE(ads->IsAdsProviderInitialized(AdsIronSource::NAME));
    EXPECT_EQ(ads->InterstitialProviderCount(), 0u);
    EXPECT_EQ(ads->RewardVideoProviderCount(), 0);
    startTable();
    ads->ShowRewardVideo(Kestrune::Utils::RewardType::Ruby, marker("watched"), marker("failed"));
    EXPECT_EQ(table(), std::vector<std::string>{"videoads_enter"});
}

TEST_F(AdsFixture, TheAdapterMakesThreeLoadAttemptsPerRequest) {
    mediation().setFillMode(sdk::FillMode::NoFill);
    initialise(); // the preload has used its three attempts
    AdsIronSource* p = adapter();
    int failures = 0;
    // This notification is raised for each failed attempt, not once per request, hence three
    // failures from one show. Listeners must expect repeats.
    p->OnInterstitialRequestFailed += [&] { ++failures; };
    const int loads = callCount("mediation", "loadInterstitial");
    p->ShowInterstitial();
    EXPECT_TRUE(p->RequestingInterstitial());
    EXPECT_TRUE(p->ShowingInterstitial());
    // Were this call not ignored, it would start its own attempts and the load count below would
    // exceed three.
    p->ShowInterstitial(); // ignored while the request is pending
    run(2);
    EXPECT_EQ(failures, 3);
    EXPECT_EQ(callCount("mediation", "loadInterstitial") - loads, 3);
    EXPECT_FALSE(p->RequestingInterstitial());
    EXPECT_FALSE(p->ShowingInterstitial());
    p->ShowInterstitial(); // a new request, counting from 0 again
    // The counter restarts with the request. Carried over from the last one, it would leave this
    // request no attempts.
    EXPECT_EQ(p->InterstitialAttempts(), 0);
    EXPECT_TRUE(p->RequestingInterstitial());
}

TEST_F(AdsFixture, AShowRaisesClickedAtOnceAndShowSuccessWhenTheServiceSaysSo) {
    initialise();
    AdsIronSource* p = adapter();
    int clicked = 0, shown = 0;
    p->OnInterstitialClicked += [&] { ++clicked; };
    p->OnInterstitialShowSuccess += [&] { ++shown; };
    // The preload from `initialise()` is ready, so this shows at once without a load. The click is
    // raised inside the call, while the success waits for the service's event on a later frame.
    p->ShowInterstitial();
    EXPECT_EQ(clicked, 1);
    EXPECT_EQ(shown, 0);
    frames(1);
    EXPECT_EQ(shown, 1);
}

TEST_F(AdsFixture, AShowFailureReportsARequestFailureAndPreloadsAgain) {
    initialise();
    AdsIronSource* p = adapter();
    int failures = 0;
    p->OnInterstitialRequestFailed += [&] { ++failures; };
    const int loads = callCount("mediation", "loadInterstitial");
    // Raised directly on the service's events, with no show under way. The adapter responds within
    // the emit, so both counts can be checked without running a frame.
    mediation().events().interstitialShowFailed.emit({520, "show failed"});
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(callCount("mediation", "loadInterstitial") - loads, 1);
    EXPECT_TRUE(
        log.has("Ads - IronSource interstitial not shown, code :  520, description : show failed"));
}

TEST_F(AdsFixture, ALoadThatCannotBeAskedForFailsTheShowAndLeavesNoRequestPending) {
    mediation().setFillMode(sdk::FillMode::NoFill);
    initialise();
    AdsIronSource* p = adapter();
    int failures = 0;
    p->OnInterstitialRequestFailed += [&] { ++failures; };
    // Unlike no-fill, where the load is accepted and fails later, the load call itself now fails.
    // That is reported once, within the show call, and is not retried.
    mediation().setFailingCall("loadInterstitial", true);
    p->ShowInterstitial();
    EXPECT_EQ(failures, 1);
    // A pending flag left set would make the adapter ignore every later show, since shows are
    // dropped while a request is pending.
    EXPECT_FALSE(p->RequestingInterstitial()); // a later show can ask again
    mediation().setFailingCall("loadInterstitial", false);
    mediation().setFillMode(sdk::FillMode::Fills);
    p->ShowInterstitial();
    EXPECT_TRUE(p->RequestingInterstitial());
}

TEST_F(AdsFixture, TheInitialisationLines) {
    initialise();
    const std::vector<std::string> expected = {
        "Ads - Initializing IronSource:",
        "Ads - IronSource Advertiser Id : " + mediation().options().advertiserId,
        "Ads - IronSource validateIntegration",
        "Ads - IronSource: Zelto version " + mediation().options().pluginVersion,
        "Ads - IronSource Init",
        "Ads init notthing",
    };
    // Keeps only the expected lines, in logged order. Other log output is tolerated, but a
    // missing, repeated or reordered line makes the comparison fail.
    std::vector<std::string> seen;
    for (auto& text : log.texts())
        if (std::find(expected.begin(), expected.end(), text) != expected.end())
            seen.push_back(text);
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(log.has(engine::LogType::Warning, "Ads - Initializing IronSource:"));
    // The key given to `Initialize` must not reach the log, although other identifiers are printed
    // there.
    EXPECT_FALSE(log.mentions("app-key"));
    EXPECT_EQ(mediation().userId(), mediation().options().advertiserId);
}

// The two ad switches of the build settings, through start-up.
struct AdSwitches : servicestest::ServicesFixture {
    // Filled by `start()`, so a test has to call that before it uses any placed service.
    LoadingSceneServices placed;
    void start(const char* settings) {
        placed = placeServices(settings);
        frames(1); // start-up: services 0.1 s later
    }
};

TEST_F(AdSwitches, WithoutBannersTheBannerUnitIsNeverInitialisedButRequestsStillPassOn) {
    start(R"({"is_banner_active": false})");
    run(3);
    EXPECT_FALSE(host.mediation().initialized(sdk::AdUnit::Banner));
    // The request goes straight through to the service even though the banner unit was never
    // initialised. The count of exactly one also shows that start-up loaded no banner by itself.
    placed.adHelper->ShowBannerAds(Kestrune::Utils::RewardType::Ruby, AdsBannerPosition::BOTTOM,
                                   nullptr, nullptr);
    EXPECT_EQ(callCount("mediation", "loadBanner"), 1);
}

TEST_F(AdSwitches, TheRewardedUnitWaitsTwoSecondsWhenTheSwitchIsOn) {
    start(R"({"is_intertitial_reward_active": true})");
    // Frame-sized steps keep the timing fine enough for the 0.05 s margin around the services'
    // start.
    run(0.15, kFrame); // services started about 0.1 s after the first frame
    EXPECT_TRUE(log.has("Ads init notthing"));
    EXPECT_FALSE(host.mediation().initialized(sdk::AdUnit::RewardedVideo));
    // 2.0 s after the first frame is only about 1.9 s after the services started, so the
    // two-second wait is not over yet. The next 0.3 s brings it to about 2.2 s.
    run(1.85, kFrame); // 2.0 s
    EXPECT_FALSE(host.mediation().initialized(sdk::AdUnit::RewardedVideo));
    run(0.3, kFrame); // 2.3 s: two seconds after the services started
    EXPECT_TRUE(host.mediation().initialized(sdk::AdUnit::RewardedVideo));
}

TEST_F(AdSwitches, TheRewardedUnitStartsAtOnceWhenTheSwitchIsOff) {
    start(R"({"is_intertitial_reward_active": false})");
    run(0.15, kFrame);
    // This line is logged only when the rewarded unit is held back, so its absence confirms that
    // the immediate path was taken.
    EXPECT_FALSE(log.has("Ads init notthing"));
    EXPECT_TRUE(host.mediation().initialized(sdk::AdUnit::RewardedVideo));
}

} // namespace
