/*
 * Runs timed value changes. A factory in the tween namespace takes a record from the current
 * runtime's manager, fills in its accessors, end value and begin/apply callables, and adds it to
 * the running list; the returned handle shares that record, so its setters act on the live tween.
 * TweenManager::update then advances the records once per call: it waits out the delay, calls
 * begin to capture the start value, and calls apply with eased progress. Finished records move to
 * a spare list and are reused once no handle refers to them.
 */
#include "engine/tween.h"

#include "engine/runtime.h"

#include <algorithm>
#include <cmath>

namespace engine {

// Maps progress to eased progress, clamping the input first so an overshoot can't leave the curve.
// At t = 0.5, InQuad gives 0.25 and OutQuad gives 0.75.
float evaluateEase(Ease e, float t) {
    constexpr float halfPi = 1.57079632679f;
    constexpr float pi = 3.14159265359f;
    t = clamp01(t);
    switch (e) {
    case Ease::Linear:
        return t;
    case Ease::InSine:
        return 1 - std::cos(t * halfPi);
    case Ease::OutSine:
        return std::sin(t * halfPi);
    case Ease::InOutSine:
        return -0.5f * (std::cos(pi * t) - 1);
    case Ease::InQuad:
        return t * t;
    case Ease::OutQuad:
        return -t * (t - 2);
    case Ease::InOutQuad:
        // The two halves meet at 0.5: t = 0.25 gives 0.125 and t = 0.75 gives 0.875.
        return t < 0.5f ? 2 * t * t : -1 + (4 - 2 * t) * t;
    }
    return t;
}

Tween& Tween::setDelay(double s) {
    if (d_) d_->delay = s;
    return *this;
}
// The start time is compared with the scaled or unscaled clock according to the `unscaled` flag at
// the time of the update, so the order of this call and setUnscaled doesn't matter.
Tween& Tween::startsAt(double time) {
    if (d_) {
        d_->timed = true;
        d_->startTime = time;
    }
    return *this;
}
Tween& Tween::setEase(Ease e) {
    if (d_) d_->ease = e;
    return *this;
}
// A negative count is endless. Since the count is checked after a loop has ended, 0 plays once,
// just like 1.
Tween& Tween::setLoops(int loops, LoopType type) {
    if (d_) {
        d_->loops = loops;
        d_->loopType = type;
    }
    return *this;
}
Tween& Tween::setUnscaled(bool u) {
    if (d_) d_->unscaled = u;
    return *this;
}
Tween& Tween::onComplete(std::function<void()> fn) {
    if (d_) {
        d_->completion = std::move(fn);
        // Drops a guard left by an earlier guarded call, which would otherwise still decide
        // whether this new action runs.
        d_->completionGuard.reset();
    }
    return *this;
}
Tween& Tween::onComplete(const Object& guard, std::function<void()> fn) {
    if (d_) {
        d_->completion = std::move(fn);
        d_->completionGuard = guard.liveness();
    }
    return *this;
}

namespace {
// No guard means the action runs unconditionally; with one, it is skipped once the guarded object
// is dead.
bool completes(const TweenData& d) {
    return d.completion && (!d.completionGuard || d.completionGuard->alive);
}
} // namespace

void Tween::kill(bool complete) {
    if (!d_ || d_->finished) return;
    if (complete) {
        // A tween killed during its delay has no start value yet, so it is captured before the
        // jump to the end.
        if (!d_->started && d_->begin) d_->begin(*d_);
        if (d_->apply) d_->apply(*d_, 1.0f);
    }
    // Set before the completion runs, so an action that kills its own tween returns at once
    // instead of completing a second time.
    d_->finished = true;
    if (complete && completes(*d_)) d_->completion();
}

// Clearing the callables also releases whatever they captured. clear() on the two lists keeps
// their capacity, so a reused path record needn't allocate again for a path of similar length.
void TweenData::reset() {
    bound.reset();
    begin = nullptr;
    apply = nullptr;
    completion = nullptr;
    completionGuard.reset();
    getFloat = nullptr;
    setFloat = nullptr;
    getVec = nullptr;
    setVec = nullptr;
    getColor = nullptr;
    setColor = nullptr;
    fromFloat = toFloat = 0;
    fromVec = toVec = {};
    fromColor = toColor = {};
    fromQuat = {};
    points.clear();
    lengths.clear();
    duration = delay = elapsed = waited = 0;
    timed = false;
    startTime = 0;
    ease = Ease::OutQuad;
    loops = 1;
    loopsDone = 0;
    loopType = LoopType::Restart;
    unscaled = started = finished = false;
    target = nullptr;
}

std::shared_ptr<TweenData> TweenManager::make() {
    // A spare whose handles are all gone is ours alone to reuse.
    for (size_t i = 0; i < spare_.size(); ++i)
        if (spare_[i].use_count() == 1) {
            // Removes the record by moving the last spare into its place, which avoids shifting
            // the rest; the order of spares carries no meaning.
            std::shared_ptr<TweenData> d = std::move(spare_[i]);
            spare_[i] = std::move(spare_.back());
            spare_.pop_back();
            d->reset();
            return d;
        }
    return std::make_shared<TweenData>();
}

// Running records count towards the total: with 10 running and 5 spare, reserve(20) creates 5
// more.
void TweenManager::reserve(size_t records) {
    tweens_.reserve(records);
    spare_.reserve(records);
    while (tweens_.size() + spare_.size() < records)
        spare_.push_back(std::make_shared<TweenData>());
}

Tween TweenManager::add(std::shared_ptr<TweenData> d) {
    tweens_.push_back(d);
    return Tween(std::move(d));
}

void TweenManager::update(double scaledDt, double unscaledDt, double scaledTime,
                          double unscaledTime) {
    const size_t n = tweens_.size(); // tweens added by a completion start next frame
    for (size_t i = 0; i < n; ++i) {
        // A copy of the pointer, not a reference: a callback that adds a tween can reallocate
        // tweens_, and the record must outlive that.
        auto d = tweens_[i];
        if (d->finished) continue;
        // When the bound object has died the tween ends silently: apply would touch a dead target,
        // and the completion isn't run.
        if (!d->bound || !d->bound->alive) {
            d->finished = true;
            continue;
        }
        double dt = d->unscaled ? unscaledDt : scaledDt;
        if (d->timed && !d->started) {
            // The first step covers the time since the start moment: with startTime 10.0 and a
            // frame at 10.03, the tween begins 0.03 s in. Later steps use the ordinary frame
            // delta.
            dt = (d->unscaled ? unscaledTime : scaledTime) - d->startTime;
            if (dt < 0) continue; // its moment is still to come
        } else if (d->waited < d->delay) {
            d->waited += dt;
            if (d->waited < d->delay) continue;
            // With a delay of 0.1, 0.08 already waited and a frame of 0.05, the tween starts 0.03
            // s in, so its timing doesn't depend on where frames fall.
            dt = d->waited - d->delay; // the rest of the frame after the delay
        }
        if (!d->started) {
            d->started = true;
            if (d->begin) d->begin(*d);
        }
        d->elapsed += dt;
        // A zero duration counts as complete, so the end value is applied in the first step and
        // there is no division by zero.
        float t = d->duration > 0 ? static_cast<float>(d->elapsed / d->duration) : 1.0f;
        if (t < 1.0f) {
            Runtime::guarded("tween", nullptr, [&] { d->apply(*d, evaluateEase(d->ease, t)); });
            continue;
        }
        // The end is applied as exactly 1 rather than through the ease, whose rounding could leave
        // the value slightly short.
        Runtime::guarded("tween", nullptr, [&] { d->apply(*d, 1.0f); });
        ++d->loopsDone;
        if (d->loops < 0 || d->loopsDone < d->loops) {
            // Carries the overshoot into the next loop: 0.6 s elapsed of a 0.5 s loop leaves 0.1
            // s, so looping doesn't drift with the frame length.
            d->elapsed = d->duration > 0 ? std::fmod(d->elapsed, d->duration) : 0;
            // Incremental loops capture the start value again where the last loop ended, so a
            // relative change such as rotateBy builds up. Other loops put the value back to its
            // start.
            if (d->loopType == LoopType::Incremental && d->begin)
                d->begin(*d);
            else if (d->apply)
                d->apply(*d, 0.0f);
            continue;
        }
        // Marked finished before the action runs, so inside it the tween is already inactive and
        // killing it has no effect.
        d->finished = true;
        if (completes(*d)) Runtime::guarded("tween completion", nullptr, d->completion);
    }
    // Finished records become spares (in order, without a temporary list).
    size_t kept = 0;
    // Goes over the whole list, not just the first n, so tweens added during the pass are kept.
    // `kept` can't pass `i`, so no unread entry is overwritten.
    for (size_t i = 0; i < tweens_.size(); ++i) {
        if (tweens_[i]->finished)
            spare_.push_back(std::move(tweens_[i]));
        else
            tweens_[kept++] = std::move(tweens_[i]);
    }
    tweens_.resize(kept);
}

// Targets are matched by address alone and not dereferenced. Finished records stay listed until
// the next update, hence the check.
void TweenManager::killTarget(const void* target, bool complete) {
    for (auto& d : tweens_)
        if (d->target == target && !d->finished) Tween(d).kill(complete);
}

size_t TweenManager::activeCount() const {
    return static_cast<size_t>(
        std::count_if(tweens_.begin(), tweens_.end(), [](auto& d) { return !d->finished; }));
}

namespace tween {
namespace {

// Common first step of the factories. `bound` decides how long the tween lives, while `target` is
// just the key for killTarget; for transforms these are the game object and the transform's
// address.
std::shared_ptr<TweenData> record(const Object& bound, const void* target, double duration) {
    std::shared_ptr<TweenData> d = Runtime::current().tweens().make();
    d->bound = bound.liveness();
    d->target = target;
    d->duration = duration;
    return d;
}

Tween start(std::shared_ptr<TweenData> d) {
    return Runtime::current().tweens().add(std::move(d));
}

Tween vecTo(Transform& t, std::function<Vec3()> get, std::function<void(Vec3)> set, Vec3 to,
            double duration) {
    auto d = record(t.gameObject(), &t, duration);
    d->getVec = std::move(get);
    d->setVec = std::move(set);
    d->toVec = to;
    // The start is read here rather than at creation, so a delayed tween sets off from where the
    // object is by then.
    d->begin = [](TweenData& r) { r.fromVec = r.getVec(); };
    d->apply = [](TweenData& r, float e) { r.setVec(Vec3::lerp(r.fromVec, r.toVec, e)); };
    return start(std::move(d));
}

// One axis of a vector property: only that axis changes, the others keep their live values.
Tween axisTo(Transform& t, bool local, int axis, float to, double duration) {
    // The getter and setter read the vector afresh, so tweens of different axes can run together
    // without undoing one another's changes.
    auto get = [&t, local, axis] {
        Vec3 p = local ? t.localPosition() : t.position();
        return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
    };
    auto set = [&t, local, axis](float v) {
        Vec3 p = local ? t.localPosition() : t.position();
        (axis == 0 ? p.x : axis == 1 ? p.y : p.z) = v;
        local ? t.setLocalPosition(p) : t.setPosition(p);
    };
    return floatTo(t.gameObject(), &t, get, set, to, duration);
}

} // namespace

Tween floatTo(const Object& bound, const void* target, std::function<float()> get,
              std::function<void(float)> set, float to, double duration) {
    auto d = record(bound, target, duration);
    d->getFloat = std::move(get);
    d->setFloat = std::move(set);
    d->toFloat = to;
    d->begin = [](TweenData& r) { r.fromFloat = r.getFloat(); };
    d->apply = [](TweenData& r, float e) { r.setFloat(lerp(r.fromFloat, r.toFloat, e)); };
    return start(std::move(d));
}

Tween colorTo(const Object& bound, const void* target, std::function<Color()> get,
              std::function<void(Color)> set, Color to, double duration) {
    auto d = record(bound, target, duration);
    d->getColor = std::move(get);
    d->setColor = std::move(set);
    d->toColor = to;
    d->begin = [](TweenData& r) { r.fromColor = r.getColor(); };
    d->apply = [](TweenData& r, float e) { r.setColor(Color::lerp(r.fromColor, r.toColor, e)); };
    return start(std::move(d));
}

Tween move(Transform& t, Vec3 to, double duration) {
    return vecTo(
        t, [&t] { return t.position(); }, [&t](Vec3 v) { t.setPosition(v); }, to, duration);
}
Tween moveLocal(Transform& t, Vec3 to, double duration) {
    return vecTo(
        t, [&t] { return t.localPosition(); }, [&t](Vec3 v) { t.setLocalPosition(v); }, to,
        duration);
}
Tween moveX(Transform& t, float to, double d) {
    return axisTo(t, false, 0, to, d);
}
Tween moveY(Transform& t, float to, double d) {
    return axisTo(t, false, 1, to, d);
}
Tween moveZ(Transform& t, float to, double d) {
    return axisTo(t, false, 2, to, d);
}
Tween moveLocalX(Transform& t, float to, double d) {
    return axisTo(t, true, 0, to, d);
}
Tween moveLocalY(Transform& t, float to, double d) {
    return axisTo(t, true, 1, to, d);
}
Tween moveLocalZ(Transform& t, float to, double d) {
    return axisTo(t, true, 2, to, d);
}

Tween scale(Transform& t, Vec3 to, double duration) {
    return vecTo(
        t, [&t] { return t.localScale(); }, [&t](Vec3 v) { t.setLocalScale(v); }, to, duration);
}
Tween scale(Transform& t, float to, double duration) {
    return scale(t, Vec3{to, to, to}, duration);
}

Tween rotateBy(Transform& t, Vec3 euler, double duration) {
    auto d = record(t.gameObject(), &t, duration);
    d->toVec = euler;
    d->begin = [&t](TweenData& r) { r.fromQuat = t.localRotation(); };
    d->apply = [&t](TweenData& r, float e) {
        // Scaling the angles before building the quaternion allows full turns: 360 degrees at e =
        // 0.25 is a 90 degree turn, where interpolating between equal end rotations would not
        // move.
        t.setLocalRotation(r.fromQuat * Quat::euler(r.toVec * e));
    };
    return start(std::move(d));
}

Tween localRotate(Transform& t, Vec3 euler, double duration) {
    auto d = record(t.gameObject(), &t, duration);
    d->toVec = euler;
    d->begin = [&t](TweenData& r) { r.fromVec = t.localEulerAngles(); };
    d->apply = [&t](TweenData& r, float e) {
        // Angles are interpolated per component with no shortest-way choice: from 350 to 10 passes
        // through 180.
        t.setLocalEulerAngles(Vec3::lerp(r.fromVec, r.toVec, e));
    };
    return start(std::move(d));
}

Tween path(Transform& t, std::vector<Vec3> waypoints, double duration) {
    auto d = record(t.gameObject(), &t, duration);
    // Replaces the default ease, which would make the speed vary along the path; a later setEase
    // still overrides it.
    d->ease = Ease::Linear;
    // points[0] is the start position, taken at start; the waypoints follow it.
    d->points.assign(1, Vec3{});
    d->points.insert(d->points.end(), waypoints.begin(), waypoints.end());
    d->begin = [&t](TweenData& r) {
        r.points[0] = t.position();
        // lengths[i] is the distance along the path to points[i]; segments of 3 and 4 give 0, 3,
        // 7.
        r.lengths.assign(1, 0.0f);
        for (size_t i = 1; i < r.points.size(); ++i)
            r.lengths.push_back(r.lengths.back() + Vec3::distance(r.points[i - 1], r.points[i]));
    };
    d->apply = [&t](TweenData& r, float e) {
        const auto& pts = r.points;
        const auto& cum = r.lengths;
        // With no waypoints, or with all points in one place, there is no length to divide by, so
        // the object goes to the last point.
        if (pts.size() < 2 || cum.back() <= 0) {
            if (!pts.empty()) t.setPosition(pts.back());
            return;
        }
        // Finds the segment holding distance s. With lengths 0, 3, 7 and e = 0.5, s is 3.5, so i
        // ends at 2 and u is 0.5 / 4 = 0.125.
        float s = e * cum.back();
        size_t i = 1;
        while (i + 1 < pts.size() && cum[i] < s)
            ++i;
        float seg = cum[i] - cum[i - 1];
        // A repeated waypoint makes a segment of zero length; it counts as passed.
        float u = seg > 0 ? (s - cum[i - 1]) / seg : 1.0f;
        t.setPosition(Vec3::lerp(pts[i - 1], pts[i], clamp01(u)));
    };
    return start(std::move(d));
}

void kill(Transform& t, bool complete) {
    Runtime::current().tweens().killTarget(&t, complete);
}

} // namespace tween
} // namespace engine
