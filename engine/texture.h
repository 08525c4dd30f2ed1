// Textures (RGBA8 pixels, rows from the top) decoded from PNG or JPEG bytes, PNG encoding, and
// sprites: a rectangle of a texture with a pivot. A texture can be destroyed while others still
// hold it; holders then see it as no longer alive, as with any destroyed engine object.
#pragma once

#include "engine/math.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace engine {

class Texture2D {
public:
    // Images larger than this many pixels are refused rather than decoded (a hostile file can
    // claim any size in its header).
    static constexpr std::int64_t kMaxPixels = 64LL << 20;
    static constexpr int kMaxSide = 16384;

    // A width x height texture of transparent black.
    Texture2D(int width, int height);

    // A width x height texture whose pixels `paint` fills (given them transparent black) when
    // they are first read, so a picture nothing shows (a headless run draws nothing) is never
    // painted. `paint` must touch nothing but what it owns and the pixels: a `PaintAhead`
    // may run it on its own thread. Otherwise frame thread only, like every texture.
    static std::shared_ptr<Texture2D>
    painted(int width, int height, std::function<void(std::vector<std::uint8_t>&)> paint);
    // Paints every texture made by `painted` that is still held and not yet painted; returns
    // how many.
    static std::size_t paintPending();
    // Whether the pixels are there (always, but for a `painted` texture not read yet).
    bool hasPixels() const { return !unpainted_.load(std::memory_order_acquire); }

    // Decodes PNG or JPEG (or any format stb_image reads) into RGBA8. Returns none and sets
    // `error` (when given) for bytes that are not a readable image.
    static std::shared_ptr<Texture2D> decode(std::span<const std::uint8_t> bytes,
                                             std::string* error = nullptr);
    // Replaces size and pixels with the decoded image; false (texture unchanged) on failure.
    bool loadImage(std::span<const std::uint8_t> bytes, std::string* error = nullptr);

    // The PNG file bytes of the pixels; empty for a destroyed texture.
    std::vector<std::uint8_t> encodeToPng() const;

    int width() const { return width_; }
    int height() const { return height_; }
    // width * height * 4 bytes, R G B A, row 0 is the top row.
    const std::vector<std::uint8_t>& pixels() const {
        if (!hasPixels()) paintNow();
        return pixels_;
    }
    std::vector<std::uint8_t>& pixels() {
        if (!hasPixels()) paintNow();
        return pixels_;
    }

    // Frees the pixels; alive() is false from then on.
    void destroy();
    bool alive() const { return alive_; }

    std::string name;

private:
    friend class PaintAhead;
    struct Paint {
        std::mutex mutex; // held while painting (by either thread) and while destroying
        std::function<void(std::vector<std::uint8_t>&)> fn;
    };

    Texture2D() = default;
    void paintNow() const;

    int width_ = 0;
    int height_ = 0;
    mutable std::vector<std::uint8_t> pixels_;
    std::shared_ptr<Paint> paint_;          // a `painted` texture's painting
    mutable std::atomic<bool> unpainted_{}; // until its pixels are painted
    bool alive_ = true;
};

// Paints the textures made by `Texture2D::painted` so far, on a thread of its own, so that the
// frame that first draws each finds it painted (a window starts this after building its
// scenes, so neither its first frame nor a later one paints them). A texture read before the
// thread reaches it is painted by its reader, once. Stops (and waits) when destroyed.
class PaintAhead {
public:
    PaintAhead();
    ~PaintAhead();
    PaintAhead(const PaintAhead&) = delete;
    PaintAhead& operator=(const PaintAhead&) = delete;
    // Waits until every texture it took is painted; returns how many it painted.
    std::size_t wait();

private:
    std::atomic<bool> stop_{false};
    std::size_t painted_ = 0;
    std::thread thread_;
};

// A rectangle in pixels; x, y is its top-left corner.
struct RectInt {
    int x = 0, y = 0, width = 0, height = 0;
    constexpr bool operator==(const RectInt&) const = default;
};

class Sprite {
public:
    // A sprite of `rect` of `texture`, pivot in fractions of the rect (0.5, 0.5 = centre).
    // Returns none and sets `error` when the texture is missing or destroyed or the rect does
    // not lie inside it.
    static std::shared_ptr<Sprite> create(std::shared_ptr<Texture2D> texture, RectInt rect,
                                          Vec2 pivot, std::string* error = nullptr);

    const std::shared_ptr<Texture2D>& texture() const { return texture_; }
    const RectInt& rect() const { return rect_; }
    Vec2 pivot() const { return pivot_; }
    // A sprite is alive while its texture is.
    bool alive() const { return texture_ && texture_->alive(); }
    // The rect's pixels, RGBA8 rows from the top; empty once the texture is destroyed.
    std::vector<std::uint8_t> pixels() const;

    std::string name;

private:
    Sprite(std::shared_ptr<Texture2D> texture, RectInt rect, Vec2 pivot)
        : texture_(std::move(texture)), rect_(rect), pivot_(pivot) {}

    std::shared_ptr<Texture2D> texture_;
    RectInt rect_;
    Vec2 pivot_;
};

} // namespace engine
