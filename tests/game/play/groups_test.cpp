// Beat groups and their characters: random layout, approach, the god-mode row, resets with the
// shield beat and the narrowing approach targets, character events, smash, and the run's look.
#include "run_fixture.h"

#include "game/run/event_dispatcher.h"
#include "game/run/scenery.h"

using namespace playtest;
using Observer::EventDispatcherExtension;
using Observer::EventID;

namespace {

// The fixture plays a 30-beat song and lets the tests drive single groups by index, so most of
// them call a group's methods directly instead of waiting for the run to do it.
class Groups : public RunFixture {
protected:
    void SetUp() override {
        addSong(evenBeats(30));
        loadRun();
        frames(2); // the groups' start steps have run
    }
    // The x is relative to the parent, so limits such as 3 and 3.5 hold wherever the group stands
    // in the world.
    float localX(engine::GameObject& go) { return go.transform().localPosition().x; }
};

} // namespace

TEST_F(Groups, FirstCharacterStartsThreeUnitsBesideThePickupOnTheRoomierSide) {
    ResetEnemy& g = group(0);
    engine::GameObject& first = *g.enemy[0];
    // The two bounds may come in either order, because star + 3 passes 3.5 once the pick-up is
    // right of 0.5. With star = 1 the plus range is 4 to 3.5, read here as 3.5 to 4. The 1e-5
    // absorbs float rounding.
    auto between = [](float x, float a, float b) {
        return x >= std::min(a, b) - 1e-5f && x <= std::max(a, b) + 1e-5f;
    };
    bool plusSide = false, minusSide = false;
    // Each pass draws the layout anew. One draw can show only one side, so many are needed before
    // both flags can be set.
    for (int i = 0; i < 400; ++i) {
        g.RandomPosition();
        const float star = g.posXStar, x = localX(first);
        ASSERT_EQ(localX(*g.star), star);
        ASSERT_TRUE(between(star, -3, 3));
        // From 3 beyond the pick-up to the track's edge at 3.5, on the side with more room (a
        // drawn side near the centre, where the range can come out reversed).
        const bool plus = between(x, star + 3, 3.5f), minus = between(x, -3.5f, star - 3);
        // At star = -2 the plus side runs from 1 to 3.5, while the minus side would start at -5,
        // already past the edge at -3.5. Only the plus side is accepted here.
        if (star <= -1.5f) {
            ASSERT_TRUE(plus) << star << " " << x;
        }
        if (star >= 1.5f) {
            ASSERT_TRUE(minus) << star << " " << x;
        }
        ASSERT_TRUE(plus || minus) << star << " " << x;
        // Only centred pick-ups count, since further out the side is forced and proves nothing
        // about the draw. The two ranges cannot both match: plus stays above 1.5 and minus below
        // -1.5.
        if (std::abs(star) < 1.5f) (plus ? plusSide : minusSide) = true;
        EXPECT_FLOAT_EQ(first.transform().localPosition().y, ResetEnemy::kEnemyY);
        // It faces the pick-up.
        engine::Vec3 to = g.star->transform().position() - first.transform().position();
        // The dot product of two unit vectors is the cosine of their angle, so 0.999 allows about
        // 2.5 degrees.
        EXPECT_GT(engine::Vec3::dot(first.transform().forward(), to.normalized()), 0.999f);
    }
    EXPECT_TRUE(plusSide && minusSide); // a centred pick-up draws the side
}

TEST_F(Groups, GodRowStepsByTwoAndTurnsAtFour) {
    ResetEnemy& g = group(1);
    for (int round = 0; round < 2; ++round) { // the same row again after a reset
        // The other places are counted from the first character, so its x is pinned to make the
        // row predictable.
        g.enemy[0]->transform().setLocalPosition({0.5f, ResetEnemy::kEnemyY, 0});
        g.ChangeGodEnemy();
        EXPECT_TRUE(g.isGod);
        EXPECT_FALSE(g.star->activeSelf()); // no pick-up in god mode
        // From 0.5 the row goes right to 2.5. The next step would be 4.5, past 4, so it continues
        // left of the first character at -1.5 and keeps going down by 2. The table has five
        // entries, so a larger group needs more of them.
        const float expected[] = {0.5f, 2.5f, -1.5f, -3.5f, -5.5f};
        for (int i = 0; i < runscene::kEnemiesPerGroup; ++i) {
            engine::GameObject& e = *g.enemy[static_cast<size_t>(i)];
            EXPECT_FLOAT_EQ(localX(e), expected[i]) << i;
            EXPECT_TRUE(e.activeSelf());
            EXPECT_TRUE(e.getComponent<Enemy>()->isGod);
        }
        g.ResetDefault();
        EXPECT_FALSE(g.isGod);
        for (int i = 1; i < runscene::kEnemiesPerGroup; ++i)
            EXPECT_FALSE(g.enemy[static_cast<size_t>(i)]->activeSelf());
        EXPECT_FALSE(g.enemy[0]->getComponent<Enemy>()->isGod);
    }
}

TEST_F(Groups, EveryResetNarrowsTheTargetsDownToAQuarter) {
    ResetEnemy& g = group(2);
    // The first reset below expects 0.40, the value before any narrowing, so an earlier reset
    // would shift the whole series.
    ASSERT_FLOAT_EQ(spawn()._hard, 0.4f); // no reset yet: first activations leave groups as built
    for (int reset = 1; reset <= 20; ++reset) {
        g.ResetDefault();
        // The gap is 0.40 after reset 1 and 0.25 after reset 16. Resets 17 to 20 check that it
        // stays at that floor.
        const float gap = std::max(0.25f, 0.41f - 0.01f * static_cast<float>(reset));
        EXPECT_NEAR(localX(*g.targetMoveRight), gap, 1e-4) << reset;
        EXPECT_NEAR(localX(*g.targetMoveLeft), -gap, 1e-4) << reset;
        EXPECT_FLOAT_EQ(g.targetMoveRight->transform().localPosition().y, ResetEnemy::kTargetY);
    }
}

TEST_F(Groups, TheShieldBeatGroupCarriesTheShieldItem) {
    ResetEnemy& g = group(0);
    // Going on, off and on again shows that a reset also takes the shield item away and can bring
    // it back.
    for (bool shieldBeat : {true, false, true}) {
        // A group counts as the shield's when its beatSoda equals the spawner's idbit at the
        // reset; adding 7 simply makes them differ.
        g.beatSoda = shieldBeat ? spawn().idbit : spawn().idbit + 7;
        g.ResetDefault();
        EXPECT_EQ(g.star->child(0).name(), shieldBeat ? "soda" : "star");
        EXPECT_EQ(g.soda->activeSelf(), shieldBeat);
        EXPECT_EQ(g.sao->activeSelf(), !shieldBeat);
        EXPECT_EQ(g.vong->child(4).activeSelf(), shieldBeat);
    }
}

TEST_F(Groups, InARunTheGroupAfterTheShieldBeatIndexShowsTheShield) {
    dodge();
    startRun();
    ui().beatGod = 1000;
    const int beatSoda = music().beatSoda;
    // Once idbit is one past beatSoda, the group laid for that index is the newest, at the back of
    // the active list.
    ASSERT_TRUE(until([&] { return spawn().idbit == beatSoda + 1; }));
    engine::GameObject& placed = *spawn().ObjectActive.back();
    EXPECT_EQ(placed.child(1).child(0).name(), "soda");
    EXPECT_EQ(spawn().ObjectActive.size(), 5u);
    // It becomes current at its beat and offers the shield item.
    ASSERT_TRUE(until([&] { return main().idbit == beatSoda + 2; }));
    EXPECT_FALSE(main().isStar);
}

TEST_F(Groups, DefenderReachesItsTargetJustAfterTheRunnerReachesTheBeat) {
    dodge();
    startRun();
    ui().beatGod = 1000;
    ASSERT_TRUE(until([&] { return main().idbit == 3; }));
    ResetEnemy& g = group(0); // beat 3's group: approaching now, over the gap to beat 3
    engine::GameObject& first = *g.enemy[0];
    const float startX = first.transform().position().x;
    // The side on which the character starts decides which of the two targets it runs to.
    const bool right = startX > g.star->transform().position().x;
    const engine::Vec3 target =
        (right ? g.targetMoveRight : g.targetMoveLeft)->transform().position();
    seconds(0.15);
    EXPECT_FLOAT_EQ(first.transform().position().x, startX); // it waits 0.2 s first
    // Because of the late start it is still short of its target when the beat comes. The further
    // 0.25 s covers the 0.2 s delay with a little to spare.
    ASSERT_TRUE(until([&] { return main().idbit == 4; }));
    EXPECT_NE(first.transform().position().x, target.x);
    seconds(0.25);
    EXPECT_NEAR(first.transform().position().x, target.x, 1e-4);
    EXPECT_NEAR(first.transform().position().z, target.z, 1e-4);
}

TEST_F(Groups, GodGroupCharactersRunAtTheRunner) {
    ResetEnemy& g = group(1);
    g.ChangeGodEnemy();
    g.MoveToPlayer(0.5f);
    // The move covers 10 units in 0.5 s, so half the time gives -5. The 0.2 tolerance is 0.01 s of
    // travel.
    seconds(0.25);
    for (auto& e : g.enemy)
        EXPECT_NEAR(e->transform().localPosition().z, -5, 0.2f);
    // At 0.55 s the move is over, and the exact -10 shows that it does not overshoot.
    seconds(0.3);
    for (auto& e : g.enemy)
        EXPECT_FLOAT_EQ(e->transform().localPosition().z, -10);
}

TEST_F(Groups, FallenCharacterIgnoresIdleButFollowsRun) {
    frames(10); // the run controller's first idle post has gone out
    Enemy& fallen = *group(0).enemy[0]->getComponent<Enemy>();
    Enemy& standing = *group(1).enemy[0]->getComponent<Enemy>();
    EXPECT_EQ(standing.anim->currentName(), "idle");
    fallen.Fall();
    EXPECT_TRUE(fallen.check);
    EXPECT_FALSE(fallen.gameObject().child(0).activeSelf());
    EXPECT_EQ(fallen.anim->currentName(), "Fall");
    auto* poster = &main();
    EventDispatcherExtension::PostEvent(poster, EventID::OnChangeAnimDance);
    EXPECT_EQ(standing.anim->currentName(), "Dance");
    EventDispatcherExtension::PostEvent(poster, EventID::OnChangeAnimIdle);
    EXPECT_EQ(fallen.anim->currentName(), "Dance"); // dance reached it; idle does not
    EXPECT_EQ(standing.anim->currentName(), "idle");
    EventDispatcherExtension::PostEvent(poster, EventID::OnChangeAnimRun);
    EXPECT_EQ(fallen.anim->currentName(), "MainRun");
    // A group resting in the pool still hears the events.
    engine::GameObject& resting = *spawn().ObjectActive[0];
    // The reference is taken before the return, as the active list may not hold the group
    // afterwards. Dance reaches fallen characters too, so the check holds even if this one fell
    // above.
    spawn().ReturnToPool(resting);
    Enemy& pooled = *resting.getComponent<ResetEnemy>()->enemy[0]->getComponent<Enemy>();
    EventDispatcherExtension::PostEvent(poster, EventID::OnChangeAnimDance);
    EXPECT_EQ(pooled.anim->currentName(), "Dance");
}

TEST_F(Groups, SmashedCharacterFliesOffForComboPoints) {
    startRun();
    ResetEnemy& g = group(2);
    Enemy& e = *g.enemy[0]->getComponent<Enemy>();
    const engine::Vec3 from = e.transform().position();
    // The label shows the combo before it is raised: 3 gives "Combo x3", then the counter becomes
    // 4.
    main().pointInGod = 3;
    const int score = ui().score;
    e.EnemyDie();
    EXPECT_EQ(e.anim->currentName(), "Fall2");
    EXPECT_FALSE(e.gameObject().child(0).activeSelf());
    EXPECT_EQ(widget("PointText").child(0).getComponent<engine::Text>()->text, "Combo x3");
    EXPECT_EQ(main().pointInGod, 4);
    EXPECT_EQ(ui().score, score + 1);
    // moveDirection holds the world position where the flight ends, not a direction, so the start
    // is subtracted to get the offset.
    const engine::Vec3 d = e.moveDirection - from;
    EXPECT_GE(d.x, -10);
    EXPECT_LE(d.x, 10);
    EXPECT_GE(d.y, 3);
    EXPECT_LE(d.y, 10);
    EXPECT_FLOAT_EQ(d.z, 5);
    seconds(0.65);
    EXPECT_EQ(e.transform().position(), e.moveDirection);
    // Knocked away by the shield: the same flight, no text, no combo, no score.
    Enemy& other = *group(3).enemy[0]->getComponent<Enemy>();
    other.EatItem();
    EXPECT_EQ(main().pointInGod, 4);
    EXPECT_EQ(ui().score, score + 1);
    EXPECT_EQ(other.anim->currentName(), "Fall2");
}

TEST_F(Groups, TheRunWearsOneShirtAndOneStadium) {
    // at() throws if idOption is out of range, which fails the test instead of reading past the
    // list.
    const std::string shirt = spawn().texturesEnemy.at(static_cast<size_t>(spawn().idOption));
    int dressed = 0;
    for (auto* e : rt.findObjectsOfType<Enemy>())
        if (e->renderer) {
            EXPECT_EQ(e->renderer->material.mainTexture, shirt);
            ++dressed;
        }
    // Without a minimum the loop would pass even if no character had a renderer.
    EXPECT_GE(dressed, 5);
    EXPECT_EQ(widget("Coach").getComponent<engine::Renderer>()->material.mainTexture, shirt);
    const int option = spawn().idOptionmap;
    // These are fatal checks because option indexes the stand sprites below.
    ASSERT_GE(option, 0);
    ASSERT_LT(option, 3);
    EXPECT_EQ(widget("San").getComponent<engine::Renderer>()->material.mainTexture,
              "pitch_" + std::to_string(option));
    EXPECT_EQ(widget("Nen").getComponent<engine::Renderer>()->material.mainTexture,
              "surround_" + std::to_string(option));
    EXPECT_EQ(spawn().panelKhanDai[0]->sprite, spawn().khanDaiNgay[static_cast<size_t>(option)]);
    EXPECT_EQ(spawn().panelKhanDai[1]->sprite, spawn().khanDaiDem[static_cast<size_t>(option)]);
}

TEST_F(Groups, AGroupKeepsItsCharactersBehavioursAndFollowsWhatItsSlotsHold) {
    ResetEnemy& g = group(0);
    ASSERT_GE(g.enemy.size(), 2u);
    for (std::size_t i = 0; i < g.enemy.size(); ++i) {
        EXPECT_EQ(g.enemyAt(i), g.enemy[i]->getComponent<Enemy>()) << i;
        EXPECT_EQ(g.enemyOf(g.enemy[i].get()), g.enemyAt(i)) << i;
    }
    // An index one past the end gives null rather than an error.
    EXPECT_EQ(g.enemyAt(g.enemy.size()), nullptr);
    EXPECT_EQ(g.enemyOf(group(1).enemy[0].get()), nullptr); // another group's character

    // Slots swapped or emptied: the behaviours kept follow the objects, not the slots.
    Enemy* first = g.enemyAt(0);
    Enemy* second = g.enemyAt(1);
    // The slots are changed directly, without telling the group, so enemyAt has to go by the
    // object a slot holds now.
    std::swap(g.enemy[0], g.enemy[1]);
    EXPECT_EQ(g.enemyAt(0), second);
    EXPECT_EQ(g.enemyAt(1), first);
    std::swap(g.enemy[0], g.enemy[1]);
    // This keeps hold of the object while its slot is empty, so that the same one can be put back.
    const engine::Ref<engine::GameObject> kept = g.enemy[1];
    g.enemy[1] = nullptr;
    EXPECT_EQ(g.enemyAt(1), nullptr);
    g.enemy[1] = kept;
    EXPECT_EQ(g.enemyAt(1), second);

    // A behaviour removed is not handed out once it is gone.
    g.enemy[1]->removeComponent(*second);
    // The lookup is checked only after a frame has run, when the removed behaviour is gone.
    frames(1);
    EXPECT_EQ(g.enemyAt(1), nullptr);
    EXPECT_EQ(g.enemyAt(0), first);
}
