// Small vector, quaternion and colour types for the scene model (left-handed, y up, z forward).
#pragma once

#include <algorithm>
#include <cmath>

namespace engine {

// Plain value types for positions, colours and rotations, with no shared state. Rotations are
// built by Quat::euler() or Quat::lookRotation(), combined and applied to vectors with operator*,
// and read back as degrees by eulerAngles(). The Quat operations expect unit length and do not
// normalise. The lerp functions do not clamp t, so values outside 0..1 extrapolate.
struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr bool operator==(const Vec2&) const = default;
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vec3& operator+=(Vec3 o) { return *this = *this + o; }
    Vec3& operator-=(Vec3 o) { return *this = *this - o; }
    constexpr bool operator==(const Vec3&) const = default;

    static constexpr Vec3 zero() { return {0, 0, 0}; }
    static constexpr Vec3 one() { return {1, 1, 1}; }
    static constexpr Vec3 up() { return {0, 1, 0}; }
    static constexpr Vec3 forward() { return {0, 0, 1}; }
    static constexpr Vec3 right() { return {1, 0, 0}; }

    float length() const { return std::sqrt(x * x + y * y + z * z); }
    Vec3 normalized() const {
        float l = length();
        // Vectors of length 1e-6 or less become zero instead of being divided by almost nothing;
        // callers such as lookRotation() test for that zero result.
        return l > 1e-6f ? *this / l : Vec3{};
    }
    static float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    // The argument order sets the sign: cross(up, forward) gives right, (1, 0, 0), as
    // lookRotation() relies on.
    static Vec3 cross(Vec3 a, Vec3 b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    static float distance(Vec3 a, Vec3 b) { return (a - b).length(); }
    static Vec3 lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
    static Vec3 scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
};

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr bool operator==(const Color&) const = default;
    static Color lerp(Color p, Color q, float t) {
        return {p.r + (q.r - p.r) * t, p.g + (q.g - p.g) * t, p.b + (q.b - p.b) * t,
                p.a + (q.a - p.a) * t};
    }
};

struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
    constexpr bool operator==(const Quat&) const = default;
    static constexpr Quat identity() { return {}; }

    // Euler angles in degrees, applied z, then x, then y (the usual engine convention).
    static Quat euler(float ex, float ey, float ez) {
        constexpr float d2r = 3.14159265358979f / 180.0f;
        // Quaternions hold half angles: 90 degrees about y gives y = w = sin 45 = 0.707, which
        // turns forward into right.
        float cx = std::cos(ex * d2r / 2), sx = std::sin(ex * d2r / 2);
        float cy = std::cos(ey * d2r / 2), sy = std::sin(ey * d2r / 2);
        float cz = std::cos(ez * d2r / 2), sz = std::sin(ez * d2r / 2);
        Quat qx{sx, 0, 0, cx}, qy{0, sy, 0, cy}, qz{0, 0, sz, cz};
        // The rightmost factor acts on a vector first, so reordering these changes the rotation.
        return qy * qx * qz;
    }
    static Quat euler(Vec3 e) { return euler(e.x, e.y, e.z); }

    Vec3 eulerAngles() const {
        constexpr float r2d = 180.0f / 3.14159265358979f;
        float sinx = 2 * (w * x - y * z);
        // Rounding can push the value slightly past 1, where asin would return NaN.
        sinx = std::clamp(sinx, -1.0f, 1.0f);
        // asin yields only -90 to 90 degrees, so the angles may differ from those given to euler()
        // while describing the same rotation: (100, 0, 0) reads back as about (80, 180, 180).
        float ex = std::asin(sinx);
        float ey = std::atan2(2 * (w * y + x * z), 1 - 2 * (x * x + y * y));
        float ez = std::atan2(2 * (w * z + x * y), 1 - 2 * (x * x + z * z));
        // Negative angles move up by a full turn: -90 becomes 270.
        auto wrap = [](float a) { return a < 0 ? a + 360.0f : a; };
        return {wrap(ex * r2d), wrap(ey * r2d), wrap(ez * r2d)};
    }

    // a * b rotates by b first, then by a.
    constexpr Quat operator*(Quat q) const {
        return {w * q.x + x * q.w + y * q.z - z * q.y, w * q.y - x * q.z + y * q.w + z * q.x,
                w * q.z + x * q.y - y * q.x + z * q.w, w * q.w - x * q.x - y * q.y - z * q.z};
    }
    Vec3 operator*(Vec3 v) const {
        Vec3 u{x, y, z};
        // Gives the same result as q * v * inverse(q) with two cross products and no matrix; this
        // holds only for a unit quaternion.
        Vec3 t = Vec3::cross(u, v) * 2.0f;
        return v + t * w + Vec3::cross(u, t);
    }
    // This is the conjugate, which equals the inverse only at unit length.
    constexpr Quat inverse() const { return {-x, -y, -z, w}; }

    // Rotation that looks along `forward` with `up` as the up direction.
    static Quat lookRotation(Vec3 forward, Vec3 up = Vec3::up()) {
        Vec3 f = forward.normalized();
        if (f.length() < 1e-6f) return identity();
        Vec3 r = Vec3::cross(up, f).normalized();
        // `up` parallel to `forward` leaves no sideways direction, so world right stands in.
        // Looking straight up with the default `up` then gives u = (0, 0, -1).
        if (r.length() < 1e-6f) r = Vec3::right();
        // Recomputed from f and r, so `up` is only a hint and need not be perpendicular to
        // `forward`.
        Vec3 u = Vec3::cross(f, r);
        // The columns are r, u and f: the images of the x, y and z axes.
        float m00 = r.x, m01 = u.x, m02 = f.x, m10 = r.y, m11 = u.y, m12 = f.y, m20 = r.z,
              m21 = u.z, m22 = f.z;
        float tr = m00 + m11 + m22;
        Quat q;
        // Each branch takes the square root for one component and divides the others by s, four
        // times that component. Choosing by the trace or the largest diagonal entry keeps s well
        // away from zero.
        if (tr > 0) {
            float s = std::sqrt(tr + 1.0f) * 2;
            q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
        } else if (m00 > m11 && m00 > m22) {
            float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
            q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
        } else if (m11 > m22) {
            // A half turn about y lands here: forward (0, 0, -1) gives a diagonal of -1, 1, -1, so
            // s = 4 and q = (0, 1, 0, 0).
            float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
            q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
        } else {
            float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
            q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
        }
        return q;
    }
};

inline float lerp(float a, float b, float t) {
    return a + (b - a) * t;
}
inline float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

} // namespace engine
