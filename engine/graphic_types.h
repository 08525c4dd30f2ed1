// Small value types shared by the widgets and the draw list: an axis-aligned rectangle, text
// anchoring and wrapping, and the ways an image fills. Kept apart from the widgets so a rendering
// backend reads them without the scene model.
#pragma once

#include "engine/math.h"

#include <algorithm>
#include <cstdint>

namespace engine {

// An axis-aligned rectangle; x, y is its bottom-left corner.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    bool contains(Vec2 p) const {
        return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height;
    }
    float xMax() const { return x + width; }
    float yMax() const { return y + height; }
    // The common part of two rectangles (zero size when they do not meet).
    static Rect intersect(Rect a, Rect b) {
        float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
        float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
        return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
    }
    constexpr bool operator==(const Rect&) const = default;
};

// Where a text sits in its rectangle.
enum class TextAnchor : std::uint8_t {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

// Lines longer than the rectangle: broken at word boundaries, left to run past its sides, or cut
// where they stop fitting and ended with an ellipsis (a title that must stay in its place).
enum class HorizontalWrapMode : std::uint8_t { Wrap, Overflow, Ellipsis };
// Lines beyond the rectangle's height: cut off, or drawn past its bottom.
enum class VerticalWrapMode : std::uint8_t { Truncate, Overflow };

// How an image fills its rectangle: whole, or only the part its fill amount gives.
enum class ImageType : std::uint8_t { Simple, Filled };

// The shape of a partial fill. Origins: Horizontal 0 left, 1 right; Vertical 0 bottom, 1 top;
// the radial methods 0 bottom, 1 right, 2 top, 3 left (the edge or corner the fill starts from).
enum class FillMethod : std::uint8_t { Horizontal, Vertical, Radial90, Radial180, Radial360 };

// What a camera does to its part of the screen before drawing: fill it with its background
// colour, only clear the depth (drawing over the cameras before it), or nothing.
enum class CameraClear : std::uint8_t { SolidColor, DepthOnly, Nothing };

} // namespace engine
