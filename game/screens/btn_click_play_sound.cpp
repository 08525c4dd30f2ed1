// BtnClickPlaySound: click sound and the press animation.
#include "game/screens/btn_click_play_sound.h"

#include "engine/audio.h"
#include "engine/tween.h"
#include "game/screens/sound_manager.h"

// Answers a press with the click sound and a shrink, and a release with the way back to full size.
// Without a sound manager or click player the animation still runs.
void BtnClickPlaySound::onPointerDown(engine::Vec2) {
    if (auto* sound = SoundManager::Instance(); sound && sound->buttonClick)
        sound->buttonClick->play();
    ScaleTo({0.85f, 0.85f, 0});
}

void BtnClickPlaySound::onPointerUp(engine::Vec2) {
    ScaleTo({1, 1, 0});
}

void BtnClickPlaySound::ScaleTo(engine::Vec3 pressedScale) {
    engine::Transform& t = transform();
    // A horizontal scale of exactly zero is kept too.
    const engine::Vec3 to = t.localScale().x > 0 ? pressedScale : t.localScale();
    engine::tween::scale(t, to, kDuration).setEase(engine::Ease::Linear);
}
