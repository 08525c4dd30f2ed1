// The run scene's looks (see run_looks.h).
#include "game/scenes/run_looks.h"

#include "engine/mesh_animation.h"
#include "engine/object.h"
#include "engine/renderer.h"
#include "game/art/dress.h"
#include "game/art/looks.h"
#include "game/art/meshes.h"
#include "game/run/control_main.h"
#include "game/run/reset_enemy.h"
#include "game/scenes/run_scene.h"

#include <string>

using engine::Color;
using engine::GameObject;
using engine::Vec3;

namespace runlooks {

namespace {

// Defenders wear the run's shirt over dark shorts.
constexpr art::Kit kDefenderKit{{1, 1, 1, 1},
                                {0.12f, 0.12f, 0.14f, 1},
                                {0.95f, 0.95f, 0.95f, 1},
                                {0.78f, 0.56f, 0.4f, 1},
                                {0.1f, 0.07f, 0.05f, 1}};

// The avatar is scaled 49 (70 in god mode); its slots undo that so their meshes are in world
// units at the normal size.
constexpr float kAvatarScale = 49;
constexpr int kSlotHair = 9;

void tintFromOwnTexture(GameObject& go, engine::Renderer& source,
                        std::vector<engine::Ref<engine::Renderer>> targets) {
    auto& tint = go.addComponent<art::TintFromTexture>();
    tint.source = &source;
    tint.targets = std::move(targets);
}

} // namespace

void DressDefender(GameObject& enemy, engine::Renderer& shirt) {
    const float feet = -ResetEnemy::kEnemyY;
    if (enemy.childCount() > 0) {
        GameObject& shadow = enemy.child(0);
        shadow.transform().setLocalPosition({0, feet, 0});
        art::Dress(shadow, art::ReachMesh({0.95f, 0.2f, 0.15f, 0.75f}));
    }
    // The look stands on the ground upright, posed by the defender's animation; its shirt takes
    // the colour of the shirt texture the run gives the defender's renderer.
    GameObject& body =
        art::DressedPart(enemy, "Body", art::PlayerWithoutShirtMesh(kDefenderKit), {0, feet, 0});
    GameObject& shirtLook = art::DressedPart(body, "Shirt", art::ShirtMesh());
    tintFromOwnTexture(enemy, shirt, {shirtLook.getComponent<engine::Renderer>()});
    auto& pose = body.addComponent<art::CharacterPose>();
    pose.animator = enemy.getComponent<engine::MeshAnimator>();
    pose.upright = true;
}

void DressPickups(GameObject& star, GameObject& shield, GameObject& rings) {
    art::DressedPart(star, "Look", art::StarMesh()).addComponent<art::Spin>().degreesPerSecond = 90;
    art::DressedPart(shield, "Look", art::ShieldItemMesh())
        .addComponent<art::Spin>()
        .degreesPerSecond = 90;
    // Rings 0-3 mark the beat on the ground, growing and fading outwards; child 4 (the shield
    // beat) is a blue ring.
    for (int i = 0; i < rings.childCount(); ++i) {
        GameObject& ring = rings.child(i);
        if (i == 4) {
            art::Dress(ring, art::RingMesh(2.1f, 0.16f, {0.3f, 0.65f, 1, 0.9f}));
            continue;
        }
        const float r = 0.7f + 0.35f * static_cast<float>(i);
        art::Dress(ring, art::RingMesh(r, 0.08f, {1, 1, 1, 0.75f - 0.15f * static_cast<float>(i)}));
    }
}

void DressHint(GameObject& hint) {
    art::Dress(hint, art::HintMesh(), art::TextureTint("hint_swipe"));
}

void DressAvatar(GameObject& avatar) {
    // In slot order (see ControlMain): god aura, running, shadow, god look, normal look, win,
    // trail, swerve +x, swerve -x, hair, fever, shield.
    const art::MeshRef meshes[] = {art::AuraMesh(),
                                   art::RunningMesh(),
                                   art::ReachMesh({1, 1, 1, 0.85f}),
                                   art::PlayerMesh(art::kGodKit),
                                   art::PlayerMesh(art::kRunnerKit),
                                   art::WinMesh(),
                                   art::TrailMesh(),
                                   art::SwerveMesh(true),
                                   art::SwerveMesh(false),
                                   art::HairMesh(art::kRunnerKit.hair),
                                   art::FeverMesh(),
                                   art::ShieldBubbleMesh()};
    const int n = std::min(avatar.childCount(), static_cast<int>(std::size(meshes)));
    for (int i = 0; i < n; ++i) {
        GameObject& slot = avatar.child(i);
        slot.transform().setLocalScale(Vec3::one() * (1 / kAvatarScale));
        art::Dress(slot, meshes[i]);
    }
    // The body, its hair and its god-mode look move with the character's animation.
    for (int i : {ControlMain::kSlotGodLook, ControlMain::kSlotNormalLook, kSlotHair})
        if (i < n) {
            auto& pose = avatar.child(i).addComponent<art::CharacterPose>();
            pose.animator = avatar.getComponent<engine::MeshAnimator>();
        }
}

void DressRunnerProps(GameObject& gate, GameObject& ballStart, GameObject& ballEnd,
                      GameObject& ballLost, GameObject& avatar) {
    art::Dress(gate, art::FinishGateMesh());
    if (gate.childCount() > 0) art::Dress(gate.child(0), art::GateOpenMesh());
    for (GameObject* ball : {&ballStart, &ballEnd, &ballLost}) {
        art::Dress(*ball, art::BallMesh());
        auto& follow = ball->addComponent<art::FollowX>();
        follow.target = &avatar;
        follow.offset = ball->transform().localPosition().x; // beside the boot, as placed
    }
}

void DressIntroBall(GameObject& ball, float landedScale) {
    // Landed at its full scale, it is the size of the ball it hands over to.
    art::Dress(ball, art::BallMesh(art::kBallRadius / landedScale));
}

void DressWorld(GameObject& runner, GameObject& grounds, GameObject& stadium,
                engine::Renderer& pitch, engine::Renderer& surround, GameObject& backdrop,
                GameObject& coach, GameObject& headBall) {
    // The pitch pieces carry the stripes and lines; their grass takes the stadium's pitch look.
    std::vector<engine::Ref<engine::Renderer>> grass{&pitch};
    for (int i = 0; i < grounds.childCount(); ++i) {
        GameObject& piece = grounds.child(i);
        if (piece.childCount() == 0) continue;
        grass.emplace_back(
            &art::Dress(piece.child(0), art::PitchPieceMesh(runscene::kGroundLength)));
    }
    pitch.mesh = art::GrassMesh();
    tintFromOwnTexture(pitch.gameObject(), pitch, std::move(grass));
    surround.mesh = art::SurroundMesh();
    tintFromOwnTexture(surround.gameObject(), surround, {&surround});
    // Stands along both sides close the view out to the stands behind the pitch (a landscape
    // screen sees far to the sides); their crowd, and the backdrop's, follow the quality level.
    auto& crowd = stadium.addComponent<art::CrowdDetail>();
    auto& sides = art::DressedPart(stadium, "SideStands", art::SideStandsMesh(true));
    crowd.sideStands = sides.getComponent<engine::Renderer>();
    crowd.detailed = art::SideStandsMesh(true);
    crowd.plain = art::SideStandsMesh(false);
    for (int i = 0; i < backdrop.childCount(); ++i)
        if (auto* sr = backdrop.child(i).getComponent<engine::SpriteRenderer>())
            crowd.pictures.emplace_back(sr);
    // The stadium and the stands stay around the runner however far the song runs.
    auto& followStadium = stadium.addComponent<art::FollowZ>();
    followStadium.target = &runner;
    auto& followStands = backdrop.addComponent<art::FollowZ>();
    followStands.target = &runner;
    followStands.offset = backdrop.transform().position().z - runner.transform().position().z;
    // The stands pictures: 512 x 256 pixels at 100 a unit, scaled to fill the far view, their
    // lower edge on the ground.
    constexpr float kStandsWidth = 60, kStandsHeight = 42;
    for (int i = 0; i < backdrop.childCount(); ++i) {
        GameObject& picture = backdrop.child(i);
        picture.transform().setLocalScale({kStandsWidth, kStandsHeight, 1});
        picture.addComponent<art::WidenForScreen>().width = kStandsWidth;
        picture.transform().setLocalPosition(
            {0, 1.28f * kStandsHeight - backdrop.transform().position().y - 2, 0});
    }
    // The coach faces the track; his scarf wears the defenders' shirt colour.
    coach.transform().setEulerAngles({0, 90, 0});
    if (auto* scarf = coach.getComponent<engine::Renderer>()) {
        scarf->mesh = art::CoachScarfMesh();
        tintFromOwnTexture(coach, *scarf, {scarf});
    }
    art::DressedPart(coach, "Suit", art::CoachMesh());
    art::Dress(headBall, art::BallMesh(art::kHeadBallRadius));
}

} // namespace runlooks
