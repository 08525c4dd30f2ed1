// An offscreen window with the software renderer, for tests that draw and read pixels back.
#pragma once

#include "backends/sdl/sdl_window.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace sdltest {

inline std::unique_ptr<backends::SdlWindow> OffscreenWindow(int width, int height) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    return std::make_unique<backends::SdlWindow>(
        backends::SdlWindowOptions{.width = width, .height = height, .software = true});
}

struct Pixel {
    int r, g, b, a;
};

inline Pixel PixelAt(const std::vector<std::uint8_t>& rgba, int width, int x, int y) {
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

} // namespace sdltest
