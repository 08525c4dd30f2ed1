// A 4 x 4 matrix for world transforms and camera projections. Column-major (m[column * 4 + row]),
// column vectors (p' = M * p), left-handed with y up and z forward like the scene model.
//
// Clip space of `perspective`: x and y from -1 to 1 across the view (y up), w the distance in
// front of the camera, depth z / w from 0 at the near plane to 1 at the far plane.
#pragma once

#include "engine/math.h"

namespace engine {

struct Mat4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static constexpr Mat4 identity() { return {}; }
    float& at(int row, int col) { return m[col * 4 + row]; }
    float at(int row, int col) const { return m[col * 4 + row]; }
    bool operator==(const Mat4&) const = default;

    Mat4 operator*(const Mat4& o) const {
        Mat4 r;
        for (int c = 0; c < 4; ++c)
            for (int rr = 0; rr < 4; ++rr) {
                float s = 0;
                for (int k = 0; k < 4; ++k)
                    s += at(rr, k) * o.at(k, c);
                r.at(rr, c) = s;
            }
        return r;
    }

    // Translation, then rotation, then scale applied to a point (T * R * S).
    static Mat4 trs(Vec3 t, Quat q, Vec3 s) {
        float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
        float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
        float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
        Mat4 r;
        r.at(0, 0) = (1 - 2 * (yy + zz)) * s.x;
        r.at(1, 0) = (2 * (xy + wz)) * s.x;
        r.at(2, 0) = (2 * (xz - wy)) * s.x;
        r.at(0, 1) = (2 * (xy - wz)) * s.y;
        r.at(1, 1) = (1 - 2 * (xx + zz)) * s.y;
        r.at(2, 1) = (2 * (yz + wx)) * s.y;
        r.at(0, 2) = (2 * (xz + wy)) * s.z;
        r.at(1, 2) = (2 * (yz - wx)) * s.z;
        r.at(2, 2) = (1 - 2 * (xx + yy)) * s.z;
        r.at(0, 3) = t.x;
        r.at(1, 3) = t.y;
        r.at(2, 3) = t.z;
        return r;
    }

    // The world-to-view matrix of a camera at `position` with `rotation` (no scale).
    static Mat4 view(Vec3 position, Quat rotation) {
        Quat inv = rotation.inverse();
        Vec3 t = inv * (-position);
        return trs(t, inv, Vec3::one());
    }

    // A perspective projection (see the clip space above); `fovY` in degrees.
    static Mat4 perspective(float fovY, float aspect, float nearPlane, float farPlane) {
        constexpr float d2r = 3.14159265358979f / 180.0f;
        float f = 1.0f / std::tan(fovY * d2r / 2);
        Mat4 r;
        r.at(0, 0) = f / aspect;
        r.at(1, 1) = f;
        r.at(2, 2) = farPlane / (farPlane - nearPlane);
        r.at(2, 3) = -nearPlane * farPlane / (farPlane - nearPlane);
        r.at(3, 2) = 1;
        r.at(3, 3) = 0;
        return r;
    }

    Vec3 translation() const { return {at(0, 3), at(1, 3), at(2, 3)}; }
    // The point transformed (w taken as 1, no division).
    Vec3 transformPoint(Vec3 p) const {
        return {at(0, 0) * p.x + at(0, 1) * p.y + at(0, 2) * p.z + at(0, 3),
                at(1, 0) * p.x + at(1, 1) * p.y + at(1, 2) * p.z + at(1, 3),
                at(2, 0) * p.x + at(2, 1) * p.y + at(2, 2) * p.z + at(2, 3)};
    }
    Vec3 transformDirection(Vec3 d) const {
        return {at(0, 0) * d.x + at(0, 1) * d.y + at(0, 2) * d.z,
                at(1, 0) * d.x + at(1, 1) * d.y + at(1, 2) * d.z,
                at(2, 0) * d.x + at(2, 1) * d.y + at(2, 2) * d.z};
    }
};

} // namespace engine
