// The local ad-mediation service: fill modes, the timing of its events, delivery only by the
// pump, and what it records.
#include "sdk/mediation_sdk.h"

#include "engine/services_test_util.h"
#include "sdk/event_log.h"
#include "sdk/event_log_rows.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using Units = std::array<sdk::AdUnit, 3>;
// Drives the local ad service with a clock the tests set by hand, so delays of several seconds are
// checked without waiting. The service reads the time through a callback and delivers its events
// only inside pump(). Handlers turn each event into a short text in one list, which the tests
// compare and empty step by step. A test therefore makes a call, moves the clock, pumps and looks
// at the list. What the service records is read back from the event log's file.
constexpr Units kAllUnits{sdk::AdUnit::Interstitial, sdk::AdUnit::Banner,
                          sdk::AdUnit::RewardedVideo};

// The clock, the list and the connections belong to the fixture, so each test starts at time 0
// with nothing seen.
struct MediationFixture : ::testing::Test {
    testutil::TempDir dir;
    sdk::EventLog log{dir.path()};
    double now = 0;
    // The lambda reads the member at every call, so a change to now counts from the next time the
    // service asks.
    sdk::LocalMediationSdk ads{log, sdk::MediationOptions{}, [this] { return now; }};
    std::vector<std::string> seen;
    std::vector<sdk::Connection> connections;

    // Connects before any test calls init, so not even the first event is missed.
    MediationFixture() {
        auto& e = ads.events();
        // Makes a handler that adds a fixed name. It keeps only the pointer, so pass string
        // literals.
        auto note = [this](const char* name) { return [this, name] { seen.push_back(name); }; };
        // The same for events with an error; the code follows the name, as in "loadFailed 509".
        auto noteError = [this](const char* name) {
            return [this, name](const sdk::MediationError& err) {
                seen.push_back(std::string(name) + " " + std::to_string(err.code));
            };
        };
        connections.push_back(e.interstitialReady.connect(note("ready")));
        connections.push_back(e.interstitialLoadFailed.connect(noteError("loadFailed")));
        connections.push_back(e.interstitialOpened.connect(note("opened")));
        connections.push_back(e.interstitialShowSucceeded.connect(note("showSucceeded")));
        connections.push_back(e.interstitialShowFailed.connect(noteError("showFailed")));
        connections.push_back(e.interstitialClosed.connect(note("closed")));
        connections.push_back(e.rewardedVideoOpened.connect(note("rvOpened")));
        connections.push_back(e.rewardedVideoAvailabilityChanged.connect(
            [this](bool b) { seen.push_back(b ? "rvAvailable" : "rvUnavailable"); }));
        connections.push_back(e.rewardedVideoStarted.connect(note("rvStarted")));
        connections.push_back(e.rewardedVideoEnded.connect(note("rvEnded")));
        connections.push_back(e.rewardedVideoRewarded.connect([this](const sdk::Placement& p) {
            seen.push_back("rvRewarded " + p.rewardName + " " + std::to_string(p.rewardAmount));
        }));
        connections.push_back(e.rewardedVideoClosed.connect(note("rvClosed")));
        connections.push_back(e.rewardedVideoShowFailed.connect(noteError("rvShowFailed")));
        connections.push_back(e.bannerLoaded.connect(note("bannerLoaded")));
        connections.push_back(e.bannerLoadFailed.connect(noteError("bannerLoadFailed")));
    }
    // Advances the clock to `t` in frames of 0.1 s, pumping each frame.
    void runUntil(double t) {
        // Does nothing when the clock is already at t or past it, so then there is no pump either.
        while (now < t) {
            // From 0 to 0.25 the clock stops at 0.1, 0.2 and 0.25. The small tolerance keeps
            // rounding from leaving a tiny extra frame before t.
            now = t - now > 0.1 + 1e-9 ? now + 0.1 : t; // ends exactly on t
            ads.pump();
        }
    }
    // Empties the list as it returns it, so each check sees only what came since the last one.
    std::vector<std::string> take() { return std::exchange(seen, {}); }
};

TEST_F(MediationFixture, InterstitialLoadsByFillMode) {
    struct Case {
        // The fill mode, the seconds from load to answer, and the event expected then.
        sdk::FillMode mode;
        double answersAt;
        std::string answer;
    };
    const Case cases[] = {
        {sdk::FillMode::Fills, 0.5, "ready"},
        {sdk::FillMode::NoFill, 0.5, "loadFailed 509"},
        {sdk::FillMode::Slow, 5.0, "ready"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(sdk::fillModeName(c.mode));
        sdk::MediationOptions options;
        options.fill = c.mode;
        // Each case gets its own service, which shares the fixture's clock and list. The fixture's
        // own service is never pumped here, so it adds nothing.
        sdk::LocalMediationSdk fresh{log, options, [this] { return now; }};
        // Only the two interstitial events are connected, so news about videos from this service
        // does not reach the list.
        auto conn = fresh.events().interstitialReady.connect([this] { seen.push_back("ready"); });
        auto conn2 =
            fresh.events().interstitialLoadFailed.connect([this](const sdk::MediationError& e) {
                seen.push_back("loadFailed " + std::to_string(e.code));
            });
        fresh.init("key", kAllUnits);
        // The clock is not reset between cases, so times are relative: the slow case starts at 1.0
        // and is answered at 6.0.
        const double start = now;
        fresh.loadInterstitial();
        fresh.loadInterstitial(); // a second load while one is pending is answered by the first
        // Just before the answer is due, at 0.49 s for a 0.5 s delay, a pump must deliver nothing.
        now = start + c.answersAt - 0.01;
        fresh.pump();
        EXPECT_TRUE(seen.empty());
        now = start + c.answersAt;
        fresh.pump();
        EXPECT_EQ(take(), std::vector<std::string>{c.answer});
        EXPECT_EQ(fresh.isInterstitialReady(), c.answer == "ready");
    }
}

TEST_F(MediationFixture, FailingInitialisationRaisesAndNothingEverLoads) {
    ads.setFillMode(sdk::FillMode::FailInit);
    EXPECT_THROW(ads.init("key", kAllUnits), sdk::ServiceError);
    // After a failed init these calls do not throw; their failures come as events through the
    // pump.
    ads.loadInterstitial();
    ads.showRewardedVideo();
    // Ten seconds is longer than even the slow mode's 5, so a late success would show up.
    runUntil(10);
    EXPECT_EQ(take(), (std::vector<std::string>{"loadFailed 508", "rvShowFailed 509"}));
    EXPECT_FALSE(ads.isRewardedVideoAvailable());
}

TEST_F(MediationFixture, EventsArriveOnlyThroughThePump) {
    ads.init("key", kAllUnits);
    ads.loadInterstitial();
    now = 100; // long past the load, but nothing is delivered until the pump runs
    EXPECT_TRUE(seen.empty());
    ads.pump();
    // One pump delivers everything due: the video availability that follows init, then the answer
    // to the load.
    EXPECT_EQ(take(), (std::vector<std::string>{"rvAvailable", "ready"}));
}

TEST_F(MediationFixture, ShownInterstitialOpensAndClosesByItself) {
    ads.init("key", kAllUnits);
    ads.loadInterstitial();
    runUntil(0.5);
    // Drops the events of init and load, so that the next check sees only the show.
    take();
    ads.showInterstitial();
    // The show was made at 0.5, so both events come within the next frame.
    runUntil(0.6);
    EXPECT_EQ(take(), (std::vector<std::string>{"opened", "showSucceeded"}));
    runUntil(1.6);
    EXPECT_EQ(take(), std::vector<std::string>{"closed"});
    EXPECT_FALSE(ads.isInterstitialReady()); // used up: the next one must be loaded
    // Showing without a loaded ad does not throw; it is answered by an event.
    ads.showInterstitial();
    runUntil(1.7);
    EXPECT_EQ(take(), std::vector<std::string>{"showFailed 509"});
}

TEST_F(MediationFixture, RewardedVideoSequenceByFillMode) {
    struct Case {
        sdk::FillMode mode;
        double opensAfter;
    };
    // Both cases run on the same service, which is given the new mode and initialised again.
    for (Case c : {Case{sdk::FillMode::Fills, 0.0}, Case{sdk::FillMode::Slow, 5.0}}) {
        SCOPED_TRACE(sdk::fillModeName(c.mode));
        ads.setFillMode(c.mode);
        ads.init("key", kAllUnits);
        // Long enough for a video to become available in the slow mode as well; its announcement
        // is then dropped.
        runUntil(now + 5.0);
        take();
        ASSERT_TRUE(ads.isRewardedVideoAvailable());
        const double start = now;
        ads.showRewardedVideo();
        EXPECT_FALSE(ads.isRewardedVideoAvailable()); // taken by this show
        if (c.opensAfter > 0) {
            // One frame before opening. In the slow case the show is made at 12.5, so nothing may
            // come by 17.4.
            runUntil(start + c.opensAfter - 0.1);
            EXPECT_TRUE(seen.empty());
        }
        runUntil(start + c.opensAfter + 0.1);
        // Opening also announces that no video is left, between opened and started.
        EXPECT_EQ(take(), (std::vector<std::string>{"rvOpened", "rvUnavailable", "rvStarted"}));
        // Times after opening count from the opening, not from the call, so they are the same in
        // both modes. The reward comes before the close.
        runUntil(start + c.opensAfter + 2.0);
        EXPECT_EQ(take(),
                  (std::vector<std::string>{"rvEnded", "rvRewarded Virtual Item 1", "rvClosed"}));
        // The next video becomes available without any load call.
        runUntil(start + c.opensAfter + 2.5);
        EXPECT_EQ(take(), std::vector<std::string>{"rvAvailable"});
    }
}

TEST_F(MediationFixture, NoFillNeverHasAVideo) {
    ads.setFillMode(sdk::FillMode::NoFill);
    ads.init("key", kAllUnits);
    runUntil(1);
    // Init reports the lack of a video once, without being asked.
    EXPECT_EQ(take(), std::vector<std::string>{"rvUnavailable"});
    EXPECT_FALSE(ads.isRewardedVideoAvailable());
    ads.showRewardedVideo();
    ads.loadBanner(350, 100, sdk::BannerPosition::Bottom, "");
    runUntil(2);
    // Both requests fail, in the order they were made.
    EXPECT_EQ(take(), (std::vector<std::string>{"rvShowFailed 509", "bannerLoadFailed 509"}));
}

TEST_F(MediationFixture, BannerNeedsItsUnit) {
    // Leaves the banner out, so the banner load below must fail although init succeeded.
    const std::array<sdk::AdUnit, 1> interstitialOnly{sdk::AdUnit::Interstitial};
    ads.init("key", interstitialOnly);
    ads.loadBanner(350, 100, sdk::BannerPosition::Top, "");
    runUntil(1);
    EXPECT_EQ(take(), std::vector<std::string>{"bannerLoadFailed 508"});
    const std::array<sdk::AdUnit, 1> banner{sdk::AdUnit::Banner};
    // A second init with the banner unit makes the same request succeed.
    ads.init("key", banner);
    ads.loadBanner(350, 100, sdk::BannerPosition::Top, "menu");
    runUntil(2);
    EXPECT_EQ(take(), std::vector<std::string>{"bannerLoaded"});
    EXPECT_TRUE(ads.bannerVisible());
    // Takes effect at once, without a pump.
    ads.hideBanner();
    EXPECT_FALSE(ads.bannerVisible());
}

TEST_F(MediationFixture, AFailingCallRaisesServiceError) {
    // Failures are switched on by the name of the call, and this one applies even before init.
    ads.setFailingCall("showInterstitial", true);
    EXPECT_THROW(ads.showInterstitial(), sdk::ServiceError);
    ads.setFailingCall("showInterstitial", false);
    // Nothing is initialised or loaded, yet the call does not throw: only a failing call raises,
    // while a missing ad is reported by event.
    EXPECT_NO_THROW(ads.showInterstitial());
}

TEST_F(MediationFixture, RecordsEveryCallWithTheAppKeyHidden) {
    ads.setClientSideCallbacks(true);
    ads.init("s3cr3t-app-key", kAllUnits);
    ads.loadBanner(350, 100, sdk::BannerPosition::Bottom, "menu");
    log.flush();
    testutil::EventLogRows rows(log.filePath());
    auto calls = rows.calls("mediation");
    // Exactly three rows, one for each call made above and in that order.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].call, "setClientSideCallbacks");
    EXPECT_EQ(calls[1].call, "init");
    // Only the length of the key is recorded, 14 characters here, and never its text.
    EXPECT_EQ(calls[1].args,
              R"({"app_key_length":14,"units":["INTERSTITIAL","BANNER","REWARDED_VIDEO"]})");
    EXPECT_EQ(calls[2].args,
              R"({"width":350,"height":100,"position":"BOTTOM","placement":"menu"})");
    // Searches the stored text of events, calls and properties, not only the init row.
    EXPECT_EQ(rows.allText().find("s3cr3t"), std::string::npos);
}

TEST(FillMode, ParsesTheCommandLineNames) {
    for (auto m : {sdk::FillMode::Fills, sdk::FillMode::NoFill, sdk::FillMode::Slow,
                   sdk::FillMode::FailInit}) {
        sdk::FillMode parsed{};
        // Goes from mode to name and back, so a mode whose two directions disagree fails here.
        EXPECT_TRUE(sdk::parseFillMode(sdk::fillModeName(m), parsed));
        EXPECT_EQ(parsed, m);
    }
    // Starts from a value other than the first mode, so that a parser that reset its output on
    // failure would be noticed.
    sdk::FillMode unchanged = sdk::FillMode::Slow;
    EXPECT_FALSE(sdk::parseFillMode("fills", unchanged));
    EXPECT_EQ(unchanged, sdk::FillMode::Slow);
}

} // namespace
