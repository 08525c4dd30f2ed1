// The window on a real X server (the test runs under xvfb-run, with no window manager): a
// fullscreen window covers the display and the game lays out at the size X really gave it, and
// a window that X resizes (as a window manager or the player would) takes the screen, the
// canvases and the drawn frame with it.
#include "backends/sdl/sdl_backend.h"
#include "engine/canvas_scaler.h"
#include "engine/engine_context.h"
#include "engine/runtime.h"
#include "engine/scene_fixture.h"
#include "engine/screen.h"
#include "engine/ui.h"
#include "game/scenes/ui_build.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

using namespace engine;
using namespace backends;

namespace {

struct XSize {
    int width = 0, height = 0;
};

class X11Window : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (the test runs under xvfb-run)";
        setenv("SDL_VIDEODRIVER", "x11", 1);
    }
    // The size X gives the window now, asked of X itself (not of SDL).
    static XSize realSize(SDL_Window* window) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        EXPECT_TRUE(SDL_GetWindowWMInfo(window, &info)) << SDL_GetError();
        XWindowAttributes attributes{};
        XSync(info.info.x11.display, False);
        XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes);
        return {attributes.width, attributes.height};
    }
    static XSize displaySize(SDL_Window* window) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        EXPECT_TRUE(SDL_GetWindowWMInfo(window, &info)) << SDL_GetError();
        Display* d = info.info.x11.display;
        return {DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
    }
    // Frames until X's events of the last change have arrived (a real server answers a little
    // later than the call).
    static void settle(SdlBackend& backend) {
        for (int i = 0; i < 20; ++i) {
            ASSERT_TRUE(backend.stepOnce());
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    void expectLaidOutAt(SdlWindow& window, Canvas& canvas, XSize size) {
        EXPECT_EQ(window.geometry().pixelWidth, size.width);
        EXPECT_EQ(window.geometry().pixelHeight, size.height);
        EXPECT_EQ(engine::Screen::width(), size.width);
        EXPECT_EQ(engine::Screen::height(), size.height);
        EXPECT_EQ(canvas.pixelSize(), CanvasUnitsForScreen({static_cast<float>(size.width),
                                                            static_cast<float>(size.height)}));
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(window.renderer(), &w, &h);
        EXPECT_EQ(w, size.width);
        EXPECT_EQ(h, size.height);
    }
    EngineContext context{enginetest::quietContext()};
    Runtime rt;
};

} // namespace

// Without a window manager nothing makes a window fullscreen: before, X kept the 720 x 1280
// window asked for (centred, half off a landscape display) while SDL reported the display's
// size, and the game's frame was laid out for a screen it did not have.
TEST_F(X11Window, FullscreenCoversTheDisplayAndIsLaidOutAtItsRealSize) {
    SdlWindow window({.width = 720, .height = 1280, .fullscreen = true, .software = true});
    SdlBackend backend(window, rt, {.fixedFrameLength = 1.0 / 60});
    Canvas& canvas = scenes::CreateCanvas(rt, "Canvas");
    settle(backend);
    const XSize real = realSize(window.window());
    const XSize display = displaySize(window.window());
    EXPECT_EQ(real.width, display.width);
    EXPECT_EQ(real.height, display.height);
    expectLaidOutAt(window, canvas, real);
}

TEST_F(X11Window, AWindowResizedByXIsLaidOutAtItsNewSize) {
    SdlWindow window({.width = 360, .height = 640, .software = true});
    SdlBackend backend(window, rt, {.fixedFrameLength = 1.0 / 60});
    Canvas& canvas = scenes::CreateCanvas(rt, "Canvas");
    settle(backend);
    expectLaidOutAt(window, canvas, realSize(window.window()));

    // X itself resizes the window, as a window manager would: SDL hears of it only through X's
    // events.
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window.window(), &info)) << SDL_GetError();
    XResizeWindow(info.info.x11.display, info.info.x11.window, 800, 450);
    XFlush(info.info.x11.display);
    settle(backend);
    const XSize real = realSize(window.window());
    ASSERT_EQ(real.width, 800);
    ASSERT_EQ(real.height, 450);
    expectLaidOutAt(window, canvas, real);
    // The frame read back is the window's whole new size.
    EXPECT_EQ(window.readPixels().size(), static_cast<size_t>(800 * 450 * 4));
}
