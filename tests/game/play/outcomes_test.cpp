// Run outcomes: pick-up zones, the shield, god mode (deleting and skipping beats), the first-time
// hint pause, death and the revive offer, revival to the committed checkpoint, and the win.
#include "engine/audio.h"
#include "run_fixture.h"

using namespace playtest;

namespace {

class Outcomes : public RunFixture {
protected:
    // Lays a group out by hand: pick-up holder at `holderX` (the star or, with `shield`, the
    // shield item first), and the defender kept `defenderX` to the side of it for the whole
    // approach (its approach targets sit there too).
    void layOut(ResetEnemy& g, float holderX, bool shield, float defenderX = 30) {
        if (shield) {
            g.beatSoda = spawn().idbit; // the reset shows the shield item on this group
            g.ResetDefault();
        }
        g.star->transform().setLocalPosition({holderX, 0, 0});
        g.enemy[0]->transform().setLocalPosition({holderX + defenderX, ResetEnemy::kEnemyY, 0});
        g.targetMoveLeft->transform().setLocalPosition({defenderX, 0, 0});
        g.targetMoveRight->transform().setLocalPosition({defenderX, 0, 0});
    }
    bool slot(int i) { return main().Player->child(i).activeSelf(); }
    // Rewarded videos are asked for and kept; calling `watched` completes the last one.
    std::function<void()> watched;
    void acceptVideos() {
        game.setShowRewardVideo(
            [this](std::function<void()> ok, std::function<void()>) { watched = std::move(ok); });
    }
};

} // namespace

TEST_F(Outcomes, PickupZonesGiveGradeScoreAndShield) {
    struct Case {
        bool shield;
        float dx;
        const char* grade; // nullptr: not taken
        int score, stars;
    } cases[] = {
        {false, 0, "Perfect!", 2, 1}, {false, 1, "Perfect!", 2, 1}, {false, -1, "Perfect!", 2, 1},
        {false, 1.5f, "Good!", 1, 1}, {false, 2, "Good!", 1, 1},    {false, 2.01f, nullptr, 0, 0},
        {true, 1, "Perfect!", 2, 0},  {true, 1.5f, nullptr, 0, 0},  {true, 0, "Perfect!", 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + (c.shield ? " shield" : " star"));
        trace.clear();
        data->songs.clear();
        engine::GameObject* pickup = nullptr;
        begin(10, [&] {
            layOut(group(0), 0, c.shield);
            pickup = &group(0).star->child(0);
        });
        dragAvatarTo(c.dx);
        ASSERT_FLOAT_EQ(avatarX(), c.dx);
        const float startTimeTemp = main().timeTemp;
        const float p0 = spawn().posEnemy[0];
        ASSERT_TRUE(until([&] { return main().RunnerZ() > p0 + 1.5f; }));
        auto picks = events("pickup");
        ASSERT_EQ(picks.size(), c.grade ? 1u : 0u);
        EXPECT_EQ(ui().score, c.score);
        EXPECT_EQ(ui().beat, c.stars);
        EXPECT_EQ(main().isShield, c.shield && c.grade);
        EXPECT_EQ(slot(ControlMain::kSlotShield), c.shield && c.grade);
        if (!c.grade) continue;
        EXPECT_EQ(picks[0]->text("grade"), c.grade);
        EXPECT_EQ(picks[0]->text("kind"), c.shield ? "shield" : "star");
        EXPECT_FALSE(pickup->activeSelf()); // the pick-up is hidden
        EXPECT_EQ(widget("PointText").child(0).getComponent<engine::Text>()->text, c.grade);
        // A star records a checkpoint; the shield item does not.
        EXPECT_EQ(main().timeTemp != startTimeTemp, !c.shield);
    }
}

TEST_F(Outcomes, ShieldAbsorbsOneHitThenTheNextContactKills) {
    begin(12, [&] { layOut(group(0), 0, true); });
    ASSERT_TRUE(until([&] { return main().isShield; }));
    chase();
    ASSERT_TRUE(until([&] { return !events("shield_used").empty(); }));
    EXPECT_FALSE(main().isShield);
    EXPECT_FALSE(slot(ControlMain::kSlotShield));
    EXPECT_EQ(main().phase(), RunPhase::Running);
    EXPECT_TRUE(main().CheckCollision.empty()); // the knocked-away group is done with
    const int hitAt = main().idbit;
    seconds(0.3);
    EXPECT_EQ(phase(), RunPhase::Running); // the run goes on
    ASSERT_TRUE(until([&] { return main().phase() == RunPhase::Dead; }));
    EXPECT_GT(main().idbit, hitAt);
    ASSERT_EQ(events("death").size(), 1u);
}

TEST_F(Outcomes, GodModeDeletesAndSkipsBeatsByWhereItStarts) {
    struct Case {
        int at, totalAfter, skipped, deleted; // -1: none
        int offAtBeat;
    } cases[] = {
        {10, 29, 10, 16, 15}, // deletes beat 16, skips 10, ends at the fifth beat after it
        {23, 30, 23, -1, 28}, // skips 23, deletes none
        {25, 30, -1, -1, 29}, // neither; the win at the last beat ends it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        trace.clear();
        data->songs.clear();
        begin(30);
        dodge();
        ASSERT_TRUE(until([&] { return main().idbit == c.at; }));
        const std::vector<float> times = music().BitMusic, gaps = music().BitDistance;
        const std::vector<float> pos = spawn().posEnemy;
        fever();
        EXPECT_EQ(main().phase(), RunPhase::God);
        EXPECT_EQ(main().totalBeat, c.totalAfter);
        EXPECT_EQ(spawn().totalBeat, c.totalAfter);
        EXPECT_EQ(music().totalBeat, 30); // the timeline's own count never changes
        EXPECT_EQ(main().idbit, c.skipped >= 0 ? c.at + 1 : c.at);
        ASSERT_EQ(music().BitMusic.size(), static_cast<size_t>(c.totalAfter));
        if (c.deleted >= 0) {
            const auto d = static_cast<size_t>(c.deleted);
            EXPECT_EQ(music().BitMusic[d], times[d + 1]);
            EXPECT_EQ(spawn().posEnemy[d], pos[d + 1]);
            EXPECT_FLOAT_EQ(music().BitDistance[d], gaps[d] + gaps[d + 1]);
        }
        // The first five groups ahead are in the god-mode row (all characters shown).
        for (size_t i = 0; i < std::min<size_t>(5, spawn().ObjectActive.size()); ++i)
            EXPECT_TRUE(group(static_cast<int>(i)).isGod) << i;
        EXPECT_TRUE(slot(ControlMain::kSlotGodAura));
        EXPECT_TRUE(slot(ControlMain::kSlotFever));
        EXPECT_TRUE(slot(ControlMain::kSlotGodLook));
        EXPECT_FALSE(slot(ControlMain::kSlotNormalLook));
        ASSERT_TRUE(until([&] { return phase() != RunPhase::God; }));
        // God mode ends at its fifth beat (the skipped one does not count), or at the win.
        ASSERT_FALSE(beatsReached().empty());
        EXPECT_EQ(beatsReached().back(), c.offAtBeat);
        EXPECT_EQ(events("god_off").back()->frame, events("beat").back()->frame);
        const auto reached = beatsReached();
        EXPECT_EQ(std::count(reached.begin(), reached.end(), c.at), c.skipped >= 0 ? 0 : 1);
        EXPECT_TRUE(slot(ControlMain::kSlotNormalLook));
        EXPECT_FALSE(slot(ControlMain::kSlotFever));
        EXPECT_EQ(ui().beat, 0);
        ASSERT_TRUE(until([&] { return !events("result").empty() || runOver(); }));
        EXPECT_NE(phase(), RunPhase::Dead);
    }
}

TEST_F(Outcomes, FeverCueComesAtTheThirdBeatAndGodCharactersAreSmashed) {
    begin(30);
    dodge();
    ASSERT_TRUE(until([&] { return main().idbit == 8; }));
    fever();
    const int start = main().idbit;
    engine::GameObject& feverText = widget("FeverText");
    ASSERT_TRUE(until([&] { return main().idbit == start + 3; }));
    seconds(0.05);
    EXPECT_NE(feverText.getComponent<engine::Animator>()->currentState(), "fever");
    seconds(0.1);
    EXPECT_TRUE(feverText.activeSelf());
    EXPECT_EQ(feverText.getComponent<engine::Animator>()->currentState(), "fever");
    ASSERT_TRUE(until([&] { return phase() != RunPhase::God; }));
    EXPECT_FALSE(feverText.activeSelf());
    // The god-mode rows were run through: their characters smashed for combo points.
    auto smashes = events("smash");
    ASSERT_GE(smashes.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(smashes[i]->num("combo"), static_cast<double>(i + 1));
    EXPECT_GE(ui().score, 5);
    EXPECT_NE(phase(), RunPhase::Dead);
}

TEST_F(Outcomes, FirstTimeHintPausesGameTimeForOneRealSecond) {
    engine::settings().deleteKey("landau");
    begin(30);
    dodge();
    ASSERT_TRUE(until([&] { return main().idbit == 10; }));
    fever();
    ASSERT_TRUE(until([&] { return rt.time().timeScale == 0; }, 120));
    EXPECT_EQ(main().phase(), RunPhase::HintPause);
    EXPECT_TRUE(music().source->isPaused());
    const double pausedAt = rt.time().realtimeSinceStartup();
    const float z = main().RunnerZ();
    // Steering goes on during the pause.
    stopSteering();
    dragAvatarTo(-2);
    EXPECT_FLOAT_EQ(main().MainPosX, -2);
    EXPECT_FALSE(engine::settings().hasKey("landau"));
    ASSERT_TRUE(until([&] { return rt.time().timeScale == 1; }, 120));
    EXPECT_NEAR(rt.time().realtimeSinceStartup() - pausedAt, 1.0, 2 * kFrame);
    EXPECT_EQ(main().RunnerZ(), z); // no game time passed
    EXPECT_EQ(main().phase(), RunPhase::God);
    EXPECT_TRUE(music().source->isPlaying());
    EXPECT_EQ(engine::settings().getInt("landau"), 1);
    // Hints were placed in front of the groups and of the runner; they remove themselves.
    int hints = 0;
    for (auto* r : rt.roots())
        hints += r->alive() && r->name() == "HintGod";
    EXPECT_EQ(hints, 5);
    seconds(4);
    hints = 0;
    for (auto* r : rt.roots())
        hints += r->alive() && r->name() == "HintGod";
    EXPECT_EQ(hints, 0);
}

TEST_F(Outcomes, DeathStopsTheRunAndOffersRevivalAfterThreeSeconds) {
    begin(20);
    dodge();
    ASSERT_TRUE(until([&] { return main().idbit == 3; }));
    chase();
    ASSERT_TRUE(until([&] { return main().phase() == RunPhase::Dead; }));
    const int died = main().idbit;
    ASSERT_EQ(events("death").size(), 1u);
    EXPECT_EQ(events("death")[0]->num("idbit"), died);
    EXPECT_GT(events("death")[0]->t, 0.0); // the music time of the death, not the stopped clock
    EXPECT_FALSE(music().source->isPlaying());
    EXPECT_FALSE(main().startPos);
    EXPECT_FLOAT_EQ(ui().fillPersent, static_cast<float>(died) / 20);
    EXPECT_TRUE(main().bongLanOver->activeSelf());
    EXPECT_FALSE(main().BallEnd->activeSelf());
    EXPECT_FALSE(slot(ControlMain::kSlotRunning));
    EXPECT_EQ(main().anim->currentName(), "Fall");
    EXPECT_TRUE(main().CheckCollision[0]->getComponent<Enemy>()->check); // the defender fell
    const float z = main().RunnerZ();
    seconds(2.9);
    EXPECT_EQ(main().RunnerZ(), z);
    EXPECT_FALSE(ui().panelContinue->activeSelf());
    seconds(0.15);
    EXPECT_TRUE(ui().panelContinue->activeSelf());
    EXPECT_EQ(events("revive_offer").size(), 1u);
    EXPECT_FALSE(ui().btnNothank->activeSelf());
    seconds(3);
    EXPECT_TRUE(ui().btnNothank->activeSelf());
    EXPECT_FALSE(ui().panelReplay->activeSelf());
    seconds(3);
    // Nobody asked for the video: the offer ends in the result panel.
    EXPECT_TRUE(ui().panelReplay->activeSelf());
    EXPECT_FALSE(ui().panelContinue->activeSelf());
    EXPECT_EQ(events("result").size(), 1u);
}

TEST_F(Outcomes, RevivalReturnsToTheCommittedCheckpointAndSecondDeathEndsTheRun) {
    acceptVideos();
    begin(24, [&] { layOut(group(0), 0, false); });
    ASSERT_TRUE(until([&] { return !events("pickup").empty(); }));
    seconds(0.3); // committed
    dodge();
    ASSERT_TRUE(until([&] { return main().idbit == 4; }));
    chase();
    ASSERT_TRUE(until([&] { return main().phase() == RunPhase::Dead; }));
    const int died = main().idbit;
    const float diedAt = main().RunnerZ();
    EXPECT_GT(main().timeMusic, 0);
    EXPECT_LT(main().posSave.z, diedAt);
    ASSERT_TRUE(until([&] { return ui().panelContinue->activeSelf(); }, 200));
    tap(widget("BtnContinue"));
    EXPECT_TRUE(ui().viewVideoContineu);
    ASSERT_TRUE(watched);
    frames(5);
    watched(); // the video was watched
    EXPECT_FALSE(ui().countdownRunning());
    EXPECT_FALSE(ui().panelContinue->activeSelf());
    EXPECT_TRUE(ui().panelContinue2->activeSelf());
    EXPECT_EQ(main().transform().position(), main().posSave);
    EXPECT_TRUE(slot(ControlMain::kSlotRunning));
    EXPECT_FALSE(main().bongLanOver->activeSelf());
    tap(widget("PanelContinue2"));
    EXPECT_FALSE(ui().panelContinue2->activeSelf());
    EXPECT_EQ(main().phase(), RunPhase::Running);
    EXPECT_EQ(events("revival").size(), 1u);
    EXPECT_NEAR(music().MusicTime(), main().timeMusic, 2 * kFrame);
    EXPECT_EQ(main().idbit, died); // progress is not rewound
    // The next beat is reached at its own music time.
    dodge();
    const size_t before = events("beat").size();
    ASSERT_TRUE(until([&] { return events("beat").size() > before; }));
    EXPECT_EQ(events("beat").back()->num("idbit"), died);
    EXPECT_LT(std::abs(events("beat").back()->num("TimeError")), 0.1);
    // A second death goes straight to the result panel 3 s after the fall.
    ASSERT_TRUE(until([&] { return main().idbit == died + 2; }));
    chase();
    ASSERT_TRUE(until([&] { return main().phase() == RunPhase::Dead; }));
    seconds(2.9);
    EXPECT_FALSE(ui().panelReplay->activeSelf());
    seconds(0.15);
    EXPECT_TRUE(ui().panelReplay->activeSelf());
    EXPECT_FALSE(ui().panelContinue->activeSelf());
    EXPECT_EQ(events("revive_offer").size(), 1u);
}

TEST_F(Outcomes, AfterRevivalTheRunnerWaitsForTheMusicToBeHeard) {
    // On a device that plays what it takes 46 ms later, the revived runner stays at its
    // checkpoint until the music continued from the checkpoint time is heard.
    acceptVideos();
    begin(24);
    dodge();
    ASSERT_TRUE(until([&] { return main().idbit == 4; }));
    chase();
    ASSERT_TRUE(until([&] { return main().phase() == RunPhase::Dead; }));
    ASSERT_TRUE(until([&] { return ui().panelContinue->activeSelf(); }, 200));
    tap(widget("BtnContinue"));
    ASSERT_TRUE(watched);
    frames(5);
    watched();
    constexpr double kPeriod = 1024.0 / 44100.0;
    engine::setAudioOutput(
        std::make_unique<engine::HeadlessAudioOutput>(engine::HeadlessAudioOutput::Model{
            .period = kPeriod, .latency = 2 * kPeriod, .stalls = {}}));
    dodge();
    tap(widget("PanelContinue2"));
    ASSERT_EQ(phase(), RunPhase::Running);
    int held = 0; // frames run with the sound not heard yet (the clock moves as a frame begins)
    for (frames(1); music().source->awaitingSound() && held < 60; frames(1)) {
        ++held;
        EXPECT_EQ(main().transform().position().z, main().posSave.z) << "frame " << held;
        EXPECT_NEAR(music().MusicTime(), main().timeMusic, 1e-6); // held at the checkpoint
    }
    EXPECT_GE(held, 1);
    EXPECT_LE(held, 4);
    EXPECT_GT(main().RunnerZ(), main().posSave.z); // and then it runs
}

TEST_F(Outcomes, DeathRightAfterAStarKeepsTheEarlierCheckpointAndTheStarHidden) {
    acceptVideos();
    engine::GameObject* star1 = nullptr;
    begin(20, [&] {
        layOut(group(0), 0, false);
        layOut(group(1), 0, false, 0.3f); // its defender stands beside its star
        star1 = &group(1).star->child(0);
    });
    ASSERT_TRUE(until([&] { return !events("pickup").empty(); }));
    seconds(0.3);
    const float committedTime = main().timeMusic;
    const engine::Vec3 committedPos = main().posSave;
    ASSERT_TRUE(until(
        [&] { return main().phase() == RunPhase::Dead; })); // takes star 1 and meets its defender
    EXPECT_EQ(events("pickup").size(), 2u);
    seconds(0.3);
    EXPECT_EQ(main().timeMusic, committedTime);
    EXPECT_EQ(main().posSave, committedPos);
    ASSERT_TRUE(until([&] { return ui().panelContinue->activeSelf(); }, 200));
    tap(widget("BtnContinue"));
    watched();
    EXPECT_TRUE(star1->activeSelf()); // the groups' reset showed it again ...
    tap(widget("PanelContinue2"));
    EXPECT_FALSE(star1->activeSelf()); // ... and revival hides it: it is not offered again
    EXPECT_EQ(main().transform().position(), committedPos);
}

TEST_F(Outcomes, WinSequenceTimings) {
    begin(20);
    dodge();
    ASSERT_TRUE(until([&] { return main().phase() == RunPhase::Won; }));
    EXPECT_FLOAT_EQ(ui().fillPersent, 1);
    EXPECT_EQ(main().cotgon->parent(), main().obEndGame.get());
    EXPECT_TRUE(main().cotgon->child(0).activeSelf());
    // The gate rode 45 ahead of the runner since three beats remained; now it stays put.
    const float gateZ = main().cotgon->transform().position().z;
    EXPECT_NEAR(gateZ, main().RunnerZ() + 45, 1e-3);
    struct Step {
        double at; // seconds after the last beat
        bool ballEnd, winSlot, stopped, result;
    } steps[] = {
        {1.65, true, false, false, false}, {1.75, false, true, false, false},
        {2.65, false, true, false, false}, {2.75, false, true, true, false},
        {4.65, false, true, true, false},  {4.75, false, true, true, true},
    };
    double t = 0;
    for (const auto& s : steps) {
        seconds(s.at - t);
        t = s.at;
        SCOPED_TRACE(s.at);
        EXPECT_EQ(main().BallEnd->activeSelf(), s.ballEnd);
        EXPECT_EQ(slot(ControlMain::kSlotWin), s.winSlot);
        EXPECT_EQ(main().speedZ == 0, s.stopped);
        EXPECT_EQ(ui().panelReplay->activeSelf(), s.result);
    }
    EXPECT_EQ(main().anim->currentName(), "victory");
    EXPECT_EQ(main().cotgon->transform().position().z, gateZ);
    EXPECT_LT(main().RunnerZ(), gateZ); // the runner stopped short of the gate
    EXPECT_TRUE(events("death").empty());
}

TEST_F(Outcomes, LastBeatInGodModeEndsGodModeAtTheWin) {
    begin(20);
    dodge();
    ASSERT_TRUE(until([&] { return main().idbit == 16; }));
    fever();
    EXPECT_EQ(main().totalBeat, 20); // too near the end to delete or skip
    ASSERT_TRUE(until([&] { return main().phase() == RunPhase::Won; }));
    EXPECT_FALSE(main().imGod);
    EXPECT_EQ(events("god_off").back()->frame, events("win").back()->frame);
}
