// Look behaviours.
#include "game/art/looks.h"

#include "engine/renderer.h"
#include "engine/time.h"
#include "engine/ui.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace art {

engine::Color TextureTint(std::string_view name) {
    static const std::pair<std::string_view, engine::Color> kTints[] = {
        // shirts of the defenders and the coach's scarf
        {"shirt_red", {0.88f, 0.16f, 0.18f, 1}},
        {"shirt_blue", {0.16f, 0.36f, 0.9f, 1}},
        {"shirt_green", {0.1f, 0.62f, 0.3f, 1}},
        {"shirt_yellow", {1, 0.82f, 0.12f, 1}},
        // the pitch's grass (multiplies the mown stripes) by stadium option
        {"pitch_0", {1, 1, 1, 1}},
        {"pitch_1", {0.78f, 0.95f, 0.82f, 1}},
        {"pitch_2", {1, 0.93f, 0.72f, 1}},
        // the running track around the pitch
        {"surround_0", {0.85f, 0.38f, 0.3f, 1}},
        {"surround_1", {0.35f, 0.48f, 0.85f, 1}},
        {"surround_2", {0.62f, 0.62f, 0.66f, 1}},
        // the first-time hint's arrows
        {"hint_swipe", {1, 1, 1, 1}},
    };
    for (const auto& [n, c] : kTints)
        if (n == name) return c;
    return {1, 1, 1, 1};
}

void TintFromTexture::lateUpdate() {
    engine::Renderer* from = source.get();
    if (!from) return;
    if (applied_ && from->material.mainTexture == shown_) return;
    shown_ = from->material.mainTexture;
    applied_ = true;
    const engine::Color tint = TextureTint(shown_);
    for (auto& target : targets)
        if (engine::Renderer* r = target.get()) r->material.color = tint;
}

void FollowZ::lateUpdate() {
    engine::GameObject* t = target.get();
    if (!t) return;
    engine::Vec3 p = transform().position();
    p.z = t->transform().position().z + offset;
    transform().setPosition(p);
}

void Spin::update() {
    const auto angle = static_cast<float>(degreesPerSecond * engine::time().deltaTime);
    transform().rotate(axis * angle);
}

void FillOverTime::onEnable() {
    elapsed_ = 0;
    if (engine::Image* i = image.get()) i->setFillAmount(0);
}

void FillOverTime::update() {
    elapsed_ += engine::time().deltaTime;
    const float fill = seconds > 0 ? static_cast<float>(std::min(1.0, elapsed_ / seconds)) : 1.0f;
    if (engine::Image* i = image.get()) i->setFillAmount(fill);
    if (engine::Text* t = label.get()) t->text = std::to_string(std::lround(fill * 100)) + "%";
}

void CountdownText::onEnable() {
    elapsed_ = 0;
    show();
}

void CountdownText::update() {
    elapsed_ += engine::time().deltaTime;
    show();
}

void CountdownText::show() {
    auto* text = getComponent<engine::Text>();
    if (!text) return;
    const double left = std::max(0.0, seconds - elapsed_);
    text->text = std::to_string(static_cast<long>(std::ceil(left - 1e-9)));
}

} // namespace art
