// How close a defender comes: it slides from its random place towards its group's star and stops
// beside it on its own side. A runner standing on the star is tackled; one that takes the star
// on the side away from the defender lives, with room to spare, at any frame rate and however
// far the targets have narrowed.
#include "run_fixture.h"

using namespace playtest;

namespace {

struct ApproachCase {
    const char* name;
    double fps;
    float side;     // the side the defender comes from (+1: from +x)
    bool narrowest; // the targets narrowed all the way (the run's later groups)
    float standOff; // where the runner stands, from the star, away from the defender
    bool tackled;   // ... and whether the defender reaches it there
};

class Approach : public RunFixture, public ::testing::WithParamInterface<ApproachCase> {
protected:
    void frame() { frames(1, 1.0 / GetParam().fps); }

    // Lays group `i` out: its star at `starX`, its defender `fromStar` to the side of it.
    void layOut(int i, float starX, float fromStar) {
        ResetEnemy& g = group(i);
        g.posXStar = starX;
        g.star->transform().setLocalPosition({starX, 0, 0});
        g.laidOut = {starX + fromStar, ResetEnemy::kEnemyY, 0};
        g.enemy[0]->transform().setLocalPosition(g.laidOut);
        g.RotateEnemy(*g.star, *g.enemy[0]);
    }
    // Puts the avatar at `x` with one drag, each step a frame at the case's rate.
    void standAt(float x) {
        const float to = 540 + (x - main().MainPosX) * kPixelsPerUnit;
        rt.input().pressFinger(1, {540, 500});
        frame();
        rt.input().moveFinger(1, {to, 500});
        frame();
        rt.input().releaseFinger(1);
        frame();
    }
};

} // namespace

TEST_P(Approach, RunnerOnTheStarIsTackledAndOneOnItsFarSideLives) {
    const ApproachCase& c = GetParam();
    // Warm-Up's pace: a beat every two beats of 90 a minute.
    addSong(evenBeats(8, 4.0 / 3.0));
    loadRun();
    const float starX = -2 * c.side; // the defender comes from the roomier side
    startRun([&] {
        if (c.narrowest) // as every reset after the sixteenth leaves them
            for (auto* t : {group(1).targetMoveLeft.get(), group(1).targetMoveRight.get()}) {
                const engine::Vec3 at = t->transform().localPosition();
                t->transform().setLocalPosition(
                    {at.x < 0 ? -ResetEnemy::kMinGap : ResetEnemy::kMinGap, at.y, at.z});
            }
        // Beat 1's defender starts three units from its star, as close as any does; those of
        // beats 0 and 2 keep to the far edge, out of the way.
        layOut(0, 3 * c.side, 0.5f * c.side);
        layOut(1, starX, 3 * c.side);
        layOut(2, 3 * c.side, 0.5f * c.side);
    });
    ASSERT_FALSE(HasFatalFailure());
    ui().beatGod = 1000;
    const float stand = starX - c.side * c.standOff;
    standAt(stand);
    ASSERT_NEAR(avatarX(), stand, 0.02f);
    for (int i = 0;
         i < static_cast<int>(4 * c.fps) && main().idbit < 3 && phase() != RunPhase::Dead; ++i)
        frame();

    const auto deaths = events("death");
    if (c.tackled) {
        ASSERT_EQ(deaths.size(), 1u);
        EXPECT_EQ(deaths[0]->num("idbit"), 2); // by beat 1's defender
    } else {
        EXPECT_TRUE(deaths.empty());
        EXPECT_GE(main().idbit, 3);
        int perfect = 0;
        for (const TraceRecord* p : events("pickup"))
            perfect += p->text("grade") == "Perfect!";
        EXPECT_EQ(perfect, 1); // beat 1's star, from its far side
    }
}

namespace {

std::vector<ApproachCase> approachCases() {
    std::vector<ApproachCase> out;
    for (double fps : {30.0, 60.0, 144.0})
        for (float side : {1.0f, -1.0f})
            for (bool narrowest : {false, true}) {
                out.push_back({"on_star", fps, side, narrowest, 0, true});
                // The far half of the Perfect zone.
                out.push_back({"far_side", fps, side, narrowest, 0.9f, false});
            }
    return out;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(ByFrameRate, Approach, ::testing::ValuesIn(approachCases()),
                         [](const ::testing::TestParamInfo<ApproachCase>& param) {
                             const ApproachCase& c = param.param;
                             return std::string(c.name) + "_" +
                                    std::to_string(static_cast<int>(c.fps)) + "fps_" +
                                    (c.side > 0 ? "from_right" : "from_left") +
                                    (c.narrowest ? "_narrowest" : "_widest");
                         });

// The approach targets sit where the group's own frame puts them: 1.8 units beside the star at
// first, 1.125 at the narrowest, at the defenders' own height and on the group's line.
TEST_F(RunFixture, ApproachTargetsStandBesideTheStarOnTheDefendersLine) {
    addSong(evenBeats(30));
    loadRun();
    frames(2);
    ResetEnemy& g = group(1);
    for (float gap : {0.4f, 0.25f}) {
        if (gap < 0.4f) {
            spawn()._hard = gap;
            g.ResetDefault();
        }
        const engine::Vec3 star = g.star->transform().position();
        const engine::Vec3 root = g.gameObject().transform().position();
        for (auto* t : {g.targetMoveLeft.get(), g.targetMoveRight.get()}) {
            const engine::Vec3 at = t->transform().position();
            const float sign = t == g.targetMoveRight.get() ? 1.0f : -1.0f;
            EXPECT_NEAR(at.x - star.x, sign * gap * ResetEnemy::kApproachScale, 1e-4) << gap;
            EXPECT_NEAR(at.y - root.y, ResetEnemy::kEnemyY, 1e-4);
            EXPECT_NEAR(at.z - root.z, 0, 1e-4);
            EXPECT_NEAR(t->transform().localPosition().x, sign * gap, 1e-6);
        }
    }
}
