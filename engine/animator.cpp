// Animator state machine: play, triggers and transitions, state time.
#include "engine/animator.h"

#include "engine/time.h"

#include <algorithm>

namespace engine {

void Animator::play(std::string_view state, float normalizedTime) {
    current_.assign(state);
    stateTime_ = normalizedTime;
    ++playCount_;
}

void Animator::setTrigger(std::string_view name) {
    // Held at most once, so the single erase in update() clears the trigger however often it was
    // set.
    if (!isTriggerSet(name)) triggers_.emplace_back(name);
}

void Animator::resetTrigger(std::string_view name) {
    std::erase_if(triggers_, [name](const std::string& t) { return t == name; });
}

bool Animator::isTriggerSet(std::string_view name) const {
    return std::find(triggers_.begin(), triggers_.end(), name) != triggers_.end();
}

void Animator::start() {
    // A state entered by play() before the start is kept.
    if (current_.empty() && !states.empty()) current_ = states.front();
}

void Animator::update() {
    stateTime_ += time().deltaTime * speed;
    // Triggers are tried in the order set, each against the state left by the one before. With A
    // to B on x and B to C on y, setting x then y reaches C in one frame; y then x stops at B
    // until the next.
    for (size_t i = 0; i < triggers_.size();) {
        auto it = std::find_if(transitions.begin(), transitions.end(), [&](const Transition& t) {
            // The first match in list order wins, even an any-state one.
            return t.trigger == triggers_[i] && (t.from.empty() || t.from == current_);
        });
        if (it == transitions.end()) {
            ++i; // stays set until a state can use it
            continue;
        }
        current_ = it->to;
        stateTime_ = 0;
        // The next trigger slides into slot i, so i stays put.
        triggers_.erase(triggers_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

} // namespace engine
