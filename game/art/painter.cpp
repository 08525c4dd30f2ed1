// The raster painter: shapes as signed distances, smooth edges, pictures to sprites.
#include "game/art/painter.h"

#include "engine/texture.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace art {

using engine::Color;
using engine::Vec2;

namespace {

float dot(Vec2 a, Vec2 b) {
    return a.x * b.x + a.y * b.y;
}
float length(Vec2 a) {
    return std::sqrt(dot(a, a));
}

// lround(clamp(v) * 255) without the library call (every picture's every channel goes through
// here): x + 0.5 is exact in double for a float x of 0 to 255, so truncating it rounds halves
// up as lround does. The same byte for each of the 2^32 floats, NaN (0) included.
std::uint8_t channel(float v) {
    // A NaN passes the clamp unchanged, since both of its comparisons are false. The test x >= 0
    // then fails as well and gives 0, where casting a NaN to int would be undefined.
    const float x = std::clamp(v, 0.0f, 1.0f) * 255.0f;
    return x >= 0 ? static_cast<std::uint8_t>(static_cast<int>(static_cast<double>(x) + 0.5)) : 0;
}

} // namespace

namespace shape {

Shape circle(Vec2 centre, float radius) {
    return [=](Vec2 p) { return length(p - centre) - radius; };
}

Shape ring(Vec2 centre, float radius, float width) {
    // The width is split evenly over the circle: radius 36 and width 13 cover distances 29.5 to
    // 42.5 from the centre.
    return [=](Vec2 p) { return std::abs(length(p - centre) - radius) - width / 2; };
}

Shape roundedBox(Vec2 centre, Vec2 halfSize, float cornerRadius) {
    return [=](Vec2 p) {
        // The box is shrunk by cornerRadius and the distance is reduced by the same amount at the
        // end, so rounding does not change the outer size. With halfSize.x 34 and a corner radius
        // of 8, a point 34 to the right of the centre has d.x = 8, and 8 - 8 = 0 puts it on the
        // edge.
        const Vec2 d{std::abs(p.x - centre.x) - halfSize.x + cornerRadius,
                     std::abs(p.y - centre.y) - halfSize.y + cornerRadius};
        const Vec2 outside{std::max(d.x, 0.0f), std::max(d.y, 0.0f)};
        // The first term measures points outside the shrunken box and is 0 within it. The second
        // is negative within it and 0 outside, so at most one of the two counts.
        return length(outside) + std::min(std::max(d.x, d.y), 0.0f) - cornerRadius;
    };
}

Shape segment(Vec2 a, Vec2 b, float width) {
    return [=](Vec2 p) {
        const Vec2 pa = p - a, ba = b - a;
        // h is how far along a to b the nearest point lies, held to 0..1, which gives the round
        // ends. The floor of 1e-6 avoids dividing by zero when a equals b; the shape is then a
        // round dot.
        const float h = std::clamp(dot(pa, ba) / std::max(dot(ba, ba), 1e-6f), 0.0f, 1.0f);
        return length(pa - ba * h) - width / 2;
    };
}

Shape polygon(std::vector<Vec2> v) {
    return [v = std::move(v)](Vec2 p) {
        // Needs at least one corner, as v[0] is read before the loop. Distances stay squared until
        // the end, so a single square root serves all the edges.
        float d = dot(p - v[0], p - v[0]);
        float s = 1;
        for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
            const Vec2 e = v[j] - v[i], w = p - v[i];
            const Vec2 b = w - e * std::clamp(dot(w, e) / std::max(dot(e, e), 1e-6f), 0.0f, 1.0f);
            d = std::min(d, dot(b, b));
            // An edge counts when it spans the height of p and passes to its right, whichever way
            // it runs, so either corner order works. Pairing >= with < makes a corner exactly at
            // that height belong to one side only. Each counted edge flips the sign: an odd number
            // ends inside (negative), an even number outside.
            const bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
            if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
        }
        return s * std::sqrt(d);
    };
}

Shape star(Vec2 centre, float outer, float inner, int points) {
    std::vector<Vec2> corners;
    for (int i = 0; i < points * 2; ++i) {
        // Corners alternate between tip and notch in steps of pi / points, starting straight up.
        // Five points give ten corners 36 degrees apart.
        const float angle = std::numbers::pi_v<float> / 2 + static_cast<float>(i) *
                                                                std::numbers::pi_v<float> /
                                                                static_cast<float>(points);
        const float r = i % 2 == 0 ? outer : inner;
        corners.push_back({centre.x + r * std::cos(angle), centre.y + r * std::sin(angle)});
    }
    return polygon(std::move(corners));
}

Shape arc(Vec2 centre, float radius, float width, float fromDeg, float toDeg) {
    constexpr float d2r = std::numbers::pi_v<float> / 180;
    const Vec2 a{centre.x + radius * std::cos(fromDeg * d2r),
                 centre.y + radius * std::sin(fromDeg * d2r)};
    const Vec2 b{centre.x + radius * std::cos(toDeg * d2r),
                 centre.y + radius * std::sin(toDeg * d2r)};
    return [=](Vec2 p) {
        float angle = std::atan2(p.y - centre.y, p.x - centre.x) / d2r;
        // atan2 answers within -180..180, so the angle is raised by whole turns until it reaches
        // fromDeg. That lets toDeg go past 360: for an arc from 60 to 400, a point at 20 degrees
        // becomes 380 and is on the arc, while one at 50 becomes 410 and is measured to the ends.
        while (angle < fromDeg)
            angle += 360;
        if (angle <= toDeg) return std::abs(length(p - centre) - radius) - width / 2;
        // Beyond the arc the nearer end point counts, which rounds both ends.
        return std::min(length(p - a), length(p - b)) - width / 2;
    };
}

Shape heart(Vec2 c, float size) {
    const float s = size;
    Shape lobes = unite(circle({c.x - 0.24f * s, c.y + 0.14f * s}, 0.27f * s),
                        circle({c.x + 0.24f * s, c.y + 0.14f * s}, 0.27f * s));
    // The tip reaches up into both lobes, so the union has no gap between them. The lobes set the
    // width: 0.24 + 0.27 = 0.51 of the size to each side.
    Shape tip = polygon({{c.x - 0.49f * s, c.y + 0.08f * s},
                         {c.x, c.y - 0.46f * s},
                         {c.x + 0.49f * s, c.y + 0.08f * s},
                         {c.x, c.y + 0.2f * s}});
    return unite(std::move(lobes), std::move(tip));
}

Shape unite(Shape a, Shape b) {
    return [a = std::move(a), b = std::move(b)](Vec2 p) { return std::min(a(p), b(p)); };
}

Shape subtract(Shape a, Shape b) {
    // Negating b turns it inside out, so the larger value is below 0 only where the point is in a
    // and not in b.
    return [a = std::move(a), b = std::move(b)](Vec2 p) { return std::max(a(p), -b(p)); };
}

Shape intersect(Shape a, Shape b) {
    return [a = std::move(a), b = std::move(b)](Vec2 p) { return std::max(a(p), b(p)); };
}

} // namespace shape

Painter::Painter(int width, int height)
    : width_(width), height_(height),
      rgba_(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0.0f) {}

// Lays c over the pixel with index i (a pixel, not a float). The colours are not premultiplied, so
// each is weighted by its alpha and divided by the resulting alpha: white at 0.5 over opaque black
// gives below 0.5, out 1 and channels of 0.5.
void Painter::blend(size_t i, Color c, float coverage) {
    const float a = std::clamp(c.a * coverage, 0.0f, 1.0f);
    // Besides saving work, this keeps out above 0, so the divisions below never become 0 / 0 on a
    // transparent pixel.
    if (a <= 0) return;
    float* px = &rgba_[i * 4];
    const float below = px[3] * (1 - a);
    const float out = a + below;
    px[0] = (c.r * a + px[0] * below) / out;
    px[1] = (c.g * a + px[1] * below) / out;
    px[2] = (c.b * a + px[2] * below) / out;
    px[3] = out;
}

void Painter::fill(const Shape& s, Color color) {
    fill(s, color, {0, 0}, {static_cast<float>(width_), static_cast<float>(height_)});
}

void Painter::fill(const Shape& s, Color color, Vec2 from, Vec2 to) {
    // The box is widened by a pixel for the smooth edge and cut to the picture, so from and to may
    // lie outside it. Parts of the shape beyond the box are not painted.
    const int x0 = std::max(0, static_cast<int>(std::floor(from.x)) - 1);
    const int y0 = std::max(0, static_cast<int>(std::floor(from.y)) - 1);
    const int x1 = std::min(width_, static_cast<int>(std::ceil(to.x)) + 1);
    const int y1 = std::min(height_, static_cast<int>(std::ceil(to.y)) + 1);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            // The shape is sampled at the pixel's centre. Coverage is 0.5 - d: full from half a
            // pixel inside, 0.5 on the edge, nothing from half a pixel outside.
            const float d = s({static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f});
            if (d < 0.5f)
                blend(static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x),
                      color, std::clamp(0.5f - d, 0.0f, 1.0f));
        }
}

void Painter::gradient(const Shape& s, Color bottom, Color top) {
    for (int y = 0; y < height_; ++y) {
        // The blend follows the height of the picture, not of the shape, so a shape covering only
        // the middle rows shows only the middle of the blend.
        const Color c =
            Color::lerp(bottom, top, (static_cast<float>(y) + 0.5f) / static_cast<float>(height_));
        for (int x = 0; x < width_; ++x) {
            const float d = s({static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f});
            if (d < 0.5f)
                blend(static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x),
                      c, std::clamp(0.5f - d, 0.0f, 1.0f));
        }
    }
}

void Painter::write(std::vector<std::uint8_t>& px) const {
    px.resize(rgba_.size());
    // The texture's rows run from the top; the painter's from the bottom.
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            const size_t from =
                (static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4;
            const size_t to = (static_cast<size_t>(height_ - 1 - y) * static_cast<size_t>(width_) +
                               static_cast<size_t>(x)) *
                              4;
            for (size_t k = 0; k < 4; ++k)
                px[to + k] = channel(rgba_[from + k]);
        }
}

namespace {
std::shared_ptr<const engine::Sprite> wholeSprite(std::shared_ptr<engine::Texture2D> texture,
                                                  const std::string& name) {
    texture->name = name;
    // Read before the texture is moved into the call below, because the order in which arguments
    // are evaluated is not fixed.
    const int w = texture->width(), h = texture->height();
    std::shared_ptr<engine::Sprite> sprite =
        engine::Sprite::create(std::move(texture), {0, 0, w, h}, {0.5f, 0.5f});
    sprite->name = name;
    return sprite;
}
} // namespace

std::shared_ptr<const engine::Sprite> Painter::sprite(const std::string& name) const {
    auto texture = std::make_shared<engine::Texture2D>(width_, height_);
    write(texture->pixels());
    return wholeSprite(std::move(texture), name);
}

std::shared_ptr<const engine::Sprite> Painter::paintedSprite(const std::string& name, int width,
                                                             int height,
                                                             std::function<void(Painter&)> paint) {
    // The painting may run long after this returns, so the lambda owns its size and paint by
    // value. The painter lives only for that call, and its float buffer is freed once the bytes
    // are written.
    auto texture = engine::Texture2D::painted(
        width, height, [width, height, paint = std::move(paint)](std::vector<std::uint8_t>& px) {
            Painter p(width, height);
            paint(p);
            p.write(px);
        });
    return wholeSprite(std::move(texture), name);
}

} // namespace art
