#include "engine/tween.h"

#include "engine/runtime.h"

#include <algorithm>
#include <cmath>

namespace engine {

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
        return t < 0.5f ? 2 * t * t : -1 + (4 - 2 * t) * t;
    }
    return t;
}

Tween& Tween::setDelay(double s) {
    if (d_) d_->delay = s;
    return *this;
}
Tween& Tween::setEase(Ease e) {
    if (d_) d_->ease = e;
    return *this;
}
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
    if (d_) d_->completion = std::move(fn);
    return *this;
}

void Tween::kill(bool complete) {
    if (!d_ || d_->finished) return;
    if (complete) {
        if (!d_->started && d_->begin) d_->begin();
        if (d_->apply) d_->apply(1.0f);
    }
    d_->finished = true;
    if (complete && d_->completion) d_->completion();
}

Tween TweenManager::add(std::shared_ptr<TweenData> d) {
    tweens_.push_back(d);
    return Tween(std::move(d));
}

void TweenManager::update(double scaledDt, double unscaledDt) {
    const size_t n = tweens_.size(); // tweens added by a completion start next frame
    for (size_t i = 0; i < n; ++i) {
        auto d = tweens_[i];
        if (d->finished) continue;
        if (!d->bound || !d->bound->alive) {
            d->finished = true;
            continue;
        }
        double dt = d->unscaled ? unscaledDt : scaledDt;
        if (d->waited < d->delay) {
            d->waited += dt;
            if (d->waited < d->delay) continue;
            dt = d->waited - d->delay; // the rest of the frame after the delay
        }
        if (!d->started) {
            d->started = true;
            if (d->begin) d->begin();
        }
        d->elapsed += dt;
        float t = d->duration > 0 ? static_cast<float>(d->elapsed / d->duration) : 1.0f;
        if (t < 1.0f) {
            Runtime::guarded("tween", nullptr, [&] { d->apply(evaluateEase(d->ease, t)); });
            continue;
        }
        Runtime::guarded("tween", nullptr, [&] { d->apply(1.0f); });
        ++d->loopsDone;
        if (d->loops < 0 || d->loopsDone < d->loops) {
            d->elapsed = d->duration > 0 ? std::fmod(d->elapsed, d->duration) : 0;
            if (d->loopType == LoopType::Incremental && d->begin)
                d->begin();
            else if (d->apply)
                d->apply(0.0f);
            continue;
        }
        d->finished = true;
        if (d->completion) Runtime::guarded("tween completion", nullptr, d->completion);
    }
    std::erase_if(tweens_, [](const std::shared_ptr<TweenData>& d) { return d->finished; });
}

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

template <class V>
Tween valueTo(const Object& bound, const void* target, std::function<V()> get,
              std::function<void(V)> set, V to, double duration, V (*mix)(V, V, float)) {
    auto d = std::make_shared<TweenData>();
    auto from = std::make_shared<V>();
    d->bound = bound.liveness();
    d->target = target;
    d->duration = duration;
    d->begin = [from, get] { *from = get(); };
    d->apply = [from, set, to, mix](float e) { set(mix(*from, to, e)); };
    return Runtime::current().tweens().add(std::move(d));
}

float mixFloat(float a, float b, float t) {
    return lerp(a, b, t);
}
Vec3 mixVec(Vec3 a, Vec3 b, float t) {
    return Vec3::lerp(a, b, t);
}
Color mixColor(Color a, Color b, float t) {
    return Color::lerp(a, b, t);
}

Tween vecTo(Transform& t, std::function<Vec3()> get, std::function<void(Vec3)> set, Vec3 to,
            double duration) {
    return valueTo<Vec3>(t.gameObject(), &t, std::move(get), std::move(set), to, duration, mixVec);
}

// One axis of a vector property: only that axis changes, the others keep their live values.
Tween axisTo(Transform& t, bool local, int axis, float to, double duration) {
    auto get = [&t, local, axis] {
        Vec3 p = local ? t.localPosition() : t.position();
        return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
    };
    auto set = [&t, local, axis](float v) {
        Vec3 p = local ? t.localPosition() : t.position();
        (axis == 0 ? p.x : axis == 1 ? p.y : p.z) = v;
        local ? t.setLocalPosition(p) : t.setPosition(p);
    };
    return valueTo<float>(t.gameObject(), &t, get, set, to, duration, mixFloat);
}

} // namespace

Tween floatTo(const Object& bound, const void* target, std::function<float()> get,
              std::function<void(float)> set, float to, double duration) {
    return valueTo<float>(bound, target, std::move(get), std::move(set), to, duration, mixFloat);
}

Tween colorTo(const Object& bound, const void* target, std::function<Color()> get,
              std::function<void(Color)> set, Color to, double duration) {
    return valueTo<Color>(bound, target, std::move(get), std::move(set), to, duration, mixColor);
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
    auto d = std::make_shared<TweenData>();
    auto from = std::make_shared<Quat>();
    d->bound = t.gameObject().liveness();
    d->target = &t;
    d->duration = duration;
    d->begin = [from, &t] { *from = t.localRotation(); };
    d->apply = [from, &t, euler](float e) { t.setLocalRotation(*from * Quat::euler(euler * e)); };
    return Runtime::current().tweens().add(std::move(d));
}

Tween localRotate(Transform& t, Vec3 euler, double duration) {
    auto d = std::make_shared<TweenData>();
    auto from = std::make_shared<Vec3>();
    d->bound = t.gameObject().liveness();
    d->target = &t;
    d->duration = duration;
    d->begin = [from, &t] { *from = t.localEulerAngles(); };
    d->apply = [from, &t, euler](float e) { t.setLocalEulerAngles(Vec3::lerp(*from, euler, e)); };
    return Runtime::current().tweens().add(std::move(d));
}

Tween path(Transform& t, std::vector<Vec3> waypoints, double duration) {
    auto d = std::make_shared<TweenData>();
    auto pts = std::make_shared<std::vector<Vec3>>();
    auto cum = std::make_shared<std::vector<float>>();
    d->bound = t.gameObject().liveness();
    d->target = &t;
    d->duration = duration;
    d->ease = Ease::Linear;
    d->begin = [pts, cum, &t, waypoints] {
        pts->assign(1, t.position());
        pts->insert(pts->end(), waypoints.begin(), waypoints.end());
        cum->assign(1, 0.0f);
        for (size_t i = 1; i < pts->size(); ++i)
            cum->push_back(cum->back() + Vec3::distance((*pts)[i - 1], (*pts)[i]));
    };
    d->apply = [pts, cum, &t](float e) {
        if (pts->size() < 2 || cum->back() <= 0) {
            if (!pts->empty()) t.setPosition(pts->back());
            return;
        }
        float s = e * cum->back();
        size_t i = 1;
        while (i + 1 < pts->size() && (*cum)[i] < s)
            ++i;
        float seg = (*cum)[i] - (*cum)[i - 1];
        float u = seg > 0 ? (s - (*cum)[i - 1]) / seg : 1.0f;
        t.setPosition(Vec3::lerp((*pts)[i - 1], (*pts)[i], clamp01(u)));
    };
    return Runtime::current().tweens().add(std::move(d));
}

void kill(Transform& t, bool complete) {
    Runtime::current().tweens().killTarget(&t, complete);
}

} // namespace tween
} // namespace engine
