// Animator state machine: play, triggers and transitions, state time.
#include "engine/animator.h"

#include "engine/time.h"
#include "engine/ui.h"

#include <algorithm>
#include <cmath>

namespace engine {

// Drives an object's scale and graphic opacity from curves, on a clock kept in stateTime_. Each
// update adds scaled frame time, lets pending triggers move current_ along the transitions, then
// has applyClip sample the clip whose state matches. play skips the transitions and applies its
// clip at once. The object's own scale is captured once, before a clip first changes it, so frames
// multiply that base instead of compounding.
float AnimationCurve::sample(double t) const {
    if (keys.empty()) return 1;
    if (t <= keys.front().time) return keys.front().value;
    for (size_t i = 1; i < keys.size(); ++i)
        if (t < keys[i].time) {
            const Key& a = keys[i - 1];
            const Key& b = keys[i];
            // With keys in time order, a.time <= t < b.time holds here, so the divisor is never
            // zero. Keys (0, 1) and (2, 3) at t = 0.5 give f = 0.25 and the value 1.5.
            const double f = (t - a.time) / (b.time - a.time);
            return a.value + static_cast<float>(f) * (b.value - a.value);
        }
    return keys.back().value;
}

void Animator::play(std::string_view state, float normalizedTime) {
    current_.assign(state);
    const AnimationClip* clip = currentClip();
    // Without a clip the length counts as 1, so normalizedTime is then plain seconds.
    stateTime_ = normalizedTime * (clip ? clip->length : 1.0);
    ++playCount_;
    applyClip();
}

const AnimationClip* Animator::currentClip() const {
    for (const AnimationClip& c : clips)
        if (c.state == current_) return &c;
    return nullptr;
}

namespace {

// Replaces the alpha of each live graphic in the subtree, keeping its colour but not its earlier
// opacity.
void setAlpha(GameObject& go, float alpha) {
    for (auto& c : go.components())
        if (auto* g = dynamic_cast<Graphic*>(c.get()); g && c->alive()) g->color.a = alpha;
    for (GameObject* ch : go.children())
        setAlpha(*ch, alpha);
}

} // namespace

void Animator::applyClip() {
    const AnimationClip* clip = currentClip();
    if (!clip) return;
    // play may run before start, so the base is taken by whichever comes first.
    if (!baseTaken_) {
        baseScale_ = transform().localScale();
        baseTaken_ = true;
    }
    // A zero length would make fmod return NaN.
    const double length = clip->length > 0 ? clip->length : 1e-9;
    const bool ended = !clip->loop && stateTime_ >= length;
    // At 5 s in a 2 s clip, a loop samples 1 s and a non-looping clip holds at 2 s.
    const double t = clip->loop ? std::fmod(stateTime_, length) : std::min(stateTime_, length);
    if (!clip->scale.empty()) transform().setLocalScale(baseScale_ * clip->scale.sample(t));
    if (!clip->alpha.empty()) setAlpha(gameObject(), clip->alpha.sample(t));
    if (ended && clip->hideAtEnd) gameObject().setActive(false);
}

void Animator::setTrigger(std::string_view name) {
    if (!isTriggerSet(name)) triggers_.emplace_back(name);
}

void Animator::resetTrigger(std::string_view name) {
    std::erase_if(triggers_, [name](const std::string& t) { return t == name; });
}

bool Animator::isTriggerSet(std::string_view name) const {
    return std::find(triggers_.begin(), triggers_.end(), name) != triggers_.end();
}

void Animator::start() {
    if (current_.empty() && !states.empty()) current_ = states.front();
    if (!baseTaken_) {
        baseScale_ = transform().localScale();
        baseTaken_ = true;
    }
}

void Animator::update() {
    stateTime_ += time().deltaTime * speed;
    // The index stays put after an erase, since the next trigger slides into its place. Later
    // triggers see the state already reached, so one frame can chain several transitions.
    for (size_t i = 0; i < triggers_.size();) {
        // The first match in list order wins, even if a later one names the current state.
        auto it = std::find_if(transitions.begin(), transitions.end(), [&](const Transition& t) {
            return t.trigger == triggers_[i] && (t.from.empty() || t.from == current_);
        });
        if (it == transitions.end()) {
            ++i; // stays set until a state can use it
            continue;
        }
        current_ = it->to;
        stateTime_ = 0;
        triggers_.erase(triggers_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    applyClip();
}

} // namespace engine
