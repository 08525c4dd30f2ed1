// Spinning icons and buttons.
#include "game/run/auto_round.h"

#include "engine/runtime.h"
#include "engine/tween.h"

// Two spinners step their rotation every update; the third hands its spin to an endless tween.
void BallUi::update() {
    transform().rotate({0, 0, speed});
}

void BallonHead::start() {
    engine::tween::rotateBy(transform(), {0, 0, -360}, 2)
        .setEase(engine::Ease::Linear)
        .setLoops(-1, engine::LoopType::Incremental);
}

void AutoRound::onEnable() {
    transform().setLocalRotation(engine::Quat::identity());
}

void AutoRound::update() {
    if (!isRound) return;
    const float dt = static_cast<float>(gameObject().runtime().time().deltaTime);
    // The length of velocity scales the turn too: at unit length, speed 30 and a 0.02 s frame give
    // 0.6 degrees.
    transform().rotate(velocity * (speed * dt));
}
