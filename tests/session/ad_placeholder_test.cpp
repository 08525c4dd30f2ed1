// The ads' placeholder panel: it is drawn while the local mediation service shows an ad, counts
// down, and its close button (tapped like a finger would) lets the service deliver the ad's
// close and a video's reward; without a player to close it (headless) it goes with the service's
// own close.
#include "session/ad_placeholder.h"

#include "engine/draw_list.h"
#include "engine/input.h"
#include "engine/runtime.h"
#include "engine/screen.h"
#include "engine/services_test_util.h"
#include "engine/ui.h"
#include "game/scenes/ui_build.h"
#include "sdk/event_log.h"
#include "sdk/mediation_sdk.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using Seen = std::vector<std::string>;

struct Placeholder : ::testing::TestWithParam<bool> {
    testutil::TempDir dir;
    sdk::EventLog log{dir.path()};
    double now = 0;
    sdk::LocalMediationSdk ads{log, options(), [this] { return now; }};
    engine::Runtime rt;
    AdPlaceholder* panel = nullptr;
    Seen seen;
    std::vector<sdk::Connection> connections;

    static sdk::MediationOptions options() {
        sdk::MediationOptions o;
        o.userCloses = GetParam();
        return o;
    }

    Placeholder() {
        engine::Screen::setSize(1080, 1920);
        rt.createObject("EventSystem").addComponent<engine::EventSystem>();
        panel = &AdPlaceholder::Place(rt, ads);
        auto& e = ads.events();
        auto note = [this](const char* name) { return [this, name] { seen.push_back(name); }; };
        connections.push_back(e.interstitialClosed.connect(note("closed")));
        connections.push_back(e.rewardedVideoEnded.connect(note("rvEnded")));
        connections.push_back(e.rewardedVideoRewarded.connect(
            [this](const sdk::Placement&) { seen.push_back("rvRewarded"); }));
        connections.push_back(e.rewardedVideoClosed.connect(note("rvClosed")));
        const std::array units{sdk::AdUnit::Interstitial, sdk::AdUnit::RewardedVideo};
        ads.init("app-key", units);
        ads.loadInterstitial();
        forSeconds(1);
    }
    // Frames of 0.1 s: the service's pump (as the service host does), then the frame.
    void forSeconds(double s) {
        for (int i = 0; i < static_cast<int>(s * 10 + 0.5); ++i) {
            now += 0.1;
            ads.pump();
            rt.step(0.1);
        }
    }
    void tapClose() {
        const engine::Vec2 at = scenes::ScreenCentre(*panel->closeButton);
        rt.input().pressFinger(0, at);
        rt.step(0.02);
        rt.input().releaseFinger(0);
        rt.step(0.02);
    }
    bool drawn(const engine::GameObject& go) { return rt.drawList().draws(go); }
};

struct Case {
    const char* name;
    sdk::AdUnit unit;
    double seconds;
    const char* title;
    Seen delivered;
};

TEST_P(Placeholder, IsDrawnWhileAnAdShowsAndClosingDeliversItsEnd) {
    const bool userCloses = GetParam();
    const Case cases[] = {
        {"interstitial", sdk::AdUnit::Interstitial, 1, "Advertisement", {"closed"}},
        {"rewarded video",
         sdk::AdUnit::RewardedVideo,
         2,
         "Rewarded video",
         {"rvEnded", "rvRewarded", "rvClosed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        ASSERT_FALSE(drawn(*panel->panel));
        if (c.unit == sdk::AdUnit::Interstitial)
            ads.showInterstitial();
        else
            ads.showRewardedVideo();
        forSeconds(0.2);
        ASSERT_TRUE(drawn(*panel->panel));
        EXPECT_NE(rt.drawList().findText(c.title), nullptr);
        EXPECT_NE(rt.drawList().findText("AD"), nullptr);
        EXPECT_FALSE(drawn(*panel->closeButton));
        // The panel lies over everything and takes the touches while it shows.
        const engine::Vec2 middle{540, 960};
        EXPECT_EQ(engine::EventSystem::raycast(rt, middle)->name(), "Panel");
        forSeconds(c.seconds - 0.5);
        EXPECT_TRUE(seen.empty()) << seen.front();
        forSeconds(0.5);
        if (!userCloses) {
            // Nobody closes it: it went with the service's own close.
            EXPECT_EQ(seen, c.delivered);
            EXPECT_FALSE(drawn(*panel->panel));
            continue;
        }
        EXPECT_TRUE(seen.empty());
        ASSERT_TRUE(drawn(*panel->closeButton));
        EXPECT_NE(rt.drawList().findText("CLOSE"), nullptr);
        tapClose();
        EXPECT_EQ(seen, c.delivered);
        EXPECT_FALSE(drawn(*panel->panel));
        EXPECT_FALSE(ads.shownPlaceholder().has_value());
        forSeconds(1); // the next video loads
    }
}

// Only a player closes a placeholder early.
struct PlayerCloses : Placeholder {};

TEST_P(PlayerCloses, ARewardedVideoClosedBeforeItsEndGivesNoReward) {
    ads.showRewardedVideo();
    forSeconds(1);
    ASSERT_TRUE(ads.closePlaceholder());
    EXPECT_EQ(seen, Seen{"rvClosed"});
    forSeconds(0.1);
    EXPECT_FALSE(drawn(*panel->panel));
    // An interstitial cannot be closed before its time.
    ads.showInterstitial();
    forSeconds(0.5);
    EXPECT_FALSE(ads.closePlaceholder());
    EXPECT_TRUE(drawn(*panel->panel));
}

INSTANTIATE_TEST_SUITE_P(Early, PlayerCloses, ::testing::Values(true));
INSTANTIATE_TEST_SUITE_P(ClosedBy, Placeholder, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "Player" : "Itself"; });

} // namespace
