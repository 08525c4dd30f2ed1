// Presentation models: camera projection and the follow rig, mesh animations, animator, particles.
#include "engine/animator.h"
#include "engine/camera.h"
#include "engine/mesh_animation.h"
#include "engine/particles.h"
#include "engine/platform.h"
#include "engine/screen.h"

#include "engine/scene_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine;

namespace {

using PresentationTest = enginetest::SceneFixture;

// Holds the camera at a fixed height after the body stage, and records the stages it saw.
struct HoldHeight : CameraRigExtension {
    float y = 10;
    std::vector<CameraStage> stages;
    void postPipelineStageCallback(FollowCamera&, CameraStage stage, CameraState& s,
                                   double) override {
        stages.push_back(stage);
        if (stage == CameraStage::Body) s.rawPosition.y = y;
    }
};

} // namespace

TEST_F(PresentationTest, ViewportConversionFollowsThePerspective) {
    Screen::setSize(1000, 2000);
    auto& go = rt.createObject("Main Camera");
    go.tag = "MainCamera";
    auto& cam = go.addComponent<Camera>();
    cam.fieldOfView = 90; // tan(45) = 1: at distance d the view is 2d high and d wide
    go.transform().setPosition({0, 5, -10});
    ASSERT_EQ(Camera::main(), &cam);
    struct Case {
        Vec3 world, viewport;
    } cases[] = {
        {{0, 5, 0}, {0.5f, 0.5f, 10}},
        {{0, 15, 0}, {0.5f, 1.0f, 10}},
        {{-5, -5, 0}, {0.0f, 0.0f, 10}},
        {{5, 5, 10}, {0.75f, 0.5f, 20}}, // farther away: nearer the centre
    };
    for (const auto& c : cases) {
        Vec3 v = cam.worldToViewportPoint(c.world);
        EXPECT_NEAR(v.x, c.viewport.x, 1e-5);
        EXPECT_NEAR(v.y, c.viewport.y, 1e-5);
        EXPECT_NEAR(v.z, c.viewport.z, 1e-5);
    }
    // A turned camera sees along its own forward axis.
    go.transform().setEulerAngles({0, 90, 0});
    Vec3 v = cam.worldToViewportPoint({10, 5, -10});
    EXPECT_NEAR(v.x, 0.5f, 1e-4);
    EXPECT_NEAR(v.z, 10, 1e-4);
    Screen::setSize(Screen::kDefaultWidth, Screen::kDefaultHeight);
}

TEST_F(PresentationTest, RigFollowsTargetAndExtensionsSeeEveryStage) {
    auto& camGo = rt.createObject("Main Camera");
    camGo.tag = "MainCamera";
    camGo.addComponent<Camera>();
    auto& target = rt.createObject("Target");
    auto& rigGo = rt.createObject("Rig");
    rigGo.transform().setPosition({0, 3, -20});
    auto& rig = rigGo.addComponent<FollowCamera>();
    auto& hold = rigGo.addComponent<HoldHeight>();
    rig.followOffset = {0, 2, -12.5f};
    frames(1);
    // Without a target the camera stays at the rig's position (the body stage still runs).
    EXPECT_EQ(camGo.transform().position(), (Vec3{0, 10, -20}));
    EXPECT_EQ(hold.stages, (std::vector<CameraStage>{CameraStage::Body, CameraStage::Aim,
                                                     CameraStage::Noise, CameraStage::Finalize}));
    rig.follow = &target;
    target.transform().setPosition({1, 0, 30});
    frames(1);
    EXPECT_EQ(camGo.transform().position(), (Vec3{1, 10, 17.5f}));
    // Noise gains shake the camera around the body position; gains of 0 still it again.
    rig.amplitudeGain = rig.frequencyGain = 7;
    float maxOff = 0;
    for (int i = 0; i < 30; ++i) {
        frames(1);
        maxOff = std::max(maxOff, Vec3::distance(camGo.transform().position(), {1, 10, 17.5f}));
    }
    EXPECT_GT(maxOff, 0.05f);
    EXPECT_LE(maxOff, 7 * FollowCamera::kNoiseUnit * 2.5f);
    rig.amplitudeGain = rig.frequencyGain = 0;
    frames(1);
    EXPECT_EQ(camGo.transform().position(), (Vec3{1, 10, 17.5f}));
}

TEST_F(PresentationTest, RigSeesExtensionsAddedDisabledOrRemovedLater) {
    auto& camGo = rt.createObject("Main Camera");
    camGo.tag = "MainCamera";
    camGo.addComponent<Camera>();
    auto& rigGo = rt.createObject("Rig");
    rigGo.addComponent<FollowCamera>();
    frames(1); // the rig has looked for extensions: none yet
    auto& first = rigGo.addComponent<HoldHeight>();
    first.y = 4;
    frames(1);
    EXPECT_EQ(first.stages.size(), 4u);
    EXPECT_EQ(camGo.transform().position().y, 4);
    // A second one runs after the first; a disabled one is skipped, a removed one forgotten.
    auto& second = rigGo.addComponent<HoldHeight>();
    second.y = 6;
    frames(1);
    EXPECT_EQ(camGo.transform().position().y, 6);
    second.setEnabled(false);
    frames(1);
    EXPECT_EQ(camGo.transform().position().y, 4);
    second.setEnabled(true);
    rigGo.removeComponent(second);
    frames(2);
    EXPECT_EQ(camGo.transform().position().y, 4);
    EXPECT_EQ(first.stages.size(), 5u * 4u);
}

TEST_F(PresentationTest, MeshAnimatorPlaysByNameAndPositionAndAdvances) {
    auto& go = rt.createObject("Character");
    auto& anim = go.addComponent<MeshAnimator>();
    anim.animations = {{"idle", 60, 30, true}, {"Fall", 15, 30, false}, {"MainRun", 20, 32, true}};
    EXPECT_EQ(anim.currentIndex(), -1);
    EXPECT_EQ(anim.currentLength(), 0.0f);
    anim.play("Fall");
    EXPECT_EQ(anim.currentName(), "Fall");
    EXPECT_FLOAT_EQ(anim.currentLength(), 0.5f);
    frames(32, 1.0 / 32); // 1 s: a one-shot holds its last frame
    EXPECT_EQ(anim.currentFrame(), 14);
    anim.play(2);
    EXPECT_EQ(anim.currentName(), "MainRun");
    EXPECT_EQ(anim.lastRequest(), "");
    frames(25, 1.0 / 32); // a loop wraps: frame 25 of 20 is 5
    EXPECT_EQ(anim.currentFrame(), 5);
    anim.play(""); // unknown: the request is kept, the animation goes on
    anim.play(7);
    EXPECT_EQ(anim.currentName(), "MainRun");
    EXPECT_EQ(anim.lastRequest(), "");
    anim.crossFade("idle", 0.1f);
    EXPECT_TRUE(anim.isFading());
    EXPECT_EQ(anim.currentName(), "idle");
    frames(4, 1.0 / 32);
    EXPECT_FALSE(anim.isFading());
}

TEST_F(PresentationTest, AnimatorTriggersFollowTransitions) {
    auto& go = rt.createObject("Fever");
    auto& a = go.addComponent<Animator>();
    a.states = {"idle", "fever"};
    a.transitions = {{"idle", "change", "fever"}};
    frames(1);
    EXPECT_EQ(a.currentState(), "idle");
    a.setTrigger("change");
    frames(1);
    EXPECT_EQ(a.currentState(), "fever");
    a.setTrigger("change"); // no transition from fever: the trigger waits
    frames(2);
    EXPECT_TRUE(a.isTriggerSet("change"));
    a.play("idle");
    frames(1);
    EXPECT_EQ(a.currentState(), "fever");
    a.speed = 2;
    frames(30);
    EXPECT_NEAR(a.stateTime(), 1.0, 1e-6);
    // Disabled, nothing moves.
    a.setEnabled(false);
    a.setTrigger("other");
    frames(10);
    EXPECT_NEAR(a.stateTime(), 1.0, 1e-6);
}

TEST_F(PresentationTest, OneShotParticlesStopAfterDurationAndLifetimeScaledBySpeed) {
    auto& go = rt.createObject("Ring");
    auto& fx = go.addComponent<ParticleEffect>();
    fx.duration = 0.5f;
    fx.startLifetime = 0.5f;
    fx.simulationSpeed = 2; // 1 simulated second = 0.5 s
    fx.play();
    frames(29);
    EXPECT_TRUE(fx.isPlaying());
    frames(2);
    EXPECT_FALSE(fx.isPlaying());
    fx.loop = true;
    fx.play();
    frames(120);
    EXPECT_TRUE(fx.isPlaying());
    fx.stop();
    EXPECT_FALSE(fx.isPlaying());
    EXPECT_EQ(fx.playCount(), 2);
}

// The render quality sets how many particles an effect draws: the starting level and those above
// draw all of them, each level below a quarter fewer.
TEST_F(PresentationTest, LowerQualityLevelsDrawFewerParticles) {
    auto& fx = rt.createObject("Sparks").addComponent<ParticleEffect>();
    fx.loop = true;
    fx.rateOverTime = 40;
    fx.startLifetime = 1;
    fx.play();
    frames(120);
    const int before = engine::qualityLevel();
    const struct {
        int level;
        size_t live;
    } cases[] = {{5, 40}, {3, 40}, {2, 30}, {1, 20}, {0, 10}};
    for (const auto& c : cases) {
        engine::setQualityLevel(c.level);
        EXPECT_NEAR(static_cast<double>(fx.liveCount()), static_cast<double>(c.live), 1)
            << c.level;
        std::vector<Particle> out(100);
        EXPECT_EQ(fx.liveParticles(out), fx.liveCount()) << c.level;
    }
    engine::setQualityLevel(before);
}
