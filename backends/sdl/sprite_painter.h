// Sprites and plain rectangles: a quad in pixels, textured by a sprite's rectangle of its
// texture (uploaded once per texture and kept while the texture lives), tinted by a colour and
// cut by a fill amount (from the left, from the bottom, or clockwise around the centre from
// the top, as fever bars and spinners use).
#pragma once

#include "engine/math.h"

#include <SDL_render.h>

#include <memory>
#include <unordered_map>
#include <vector>

namespace engine {
class Sprite;
class Texture2D;
} // namespace engine

namespace backends {

enum class FillMethod { Horizontal, Vertical, Radial };

struct SpriteQuad {
    SDL_FRect rect{};                     // pixels, origin top left
    const engine::Sprite* sprite = nullptr; // none: a plain rectangle of `color`
    engine::Color color{1, 1, 1, 1};
    float fill = 1; // 0..1
    FillMethod fillMethod = FillMethod::Horizontal;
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

private:
    struct Entry {
        std::weak_ptr<engine::Texture2D> owner;
        SDL_Texture* texture = nullptr;
        int width = 0, height = 0;
        const void* pixels = nullptr;
    };
    SDL_Renderer* renderer_;
    std::unordered_map<const engine::Texture2D*, Entry> textures_;
    std::vector<SDL_Vertex> vertices_;
    std::vector<int> indices_;
};

} // namespace backends
