// The screen the game is shown on: its size in pixels and how many pixels make one point (a
// length a finger or a mouse moves that is the same at every window size and pixel density;
// about 1/160 inch on a phone, one window unit on a desktop). The headless backend keeps the
// defaults (a portrait phone, one pixel a point); a windowed backend sets the window's. Frame
// thread only.
#pragma once

namespace engine {

class Screen {
public:
    static constexpr int kDefaultWidth = 1080;
    static constexpr int kDefaultHeight = 1920;

    static int width() { return width_; }
    static int height() { return height_; }
    // Sizes below one pixel are taken as one pixel.
    static void setSize(int width, int height) {
        width_ = width < 1 ? 1 : width;
        height_ = height < 1 ? 1 : height;
    }
    static float pixelsPerPoint() { return pixelsPerPoint_; }
    // Densities that are not positive are taken as one pixel a point.
    static void setPixelsPerPoint(float p) { pixelsPerPoint_ = p > 0 ? p : 1; }
    static float pointsToPixels(float points) { return points * pixelsPerPoint_; }

private:
    static inline int width_ = kDefaultWidth;
    static inline int height_ = kDefaultHeight;
    static inline float pixelsPerPoint_ = 1;
};

} // namespace engine
