// The bot's one finger on the screen, its only way to act: taps and scrolls made of scheduled
// steps (one a frame: a tap is a press and a release, a scroll a press, a move and a release),
// or held down to steer by sideways drags. Everything goes through the engine's input.
#pragma once

#include "engine/math.h"

#include <utility>
#include <vector>

namespace engine {
class GameObject;
class Runtime;
} // namespace engine

class Finger {
public:
    enum class Step { Press, Move, Release };

    // Runs the next scheduled step, if any; true when it did (the frame's action is taken).
    bool stepScheduled(engine::Runtime& rt);
    bool scheduled() const { return state_ == State::Scheduled; }

    // Lifts the finger and drops what was scheduled.
    void release(engine::Runtime& rt);
    // Replaces whatever the finger does with these steps, from the next frame on.
    void schedule(engine::Runtime& rt, std::vector<std::pair<Step, engine::Vec2>> steps);
    void tap(engine::Runtime& rt, engine::Vec2 at);
    // Taps the first shown button under `root` (itself included) whose lower-case name contains
    // `nameContains` and not `nameExcludes`; false when there is none.
    bool tapNamed(engine::Runtime& rt, const engine::GameObject& root, const char* nameContains,
                  const char* nameExcludes = nullptr);
    // Moves the finger `dx` pixels across (a press on the track first when it is up); lifts it
    // at the screen's edge to grab again in the middle. Moves under `minimum` pixels are not made.
    void drag(engine::Runtime& rt, float dx, float minimum);

private:
    enum class State { Up, Scheduled, Steering };
    State state_ = State::Up;
    engine::Vec2 at_;
    std::vector<std::pair<Step, engine::Vec2>> steps_; // taken from the back
};
