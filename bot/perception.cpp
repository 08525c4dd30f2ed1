// Reading the drawn pixels back onto the track.
#include "bot/perception.h"

#include "engine/screen.h"

#include <cmath>

namespace {
// Room for every object a frame's looks can see (a god-mode screen shows a few dozen), so
// looking allocates nothing.
constexpr std::size_t kMostSeenInAFrame = 256;
} // namespace

Perception::Perception() {
    seen_.reserve(kMostSeenInAFrame);
    seenNow_.reserve(kMostSeenInAFrame);
}

void Perception::nextFrame(const PlayView::Run& run, float dt) {
    run_ = &run;
    dt_ = dt;
    std::swap(seen_, seenNow_);
    seenNow_.clear();
}

void Perception::clear() {
    seen_.clear();
    seenNow_.clear();
}

std::optional<Perception::Sighting> Perception::look(const PlayView::Drawn& object) {
    for (const Sighting& s : seenNow_)
        if (s.id == object.id) return s;
    if (!run_ || !run_->hasCamera || !object.shown) return std::nullopt;
    const PlayView::Camera& cam = run_->camera;
    // The pixel it shows at, back through the camera onto the level it stands on.
    const float w = static_cast<float>(engine::Screen::width());
    const float h = static_cast<float>(engine::Screen::height());
    const float px = object.pixel.x / w, py = object.pixel.y / h;
    constexpr float kDegrees = 3.14159265358979f / 180.0f;
    const float tanHalf = std::tan(cam.fieldOfView * kDegrees / 2);
    const engine::Vec3 dir = cam.rotation * engine::Vec3{(px - 0.5f) * 2 * tanHalf * cam.aspect,
                                                         (py - 0.5f) * 2 * tanHalf, 1};
    const engine::Vec3 eye = cam.position;
    if (std::abs(dir.y) < 1e-6f) return std::nullopt;
    const float t = (object.level - eye.y) / dir.y;
    if (t <= 0) return std::nullopt;
    Sighting now{object.id, eye.x + dir.x * t, eye.z + dir.z * t, 0};
    for (const Sighting& s : seen_)
        if (s.id == object.id && dt_ > 0) // smoothed: a pixel's step is not a motion
            now.vx = 0.6f * s.vx + 0.4f * (now.x - s.x) / dt_;
    seenNow_.push_back(now);
    return now;
}

std::optional<float> Perception::lastFrameX(std::uintptr_t id) const {
    std::optional<float> x;
    for (const Sighting& s : seen_)
        if (s.id == id) x = s.x;
    return x;
}
