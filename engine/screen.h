// The screen the game is shown on: its size in pixels. The headless backend keeps the default
// (a portrait phone); a windowed backend sets the window's size. Frame thread only.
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

private:
    static inline int width_ = kDefaultWidth;
    static inline int height_ = kDefaultHeight;
};

} // namespace engine
