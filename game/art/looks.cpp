// Look behaviours.
#include "game/art/looks.h"

#include "engine/mesh_animation.h"
#include "engine/platform.h"
#include "engine/renderer.h"
#include "engine/screen.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "game/art/sprites.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <type_traits>
#include <utility>

namespace art {

// Gives scene objects their look frame by frame: tints taken from texture names, followed
// positions, screen-dependent width, crowd pictures, spin, character poses, fill bars and
// countdowns. References to other objects are fetched again on each call and tested for null, so a
// missing object skips only the work that needs it. The tinting, crowd and pose code remembers
// what it last applied and compares before repeating the costlier steps, so those remembered
// values must be updated together with what they describe.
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
    // White multiplies to no change, so an unlisted name leaves the target's own colours as they
    // are.
    return {1, 1, 1, 1};
}

void TintFromTexture::lateUpdate() {
    engine::Renderer* from = source.get();
    if (!from) return;
    // The flag forces the first pass even when the texture name equals the initial value of
    // shown_. Afterwards the targets are written only when the name changes, so a colour set
    // elsewhere stays until then.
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

void FollowX::lateUpdate() {
    engine::GameObject* t = target.get();
    if (!t) return;
    engine::Vec3 p = transform().position();
    p.x = t->transform().position().x + offset;
    transform().setPosition(p);
}

void WidenForScreen::lateUpdate() {
    const float aspect =
        static_cast<float>(engine::Screen::width()) / static_cast<float>(engine::Screen::height());
    engine::Vec3 s = transform().localScale();
    // The width grows with the aspect but does not drop below the base: with width 10 and
    // perAspect 1, a 1920x1080 screen gives about 17.8, and 1080x1920 stays at 10.
    s.x = width * std::max(1.0f, perAspect * aspect);
    transform().setLocalScale(s);
}

bool CrowdDetail::ShowsCrowd() {
    return engine::qualityDetail() >= 1;
}

void CrowdDetail::lateUpdate() {
    const bool crowd = ShowsCrowd();
    if (engine::Renderer* r = sideStands.get()) r->mesh = crowd ? detailed : plain;
    // The pictures' twins are looked up by name: only when the level or a picture has changed,
    // so a steady frame allocates nothing.
    if (shown_.size() != pictures.size()) shown_.assign(pictures.size(), nullptr);
    for (size_t i = 0; i < pictures.size(); ++i) {
        engine::SpriteRenderer* sr = pictures[i].get();
        if (!sr || (crowd == crowd_ && sr->sprite == shown_[i])) continue;
        sr->sprite = StandsWithCrowd(sr->sprite, crowd);
        // Keeps the twin, not the picture it replaced, so the next frame compares equal and skips
        // the lookup.
        shown_[i] = sr->sprite;
    }
    // Set only after the loop, which needs the previous level to notice a change.
    crowd_ = crowd;
}

void Spin::update() {
    const auto angle = static_cast<float>(degreesPerSecond * engine::time().deltaTime);
    transform().rotate(axis * angle);
}

namespace {
// Bit for bit, so a value kept is exactly the value a write would leave (0 and -0 differ).
template <class T> bool sameBits(const T& a, const T& b) {
    static_assert(std::is_trivially_copyable_v<T>);
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}
} // namespace

void CharacterPose::start() {
    // The lift is added to this stored position, not to the current one, so it cannot build up
    // from frame to frame.
    rest_ = transform().localPosition();
}

void CharacterPose::lateUpdate() {
    engine::MeshAnimator* anim = animator.get();
    const std::string none;
    const std::string& name = anim ? anim->currentName() : none;
    const auto t = static_cast<float>(anim ? anim->playTime() : 0.0);
    float pitch = 0, roll = 0, lift = 0;
    if (name == "Fall" || name == "Fall2") {
        // Reaches the full 80 degrees after 0.35 s and holds there; at 0.175 s it is -40.
        pitch = -80 * std::min(1.0f, t / 0.35f); // falls on its back
    } else if (name == "MainRun" || name == "FastRun") {
        lift = 0.06f * std::abs(std::sin(t * 11));
        pitch = 8;
    } else if (name == "Dance" || name == "victory" || name == "Wave") {
        roll = 12 * std::sin(t * 6);
        lift = 0.1f * std::abs(std::sin(t * 6));
    } else if (name == "Roll_left" || name == "Roll_right") {
        roll = name == "Roll_left" ? 18.0f : -18.0f;
    } else if (name == "Jump") {
        // The lower bound keeps the division below away from zero for an empty clip.
        const float length = anim ? std::max(anim->currentLength(), 0.1f) : 1.0f;
        // Half a sine wave over the clip: 0 at the start, 0.6 midway, 0 at the end, where the
        // clamp holds it.
        lift = 0.6f * std::sin(std::min(1.0f, t / length) * std::numbers::pi_v<float>);
    }
    // The lift is in world units; the look may hang in a scaled parent (the avatar).
    engine::GameObject* parent = gameObject().parent();
    const float parentScale = parent ? parent->transform().lossyScale().y : 1.0f;
    // Under a parent scaled by 2, a lift of 0.6 becomes 0.3 locally. A zero or negative scale
    // drops the lift.
    const engine::Vec3 at = rest_ + engine::Vec3{0, parentScale > 0 ? lift / parentScale : 0, 0};
    if (!sameBits(transform().localPosition(), at)) transform().setLocalPosition(at);
    const bool turnsWithParent = upright && parent;
    engine::Quat parentRotation;
    float yaw = 0;
    if (turnsWithParent) {
        parentRotation = parent->transform().rotation();
        const engine::Vec3 ahead = parentRotation * engine::Vec3::forward();
        // Only the heading of the parent is kept, so its tilt does not reach the look: a forward
        // of (1, 0, 0) gives 90 degrees.
        yaw = std::atan2(ahead.x, ahead.z) * 180 / std::numbers::pi_v<float>;
    }
    // Written again only if something it is made of changed, or something else turned the look:
    // the same inputs make the same bits, so skipping leaves what writing would.
    const Written& w = written_;
    // The whole parent rotation is compared, not just the yaw, because a parent that tilts without
    // turning still changes the local rotation needed to stay upright.
    if (w.valid && sameBits(w.pitch, pitch) && sameBits(w.yaw, yaw) && sameBits(w.roll, roll) &&
        sameBits(w.parent, parentRotation) && sameBits(w.local, transform().localRotation()))
        return;
    if (turnsWithParent)
        transform().setRotation(engine::Quat::euler(pitch, yaw, roll));
    else
        transform().setLocalRotation(engine::Quat::euler(pitch, 0, roll));
    // The local rotation is read back after the write, so the next comparison uses what the
    // transform really holds.
    written_ = {true, pitch, yaw, roll, parentRotation, transform().localRotation()};
}

void FillOverTime::onEnable() {
    elapsed_ = 0;
    if (engine::Image* i = image.get()) i->setFillAmount(0);
}

void FillOverTime::update() {
    elapsed_ += engine::time().deltaTime;
    // A duration of zero or less counts as full at once.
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
    // Rounds up, so 2.3 s left shows 3 and 0 appears only at the end; the tiny subtraction stops a
    // rounding error just above 2 from showing 3.
    text->text = std::to_string(static_cast<long>(std::ceil(left - 1e-9)));
}

} // namespace art
