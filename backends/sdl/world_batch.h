// The 3D part of a frame as SDL_Renderer can draw it. SDL_RenderGeometry has no depth buffer,
// so everything one camera sees (mesh triangles, world sprites, particles) is moved into the
// camera's space, clipped against the near plane and a guard band around the view, projected
// with the camera's projection, sorted far to near and drawn in runs of one texture. Meshes are
// lit by one fixed light (their normals where they have them, their faces' otherwise) so shapes
// read in 3D. Before drawing, the batch is walked near to far to leave out what opaque triangles
// nearer to the camera certainly hide (screen_cover.h): the software renderer pays for every
// pixel of a triangle's bounding box, seen or not.
// The buffers are kept from frame to frame: once a scene has been drawn, drawing it again
// allocates nothing.
//
// A camera that clears the whole screen can keep the far part of its view as a layer: the runs
// of triangles drawn first (the sky's clear and the far stadium, which follows the runner) are
// often the same, vertex for vertex, frame after frame. The runs that have stayed the same over
// three frames are drawn with the clear into a screen-size texture, and each frame after that
// starts from a copy of it while they stay the same. Whole runs only: each run is drawn as it
// would be without the layer, so the pixels are the same.
#pragma once

#include "backends/sdl/screen_cover.h"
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
    // uv: the texture's part (x, y its top left corner in fractions, y from the top row);
    // textureOpaque: every pixel of the texture is opaque (what it covers hides what is behind).
    void addQuad(const engine::Vec3 (&corners)[4], SDL_Texture* texture, SDL_FRect uv,
                 engine::Color color, bool textureOpaque = false);
    // A square of `size` world units facing the camera.
    void addBillboard(engine::Vec3 center, float size, SDL_Texture* texture, engine::Color color);
    // The camera clears the whole screen to `color` before its batch: done at flush, from the
    // kept layer where it can.
    void clearsWith(SDL_Color color);
    // Draws the batch far to near and empties it. `pictures` counts the changes of the textures
    // it draws as they stand now (uploads and textures let go, SpritePainter::changes): a
    // changed count draws the layer again.
    void flush(SDL_Renderer* renderer, std::uint64_t pictures = 0);
    // Whether a layer is kept (on by default).
    void setKeepsLayer(bool keeps) { keepsLayer_ = keeps; }
    // Frames that started from the kept layer, and the runs it holds.
    std::uint64_t layered() const { return layered_; }
    std::size_t layerRuns() const { return layerRuns_; }

    WorldBatch() = default;
    ~WorldBatch();
    WorldBatch(const WorldBatch&) = delete;
    WorldBatch& operator=(const WorldBatch&) = delete;

    std::size_t triangleCount() const { return triangles_.size(); }
    // Of the last flush: triangles drawn (whole or cut) and left out as hidden.
    std::size_t drawnCount() const { return drawn_; }
    std::size_t hiddenCount() const { return hidden_; }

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
        std::uint8_t count = 3; // corners from `first`, a convex fan; 0: left out
        bool solid = false;     // untextured and opaque: drawn without blending
        bool covers = false;    // opaque, textured or not: hides what lies behind it
    };
    void addTriangle(const CameraVertex& a, const CameraVertex& b, const CameraVertex& c,
                     SDL_Texture* texture, bool textureOpaque);
    void emit(const CameraVertex& a, const CameraVertex& b, const CameraVertex& c,
              SDL_Texture* texture, bool textureOpaque);
    struct Clip {
        float x, y, w; // clip-space coordinates (the projection's rows 0, 1 and 3)
    };
    Clip clipOf(const CameraVertex& v) const;
    // How far a corner lies outside clip plane `plane` (0 the near plane, 1–4 the guard band's
    // sides); positive outside.
    float outside(const CameraVertex& v, int plane) const;
    // In front of the near plane and inside the guard band.
    bool withinBand(const CameraVertex& v) const;
    void leaveOutHidden();
    // One SDL_RenderGeometry call: vertices_[first, first + count), one texture and opacity.
    struct Run {
        SDL_Texture* texture;
        bool solid;
        std::uint32_t first, count;
    };
    void collectRuns();
    void drawRun(SDL_Renderer* renderer, const Run& run) const;
    // Clears (or copies the layer); returns the runs the screen then already shows.
    std::size_t startFromLayer(SDL_Renderer* renderer);
    std::size_t sameLeadingRuns() const;
    bool makeLayer(SDL_Renderer* renderer);
    void cutToRows(Triangle& t, float top, float bottom);
    SDL_Vertex project(const CameraVertex& v) const;
    static void makeNearlyUniformColourUniform(SDL_Vertex* corners);

    engine::Mat4 view_, projection_;
    float near_ = 0.3f;
    SDL_FRect viewport_{};
    std::vector<CameraVertex> scratch_; // one mesh's vertices in camera space
    std::vector<SDL_Vertex> projected_; // in the order added
    std::vector<Triangle> triangles_;
    std::vector<Run> runs_, lastRuns_;
    std::vector<SDL_Vertex> vertices_, lastVertices_;
    struct Clear {
        SDL_Color color{};
        std::uint64_t pictures = 0;
        SDL_FRect viewport{};
        bool operator==(const Clear& o) const;
    };
    bool keepsLayer_ = true;
    bool clears_ = false, lastCleared_ = false;
    Clear clear_, lastClear_, layerClear_;
    std::size_t lastSame_ = 0;     // leading runs the last frame had the same as the one before
    SDL_Texture* layer_ = nullptr; // the clear and the first layerRuns_ runs
    int layerWidth_ = 0, layerHeight_ = 0;
    std::size_t layerRuns_ = 0;
    std::uint64_t layered_ = 0;
    ScreenCover cover_;
    std::size_t drawn_ = 0, hidden_ = 0;
};

} // namespace backends
