// The autoplay bot's choices: where it aims the avatar for one beat group, and its --bot text.
#include "game/scenes/autoplay.h"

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
