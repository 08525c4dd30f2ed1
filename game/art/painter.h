// A small raster painter for the game's pictures: shapes given as signed distances (negative
// inside, in pixels) are laid one over another with smooth edges, then the picture becomes a
// sprite. Every picture of the user interface is painted with it at start-up; nothing is loaded
// from files.
//
//   Painter p(128, 128);
//   p.fill(shape::circle({64, 64}, 50), {1, 0.8f, 0.1f, 1});
//   auto sprite = p.sprite("coin");
//
// Coordinates: x to the right, y upwards, (0, 0) the bottom-left corner of the picture, one
// unit a pixel.
#pragma once

#include "engine/math.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace engine {
class Sprite;
}

namespace art {

// A signed distance in pixels from a point to a shape's edge: below 0 inside, above 0 outside.
using Shape = std::function<float(engine::Vec2)>;

namespace shape {
Shape circle(engine::Vec2 centre, float radius);
// A ring of `width` around the circle of `radius`.
Shape ring(engine::Vec2 centre, float radius, float width);
Shape roundedBox(engine::Vec2 centre, engine::Vec2 halfSize, float cornerRadius);
// A line from a to b, `width` wide, with round ends.
Shape segment(engine::Vec2 a, engine::Vec2 b, float width);
// Any simple polygon (corners in order, either direction).
Shape polygon(std::vector<engine::Vec2> corners);
// A star of `points` tips between the two radii, the first tip straight up.
Shape star(engine::Vec2 centre, float outer, float inner, int points = 5);
// The part of a ring between two angles (degrees, counter-clockwise from +x).
Shape arc(engine::Vec2 centre, float radius, float width, float fromDeg, float toDeg);
// A heart whose bounding box is about `size` wide, centred on `centre`.
Shape heart(engine::Vec2 centre, float size);
Shape unite(Shape a, Shape b);
Shape subtract(Shape a, Shape b);  // a without b
Shape intersect(Shape a, Shape b); // where both are
} // namespace shape

class Painter {
public:
    Painter(int width, int height); // transparent
    int width() const { return width_; }
    int height() const { return height_; }

    // Lays `color` over the picture wherever `s` is inside, with a one-pixel smooth edge.
    void fill(const Shape& s, engine::Color color);
    // The same, looking only at the pixels between `from` and `to` (a small shape on a large
    // picture: the crowd's heads on the stands).
    void fill(const Shape& s, engine::Color color, engine::Vec2 from, engine::Vec2 to);
    // A vertical blend from `bottom` to `top` over the whole picture, inside `s` only.
    void gradient(const Shape& s, engine::Color bottom, engine::Color top);

    // The picture as a sprite named `name` (its texture carries the same name), pivot centred.
    std::shared_ptr<const engine::Sprite> sprite(const std::string& name) const;
    // The picture as RGBA8 bytes, rows from the top (a texture's layout), into `out`.
    void write(std::vector<std::uint8_t>& out) const;
    // A width x height sprite named `name`, pivot centred, whose picture `paint` paints on a
    // fresh painter when its pixels are first read (engine::Texture2D::painted).
    static std::shared_ptr<const engine::Sprite> paintedSprite(const std::string& name, int width,
                                                               int height,
                                                               std::function<void(Painter&)> paint);

private:
    void blend(size_t index, engine::Color c, float coverage);
    int width_, height_;
    std::vector<float> rgba_; // premultiplied-free straight colour, rows from the bottom
};

} // namespace art
