// The autoplay bot's choices: where it aims the avatar for one beat group, its plan over the
// next looks, and its --bot text.
#include "bot/autoplay.h"
#include "bot/autoplay_plan.h"
#include "engine/swept_zone.h"

#include <gtest/gtest.h>

#include <cmath>

namespace playtest {
namespace {

using Bot = AutoplayBot;
using View = AutoplayBot::GroupView;
constexpr float kRange = 3.59f;

View starWithDefender(float star, float from, float to) {
    View v;
    v.pickup = true;
    v.pickupX = star;
    v.defender = true;
    v.defenderFrom = from;
    v.defenderTo = to;
    v.defenderEntryEnd = from;
    v.untilWindow = 1;
    return v;
}

float distanceTo(float x, float a, float b) {
    const float lo = std::min(a, b), hi = std::max(a, b);
    return x < lo ? lo - x : x > hi ? x - hi : 0.0f;
}

TEST(AutoplayAim, TakesTheStarAsCloseAsTheDefenderAllows) {
    struct Case {
        const char* name;
        View view;
        float current;
        float maxFromStar; // 1: perfect zone, 2: good zone
    };
    const Case cases[] = {
        {"defender far away", starWithDefender(0, 3.4f, 3.2f), 0, 1},
        {"defender closing from the right", starWithDefender(0, 1.6f, 1.0f), 2, 1.95f},
        {"defender closing from the left", starWithDefender(-1, -2.5f, -1.5f), -3, 1.95f},
        {"star near the edge, defender inside", starWithDefender(3, 0.5f, 0.9f), 0, 1},
    };
    for (const Case& c : cases)
        for (bool lateDodge : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.name << (lateDodge ? ", late dodge" : ""));
            View v = c.view;
            v.lateDodge = lateDodge;
            const float x = Bot::AimFor(v, Bot::Intent::TakePickup, c.current, kRange);
            EXPECT_LE(std::abs(x - v.pickupX), c.maxFromStar);
            // Clear where the pick-up is taken; without a late dodge for the whole window.
            EXPECT_GE(distanceTo(x, v.defenderFrom, lateDodge ? v.defenderEntryEnd : v.defenderTo),
                      2.0f);
            EXPECT_LE(std::abs(x), kRange);
        }
}

TEST(AutoplayAim, KeepsClearWhenTheStarCannotBeTakenSafely) {
    // The defender sits on the star: no safe place within its reach.
    View v = starWithDefender(0, 0.3f, 0.3f);
    const float x = Bot::AimFor(v, Bot::Intent::TakePickup, 0, kRange);
    EXPECT_GE(distanceTo(x, 0.3f, 0.3f), 2.0f);
}

TEST(AutoplayAim, DoesNotCrossTheDefenderOnceTheGroupIsMet) {
    View v = starWithDefender(0, 1.0f, 1.0f);
    v.pickup = false;
    v.committed = true;
    v.untilWindow = 0;
    // Standing just clear on the right; going left would cross the defender.
    EXPECT_FLOAT_EQ(Bot::AimFor(v, Bot::Intent::TakePickup, 3.1f, kRange), 3.1f);
    // Early enough, crossing is fine when it is quick.
    v.committed = false;
    v.untilWindow = 0.5f;
    v.sidewaysSpeed = 50;
    v.defenderFrom = v.defenderTo = 2.5f;
    const float x = Bot::AimFor(v, Bot::Intent::TakePickup, 3.5f, kRange);
    EXPECT_LT(x, 0.3f);
}

TEST(AutoplayAim, AvoidsPickupsAndHitsTheDefenderWhenAsked) {
    View v = starWithDefender(0, 1.4f, 0.4f);
    const float avoid = Bot::AimFor(v, Bot::Intent::AvoidPickup, 0, kRange);
    EXPECT_GT(std::abs(avoid - 0), 2.0f);
    EXPECT_GE(distanceTo(avoid, 0.4f, 1.4f), 2.0f);
    const float hit = Bot::AimFor(v, Bot::Intent::HitDefender, -3, kRange);
    EXPECT_LT(std::abs(hit - 0.4f), 2.0f); // inside the defender's zone at the end of the window
    EXPECT_GT(std::abs(hit - 0.0f), 2.0f); // and out of the star's reach
    View god;
    god.godLayout = true;
    god.characters = {2.5f, -1.5f, -3.5f};
    EXPECT_FLOAT_EQ(Bot::AimFor(god, Bot::Intent::TakePickup, -1, kRange), -1.5f);
}

// A star the defender closes on: taken in the perfect zone when the defender is clear as the
// window opens and a dodge to clear ground is near; without a late dodge only where the place
// stays clear for the whole window.
TEST(AutoplayAim, TakesThePerfectZoneWithALateDodgeWhereTheDefenderAllows) {
    View v = starWithDefender(0, 2.4f, 0.4f); // slides from 2.4 to 0.4 over the window
    v.defenderEntryEnd = 2.3f;
    const float late = Bot::AimFor(v, Bot::Intent::TakePickup, -1, kRange);
    EXPECT_LE(std::abs(late), 1.0f);
    EXPECT_GE(distanceTo(late, v.defenderFrom, v.defenderEntryEnd), 2.2f);
    v.lateDodge = false;
    const float safe = Bot::AimFor(v, Bot::Intent::TakePickup, -1, kRange);
    EXPECT_GE(distanceTo(safe, 2.4f, 0.4f), 2.0f);
    EXPECT_GT(std::abs(safe), 1.0f); // no perfect zone then
    // A defender right beside the star as the window opens: no perfect zone at all.
    View close = starWithDefender(0, 1.2f, 0.4f);
    close.defenderEntryEnd = 1.1f;
    const float x = Bot::AimFor(close, Bot::Intent::TakePickup, -1, kRange);
    EXPECT_GE(distanceTo(x, 1.2f, 1.1f), 2.2f);
}

// ---------------------------------------------------------------- the plan over the next looks

// A one-frame-a-look plan (10 frames a second): the runner goes 1.5 units a frame.
FramePlan longFrames(float reach) {
    FramePlan plan;
    plan.x = 0;
    plan.z = 0;
    plan.step = 1.5f;
    plan.reach = reach;
    plan.range = 3.59f;
    plan.frames = 8;
    return plan;
}

FramePlan::Group group(float z, float star) {
    FramePlan::Group g;
    g.z = z;
    g.pickup = true;
    g.pickupX = star;
    return g;
}

// The defender, at `from` now, slides on by `pace` a look and stops at `stop`.
void slide(FramePlan::Group& g, float from, float pace, float stop) {
    g.defender = true;
    for (size_t k = 0; k < g.defenderX.size(); ++k) {
        const float at = from + pace * static_cast<float>(k);
        g.defenderX[k] = pace > 0 ? std::min(at, stop) : std::max(at, stop);
    }
}

// Whether the route meets a group's defender as the game tests a long frame: the avatar's path
// over the frame against the defender's over the same frame, while its group is the one met
// (reached, and the next one not yet).
bool meets(const FramePlan& plan, const std::vector<float>& route, size_t index) {
    const FramePlan::Group& g = plan.groups[index];
    const float nextZ = index + 1 < plan.groups.size() ? plan.groups[index + 1].z : 1e9f;
    float from = plan.x;
    for (size_t j = 0; j < route.size(); ++j) {
        const float za = plan.z + plan.step * static_cast<float>(j), zb = za + plan.step;
        const float to = route[j];
        if (zb > g.z - 1 && za <= nextZ - 1) {
            if (SweptZone{.halfZ = 1, .halfX = 2}.met({g.defenderX[j] - from, 0, g.z - za},
                                                      {g.defenderX[j + 1] - to, 0, g.z - zb}))
                return true;
        }
        from = to;
    }
    return false;
}

TEST(AutoplayPlan, TakesAStarInThePerfectZoneWhereTheDefenderLeavesRoom) {
    FramePlan plan = longFrames(5.4f);
    plan.groups = {group(4, 2.5f)};
    slide(plan.groups[0], -3.4f, 0, -3.4f); // far on the other side
    plan.next();
    ASSERT_EQ(plan.route().size(), 8u);
    EXPECT_GE(plan.bestValue(), 2 - 0.2f);          // Perfect, and little moving
    EXPECT_LE(std::abs(plan.route()[2] - 2.5f), 1); // there as the group is met (frame 2)
    EXPECT_FALSE(meets(plan, plan.route(), 0));
}

// A star at the edge that the following group's defender closes in on as that group is met,
// with a slow hand: the plan takes the star only on a route that leaves the edge in time, and
// never one that meets either defender; without that group it stays at the edge.
TEST(AutoplayPlan, LeavesTheEdgeBeforeTheNextDefenderClosesIt) {
    FramePlan plan = longFrames(1.2f);
    plan.x = 2.5f;
    plan.groups = {group(3, 3.0f), group(5.5f, 3.3f)};
    slide(plan.groups[0], -3.5f, 0, -3.5f);
    slide(plan.groups[1], 0.4f, 0.9f, 3.0f); // at its stop beside its star as it is met
    plan.next();
    EXPECT_GT(plan.bestValue(), FramePlan::kDeath / 2);
    for (size_t i = 0; i < plan.groups.size(); ++i)
        EXPECT_FALSE(meets(plan, plan.route(), i)) << "group " << i;
    ASSERT_GE(plan.route().size(), 4u);
    EXPECT_LT(plan.route()[3], 1.0f); // clear of the second defender's stop as it is met

    FramePlan alone = plan;
    alone.groups.pop_back();
    alone.next();
    EXPECT_GE(alone.bestValue(), 1); // the star is taken
    EXPECT_FALSE(meets(alone, alone.route(), 0));
    EXPECT_GT(alone.route()[3], 1.0f); // with nothing to leave the edge for, it does not move far
}

// A defender that slides across the track in a frame or two: the plan keeps clear of its whole
// course, and where no place is clear without the margins it keeps, it takes the nearest
// escape rather than a certain death.
TEST(AutoplayPlan, KeepsClearOfADefenderSlidingAcrossWithinAFrame) {
    for (float pace : {2.5f, -2.5f, 4.0f}) {
        SCOPED_TRACE(pace);
        FramePlan plan = longFrames(5.4f);
        plan.x = pace > 0 ? 2.0f : -2.0f; // where it is heading
        plan.groups = {group(3.5f, 0)};
        slide(plan.groups[0], pace > 0 ? -3.4f : 3.4f, pace, pace > 0 ? 3.2f : -3.2f);
        plan.next();
        EXPECT_GT(plan.bestValue(), FramePlan::kDeath / 2);
        EXPECT_FALSE(meets(plan, plan.route(), 0));
    }
}

TEST(AutoplayPlan, LeavesPickupsWhenAskedTo) {
    FramePlan plan = longFrames(5.4f);
    plan.groups = {group(4, 0.5f), group(8, -1.0f)};
    plan.next();
    EXPECT_GE(plan.bestValue(), 4 - 0.3f); // both, in the perfect zone
    plan.avoidPickups = true;
    plan.next();
    EXPECT_GT(plan.bestValue(), -1); // neither (each would cost more than any move)
}

// A star whose perfect zone leaves room beside its defender's stop only in a strip a few
// tenths wide: the plan stands in it as the group is met (in the perfect zone, clear of the
// defender's margins), wherever the avatar starts.
TEST(AutoplayPlan, FindsTheNarrowStripOfThePerfectZoneBesideTheDefendersStop) {
    for (float start : {-3.0f, 0.0f, 3.0f}) {
        SCOPED_TRACE(start);
        FramePlan plan = longFrames(5.4f);
        plan.x = start;
        constexpr float kStar = 0.5f, kStop = kStar + 1.8f; // stopped 1.8 beside the star
        plan.groups = {group(4.5f, kStar)};
        slide(plan.groups[0], kStop, 0, kStop);
        plan.next();
        ASSERT_EQ(plan.route().size(), 8u);
        EXPECT_GE(plan.bestValue(), 2 - 0.15f); // Perfect, no margin given up
        EXPECT_FALSE(meets(plan, plan.route(), 0));
        // Met in frames 2 and 3: inside the perfect zone, beyond the defender and its margins.
        for (size_t look : {2u, 3u}) {
            EXPECT_LE(std::abs(plan.route()[look] - kStar), 1.0f) << "look " << look;
            EXPECT_GE(kStop - plan.route()[look], 2.35f) << "look " << look;
        }
    }
}

// A look later with nothing new seen, the plan goes on as planned; a star that comes into the
// plan's reach is planned for at once.
TEST(AutoplayPlan, GoesOnWithItsPlanUntilSomethingNewIsSeen) {
    FramePlan plan = longFrames(5.4f);
    plan.x = -1;
    plan.groups = {group(6, 1.5f)};
    slide(plan.groups[0], -2.5f, 0, -2.5f);
    plan.next();
    const std::vector<float> first = plan.route();
    ASSERT_EQ(first.size(), 8u);
    ASSERT_GE(plan.bestValue(), 2 - 0.15f);

    // A look on: the runner a step further, the avatar where the plan put it.
    FramePlan later = plan;
    later.x = first[0];
    later.z += later.step;
    later.next();
    ASSERT_EQ(later.route().size(), 8u);
    for (size_t k = 0; k + 1 < first.size(); ++k)
        EXPECT_FLOAT_EQ(later.route()[k], first[k + 1]) << "look " << k;
    EXPECT_FALSE(meets(later, later.route(), 0));

    // The same look, with another group's star seen near the far edge: taken as well.
    FramePlan seen = plan;
    seen.x = first[0];
    seen.z += seen.step;
    seen.groups.push_back(group(9.5f, -3.0f));
    seen.next();
    EXPECT_GE(seen.bestValue(), 2 * 2 - 0.3f);
    ASSERT_GE(seen.route().size(), 6u);
    EXPECT_LE(std::abs(seen.route()[5] + 3.0f), 1.0f); // there as that group is met
    EXPECT_FALSE(meets(seen, seen.route(), 0));
}

TEST(AutoplayOptions, BotTexts) {
    struct Case {
        const char* text;
        bool ok;
        AutoplayOptions::Mode mode;
        int beat;
    };
    for (const Case& c : {Case{"win", true, AutoplayOptions::Mode::Win, 0},
                          Case{"average", true, AutoplayOptions::Mode::Average, 0},
                          Case{"die:0", true, AutoplayOptions::Mode::Die, 0},
                          Case{"die:37", true, AutoplayOptions::Mode::Die, 37},
                          Case{"die:", false, {}, 0}, Case{"die:-1", false, {}, 0},
                          Case{"die:1x", false, {}, 0}, Case{"die:99999999999", false, {}, 0},
                          Case{"lose", false, {}, 0}, Case{"", false, {}, 0}}) {
        SCOPED_TRACE(c.text);
        AutoplayOptions o;
        std::string error;
        EXPECT_EQ(ParseBotMode(c.text, o, error), c.ok);
        if (c.ok) {
            EXPECT_EQ(o.mode, c.mode);
            EXPECT_EQ(o.dieBeat, c.beat);
        } else {
            EXPECT_NE(error.find("--bot"), std::string::npos);
        }
    }
}

} // namespace
} // namespace playtest
