// The Android provider: its own event-text entry point, the calls the game's flows do not make,
// and how it behaves when the plugin's class is missing.
#include "cpro_fixture.h"

#include "game/crosspromotion/in_house_cross_promotion_android.h"

#include <gtest/gtest.h>

using namespace cprotest;
using Kestrune::CrossPromotion::InHouseCrossPromotionAndroid;

namespace {

// Counts every one of the 16 notifications by name.
struct NotificationCounts {
    // A name enters the map only when its notification is raised. Comparing with a one-entry map
    // therefore also proves that the other 15 stayed silent, and an empty map means none was
    // raised.
    std::map<std::string, int> raised;
    void attach(InHouseCrossPromotionAndroid& p) {
        // Pointers to the provider's own members, so that the handlers are added to the provider
        // and not to copies. The handlers keep `this`, so the counts must stay alive as long as
        // the provider may raise anything.
        const std::pair<const char*, Kestrune::Utils::Action*> all[] = {
            {"OnInitIntertitialAds", &p.OnInitIntertitialAds},
            {"OnInterstitialRequest", &p.OnInterstitialRequest},
            {"OnInterstitialRequestFailed", &p.OnInterstitialRequestFailed},
            {"OnInterstitialRequestSuccess", &p.OnInterstitialRequestSuccess},
            {"OnInterstitialShowSuccess", &p.OnInterstitialShowSuccess},
            {"OnInterstitialClosed", &p.OnInterstitialClosed},
            {"OnInterstitialEnd", &p.OnInterstitialEnd},
            {"OnInterstitialClicked", &p.OnInterstitialClicked},
            {"OnInitRewardAds", &p.OnInitRewardAds},
            {"OnRewardVideoRequest", &p.OnRewardVideoRequest},
            {"OnRewardVideoShowSuccess", &p.OnRewardVideoShowSuccess},
            {"OnRewardVideoClosed", &p.OnRewardVideoClosed},
            {"OnRewardedVideoAdsRequestSuccess", &p.OnRewardedVideoAdsRequestSuccess},
            {"OnRewardedVideoAdEnded", &p.OnRewardedVideoAdEnded},
            {"OnRewardedVideoAdRequestFailed", &p.OnRewardedVideoAdRequestFailed},
            {"OnRewardedVideoAdClicked", &p.OnRewardedVideoAdClicked},
        };
        for (auto [name, action] : all)
            *action += [this, n = std::string(name)] { ++raised[n]; };
    }
};

} // namespace

TEST_F(CproFixture, ProviderLogEventRaisesOnlyTheMatchingNotification) {
    struct Case {
        std::string text;
        std::map<std::string, int> raised;
        std::string line; // the second log line, if any
    };
    // The text must match as a whole: "fullads_end" raises its notification, while "fullads_end!"
    // raises nothing. The last three cases leave only the first log line.
    const Case cases[] = {
        {"fullads_end", {{"OnInterstitialEnd", 1}}, "[CrossPromotion: ] zelto OnIntertitialEnd "},
        {"fullads_close",
         {{"OnInterstitialClosed", 1}},
         "[CrossPromotion: ] zelto OnIntertitialClosed "},
        {"videoads_end",
         {{"OnRewardedVideoAdEnded", 1}},
         "[CrossPromotion: ] zelto OnRewardVideoEnded "},
        {"videoads_close",
         {{"OnRewardVideoClosed", 1}},
         "[CrossPromotion: ] zelto OnRewardVideoClosed "},
        {"videoads_error: 3", {}, ""},
        {"fullads_init", {}, ""},
        {"fullads_end!", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A new provider and new counts for each case, so no count carries over. The log is
        // cleared after attaching, so the comparison sees only what `LogEvent` writes.
        InHouseCrossPromotionAndroid provider;
        NotificationCounts counts;
        counts.attach(provider);
        log.clear();
        provider.LogEvent(c.text);
        EXPECT_EQ(counts.raised, c.raised);
        // This line is expected for every text, matched or not.
        std::vector<std::string> lines{"[CrossPromotion: ] callback from Android " + c.text};
        if (!c.line.empty()) lines.push_back(c.line);
        EXPECT_EQ(log.of(engine::LogType::Log), lines);
    }
}

TEST_F(CproFixture, SetCurrentCallsSendTheApplicationFacts) {
    InHouseCrossPromotionAndroid provider;
    provider.ActiveLog(true);
    provider.ActiveLog(false);
    provider.SetCurrentAppName();
    provider.SetCurrentVersion();
    const auto rows = calls();
    ASSERT_EQ(rows.size(), 4u);
    // The flag of ActiveLog is not sent: both calls are the same bundle-identifier call.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(rows[i].call, "SetCurrentBundleId");
        // The bundle identifier is sent with a closing semicolon; the name and version below are
        // sent bare.
        EXPECT_EQ(rows[i].args, "{\"arg\":\"com.kestrune.pitchrun;\"}");
    }
    EXPECT_EQ(rows[2].call, "SetCurrentAppName");
    EXPECT_EQ(rows[2].args, "{\"arg\":\"PitchRun\"}");
    EXPECT_EQ(rows[3].call, "SetCurrentVersion");
    EXPECT_EQ(rows[3].args, "{\"arg\":\"1.4.2\"}");
}

TEST_F(CproFixture, WithoutThePluginInitialisationIsSwallowedAndShowsRaise) {
    plugin.reset(); // no class behind the name any more
    auto& m = manager();
    m.advertisingId = "id";
    InHouseCrossPromotionAndroid provider;
    EXPECT_FALSE(provider.IsInterstitialReady());
    // No frame runs before the checks below, so the routine does its first part inside
    // `startRoutine`. The missing class does not escape from it, and both kinds of ad then count
    // as ready: readiness here does not depend on an answer from the plugin.
    m.startRoutine(provider.Initialize());
    EXPECT_TRUE(provider.IsInterstitialReady());
    EXPECT_TRUE(provider.IsRewardVideoReady());

    // A show, unlike initialisation, lets the error through to its caller. It is caught by hand
    // because the full message is compared, Java exception name included.
    try {
        provider.ShowRewardVideo();
        ADD_FAILURE() << "the missing class did not reach the caller";
    } catch (const sdk::ServiceError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "java.lang.ClassNotFoundException: com.kestrune.inhouseads2.InHouseAdsPlugin");
    }
    // `ActiveZelto` passes the error on as well; only the initialisation routine keeps it to
    // itself.
    EXPECT_THROW(provider.ActiveZelto("a;b;"), sdk::ServiceError);
}

TEST_F(CproFixture, InitialisationRoutineEndsOneSecondOfGameTimeLater) {
    auto& m = manager();
    InHouseCrossPromotionAndroid provider;
    const auto handle = m.startRoutine(provider.Initialize());
    // Already set when `startRoutine` returns, before any frame. Both plugin calls have been made
    // by then too, the identifier first and the key after it, so only the wait is left for later
    // frames.
    EXPECT_TRUE(provider.initialized);
    EXPECT_EQ(callNames(), (std::vector<std::string>{"SetAdsId", "InitialAds"}));
    // At 60 frames a second, 55 frames are about 0.92 s and the routine is still waiting; ten more
    // make about 1.08 s, and it has ended. The margin on both sides keeps the test from depending
    // on the exact frame.
    frames(55);
    EXPECT_TRUE(m.isRunning(handle));
    frames(10);
    EXPECT_FALSE(m.isRunning(handle));
}
