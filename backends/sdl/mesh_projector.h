// The 3D part of a frame as the software and accelerated SDL renderers can draw it: triangles
// in world space are moved into the camera's space, clipped against the near plane, projected
// with the camera's perspective (the same model as engine::Camera::worldToViewportPoint),
// lit by one fixed light and sorted far to near, so SDL_RenderGeometry (which has no depth
// buffer) draws them in the right order. The buffers are kept from frame to frame: once a scene
// has been drawn, projecting it again allocates nothing.
#pragma once

#include "engine/math.h"

#include <SDL_render.h>

#include <cstdint>
#include <span>
#include <vector>

namespace backends {

struct ProjectionCamera {
    engine::Vec3 position;
    engine::Quat rotation;
    float fieldOfView = 60; // vertical, degrees
    float nearClip = 0.3f;
    float aspect = 1; // width / height
};

class MeshProjector {
public:
    // Starts a frame for a view of width x height pixels (origin top left).
    void begin(const ProjectionCamera& camera, int width, int height);
    // Adds triangles: positions in world space, one colour for all of them (or one per vertex
    // when `colors` is not empty), three indices a triangle. `lit`: shaded by the light.
    void addTriangles(std::span<const engine::Vec3> positions, std::span<const engine::Color> colors,
                      engine::Color tint, std::span<const std::uint32_t> indices, bool lit);
    // The projected triangles, far to near, three vertices each.
    std::span<const SDL_Vertex> vertices();
    std::size_t triangleCount() const { return triangles_.size(); }

private:
    struct CameraVertex {
        engine::Vec3 p; // camera space: x right, y up, z forward
        engine::Color c;
    };
    struct Triangle {
        float depth;
        std::uint32_t first; // index of its first vertex in projected_
    };
    void emit(const CameraVertex& a, const CameraVertex& b, const CameraVertex& c);
    SDL_Vertex project(const CameraVertex& v) const;

    ProjectionCamera camera_;
    engine::Quat toCamera_;
    float width_ = 1, height_ = 1, tanHalf_ = 1;
    std::vector<SDL_Vertex> projected_; // in the order added
    std::vector<Triangle> triangles_;
    std::vector<SDL_Vertex> sorted_;
};

} // namespace backends
