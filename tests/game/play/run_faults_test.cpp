// The run as a player meets it where it once went wrong: god-mode rows met before their group is
// current, the defenders ahead after a revival, a star taken after the win, and frames long
// enough to carry the runner through a zone in one step.
#include "engine/swept_zone.h"
#include "engine/tween.h"
#include "run_fixture.h"
#include "session/run_report.h"

#include <optional>
#include <set>

using namespace playtest;

namespace {

class RunFaults : public RunFixture {
protected:
    // Every placed group: pick-up holder at `holderX`, its defender far to the side.
    void layOutAhead(float holderX, float defenderX = 30) {
        for (auto& g : spawn().ObjectActive) {
            auto* r = g->getComponent<ResetEnemy>();
            if (r->isGod) continue;
            r->star->transform().setLocalPosition({holderX, 0, 0});
            r->enemy[0]->transform().setLocalPosition(
                {holderX + defenderX, ResetEnemy::kEnemyY, 0});
            r->targetMoveLeft->transform().setLocalPosition({defenderX, 0, 0});
            r->targetMoveRight->transform().setLocalPosition({defenderX, 0, 0});
        }
    }
    // How far `defender` stands ahead of the runner.
    float ahead(const engine::GameObject& defender) {
        return defender.transform().position().z - main().Player->transform().position().z;
    }
    // A fresh run of 14 beats, every defender far aside, on at short frames until the defender
    // met next stands more than `lo` and at most `hi` units ahead of the runner (below a unit:
    // the defender of the group just reached). `fingerDown`: a finger is put down at the start
    // (at x 540) and held. Returns it (null when none came).
    engine::GameObject* runUntilDefenderAhead(float lo, float hi, bool fingerDown = false) {
        trace.clear();
        data->songs.clear();
        begin(14, [&] { layOutAhead(3); });
        if (fingerDown) rt.input().pressFinger(1, {540, 500});
        engine::GameObject* defender = nullptr;
        const bool came = until([&] {
            layOutAhead(3);
            if (main().idbit < 2) return false;
            // Inside the beat window the group reached is the one met; before it, the next.
            defender = group(0).enemy[0].get();
            if (ahead(*defender) > 1.25f && lo < 1)
                defender = main().CheckCollision.empty() ? nullptr : main().CheckCollision[0].get();
            return defender && ahead(*defender) > lo && ahead(*defender) <= hi;
        });
        return came ? defender : nullptr;
    }
    // The characters of every god-mode row now placed or current.
    std::vector<engine::GameObject*> godCharacters() {
        std::vector<engine::GameObject*> out;
        auto add = [&](engine::GameObject* c) {
            if (c && c->activeInHierarchy() && c->getComponent<Enemy>()->isGod) out.push_back(c);
        };
        for (auto& g : spawn().ObjectActive)
            for (auto& c : g->getComponent<ResetEnemy>()->enemy)
                add(c.get());
        for (auto& c : main().CheckCollision)
            add(c.get());
        return out;
    }
};

} // namespace

TEST(SweptZone, MeetsWhatThePathCrossesAndKeepsTheZonesEdges) {
    struct Case {
        engine::Vec3 from, to;
        SweptZone zone;
        bool met;
    } cases[] = {
        {{0, 0, 5}, {0, 0, -5}, {1, 2}, true},        // straight through in one step
        {{0, 0, 5}, {0, 0, 1.5f}, {1, 2}, false},     // stops short
        {{3, 0, 5}, {3, 0, -5}, {1, 2}, false},       // passes beside
        {{2, 0, 5}, {2, 0, -5}, {1, 2}, false},       // on the open edge
        {{1, 0, 5}, {1, 0, -5}, {1, 1, true}, true},  // on the closed edge
        {{5, 0, 5}, {-5, 0, -5}, {1, 1}, true},       // diagonally through the middle
        {{5, 0, -5}, {-5, 0, 5}, {0.5f, 0.5f}, true}, // the other diagonal
        {{4, 0, 0.5f}, {4, 0, 0.5f}, {1, 2}, false},  // standing outside
        {{0, 0, 0.5f}, {0, 0, 0.5f}, {1, 2}, true},   // standing inside
        {{6, 0, 6}, {-1, 0, -8}, {1, 2}, false},      // crosses z = 0 already past x
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.from.x << "," << c.from.z << " -> " << c.to.x << "," << c.to.z);
        EXPECT_EQ(c.zone.met(c.from, c.to), c.met);
    }
}

// Where a path first comes into a zone: what grades a star taken in one long frame as the first
// short frame inside it would.
TEST(SweptZone, EntryIsWhereThePathFirstComesIn) {
    const SweptZone zone{.halfZ = 1, .halfX = 2, .inclusiveX = true};
    struct Case {
        engine::Vec3 from, to;
        std::optional<engine::Vec3> at;
    } cases[] = {
        {{0, 0, 5}, {0, 0, -5}, engine::Vec3{0, 0, 1}},            // through the near face
        {{1.5f, 0, 3}, {0, 0, -3}, engine::Vec3{1, 0, 1}},         // on the way to the middle
        {{4, 0, 0}, {0, 0, 0}, engine::Vec3{2, 0, 0}},             // from the side
        {{0.5f, 0, 0.5f}, {0, 0, 0}, engine::Vec3{0.5f, 0, 0.5f}}, // already inside
        {{3, 0, 5}, {3, 0, -5}, std::nullopt},                     // beside
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.from.x << "," << c.from.z << " -> " << c.to.x << "," << c.to.z);
        const auto at = zone.entry(c.from, c.to);
        ASSERT_EQ(at.has_value(), c.at.has_value());
        if (!at) continue;
        EXPECT_NEAR(at->x, c.at->x, 1e-5f);
        EXPECT_NEAR(at->z, c.at->z, 1e-5f);
    }
}

// Every character of a god-mode row that comes within the smash zone is smashed, also those of
// the rows after the first, which run towards the runner and meet it before their group is the
// current one.
TEST_F(RunFaults, GodModeSmashesEveryCharacterOfItsRowsThatTheAvatarMeets) {
    begin(40);
    dodge();
    ASSERT_TRUE(until([&] { return main().idbit == 8; }));
    fever();
    ASSERT_EQ(phase(), RunPhase::God);
    steerEachFrame([] { return 0.0f; }); // through the middle of the rows
    std::set<engine::GameObject*> metLastFrame;
    int met = 0;
    auto inZone = [&](engine::GameObject* c) {
        const engine::Vec3 d = c->transform().position() - main().Player->transform().position();
        return std::abs(d.z) < 1.5f && std::abs(d.x) < 2.5f;
    };
    while (phase() == RunPhase::God) {
        frames(1);
        // What stood in the zone at the end of the last frame has been smashed by now.
        for (engine::GameObject* c : metLastFrame)
            EXPECT_TRUE(c->getComponent<Enemy>()->flown)
                << c->name() << " at beat " << main().idbit;
        metLastFrame.clear();
        for (engine::GameObject* c : godCharacters())
            if (inZone(c) && !c->getComponent<Enemy>()->flown && metLastFrame.insert(c).second)
                ++met;
    }
    EXPECT_NE(phase(), RunPhase::Dead);
    // Five rows ran past the middle of the track: two or three characters of each were met.
    EXPECT_GE(static_cast<int>(events("smash").size()), std::max(met, 8));
}

// After a revival the defenders ahead stand where their groups laid them out: at least three
// units to the side of their pick-up, not all at the middle of the track.
TEST_F(RunFaults, RevivalKeepsTheLayoutOfTheGroupsAhead) {
    std::function<void()> watched;
    game.setShowRewardVideo(
        [&](std::function<void()> ok, std::function<void()>) { watched = std::move(ok); });
    begin(30);
    dodge();
    ASSERT_TRUE(until([&] { return main().idbit == 6; }));
    chase();
    ASSERT_TRUE(until([&] { return phase() == RunPhase::Dead; }));
    stopSteering();
    ASSERT_TRUE(until([&] { return ui().panelContinue->activeSelf(); }, 300));
    tap(widget("BtnContinue"));
    ASSERT_TRUE(watched);
    watched();
    ASSERT_TRUE(ui().panelContinue2->activeSelf());
    ASSERT_GE(spawn().ObjectActive.size(), 4u);
    int centred = 0;
    for (size_t i = 0; i < spawn().ObjectActive.size(); ++i) {
        auto* g = spawn().ObjectActive[i]->getComponent<ResetEnemy>();
        const float x = g->enemy[0]->transform().localPosition().x;
        const float holder = g->star->transform().localPosition().x;
        SCOPED_TRACE(testing::Message() << i << ": defender " << x << ", holder " << holder);
        // The random layout keeps the defender two units or more beside its pick-up.
        EXPECT_GE(std::abs(x - holder), 2 - 1e-4f);
        centred += x == 0 ? 1 : 0;
    }
    EXPECT_EQ(centred, 0);
}

// The last group stays current after the win, so its star can still be taken; it starts no god
// mode, which no beat would end.
TEST_F(RunFaults, AStarTakenAfterTheWinStartsNoGodMode) {
    begin(16);
    bool won = false;
    steerEachFrame([&] {
        layOutAhead(0);
        won = won || phase() == RunPhase::Won;
        return won ? 0.0f : 3.5f; // past every star until the win, then onto the last one
    });
    ui().beatGod = music().beatGod;
    ASSERT_TRUE(until([&] { return phase() == RunPhase::Won; }));
    ui().beat = ui().beatGod - 1; // the next star fills the fever bar
    ASSERT_TRUE(until([&] { return !events("pickup").empty() || !main().obStar; }, 60));
    ASSERT_EQ(events("pickup").size(), 1u);
    EXPECT_GT(events("pickup")[0]->frame, events("win")[0]->frame);
    EXPECT_FALSE(main().imGod);
    ASSERT_TRUE(until([&] { return !events("result").empty(); }, 600));
    EXPECT_TRUE(events("god_on").empty());
    EXPECT_FALSE(main().imGod);
}

// Long frames carry the runner several units a step; what it passes is still met: each star in
// its path is taken, and a defender in its path stops it at the defender's beat.
TEST_F(RunFaults, LongFramesMeetWhatThePathPasses) {
    std::vector<int> scores; // the same play at each frame length
    for (double frame : {1.0 / 60, 0.1, 0.2, 0.5}) {
        SCOPED_TRACE(frame);
        trace.clear();
        data->songs.clear();
        begin(14, [&] { layOutAhead(0); });
        const auto framesFor = [frame](double s) { return static_cast<int>(s / frame) + 1; };
        for (int i = 0; i < framesFor(4.0) && phase() != RunPhase::Won; ++i) {
            layOutAhead(0);
            frames(1, frame);
        }
        EXPECT_GE(static_cast<int>(events("pickup").size()), 7);
        for (auto* p : events("pickup"))
            EXPECT_EQ(p->text("grade"), "Perfect!");
        EXPECT_NE(phase(), RunPhase::Dead);
        scores.push_back(ui().score);

        // A defender standing in the path, where it stays (its slide ends where it stands; one
        // sliding already stops). The slide targets are beside the pick-up holder.
        for (auto& g : spawn().ObjectActive) {
            auto* r = g->getComponent<ResetEnemy>();
            engine::tween::kill(r->enemy[0]->transform());
            r->enemy[0]->transform().setLocalPosition({0, ResetEnemy::kEnemyY, 0});
            r->star->transform().setLocalPosition({3, 0, 0});
            // The targets' frame is kApproachScale track units to its one: -3 units of track.
            const engine::Vec3 stay{-3 / ResetEnemy::kApproachScale, ResetEnemy::kTargetY,
                                    ResetEnemy::kTargetZ};
            r->targetMoveLeft->transform().setLocalPosition(stay);
            r->targetMoveRight->transform().setLocalPosition(stay);
        }
        const int at = main().idbit;
        for (int i = 0; i < framesFor(1.0) && phase() != RunPhase::Dead; ++i)
            frames(1, frame);
        ASSERT_EQ(phase(), RunPhase::Dead);
        ASSERT_EQ(events("death").size(), 1u);
        EXPECT_LE(events("death")[0]->num("idbit"), at + 2);
    }
    // 10 frames a second score as 60 do, within a tenth (a beat more or less in the 4 s).
    ASSERT_EQ(scores.size(), 4u);
    EXPECT_GT(scores[0], 0);
    EXPECT_NEAR(scores[1], scores[0], 0.1 * scores[0]);
}

// A defender is met where it is during the frame, not where it was a frame before. At a tenth of
// a second a frame the runner comes from about two units short of the next group into its zone
// in one frame: a defender that steps out of the path in that frame is not met, one that steps
// in stops the runner in that same frame.
TEST_F(RunFaults, ADefenderIsMetWhereItMovesDuringTheFrame) {
    struct Case {
        const char* name;
        float fromX, toX; // where the defender slides in that frame, beside the avatar
        bool stopped;
    };
    for (const Case& c : {Case{"steps out", 0, -5, false}, Case{"steps in", -5, 0, true}}) {
        SCOPED_TRACE(c.name);
        // On at short frames until the next group is about 1.8 units ahead.
        engine::GameObject* defender = runUntilDefenderAhead(1.6f, 1.9f);
        ASSERT_NE(defender, nullptr);
        const float avatar = avatarX();
        engine::tween::kill(defender->transform());
        engine::Vec3 p = defender->transform().position();
        p.x = avatar + c.fromX;
        defender->transform().setPosition(p);
        p.x = avatar + c.toX;
        engine::tween::move(defender->transform(), p, 0.1).setEase(engine::Ease::Linear);
        frames(1, 0.1);
        ASSERT_LT(std::abs(ahead(*defender)), 1); // the runner came into the defender's zone
        EXPECT_EQ(phase() == RunPhase::Dead, c.stopped);
        frames(3, 0.1);
        EXPECT_EQ(events("death").size(), c.stopped ? 1u : 0u);
    }
}

// A stalled window hands the steering made during the stall over in one piece with one long frame.
// The avatar is then judged as steered while the stall lasted, within a 30 Hz frame of its start,
// not as dragged across the whole long frame through a defender's way: a player who steered out
// of the lane of a defender 2.3 units ahead (drawn outside its zone) lives, one who did not or who
// steered into it is tackled. A crossing within a short frame is still met on its whole path.
TEST_F(RunFaults, SteeringHandedInWithAStallIsMadeAsTheStallBegins) {
    struct Case {
        const char* name;
        double frame;   // seconds of the frame that carries the steering
        float ahead;    // units the defender stands ahead of the runner as it begins
        float defender; // the defender's place, from the avatar
        float steer;    // units the avatar is steered in that frame
        bool tackled;
    };
    for (const Case& c : {Case{"out, in a stall", 1.0 / 3, 2.3f, 1.0f, -2.5f, false},
                          Case{"stays, in a stall", 1.0 / 3, 2.3f, 1.0f, 0.0f, true},
                          Case{"in, in a stall", 1.0 / 3, 2.3f, 3.5f, 2.5f, true},
                          Case{"out, in a 30 Hz frame", 1.0 / 30, 1.2f, 1.0f, -2.5f, false},
                          Case{"across it, in a 60 Hz frame", 1.0 / 60, 0.3f, 1.9f, 3.8f, true}}) {
        SCOPED_TRACE(c.name);
        // The finger down, at short frames until the next group is a little more than `ahead`
        // away; every defender stands far aside but this one.
        engine::GameObject* defender = runUntilDefenderAhead(c.ahead, c.ahead + 0.3f, true);
        ASSERT_NE(defender, nullptr);
        engine::tween::kill(defender->transform());
        engine::Vec3 p = defender->transform().position();
        p.x = avatarX() + c.defender;
        defender->transform().setPosition(p);
        rt.input().moveFinger(1, {540 + c.steer * kPixelsPerUnit, 500});
        frames(1, c.frame);
        EXPECT_NEAR(avatarX() - p.x, c.steer - c.defender, 0.05f);
        EXPECT_EQ(phase() == RunPhase::Dead, c.tackled);
        frames(3, 1.0 / 60);
        EXPECT_EQ(events("death").size(), c.tackled ? 1u : 0u);
        rt.input().releaseFinger(1);
    }
}

// What the watcher shows: the beats reached of the beats the song had at the start, which god
// mode's deleted beat does not change, and a status word for where the run is.
TEST_F(RunFaults, WatcherKeepsTheBeatTotalThroughGodModeAndNamesTheStatus) {
    begin(30);
    EXPECT_EQ(CurrentRunProgress(rt).status, RunProgress::Status::Running);
    EXPECT_STREQ(StatusWord(CurrentRunProgress(rt).status), "running");
    dodge();
    ASSERT_TRUE(until([&] { return main().idbit == 8; }));
    const RunProgress before = CurrentRunProgress(rt);
    EXPECT_EQ(before.totalBeat, 30);
    EXPECT_EQ(before.beat, 8);
    fever(); // deletes beat 14 and skips beat 8
    ASSERT_EQ(main().totalBeat, 29);
    int last = before.beat;
    while (!runOver()) {
        frames(1);
        const RunProgress p = CurrentRunProgress(rt);
        EXPECT_EQ(p.totalBeat, 30);
        EXPECT_GE(p.beat, last);
        last = p.beat;
    }
    EXPECT_EQ(last, 30); // all of the song's beats, as planned
    chase();
    ASSERT_TRUE(until([&] { return !events("result").empty(); }, 600));
    EXPECT_EQ(CurrentRunProgress(rt).status, RunProgress::Status::Result);
}
