// The animator model: named states, triggers that move between states by transitions, and a
// playback speed. A state may have a clip: curves of the object's scale (times the scale it had
// when the animator started) and of the opacity of the graphics on it and below it, sampled at
// the state's time each frame, so what is drawn plays the clip; a clip that does not loop holds
// its last values once it ends, and may hide its object then. States without a clip only keep
// the state machine and the time in the state.
#pragma once

#include "engine/behaviour.h"
#include "engine/math.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// A value over time: keys in time order, linear between them, the first and last value held
// before and after them. No keys: none (the clip leaves that property alone).
struct AnimationCurve {
    struct Key {
        double time;
        float value;
    };
    std::vector<Key> keys;
    bool empty() const { return keys.empty(); }
    float sample(double t) const;
};

struct AnimationClip {
    std::string state; // the state it plays in
    double length = 1; // seconds
    bool loop = false;
    AnimationCurve scale;   // uniform, times the object's own scale
    AnimationCurve alpha;   // 0..1, the opacity of every graphic on the object and below it
    bool hideAtEnd = false; // a clip that does not loop deactivates its object when it ends
};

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
    std::vector<AnimationClip> clips;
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
    // The clip of the current state, or none.
    const AnimationClip* currentClip() const;

protected:
    void start() override;
    void update() override;

private:
    void applyClip();

    std::string current_;
    Vec3 baseScale_{1, 1, 1};
    bool baseTaken_ = false;
    double stateTime_ = 0;
    int playCount_ = 0;
    // Room for the triggers set at once, made with the animator (in the scene's build) so that
    // the first trigger of a scene, set in play, allocates nothing.
    static constexpr std::size_t kTriggerSlots = 2;
    std::vector<std::string> triggers_;
};

} // namespace engine
