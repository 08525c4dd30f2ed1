// Camera space, near-plane clipping, perspective and the far-to-near order of triangles.
#include "backends/sdl/mesh_projector.h"

#include <algorithm>
#include <cmath>

namespace backends {

namespace {

// The light comes from above, a little from the left and from behind the camera's usual view.
const engine::Vec3 kLight = engine::Vec3{-0.35f, 0.85f, -0.4f}.normalized();
constexpr float kAmbient = 0.55f;

SDL_Color toSdl(engine::Color c) {
    auto channel = [](float v) {
        return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    };
    return {channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
}

engine::Color times(engine::Color a, engine::Color b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

engine::Color shade(engine::Color c, float light) {
    return {c.r * light, c.g * light, c.b * light, c.a};
}

} // namespace

void MeshProjector::begin(const ProjectionCamera& camera, int width, int height) {
    camera_ = camera;
    toCamera_ = camera.rotation.inverse();
    width_ = static_cast<float>(std::max(width, 1));
    height_ = static_cast<float>(std::max(height, 1));
    constexpr float d2r = 3.14159265358979f / 180.0f;
    tanHalf_ = std::tan(camera.fieldOfView * d2r / 2);
    projected_.clear();
    triangles_.clear();
}

SDL_Vertex MeshProjector::project(const CameraVertex& v) const {
    const float vx = 0.5f + 0.5f * v.p.x / (v.p.z * tanHalf_ * camera_.aspect);
    const float vy = 0.5f + 0.5f * v.p.y / (v.p.z * tanHalf_);
    SDL_Vertex out{};
    out.position = {vx * width_, (1.0f - vy) * height_};
    out.color = toSdl(v.c);
    return out;
}

void MeshProjector::emit(const CameraVertex& a, const CameraVertex& b, const CameraVertex& c) {
    const auto first = static_cast<std::uint32_t>(projected_.size());
    projected_.push_back(project(a));
    projected_.push_back(project(b));
    projected_.push_back(project(c));
    // The farthest corner orders the triangles: a long ground strip is drawn before what
    // stands on it.
    triangles_.push_back({std::max({a.p.z, b.p.z, c.p.z}) + (a.p.z + b.p.z + c.p.z) * 1e-3f,
                          first});
}

void MeshProjector::addTriangles(std::span<const engine::Vec3> positions,
                                 std::span<const engine::Color> colors, engine::Color tint,
                                 std::span<const std::uint32_t> indices, bool lit) {
    const float nearZ = camera_.nearClip;
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        const std::uint32_t idx[3] = {indices[i], indices[i + 1], indices[i + 2]};
        if (idx[0] >= positions.size() || idx[1] >= positions.size() ||
            idx[2] >= positions.size())
            continue;
        float light = 1;
        if (lit) {
            const engine::Vec3 n = engine::Vec3::cross(positions[idx[1]] - positions[idx[0]],
                                                       positions[idx[2]] - positions[idx[0]])
                                       .normalized();
            // Either side of a face is lit alike: meshes need not share one winding.
            light = kAmbient + (1 - kAmbient) * std::abs(engine::Vec3::dot(n, kLight));
        }
        CameraVertex v[3];
        int inFront = 0;
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t j = idx[k];
            const engine::Color base = colors.size() > j ? times(colors[j], tint) : tint;
            v[k] = {toCamera_ * (positions[j] - camera_.position), shade(base, light)};
            if (v[k].p.z >= nearZ) ++inFront;
        }
        if (inFront == 0) continue;
        if (inFront == 3) {
            emit(v[0], v[1], v[2]);
            continue;
        }
        // Clip against the near plane: the corners in front, and where each edge crosses it.
        CameraVertex poly[4];
        int n = 0;
        for (int k = 0; k < 3; ++k) {
            const CameraVertex& a = v[k];
            const CameraVertex& b = v[(k + 1) % 3];
            const bool aIn = a.p.z >= nearZ, bIn = b.p.z >= nearZ;
            if (aIn) poly[n++] = a;
            if (aIn != bIn) {
                const float t = (nearZ - a.p.z) / (b.p.z - a.p.z);
                poly[n++] = {a.p + (b.p - a.p) * t, engine::Color::lerp(a.c, b.c, t)};
            }
        }
        if (n >= 3) emit(poly[0], poly[1], poly[2]);
        if (n == 4) emit(poly[0], poly[2], poly[3]);
    }
}

std::span<const SDL_Vertex> MeshProjector::vertices() {
    // std::sort works in place (a stable sort would take a buffer every frame); equal depths
    // keep the order they were added in.
    std::sort(triangles_.begin(), triangles_.end(), [](const Triangle& a, const Triangle& b) {
        return a.depth != b.depth ? a.depth > b.depth : a.first < b.first;
    });
    sorted_.clear();
    for (const Triangle& t : triangles_)
        for (std::uint32_t k = 0; k < 3; ++k)
            sorted_.push_back(projected_[t.first + k]);
    return sorted_;
}

} // namespace backends
