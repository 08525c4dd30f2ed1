// Sprite quads and the texture cache.
#include "backends/sdl/sprite_painter.h"

#include "engine/texture.h"

#include <algorithm>
#include <cmath>

namespace backends {

namespace {

SDL_Color toSdl(engine::Color c) {
    auto channel = [](float v) {
        return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    };
    return {channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
}

} // namespace

SpritePainter::~SpritePainter() {
    for (auto& [key, e] : textures_)
        SDL_DestroyTexture(e.texture);
}

bool SpritePainter::current(const engine::Texture2D& texture) const {
    const auto it = textures_.find(&texture);
    if (it == textures_.end()) return false;
    const Entry& e = it->second;
    return e.texture && !e.owner.expired() && e.width == texture.width() &&
           e.height == texture.height() && e.pixels == texture.pixels().data();
}

SDL_Texture* SpritePainter::textureFor(const std::shared_ptr<engine::Texture2D>& texture) {
    if (!texture || !texture->alive() || texture->width() <= 0 || texture->height() <= 0)
        return nullptr;
    Entry& e = textures_[texture.get()];
    const bool stale = e.owner.expired() || e.width != texture->width() ||
                       e.height != texture->height() || e.pixels != texture->pixels().data();
    if (!e.texture || stale) {
        if (e.texture && (e.width != texture->width() || e.height != texture->height())) {
            SDL_DestroyTexture(e.texture);
            e.texture = nullptr;
        }
        if (!e.texture) {
            e.texture =
                SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC,
                                  texture->width(), texture->height());
            if (!e.texture) return nullptr;
            SDL_SetTextureBlendMode(e.texture, SDL_BLENDMODE_BLEND);
        }
        SDL_UpdateTexture(e.texture, nullptr, texture->pixels().data(), texture->width() * 4);
        ++changes_;
        e.owner = texture;
        e.width = texture->width();
        e.height = texture->height();
        e.pixels = texture->pixels().data();
        const auto& rgba = texture->pixels();
        e.opaque = true;
        for (std::size_t i = 3; i < rgba.size() && e.opaque; i += 4)
            e.opaque = rgba[i] == 255;
    }
    return e.texture;
}

bool SpritePainter::opaque(const engine::Texture2D* texture) const {
    const auto it = textures_.find(texture);
    return it != textures_.end() && it->second.texture && it->second.opaque;
}

void SpritePainter::prune() {
    for (auto it = textures_.begin(); it != textures_.end();) {
        auto owner = it->second.owner.lock();
        if (!owner || !owner->alive()) {
            SDL_DestroyTexture(it->second.texture);
            ++changes_;
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

// A point of the quad from fractions of its rectangle (u from the left, v from the bottom).
static SDL_Vertex quadVertex(const SpriteQuad& q, SDL_Color color, float u, float v) {
    return {{q.rect.x + u * q.rect.w, q.rect.y + (1 - v) * q.rect.h},
            color,
            {q.uv.x + u * q.uv.w, q.uv.y + (1 - v) * q.uv.h}};
}

// A fan from (cu, cv) out to the rectangle's outline, over `sweepDeg` degrees from `startDeg`
// (0 is to the right, counter-clockwise positive, in the rectangle's fractions).
void SpritePainter::fan(const SpriteQuad& q, float cu, float cv, float startDeg, float sweepDeg) {
    constexpr float d2r = 3.14159265f / 180.0f;
    const int steps = std::max(2, static_cast<int>(std::ceil(std::abs(sweepDeg) / 7.5f)));
    vertices_.push_back(quadVertex(q, color_, cu, cv));
    for (int i = 0; i <= steps; ++i) {
        const float a =
            (startDeg + sweepDeg * static_cast<float>(i) / static_cast<float>(steps)) * d2r;
        // Directions in pixels, so the angles look right on a rectangle that is not square.
        const float dx = std::cos(a) / std::max(q.rect.w, 1e-3f);
        const float dy = std::sin(a) / std::max(q.rect.h, 1e-3f);
        float t = 1e9f;
        if (dx > 1e-9f) t = std::min(t, (1 - cu) / dx);
        if (dx < -1e-9f) t = std::min(t, -cu / dx);
        if (dy > 1e-9f) t = std::min(t, (1 - cv) / dy);
        if (dy < -1e-9f) t = std::min(t, -cv / dy);
        if (t > 1e8f) t = 0;
        vertices_.push_back(quadVertex(q, color_, cu + dx * t, cv + dy * t));
    }
    for (int i = 1; i <= steps; ++i)
        for (int k : {0, i, i + 1})
            indices_.push_back(k);
}

// The part [u0, u1] x [v0, v1] of the quad as two triangles.
void SpritePainter::quad(const SpriteQuad& q, float u0, float u1, float v0, float v1) {
    vertices_.push_back(quadVertex(q, color_, u0, v0));
    vertices_.push_back(quadVertex(q, color_, u0, v1));
    vertices_.push_back(quadVertex(q, color_, u1, v1));
    vertices_.push_back(quadVertex(q, color_, u1, v0));
    for (int k : {0, 1, 2, 0, 2, 3})
        indices_.push_back(k);
}

// Turns the vertices about the quad's centre point (counter-clockwise as seen: the screen's y
// runs down).
void SpritePainter::turn(const SpriteQuad& q) {
    constexpr float d2r = 3.14159265f / 180.0f;
    const float c = std::cos(q.turn * d2r), s = std::sin(q.turn * d2r);
    for (SDL_Vertex& v : vertices_) {
        const float dx = v.position.x - q.centre.x, dy = v.position.y - q.centre.y;
        v.position = {q.centre.x + dx * c + dy * s, q.centre.y - dx * s + dy * c};
    }
}

void SpritePainter::draw(const SpriteQuad& q) {
    using engine::FillMethod;
    const float fill = q.filled ? std::clamp(q.fillAmount, 0.0f, 1.0f) : 1.0f;
    if (fill <= 0 || q.color.a <= 0 || q.rect.w <= 0 || q.rect.h <= 0) return;
    color_ = toSdl(q.color);
    vertices_.clear();
    indices_.clear();
    const float cw = q.fillClockwise ? -1.0f : 1.0f; // clockwise turns to smaller angles
    const int origin = ((q.fillOrigin % 4) + 4) % 4;
    if (fill >= 1 || q.fillMethod == FillMethod::Horizontal ||
        q.fillMethod == FillMethod::Vertical) {
        // An upright rectangle (what most of an interface is) is a copy or a fill: far cheaper
        // than triangles for the software renderer.
        float u0 = 0, u1 = 1, v0 = 0, v1 = 1;
        if (fill < 1 && q.fillMethod == FillMethod::Horizontal)
            (q.fillOrigin == 1 ? u0 : u1) = q.fillOrigin == 1 ? 1 - fill : fill;
        if (fill < 1 && q.fillMethod == FillMethod::Vertical)
            (q.fillOrigin == 1 ? v0 : v1) = q.fillOrigin == 1 ? 1 - fill : fill;
        if (q.turn != 0) {
            quad(q, u0, u1, v0, v1);
            turn(q);
            SDL_RenderGeometry(renderer_, q.texture, vertices_.data(),
                               static_cast<int>(vertices_.size()), indices_.data(),
                               static_cast<int>(indices_.size()));
            return;
        }
        const SDL_FRect dst{q.rect.x + u0 * q.rect.w, q.rect.y + (1 - v1) * q.rect.h,
                            (u1 - u0) * q.rect.w, (v1 - v0) * q.rect.h};
        if (!q.texture) {
            SDL_SetRenderDrawColor(renderer_, color_.r, color_.g, color_.b, color_.a);
            SDL_RenderFillRectF(renderer_, &dst);
            return;
        }
        int tw = 0, th = 0;
        SDL_QueryTexture(q.texture, nullptr, nullptr, &tw, &th);
        const float fw = static_cast<float>(tw), fh = static_cast<float>(th);
        const float su0 = q.uv.x + u0 * q.uv.w, su1 = q.uv.x + u1 * q.uv.w;
        const float sv0 = q.uv.y + (1 - v1) * q.uv.h, sv1 = q.uv.y + (1 - v0) * q.uv.h;
        const SDL_Rect src{static_cast<int>(std::lround(su0 * fw)),
                           static_cast<int>(std::lround(sv0 * fh)),
                           std::max(1, static_cast<int>(std::lround((su1 - su0) * fw))),
                           std::max(1, static_cast<int>(std::lround((sv1 - sv0) * fh)))};
        SDL_SetTextureColorMod(q.texture, color_.r, color_.g, color_.b);
        SDL_SetTextureAlphaMod(q.texture, color_.a);
        SDL_RenderCopyF(renderer_, q.texture, &src, &dst);
        SDL_SetTextureColorMod(q.texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(q.texture, 255);
        return;
    } else if (q.fillMethod == FillMethod::Radial360) {
        // Origins: bottom, right, top, left of the centre.
        const float start[4] = {-90, 0, 90, 180};
        fan(q, 0.5f, 0.5f, start[origin], cw * 360 * fill);
    } else if (q.fillMethod == FillMethod::Radial180) {
        // Around the middle of the origin edge (bottom, right, top, left); the inward
        // direction of that edge is the middle of the half turn.
        const float cu[4] = {0.5f, 1, 0.5f, 0}, cv[4] = {0, 0.5f, 1, 0.5f};
        const float inward[4] = {90, 180, 270, 0};
        fan(q, cu[origin], cv[origin], inward[origin] - cw * 90, cw * 180 * fill);
    } else {
        // Radial90: around a corner (bottom left, top left, top right, bottom right).
        const float cu[4] = {0, 0, 1, 1}, cv[4] = {0, 1, 1, 0};
        const float inward[4] = {45, -45, 225, 135};
        fan(q, cu[origin], cv[origin], inward[origin] - cw * 45, cw * 90 * fill);
    }
    if (q.turn != 0) turn(q);
    SDL_RenderGeometry(renderer_, q.texture, vertices_.data(), static_cast<int>(vertices_.size()),
                       indices_.data(), static_cast<int>(indices_.size()));
}

} // namespace backends
