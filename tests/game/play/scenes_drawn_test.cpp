// What a player sees, read from the frame's draw list: the run draws the avatar in the look of
// its mode, the defenders in the run's shirt, the pitch, the stands and the fever bar's fill; the
// revive offer counts down and shows its decline button only from 3 s on; the song list draws
// each song's item in its free or locked look inside the scroll view's clip.
#include "engine/draw_list.h"
#include "engine/mesh.h"
#include "engine/platform.h"
#include "engine/renderer.h"
#include "game/art/looks.h"
#include "game/art/meshes.h"
#include "game/art/sprites.h"
#include "game/run/scenery.h"
#include "run_fixture.h"
#include "screens_fixture.h"

#include <algorithm>
#include <cmath>
#include <string>

using namespace playtest;

namespace {

const engine::MeshDraw* meshOf(const engine::DrawList& list, const engine::GameObject& go) {
    for (const auto& m : list.meshes())
        if (m.source == &go) return &m;
    return nullptr;
}

std::string textOf(const engine::DrawList& list, const engine::GameObject& go) {
    for (const auto& t : list.texts())
        if (t.source == &go) return std::string(list.str(t.text));
    return "<not drawn>";
}

bool sameColor(engine::Color a, engine::Color b) {
    return std::abs(a.r - b.r) < 0.01f && std::abs(a.g - b.g) < 0.01f &&
           std::abs(a.b - b.b) < 0.01f && std::abs(a.a - b.a) < 0.01f;
}

class RunDrawn : public RunFixture {
protected:
    void begin(int beats) {
        addSong(evenBeats(beats));
        loadRun();
        startRun();
    }
    bool drawn(const engine::GameObject& go) { return rt.drawList().draws(go); }
};

TEST_F(RunDrawn, AvatarDefendersPitchAndStandsAreDrawn) {
    addSong(evenBeats(20));
    loadRun();
    frames(30);
    // The intro flight: the ball flies in before the run.
    const engine::GameObject& ball = widget("Ball");
    ASSERT_NE(meshOf(rt.drawList(), ball), nullptr);
    EXPECT_EQ(meshOf(rt.drawList(), ball)->mesh,
              art::BallMesh(art::kBallRadius / Ball::kLandedScale));
    startRun();
    dodge();
    ASSERT_FALSE(HasFatalFailure());
    frames(1);
    const engine::DrawList& list = rt.drawList();
    ASSERT_FALSE(list.cameras().empty());
    engine::GameObject& avatar = *main().Player;
    const engine::MeshDraw* normal = meshOf(list, avatar.child(ControlMain::kSlotNormalLook));
    ASSERT_NE(normal, nullptr);
    EXPECT_EQ(normal->mesh, art::PlayerMesh(art::kRunnerKit));
    for (int hidden : {ControlMain::kSlotGodLook, ControlMain::kSlotGodAura,
                       ControlMain::kSlotFever, ControlMain::kSlotShield, ControlMain::kSlotWin})
        EXPECT_FALSE(drawn(avatar.child(hidden))) << "slot " << hidden;
    EXPECT_TRUE(drawn(*main().BallEnd));
    // Running, the body bobs a little over its shadow, never off the ground.
    const engine::GameObject& runner = avatar.child(ControlMain::kSlotNormalLook);
    for (int i = 0; i < 20; ++i) {
        frames(3);
        EXPECT_NEAR(runner.transform().position().y, 0.0f, 0.1f);
        EXPECT_EQ(runner.transform().position().x, avatar.transform().position().x);
    }

    // Every shown defender wears the shirt the run drew, in that shirt's colour.
    const std::string& shirt = spawn().texturesEnemy.at(static_cast<size_t>(spawn().idOption));
    const engine::Color want = art::TextureTint(shirt);
    ASSERT_FALSE(sameColor(want, {1, 1, 1, 1})) << shirt;
    int defenders = 0;
    for (auto& groupObject : spawn().ObjectActive) {
        auto* group = groupObject->getComponent<ResetEnemy>();
        engine::GameObject& defender = *group->enemy[0];
        EXPECT_EQ(defender.getComponent<engine::Renderer>()->material.mainTexture, shirt);
        engine::GameObject& body = *defender.findChild("Body");
        EXPECT_TRUE(drawn(body));
        const engine::MeshDraw* m = meshOf(list, *body.findChild("Shirt"));
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(sameColor(m->color, want));
        // Upright on the ground, whatever way the defender turns to face its pick-up.
        EXPECT_GT((body.transform().rotation() * engine::Vec3::up()).y,
                  0.95f); // a run lean at most
        EXPECT_NEAR(body.transform().position().y, 0.0f, 0.1f);
        EXPECT_FALSE(drawn(*group->enemy[1])); // only the first stands in the ordinary layout
        ++defenders;
    }
    EXPECT_EQ(defenders, 5);

    // The pitch pieces, the day stands in front of the night ones.
    EXPECT_TRUE(drawn(*spawn().pooledObjectsGround[0]->findChild("Pitch")));
    const engine::SpriteDraw* day = list.findSprite(spawn().panelKhanDai[0]->gameObject());
    const engine::SpriteDraw* night = list.findSprite(spawn().panelKhanDai[1]->gameObject());
    ASSERT_NE(day, nullptr);
    ASSERT_NE(night, nullptr);
    EXPECT_EQ(day->sprite, art::StandsSprite(spawn().idOptionmap, false));
    EXPECT_EQ(night->sprite, art::StandsSprite(spawn().idOptionmap, true));
    EXPECT_GT(day->sortingOrder, night->sortingOrder);
}

// A person judges the tackle by eye: the avatar and every defender are drawn with a ring on the
// ground around their feet whose radius is half the tackle's sideways reach (two units between
// them), so rings that touch side by side are a tackle and a star inside the avatar's ring (one
// unit) is a perfect.
TEST_F(RunDrawn, ReachRingsAreHalfTheTackleZoneWide) {
    begin(20);
    dodge();
    frames(30);
    const engine::DrawList& list = rt.drawList();
    // How far the drawn ring reaches along the ground from the character's feet, world units.
    const auto reach = [&](const engine::GameObject& ring) {
        const engine::MeshDraw* m = meshOf(list, ring);
        EXPECT_NE(m, nullptr) << ring.name();
        if (!m) return 0.0f;
        const engine::Vec3 centre = m->world.transformPoint({});
        float out = 0;
        for (const engine::Vec3& p : m->mesh->positions()) {
            const engine::Vec3 w = m->world.transformPoint(p);
            out = std::max(out, std::hypot(w.x - centre.x, w.z - centre.z));
        }
        return out;
    };
    constexpr float kTackleReach = 2; // |dx| < 2 between the avatar and a defender
    constexpr float kPerfect = 1;     // |dx| <= 1 between the avatar and a star
    EXPECT_NEAR(reach(main().Player->child(ControlMain::kSlotShadow)), kPerfect, 0.01f);
    int rings = 0;
    for (auto& groupObject : spawn().ObjectActive) {
        engine::GameObject& defender = *groupObject->getComponent<ResetEnemy>()->enemy[0];
        // (a defender leans a little towards where it runs, and its ring with it)
        EXPECT_NEAR(reach(defender.child(0)) * 2, kTackleReach, 0.05f);
        ++rings;
    }
    EXPECT_EQ(rings, 5);
}

// The quality level changes the crowd: from "Good" up the side stands and the stands behind the
// pitch show their fans; below it both are bare tiers, and the side stands draw fewer faces.
TEST_F(RunDrawn, QualityLevelChangesTheCrowdsDetail) {
    const int saved = engine::qualityLevel();
    begin(20);
    ASSERT_FALSE(HasFatalFailure());
    const engine::GameObject& sides = widget("SideStands");
    const auto detailed = art::SideStandsMesh(true), plain = art::SideStandsMesh(false);
    EXPECT_LT(plain->indices().size() * 4, detailed->indices().size());
    for (int level : {3, 0, 1, 2, 4, 5, 3}) {
        engine::setQualityLevel(level);
        frames(1);
        SCOPED_TRACE(level);
        const bool crowd = level >= 3;
        const engine::DrawList& list = rt.drawList();
        const engine::MeshDraw* m = meshOf(list, sides);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->mesh, crowd ? detailed : plain);
        for (int i = 0; i < 2; ++i) {
            const engine::SpriteDraw* s =
                list.findSprite(spawn().panelKhanDai[static_cast<size_t>(i)]->gameObject());
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->sprite, art::StandsSprite(spawn().idOptionmap, i == 1, crowd));
        }
    }
    engine::setQualityLevel(saved);
}

TEST_F(RunDrawn, FeverBarFillsThenGodModeChangesTheLookAndDrainsTheRedBar) {
    begin(30);
    ASSERT_FALSE(HasFatalFailure());
    ui().beatGod = 4;
    engine::GameObject& fill = ui().imgFill->gameObject();
    frames(1);
    const engine::SpriteDraw* bar = rt.drawList().findSprite(fill);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->type, engine::ImageType::Filled);
    EXPECT_FLOAT_EQ(bar->fillAmount, 0);

    ui().EatStar(1);
    seconds(0.3);
    bar = rt.drawList().findSprite(fill);
    ASSERT_NE(bar, nullptr);
    EXPECT_NEAR(bar->fillAmount, 0.25f, 1e-3f);

    for (int i = 0; i < 3; ++i)
        ui().EatStar(1);
    ASSERT_EQ(phase(), RunPhase::God);
    seconds(0.5);
    const engine::DrawList& list = rt.drawList();
    engine::GameObject& avatar = *main().Player;
    const engine::MeshDraw* god = meshOf(list, avatar.child(ControlMain::kSlotGodLook));
    ASSERT_NE(god, nullptr);
    EXPECT_EQ(god->mesh, art::PlayerMesh(art::kGodKit));
    EXPECT_NE(god->mesh, art::PlayerMesh(art::kRunnerKit));
    EXPECT_FALSE(drawn(avatar.child(ControlMain::kSlotNormalLook)));
    EXPECT_TRUE(drawn(avatar.child(ControlMain::kSlotGodAura)));
    EXPECT_TRUE(drawn(avatar.child(ControlMain::kSlotFever)));
    bar = list.findSprite(fill);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(sameColor(bar->color, {243 / 255.0f, 22 / 255.0f, 22 / 255.0f, 1}));
    EXPECT_TRUE(drawn(*ui().starFever));
    // The red bar drains while god mode lasts.
    const float before = bar->fillAmount;
    EXPECT_GT(before, 0.0f);
    seconds(0.5);
    bar = rt.drawList().findSprite(fill);
    ASSERT_NE(bar, nullptr);
    EXPECT_LT(bar->fillAmount, before);
    EXPECT_TRUE(sameColor(bar->color, {243 / 255.0f, 22 / 255.0f, 22 / 255.0f, 1}));
}

TEST_F(RunDrawn, ReviveOfferCountsDownAndShowsTheDeclineButtonFromThreeSeconds) {
    begin(20);
    ASSERT_FALSE(HasFatalFailure());
    chase();
    ASSERT_TRUE(until([&] { return ui().panelContinue->activeSelf(); }));
    stopSteering();
    const engine::GameObject& offer = *ui().panelContinue;
    const engine::GameObject& number = *offer.findChild("Countdown")->findChild("Number");
    const engine::GameObject& decline = *ui().btnNothank;
    EXPECT_TRUE(drawn(offer));
    EXPECT_NE(rt.drawList().findText("CONTINUE?"), nullptr);
    EXPECT_NE(rt.drawList().findText("CONTINUE"), nullptr);
    EXPECT_EQ(textOf(rt.drawList(), number), "6");
    EXPECT_FALSE(drawn(decline));
    EXPECT_EQ(rt.drawList().findText("NO, THANKS"), nullptr);
    seconds(1.6);
    EXPECT_EQ(textOf(rt.drawList(), number), "5");
    EXPECT_FALSE(drawn(decline));
    seconds(1.5);
    EXPECT_TRUE(drawn(decline));
    EXPECT_NE(rt.drawList().findText("NO, THANKS"), nullptr);
    EXPECT_EQ(textOf(rt.drawList(), number), "3");
    // The revive offer lies over the run's score: drawn after it.
    EXPECT_GT(rt.drawList().orderOf(decline), rt.drawList().orderOf(ui().txtScore1->gameObject()));
}

class ListDrawn : public ScreensFixture {};

TEST_F(ListDrawn, ItemsShowTheirFreeOrLockedLookInsideTheScrollClip) {
    for (int i = 0; i < 12; ++i)
        addSong(i == 1 ? TypeSong::Ad : TypeSong::Default);
    openList();
    seconds(0.5);
    const engine::DrawList& list = rt.drawList();
    ASSERT_FALSE(list.clips().empty());
    const engine::SpriteDraw* freePlay = list.findSprite(item(0).btnPlayGame->gameObject());
    const engine::SpriteDraw* lockedPlay = list.findSprite(item(1).btnPlayGame->gameObject());
    ASSERT_NE(freePlay, nullptr);
    ASSERT_NE(lockedPlay, nullptr);
    EXPECT_EQ(list.str(freePlay->spriteName), "btn_play");
    EXPECT_EQ(list.str(lockedPlay->spriteName), "btn_play_video");
    EXPECT_NE(freePlay->sprite->texture(), lockedPlay->sprite->texture());
    EXPECT_GE(freePlay->clip, 0);
    EXPECT_EQ(textOf(list, item(0).txtName->gameObject()), "Song 0");
    EXPECT_EQ(textOf(list, *item(1).txtViewVideo), "WATCH A VIDEO TO UNLOCK");
    // The preview of the chosen song shows its highlight.
    EXPECT_TRUE(list.draws(item(0).btnPlayGame->gameObject().child(0)));
    EXPECT_FALSE(list.draws(item(2).btnPlayGame->gameObject().child(0)));
}

} // namespace
