// Tweens: timed changes of a value (position, scale, rotation, fill amount, colour, ...), bound to
// a scene object or component so they die with it. They run in game time unless set unscaled.
//
//   engine::tween::moveLocal(t, {0, 0, 5}, 0.5f).setEase(Ease::OutSine).onComplete([] { ... });
//
// The start value is taken when the tween starts (after its delay). The completion action runs
// once, when the last loop ends; a killed tween never completes unless killed with complete=true.
#pragma once

#include "engine/math.h"
#include "engine/object.h"

#include <functional>
#include <memory>
#include <vector>

namespace engine {

enum class Ease { Linear, InSine, OutSine, InOutSine, InQuad, OutQuad, InOutQuad };
float evaluateEase(Ease e, float t);

enum class LoopType { Restart, Incremental };

// One tween's state. The value it changes is read and written through small callables (a
// reference to the target is all they capture, so they are stored in place), with the start and
// end values kept here; the manager reuses finished records, so starting a tween in steady play
// allocates nothing.
struct TweenData {
    std::shared_ptr<const Liveness> bound;
    std::function<void(TweenData&)> begin;        // captures the start value
    std::function<void(TweenData&, float)> apply; // eased progress 0..1 -> value
    std::function<void()> completion;
    std::shared_ptr<const Liveness> completionGuard; // set: the completion runs while it lives
    // The value's accessors, one pair set by the kind of value tweened.
    std::function<float()> getFloat;
    std::function<void(float)> setFloat;
    std::function<Vec3()> getVec;
    std::function<void(Vec3)> setVec;
    std::function<Color()> getColor;
    std::function<void(Color)> setColor;
    // Start and end values (and a path's waypoints with their running lengths).
    float fromFloat = 0, toFloat = 0;
    Vec3 fromVec, toVec;
    Color fromColor, toColor;
    Quat fromQuat;
    std::vector<Vec3> points;
    std::vector<float> lengths;
    double duration = 0, delay = 0, elapsed = 0, waited = 0;
    bool timed = false; // its course runs from `startTime` (game or real time, as it runs)
    double startTime = 0;
    Ease ease = Ease::OutQuad;
    int loops = 1; // -1: endless
    int loopsDone = 0;
    LoopType loopType = LoopType::Restart;
    bool unscaled = false, started = false, finished = false;
    const void* target = nullptr; // for killing every tween of one target

    // Back to a fresh tween, keeping the storage of the waypoint lists.
    void reset();
};

// A handle to a running tween; empty handles do nothing.
class Tween {
public:
    Tween() = default;
    explicit Tween(std::shared_ptr<TweenData> d) : d_(std::move(d)) {}
    Tween& setDelay(double seconds);
    // Times the course from a moment of game time (real time for an unscaled tween), in place
    // of a delay: its first step runs from that moment to the frame's time, so a course meant to
    // begin inside a frame keeps its timing whatever the frame's length, and one meant to begin
    // before the frame (a long frame) is that far along after its first step.
    Tween& startsAt(double time);
    Tween& setEase(Ease e);
    Tween& setLoops(int loops, LoopType type = LoopType::Restart);
    Tween& setUnscaled(bool unscaled = true);
    Tween& onComplete(std::function<void()> fn);
    // The same, run only while `guard` lives: the action may capture just a pointer to it (a
    // capture of a pointer is stored in place, a reference with its liveness is not).
    Tween& onComplete(const Object& guard, std::function<void()> fn);
    void kill(bool complete = false);
    bool active() const { return d_ && !d_->finished; }

private:
    std::shared_ptr<TweenData> d_;
};

class TweenManager {
public:
    // A fresh record: a finished one no handle holds any more, or a new one.
    std::shared_ptr<TweenData> make();
    Tween add(std::shared_ptr<TweenData> d);
    // `scaledTime` / `unscaledTime`: the frame's game and real time, for tweens timed from a
    // moment.
    void update(double scaledDt, double unscaledDt, double scaledTime, double unscaledTime);
    void killTarget(const void* target, bool complete = false);
    size_t activeCount() const;
    // Makes `records` records (spares) and room for as many tweens at once in both lists, so
    // that play running up to that many at once allocates none, even at a new busiest moment.
    void reserve(size_t records);
    void clear() { tweens_.clear(); }

private:
    std::vector<std::shared_ptr<TweenData>> tweens_;
    std::vector<std::shared_ptr<TweenData>> spare_; // finished, for reuse
};

namespace tween {

// A generic tween of one float from its value at start to `to`.
Tween floatTo(const Object& bound, const void* target, std::function<float()> get,
              std::function<void(float)> set, float to, double duration);
Tween colorTo(const Object& bound, const void* target, std::function<Color()> get,
              std::function<void(Color)> set, Color to, double duration);

Tween move(Transform& t, Vec3 to, double duration);
Tween moveLocal(Transform& t, Vec3 to, double duration);
Tween moveX(Transform& t, float to, double duration);
Tween moveY(Transform& t, float to, double duration);
Tween moveZ(Transform& t, float to, double duration);
Tween moveLocalX(Transform& t, float to, double duration);
Tween moveLocalY(Transform& t, float to, double duration);
Tween moveLocalZ(Transform& t, float to, double duration);
Tween scale(Transform& t, Vec3 to, double duration);
Tween scale(Transform& t, float to, double duration);
// Rotates by `eulerDegrees` relative to the start rotation (local); with endless incremental
// loops it spins for ever.
Tween rotateBy(Transform& t, Vec3 eulerDegrees, double duration);
Tween localRotate(Transform& t, Vec3 eulerDegrees, double duration);
// Moves through the waypoints (world) at constant speed along the path, from the start position.
Tween path(Transform& t, std::vector<Vec3> waypoints, double duration);
// Kills every tween of this transform.
void kill(Transform& t, bool complete = false);

} // namespace tween
} // namespace engine
