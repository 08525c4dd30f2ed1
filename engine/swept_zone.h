// Swept zone tests: whether an object comes within a zone around the avatar at any moment of a
// frame, not only at its end. Both move in a straight line over the frame, so the object's
// position relative to the avatar moves in a straight line from `from` to `to`; a long frame that
// carries the runner through a zone and out again still meets what stands in it.
//
//   SweptZone zone{.halfZ = 1, .halfX = 2};          // |dz| < 1 and |dx| < 2
//   if (zone.met(startRelative, endRelative)) ...
//   if (zone.met(FramePath(objFrom, objTo, avatarFrom, avatarTo, dt, kHandMove))) ...
#pragma once

#include "engine/math.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

struct SweptZone {
    float halfZ = 1; // met while |dz| < halfZ
    float halfX = 1; // ... and |dx| < halfX (or <= with inclusiveX)
    bool inclusiveX = false;

    bool inside(engine::Vec3 r) const {
        const float ax = std::abs(r.x);
        return std::abs(r.z) < halfZ && (inclusiveX ? ax <= halfX : ax < halfX);
    }

    // Whether the segment from -> to passes through the zone (x and z; height is not tested).
    bool met(engine::Vec3 from, engine::Vec3 to) const { return entry(from, to).has_value(); }

    // Where on the segment from -> to it first comes into the zone (its edge, or `from` when it
    // starts inside), or none when it never does: what a frame short enough to stop there sees.
    std::optional<engine::Vec3> entry(engine::Vec3 from, engine::Vec3 to) const {
        if (inside(from)) return from;
        float lo = 0, hi = 1;
        auto clip = [&](float a, float b, float half) {
            const float d = b - a;
            if (std::abs(d) < 1e-9f) return std::abs(a) <= half;
            float t1 = (-half - a) / d, t2 = (half - a) / d;
            if (t1 > t2) std::swap(t1, t2);
            lo = std::max(lo, t1);
            hi = std::min(hi, t2);
            return lo <= hi;
        };
        // The overlap's middle decides the zone's open and closed edges exactly; an end inside
        // is met whatever the rounding of the clip.
        const std::optional<engine::Vec3> end = inside(to) ? std::optional(to) : std::nullopt;
        if (!clip(from.z, to.z, halfZ) || !clip(from.x, to.x, halfX)) return end;
        if (!inside(from + (to - from) * ((lo + hi) / 2))) return end;
        return from + (to - from) * lo;
    }

    // The same along a path of straight legs (points in order): where it first comes in.
    template <std::size_t N>
    std::optional<engine::Vec3> entry(const std::array<engine::Vec3, N>& path) const {
        for (std::size_t i = 0; i + 1 < N; ++i)
            if (auto at = entry(path[i], path[i + 1])) return at;
        return std::nullopt;
    }
    template <std::size_t N> bool met(const std::array<engine::Vec3, N>& path) const {
        return entry(path).has_value();
    }
};

// Where something stands from the avatar over one frame: from `objectFrom` - `avatarFrom` to
// `objectTo` - `avatarTo`, both moving evenly, except that the avatar's sideways move (the
// player's steering, handled as the frame begins) is done within its first `handMove` seconds of
// `frame`. Steering that a stalled window hands over late in one piece was made during the
// stall, while the player watched the frame before: a long frame does not leave the avatar
// standing in a defender's way it had already been steered out of. A frame no longer than
// `handMove` is one straight leg as before.
inline std::array<engine::Vec3, 3> FramePath(engine::Vec3 objectFrom, engine::Vec3 objectTo,
                                             engine::Vec3 avatarFrom, engine::Vec3 avatarTo,
                                             double frame, double handMove) {
    const float share =
        frame > handMove ? static_cast<float>(handMove / frame) : 1.0f; // of the frame
    const engine::Vec3 objectMid = objectFrom + (objectTo - objectFrom) * share;
    engine::Vec3 avatarMid = avatarFrom + (avatarTo - avatarFrom) * share;
    avatarMid.x = avatarTo.x;
    return {objectFrom - avatarFrom, objectMid - avatarMid, objectTo - avatarTo};
}
