// Obstacle characters: shirt, animation events, fall, smash and knock-away.
#include "game/run/enemy.h"

#include "engine/random.h"
#include "engine/tween.h"
#include "game/run/control_main.h"
#include "game/run/event_dispatcher.h"
#include "game/run/spawn_object.h"
#include "game/run/trace.h"
#include "game/screens/ui_game_play_controller.h"

#include <algorithm>
#include <string>

using Observer::EventDispatcherExtension;
using Observer::EventID;

// Runs one obstacle character from its shirt texture to its removal from play. On start it picks
// the texture by the spawner's idOption and registers for the dance, run and idle events, which
// then switch its animation through the dispatcher. EnemyDie and EatItem share FlyOff for the
// knock-away, but only EnemyDie touches the combo and score. Fall drops the character where it
// stands.
void Enemy::start() {
    SpawnObject* spawn = SpawnObject::ins.get();
    if (renderer && spawn && !spawn->texturesEnemy.empty())
        renderer->material.mainTexture = spawn->texturesEnemy[static_cast<size_t>(spawn->idOption)];
    anim = getComponent<engine::MeshAnimator>();
    EventDispatcherExtension::RegisterListener(this, EventID::OnChangeAnimDance,
                                               [this] { ChangeDance(); });
    EventDispatcherExtension::RegisterListener(this, EventID::OnChangeAnimRun,
                                               [this] { ChangeRun(); });
    EventDispatcherExtension::RegisterListener(this, EventID::OnChangeAnimIdle,
                                               [this] { ChangeIdle(); });
}

void Enemy::ChangeDance() {
    if (anim) anim->play("Dance");
}

void Enemy::ChangeRun() {
    if (anim) anim->play("MainRun");
}

void Enemy::ChangeIdle() {
    if (!check && anim) anim->play("idle");
}

void Enemy::FlyOff() {
    flown = true;
    const engine::Vec3 p = transform().position();
    if (SpawnObject* spawn = SpawnObject::ins.get())
        spawn->SpawnFxVacham(p + engine::Vec3{0, 0.2f, 3});
    if (anim) anim->play("Fall2");
    engine::Random& rnd = engine::effectRandom();
    const float a = rnd.range(-10.0f, 10.0f);
    const float b = rnd.range(3.0f, 10.0f);
    // Despite its name this is an end point, not a direction: from p = (0, 0, 10) with a = -4 and
    // b = 6 it is (-4, 6, 15).
    moveDirection = p + engine::Vec3{a, b, 5};
    if (gameObject().childCount() > 0) gameObject().child(0).setActive(false);
    engine::tween::move(transform(), moveDirection, 0.6);
}

void Enemy::EnemyDie() {
    FlyOff();
    ControlMain* main = ControlMain::ins.get();
    if (main) {
        RunTrace::Emit("smash", {RunTrace::Int("combo", main->pointInGod)});
        if (SpawnObject* spawn = SpawnObject::ins.get(); spawn && main->Player)
            spawn->PointFly("Combo x" + std::to_string(main->pointInGod),
                            main->Player->transform().position());
        // The trace, popup and best combo use the count before the increment below: at pointInGod
        // 4 and bestCombo 2, the popup reads "Combo x4", bestCombo becomes 4 and pointInGod 5.
        main->bestCombo = std::max(main->bestCombo, main->pointInGod);
        main->pointInGod += 1;
    }
    if (UIGamePlayController* ui = UIGamePlayController::Instance()) ui->ScorePlus(1);
}

void Enemy::EatItem() {
    FlyOff();
}

void Enemy::Fall() {
    if (gameObject().childCount() > 0) gameObject().child(0).setActive(false);
    // Makes ChangeIdle skip, so a later idle event does not replace the "Fall" animation.
    check = true;
    if (anim) anim->play("Fall");
}
