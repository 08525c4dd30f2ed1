// The 3D part of a frame as SDL_Renderer can draw it. SDL_RenderGeometry has no depth buffer,
// so everything one camera sees (mesh triangles, world sprites, particles) is moved into the
// camera's space, clipped against the near plane, projected with the camera's projection,
// sorted far to near and drawn in runs of one texture. Meshes are lit by one fixed light
// (their normals where they have them, their faces' otherwise) so shapes read in 3D.
// The buffers are kept from frame to frame: once a scene has been drawn, drawing it again
// allocates nothing.
#pragma once

#include "engine/math.h"
#include "engine/matrix.h"

#include <SDL_render.h>

#include <cstdint>
#include <span>
#include <vector>

namespace engine {
class Mesh;
}

namespace backends {

class WorldBatch {
public:
    // Starts a camera's batch: view (world to camera), projection (engine/matrix.h), the near
    // plane, and the viewport in pixels (origin top left).
    void begin(const engine::Mat4& view, const engine::Mat4& projection, float nearPlane,
               SDL_FRect viewport);
    // A mesh with its object-to-world matrix, tinted by the material colour.
    void addMesh(const engine::Mesh& mesh, const engine::Mat4& world, engine::Color tint);
    // A textured quad in world space: corners bottom left, top left, top right, bottom right;
    // uv: the texture's part (x, y its top left corner in fractions, y from the top row).
    void addQuad(const engine::Vec3 (&corners)[4], SDL_Texture* texture, SDL_FRect uv,
                 engine::Color color);
    // A square of `size` world units facing the camera.
    void addBillboard(engine::Vec3 center, float size, SDL_Texture* texture, engine::Color color);
    // Draws the batch far to near and empties it.
    void flush(SDL_Renderer* renderer);

    std::size_t triangleCount() const { return triangles_.size(); }

private:
    struct CameraVertex {
        engine::Vec3 p; // camera space: x right, y up, z forward
        engine::Color c;
        SDL_FPoint uv;
    };
    struct Triangle {
        float depth;
        std::uint32_t first; // index of its first vertex in projected_
        SDL_Texture* texture;
    };
    void addTriangle(const CameraVertex& a, const CameraVertex& b, const CameraVertex& c,
                     SDL_Texture* texture);
    void emit(const CameraVertex& a, const CameraVertex& b, const CameraVertex& c,
              SDL_Texture* texture);
    SDL_Vertex project(const CameraVertex& v) const;
    static void makeNearlyUniformColourUniform(SDL_Vertex* corners);

    engine::Mat4 view_, projection_;
    float near_ = 0.3f;
    SDL_FRect viewport_{};
    std::vector<CameraVertex> scratch_; // one mesh's vertices in camera space
    std::vector<SDL_Vertex> projected_; // in the order added
    std::vector<Triangle> triangles_;
    std::vector<SDL_Vertex> run_;
};

} // namespace backends
