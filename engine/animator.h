// The animator model: named states, triggers that move between states by transitions, and a
// playback speed. Headless it only keeps the state machine and the time in the current state,
// which is what game code reads and tests assert.
#pragma once

#include "engine/behaviour.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Animator : public Behaviour {
public:
    // A trigger moves from `from` (empty: from any state) to `to`.
    struct Transition {
        std::string from;
        std::string trigger;
        std::string to;
    };

    Animator() { triggers_.reserve(kTriggerSlots); }

    std::vector<std::string> states; // the first is the state entered when the animator starts
    std::vector<Transition> transitions;
    float speed = 1; // state time advances by frame time x speed

    // Enters `state` at a normalised time (0 = from the beginning); an unknown name is entered
    // as well (the model does not insist on a state list).
    void play(std::string_view state, float normalizedTime = 0);
    // Set until a transition consumes it (at the animator's next frame) or it is reset.
    void setTrigger(std::string_view name);
    void resetTrigger(std::string_view name);
    bool isTriggerSet(std::string_view name) const;

    const std::string& currentState() const { return current_; }
    double stateTime() const { return stateTime_; } // seconds in the current state, scaled
    int playCount() const { return playCount_; }    // calls of play() so far

protected:
    void start() override;
    void update() override;

private:
    std::string current_;
    double stateTime_ = 0;
    int playCount_ = 0;
    // Room for the triggers set at once, made with the animator (in the scene's build) so that
    // the first trigger of a scene, set in play, allocates nothing.
    static constexpr std::size_t kTriggerSlots = 2;
    std::vector<std::string> triggers_;
};

} // namespace engine
