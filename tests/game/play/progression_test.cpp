// Beat progression: the spawner's schedule, the finish gate and the win, the hand-back of passed
// groups to the pool, the beat window and long frames, beat positions and ground recycling.
#include "engine/tween.h"
#include "run_fixture.h"

using namespace playtest;

namespace {

class Progression : public RunFixture {
protected:
    // A run the dodging bot plays without a fever (so no beat is skipped or deleted).
    void startWithoutFever(int beats, double gap = 0.5) {
        addSong(evenBeats(beats, gap));
        loadRun();
        dodge();
        startRun();
        ui().beatGod = 1000;
    }
    // Frame of the first trace event `name` whose `key` equals `value`.
    std::int64_t frameOf(const std::string& name, const std::string& key, int value) {
        for (auto* r : events(name))
            if (static_cast<int>(r->num(key)) == value) return r->frame;
        return -1;
    }
};

} // namespace

TEST_F(Progression, TwentyBeatsRequestGroupsUntilBeatFourteenThenGateAndWin) {
    startWithoutFever(20);
    std::int64_t gateFrame = -1;
    auto gateAway = [&] { return main().cotgon->transform().localPosition().z > 100; };
    ASSERT_TRUE(until([&] {
        if (gateFrame < 0 && !gateAway()) gateFrame = rt.time().frameCount;
        return phase() == RunPhase::Won;
    }));
    std::vector<int> expected;
    for (int i = 0; i < 20; ++i)
        expected.push_back(i);
    ASSERT_EQ(beatsReached(), expected);
    // Five groups at the start, then one per beat reached for beats 0 to 14: the group of beat
    // b + 5 is placed in the frame that reaches beat b.
    std::vector<int> spawned;
    for (auto* r : events("spawn"))
        spawned.push_back(static_cast<int>(r->num("beat")));
    EXPECT_EQ(spawned, expected);
    for (int b = 0; b < 15; ++b)
        EXPECT_EQ(frameOf("spawn", "beat", b + 5), frameOf("beat", "idbit", b)) << b;
    // The gate is placed 45 ahead when three beats remain, that is once beat 16 is reached.
    EXPECT_EQ(gateFrame, frameOf("beat", "idbit", 16));
    EXPECT_EQ(events("win").at(0)->frame, frameOf("beat", "idbit", 19));
    EXPECT_EQ(main().idbit, 20);
    EXPECT_TRUE(spawn().ObjectActive.empty());
}

TEST_F(Progression, PassedGroupGoesBackToThePoolOneBeatLater) {
    startWithoutFever(20);
    engine::ObjectPool& pool = *spawn().pool;
    const int idleAtStart = pool.idleCount(SpawnObject::kGroupPool);
    engine::GameObject* g0 = spawn().ObjectActive[0].get();
    engine::GameObject* g1 = spawn().ObjectActive[1].get();
    ASSERT_TRUE(until([&] { return main().idbit == 1; }));
    // Beat 0 reached: group 0 is held back, the group of beat 5 left the pool.
    EXPECT_EQ(main().delayObject.size(), 1u);
    EXPECT_EQ(main().delayObject[0].get(), g0);
    EXPECT_TRUE(g0->activeSelf());
    EXPECT_EQ(pool.idleCount(SpawnObject::kGroupPool), idleAtStart - 1);
    ASSERT_TRUE(until([&] { return main().idbit == 2; }));
    // Beat 1 reached: group 0 is back in the pool, group 1 is the one reached most recently.
    EXPECT_FALSE(g0->activeSelf());
    EXPECT_EQ(main().obTemp.get(), g1);
    EXPECT_EQ(main().delayObject.size(), 1u);
    EXPECT_EQ(main().delayObject[0].get(), g1);
    EXPECT_EQ(pool.idleCount(SpawnObject::kGroupPool), idleAtStart - 1);
    // Reused groups keep the pool at its size for the whole run.
    ASSERT_TRUE(until([&] { return phase() == RunPhase::Won; }));
    EXPECT_EQ(pool.totalCount(SpawnObject::kGroupPool), runscene::kGroupPoolSize);
}

TEST_F(Progression, BeatIsReachedInsideOneUnitNotAtIt) {
    startWithoutFever(10);
    const float p0 = spawn().posEnemy[0];
    beforeFrame = nullptr;
    // Place the runner exactly one unit before beat 0 with the speed held at 0 for a frame.
    main().speedZ = 0;
    main().TimeError = 0;
    main().transform().setPosition({0, 0, p0 - 1});
    frames(1);
    EXPECT_EQ(main().idbit, 0);
    main().transform().setPosition({0, 0, p0 - 0.999f});
    frames(1);
    EXPECT_EQ(main().idbit, 1);
}

TEST_F(Progression, OneLongFrameAcrossABeatStillReachesIt) {
    startWithoutFever(10);
    const float p1 = spawn().posEnemy[1];
    ASSERT_TRUE(until([&] { return main().idbit == 1; }));
    ASSERT_TRUE(until([&] { return main().RunnerZ() > p1 - 2; }));
    ASSERT_LT(main().RunnerZ(), p1 - 1);
    beforeFrame = nullptr;
    frames(1, 0.3); // 4.5 units: from before the window to past it
    EXPECT_GT(main().RunnerZ(), p1 + 1);
    EXPECT_EQ(main().idbit, 2);
    EXPECT_EQ(beatsReached().back(), 1);
}

TEST_F(Progression, RunOfLongFramesReachesEveryBeatAndIsWon) {
    addSong(evenBeats(20, 0.25)); // 3.75 units apart: 0.3 s frames cross more than one
    loadRun();
    startRun();
    ui().beatGod = 1000;
    // Keep the avatar out of every defender's way: this run is about the beats. A group is
    // tested from the frame its beat is reached, so the groups ahead move aside too, and their
    // defenders slide to places aside.
    auto aside = [](engine::GameObject* c) {
        if (!c) return;
        engine::tween::kill(c->transform());
        c->transform().setPosition({50, 0, c->transform().position().z});
    };
    for (int i = 0; i < 200 && !runOver(); ++i) {
        for (auto& c : main().CheckCollision)
            aside(c.get());
        for (auto& g : spawn().ObjectActive) {
            auto* group = g->getComponent<ResetEnemy>();
            for (auto& c : group->enemy)
                aside(c.get());
            aside(group->targetMoveLeft.get());
            aside(group->targetMoveRight.get());
        }
        frames(1, 0.3);
    }
    EXPECT_EQ(phase(), RunPhase::Won);
    std::vector<int> expected;
    for (int i = 0; i < 20; ++i)
        expected.push_back(i);
    EXPECT_EQ(beatsReached(), expected);
}

TEST_F(Progression, BeatPositionsAreTheGapsTimesTheSpeed) {
    addSong("0.5#1.2#1.6#2.6#3.6#4.6", 0.1f); // gaps 0.5, 0.7, 0.4, 1, 1, 1
    loadRun();
    frames(1);
    const std::vector<float> expected{7.5f, 18, 24, 39, 54, 69};
    ASSERT_EQ(spawn().posEnemy.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(spawn().posEnemy[i], expected[i], 1e-4);
    // Five groups ahead at their beats; the spawner's index is four.
    ASSERT_EQ(spawn().ObjectActive.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(spawn().ObjectActive[i]->transform().position().z, expected[i], 1e-4);
    EXPECT_EQ(spawn().idbit, 4);
    EXPECT_EQ(spawn().dem, 5);
    // A request with the index at the beat count places nothing but still counts.
    spawn().idbit = spawn().totalBeat;
    spawn().SpawnEnemy();
    EXPECT_EQ(spawn().ObjectActive.size(), 5u);
    EXPECT_EQ(spawn().idbit, spawn().totalBeat + 1);
}

TEST_F(Progression, GroundPiecesRecycleAheadOfTheRunner) {
    startWithoutFever(80);
    auto& pieces = spawn().pooledObjectsGround;
    engine::GameObject* first = pieces[0].get();
    engine::GameObject* last = pieces.back().get();
    const engine::Vec3 end = last->child(1).transform().position();
    // The recycle marker is the start of the third piece.
    EXPECT_EQ(main().posGround, pieces[2]->child(2).transform().position());
    ASSERT_TRUE(until([&] { return pieces.back().get() == first; }));
    EXPECT_EQ(first->transform().position(), end); // at the former last piece's far end
    EXPECT_GT(main().RunnerZ(), end.z - 3 * runscene::kGroundLength);
    ASSERT_TRUE(until([&] { return main().RunnerZ() > 400; }));
    // Pitch always lies ahead of the runner.
    EXPECT_GT(pieces.back()->child(1).transform().position().z, main().RunnerZ() + 60);
}
