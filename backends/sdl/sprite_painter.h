// Sprites and plain rectangles of the interface: a quad in pixels, textured by a part of a
// texture (uploaded once per engine texture and kept while it lives), tinted by a colour, cut
// by a fill amount the way engine::FillMethod gives (bars fill from an edge, spinners and
// countdowns around a centre, an edge's middle or a corner) and turned about a point (a
// spinning disc). Upright quads are copies or fills; turned ones and radial fills triangles.
#pragma once

#include "engine/graphic_types.h"
#include "engine/math.h"

#include <SDL_render.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace engine {
class Sprite;
class Texture2D;
} // namespace engine

namespace backends {

struct SpriteQuad {
    SDL_FRect rect{};               // pixels, origin top left
    SDL_Texture* texture = nullptr; // none: a plain rectangle of `color`
    SDL_FRect uv{0, 0, 1, 1};       // the texture's part; x, y its top left corner
    engine::Color color{1, 1, 1, 1};
    bool filled = false; // cut by the fill amount
    engine::FillMethod fillMethod = engine::FillMethod::Horizontal;
    int fillOrigin = 0;
    bool fillClockwise = true;
    float fillAmount = 1; // 0..1
    float turn = 0;       // degrees counter-clockwise as seen, about `centre`
    SDL_FPoint centre{};  // pixels
};

class SpritePainter {
public:
    explicit SpritePainter(SDL_Renderer* renderer) : renderer_(renderer) {}
    ~SpritePainter();
    SpritePainter(const SpritePainter&) = delete;
    SpritePainter& operator=(const SpritePainter&) = delete;

    void draw(const SpriteQuad& quad);
    // Forgets the textures of destroyed engine textures (called once a frame).
    void prune();
    std::size_t textureCount() const { return textures_.size(); }
    // The SDL texture of an engine texture (uploaded on first use, and again when its size or
    // pixel buffer changed).
    SDL_Texture* textureFor(const std::shared_ptr<engine::Texture2D>& texture);
    // Whether that texture is uploaded as it stands (textureFor would not upload it again).
    bool current(const engine::Texture2D& texture) const;
    // Whether every pixel of that texture, as last uploaded, is fully opaque.
    bool opaque(const engine::Texture2D* texture) const;
    // Counts every upload and every texture let go: a picture drawn earlier shows the same
    // pixels while it is unchanged.
    std::uint64_t changes() const { return changes_; }

private:
    void fan(const SpriteQuad& q, float cu, float cv, float startDeg, float sweepDeg);
    void quad(const SpriteQuad& q, float u0, float u1, float v0, float v1);
    void turn(const SpriteQuad& q);
    struct Entry {
        std::weak_ptr<engine::Texture2D> owner;
        SDL_Texture* texture = nullptr;
        int width = 0, height = 0;
        const void* pixels = nullptr;
        bool opaque = false;
    };
    SDL_Renderer* renderer_;
    std::unordered_map<const engine::Texture2D*, Entry> textures_;
    std::vector<SDL_Vertex> vertices_;
    std::vector<int> indices_;
    SDL_Color color_{};
    std::uint64_t changes_ = 0;
};

} // namespace backends
