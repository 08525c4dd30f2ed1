// The window's flags and sizes under the offscreen driver: fullscreen fills the display, every
// window may be resized and drawn at high DPI, and the screen follows the drawable's pixels.
#include "backends/sdl/sdl_window.h"
#include "engine/engine_context.h"
#include "engine/scene_fixture.h"
#include "engine/screen.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace backends;

TEST(SdlWindowFlags, FullscreenFillsTheDisplayAndEveryWindowIsResizableAndHighDpi) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    engine::EngineContext context{enginetest::quietContext()};
    struct Case {
        bool fullscreen;
    };
    for (const Case k : {Case{false}, Case{true}}) {
        SdlWindow window({.width = 300, .height = 500, .fullscreen = k.fullscreen});
        const Uint32 flags = SDL_GetWindowFlags(window.window());
        EXPECT_EQ((flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP,
                  k.fullscreen);
        EXPECT_TRUE(flags & SDL_WINDOW_RESIZABLE);
        EXPECT_TRUE(flags & SDL_WINDOW_ALLOW_HIGHDPI);
        SDL_Rect display{};
        ASSERT_EQ(SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window.window()), &display), 0);
        const WindowGeometry& g = window.geometry();
        if (k.fullscreen) {
            EXPECT_EQ(g.windowWidth, display.w);
            EXPECT_EQ(g.windowHeight, display.h);
        } else {
            EXPECT_EQ(g.windowWidth, 300);
            EXPECT_EQ(g.windowHeight, 500);
        }
        // The engine's screen is the drawable, in pixels.
        EXPECT_EQ(engine::Screen::width(), g.pixelWidth);
        EXPECT_EQ(engine::Screen::height(), g.pixelHeight);
        EXPECT_EQ(window.readPixels().size(), static_cast<std::size_t>(g.pixelWidth) *
                                                  static_cast<std::size_t>(g.pixelHeight) * 4);
    }
}
