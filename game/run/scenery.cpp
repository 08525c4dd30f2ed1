// Intro flight, stadium look, fixed camera height and the ring countdown.
#include "game/run/scenery.h"

#include "engine/tween.h"
#include "engine/ui.h"
#include "game/run/control_main.h"
#include "game/run/spawn_object.h"
#include "game/screens/service_hooks.h"

using engine::Ease;
namespace tween = engine::tween;

// The tweens run side by side, and only the runner's move leads on to Arrived(). Without a Player
// the flight plays but the tap panel is never shown from here.
void Ball::start() {
    tween::path(transform(), path, pathDuration);
    if (Cam) tween::moveZ(Cam->transform(), -12.5f, 1.9).setEase(Ease::OutSine);
    if (Player)
        tween::moveZ(Player->transform(), 0, 2).setEase(Ease::Linear).onComplete([this] {
            Arrived();
        });
    tween::rotateBy(transform(), {0, 0, -360}, 1)
        .setEase(Ease::Linear)
        .setLoops(-1, engine::LoopType::Incremental);
    // Waits 1 s, then grows for 1 s, so full size comes at 2 s, together with the end of the
    // runner's move.
    tween::scale(transform(), kLandedScale, 1).setDelay(1);
}

void Ball::Arrived() {
    ServiceHooks::SendEvent("tutorial_start", "start music", "success");
    if (ControlMain* main = ControlMain::ins.get()) {
        main->OnAnimationFinished("idle");
        if (main->BallStart) main->BallStart->setActive(true);
    }
    if (PanelClick) PanelClick->setActive(true);
    gameObject().setActive(false);
}

void Ground::start() {
    SpawnObject* spawn = SpawnObject::ins.get();
    if (!spawn) return;
    // One option picks both textures, so pitch and surround match. It must be 0, 1 or 2, as each
    // array holds three names.
    const auto option = static_cast<size_t>(spawn->idOptionmap);
    if (San) San->material.mainTexture = txtSan[option];
    if (Nen) Nen->material.mainTexture = txtNen[option];
}

void ChangeMauAo::start() {
    if (!renderer) renderer = getComponent<engine::Renderer>();
    SpawnObject* spawn = SpawnObject::ins.get();
    if (!renderer || !spawn || spawn->texturesEnemy.empty()) return;
    // idOption must be a valid index into texturesEnemy; only an empty list is handled above.
    renderer->material.mainTexture = spawn->texturesEnemy[static_cast<size_t>(spawn->idOption)];
}

void LockCameraY::postPipelineStageCallback(engine::FollowCamera&, engine::CameraStage stage,
                                            engine::CameraState& state, double) {
    // Only the Body stage is changed, and only its height, so the rig's x and z stay.
    if (stage == engine::CameraStage::Body) state.rawPosition.y = m_YPosition;
}

void AnimCount::SetRing(int child, const std::shared_ptr<const engine::Sprite>& sprite) {
    engine::GameObject& c = gameObject().child(child);
    if (c.childCount() == 0) return;
    if (auto* img = c.child(0).getComponent<engine::Image>()) img->sprite = sprite;
}

void AnimCount::onEnable() {
    index = 1;
    // Back to white on every enable, so a countdown shown again starts afresh; children 0 and 1
    // are left alone.
    for (int i = 2; i < gameObject().childCount(); ++i)
        SetRing(i, spVongTrang);
    startRoutine(Count());
}

// The index rises before the wait: with five children, 2, 3 and 4 turn red at about 0.35, 0.70 and
// 1.05 s, and index 5 ends the loop at 1.40 s.
engine::Routine AnimCount::Count() {
    while (true) {
        index += 1;
        co_await engine::waitSeconds(0.35);
        if (index >= gameObject().childCount()) break;
        SetRing(index, spVongDo);
    }
}
