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
            e.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888,
                                          SDL_TEXTUREACCESS_STATIC, texture->width(),
                                          texture->height());
            if (!e.texture) return nullptr;
            SDL_SetTextureBlendMode(e.texture, SDL_BLENDMODE_BLEND);
        }
        SDL_UpdateTexture(e.texture, nullptr, texture->pixels().data(), texture->width() * 4);
        e.owner = texture;
        e.width = texture->width();
        e.height = texture->height();
        e.pixels = texture->pixels().data();
    }
    return e.texture;
}

void SpritePainter::prune() {
    for (auto it = textures_.begin(); it != textures_.end();) {
        auto owner = it->second.owner.lock();
        if (!owner || !owner->alive()) {
            SDL_DestroyTexture(it->second.texture);
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

void SpritePainter::draw(const SpriteQuad& q) {
    const float fill = std::clamp(q.fill, 0.0f, 1.0f);
    if (fill <= 0 || q.color.a <= 0 || q.rect.w <= 0 || q.rect.h <= 0) return;
    SDL_Texture* texture = nullptr;
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    if (q.sprite && q.sprite->alive()) {
        texture = textureFor(q.sprite->texture());
        const engine::RectInt r = q.sprite->rect();
        const float tw = static_cast<float>(q.sprite->texture()->width());
        const float th = static_cast<float>(q.sprite->texture()->height());
        u0 = static_cast<float>(r.x) / tw;
        v0 = static_cast<float>(r.y) / th;
        u1 = static_cast<float>(r.x + r.width) / tw;
        v1 = static_cast<float>(r.y + r.height) / th;
    }
    const SDL_Color color = toSdl(q.color);
    float x0 = q.rect.x, y0 = q.rect.y, x1 = q.rect.x + q.rect.w, y1 = q.rect.y + q.rect.h;
    vertices_.clear();
    indices_.clear();
    auto vertex = [&](float x, float y) {
        const float s = (x - q.rect.x) / q.rect.w, t = (y - q.rect.y) / q.rect.h;
        vertices_.push_back({{x, y}, color, {u0 + (u1 - u0) * s, v0 + (v1 - v0) * t}});
    };
    if (q.fillMethod == FillMethod::Radial && fill < 1) {
        // A fan around the centre, clockwise from the top, through the rectangle's outline.
        const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
        constexpr int kSteps = 48;
        const int steps = std::max(1, static_cast<int>(std::ceil(kSteps * fill)));
        vertex(cx, cy);
        for (int i = 0; i <= steps; ++i) {
            const float a = 2 * 3.14159265f * fill * static_cast<float>(i) /
                            static_cast<float>(steps);
            const float dx = std::sin(a), dy = -std::cos(a);
            // Out from the centre to the rectangle's edge.
            const float sx = std::abs(dx) > 1e-6f ? (q.rect.w / 2) / std::abs(dx) : 1e9f;
            const float sy = std::abs(dy) > 1e-6f ? (q.rect.h / 2) / std::abs(dy) : 1e9f;
            const float d = std::min(sx, sy);
            vertex(cx + dx * d, cy + dy * d);
        }
        for (int i = 1; i <= steps; ++i)
            for (int k : {0, i, i + 1})
                indices_.push_back(k);
    } else {
        if (q.fillMethod == FillMethod::Horizontal) x1 = x0 + (x1 - x0) * fill;
        if (q.fillMethod == FillMethod::Vertical) y0 = y1 - (y1 - y0) * fill;
        vertex(x0, y0);
        vertex(x1, y0);
        vertex(x1, y1);
        vertex(x0, y1);
        for (int k : {0, 1, 2, 0, 2, 3})
            indices_.push_back(k);
    }
    SDL_RenderGeometry(renderer_, texture, vertices_.data(), static_cast<int>(vertices_.size()),
                       indices_.data(), static_cast<int>(indices_.size()));
}

} // namespace backends
