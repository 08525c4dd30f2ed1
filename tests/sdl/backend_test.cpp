// The window backend: the screen and the canvases follow the window's size, the runtime's
// frames are drawn through the window's presenter, and a screenshot is written on its frame.
#include "backends/sdl/image_compare.h"
#include "backends/sdl/sdl_backend.h"
#include "engine/canvas_scaler.h"
#include "engine/engine_context.h"
#include "engine/runtime.h"
#include "engine/scene_fixture.h"
#include "engine/screen.h"
#include "engine/temp_dir.h"
#include "engine/ui.h"
#include "game/scenes/ui_build.h"
#include "sdl_test_window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>

using namespace engine;
using namespace backends;

namespace {

// Runs the SDL backend on an offscreen window of 360 by 640 and checks both ends: the engine's
// screen and canvas sizes, and the pixels of a PNG the backend wrote. The fixture builds window,
// engine context and runtime in that order, and each test makes its backend as a local over them,
// so the backend is destroyed first. The screen has the window's size as soon as the backend
// exists; a later resize is checked after one step.
class SdlBackendTest : public ::testing::Test {
protected:
    std::unique_ptr<SdlWindow> window = sdltest::OffscreenWindow(360, 640);
    EngineContext context{enginetest::quietContext()};
    Runtime rt;
};

} // namespace

TEST_F(SdlBackendTest, ScreenAndCanvasesFollowTheWindowSize) {
    SdlBackend backend(*window, rt, {.fixedFrameLength = 1.0 / 60});
    EXPECT_EQ(Screen::width(), 360);
    EXPECT_EQ(Screen::height(), 640);
    Canvas& canvas = scenes::CreateCanvas(rt, "Canvas");
    // 360 by 640 has the reference's 9:16 shape, so the canvas keeps the reference units, three to
    // a pixel.
    EXPECT_EQ(canvas.pixelSize(), kCanvasReferenceResolution);
    EXPECT_EQ(backend.pacing(), "fixed 0.016667 s frames");

    // Turning the window on its side changes its shape, so the canvas units must change too and
    // not merely the scale.
    SDL_SetWindowSize(window->window(), 640, 360);
    ASSERT_TRUE(backend.stepOnce());
    EXPECT_EQ(Screen::width(), 640);
    EXPECT_EQ(Screen::height(), 360);
    EXPECT_EQ(canvas.pixelSize(), CanvasUnitsForScreen({640, 360}));
    EXPECT_EQ(&rt.presenter(), &backend.presenter());
    // One step presents one frame; constructing the backend presented none.
    EXPECT_EQ(backend.presenter().frames(), 1u);
}

TEST_F(SdlBackendTest, ScreenshotIsTheFrameItNames) {
    testutil::TempDir dir;
    const auto file = dir / "shot.png";
    SdlBackend backend(*window, rt,
                       {.fixedFrameLength = 1.0 / 60, .screenshot = file, .screenshotFrame = 3});
    // The third frame is the first with the red square.
    Canvas& canvas = scenes::CreateCanvas(rt, "Canvas");
    GameObject& square = scenes::Widget(canvas.gameObject(), "Square", {0, 0}, {540, 960});
    scenes::AddImage(square, scenes::FlatSprite("backend-test-red", {1, 0, 0, 1}));
    // Hidden until the bot shows it in frame 3, so a picture taken a frame early would have no red
    // in it.
    square.setActive(false);
    backend.addBot([&](Runtime&, std::int64_t frame) {
        if (frame == 3) square.setActive(true);
    });
    // Returns by itself once the screenshot's frame is done, hence 3 frames.
    const auto result = backend.run();
    EXPECT_EQ(result.frames, 3);
    ASSERT_TRUE(backend.screenshotWritten()) << backend.screenshotError();
    RgbaImage image;
    std::string error;
    ASSERT_TRUE(ReadPng(file, image, error)) << error;
    ASSERT_EQ(image.width, 360);
    ASSERT_EQ(image.height, 640);
    // At three units to a pixel the square covers 180 by 320 pixels, x from 90 to 270 and y from
    // 160 to 480: the centre is inside it and (5, 5) outside.
    const sdltest::Pixel centre = sdltest::PixelAt(image.pixels, 360, 180, 320);
    EXPECT_EQ(centre.r, 255);
    EXPECT_EQ(centre.g, 0);
    const sdltest::Pixel corner = sdltest::PixelAt(image.pixels, 360, 5, 5);
    EXPECT_LT(corner.r, 40);
}

// A software renderer offscreen says it syncs to the display but never waits: the loop then
// paces itself to the display's rate, frames about a refresh apart, not as fast as they come.
TEST_F(SdlBackendTest, WithoutARealVsyncTheLoopPacesToTheDisplayRate) {
    EXPECT_FALSE(window->vsync());
    SdlBackend backend(*window, rt, {.maxFrames = 12});
    const int rate = window->displayRate();
    EXPECT_EQ(backend.pacing(), std::to_string(rate) + " Hz timer");
    double shortest = 1;
    double last = -1;
    backend.addBot([&](Runtime& r, std::int64_t) {
        const double now = r.time().unscaledTime;
        if (last >= 0 && r.time().frameCount > 2) shortest = std::min(shortest, now - last);
        last = now;
    });
    backend.run();
    // A frame may come a little early against the timer's sleep, never several at once.
    EXPECT_GT(shortest, 0.5 / rate);
}

// A frame whose picture is the same as the last one shown is neither drawn nor shown; any change
// (a colour, a text, the window's size, an exposed window) draws and shows the next frame again.
TEST_F(SdlBackendTest, AFrameWithNothingChangedShowsNothing) {
    SdlBackend backend(*window, rt, {.fixedFrameLength = 1.0 / 60});
    Canvas& canvas = scenes::CreateCanvas(rt, "Canvas");
    GameObject& square = scenes::Widget(canvas.gameObject(), "Square", {0, 0}, {540, 960});
    Image& image = scenes::AddImage(square, scenes::FlatSprite("backend-test-rest", {1, 0, 0, 1}));
    GameObject& label = scenes::Widget(canvas.gameObject(), "Label", {0, 600}, {800, 100});
    Text& text = scenes::AddText(label, "Idle");
    const SdlPresenter& presenter = backend.presenter();

    struct Step {
        const char* what;
        std::function<void()> change;
        bool shown;
    };
    const Step steps[] = {
        {"the first frame", [] {}, true},
        {"nothing changed", [] {}, false},
        {"still nothing changed", [] {}, false},
        {"a colour",
         [&] {
             image.color = {0, 1, 0, 1};
         },
         true},
        {"nothing after the colour", [] {}, false},
        {"a text", [&] { text.text = "Idle 2"; }, true},
        {"a widget moved",
         [&] {
             image.rectTransform()->setAnchoredPosition({10, 0});
         },
         true},
        {"nothing after the move", [] {}, false},
        {"the window's size", [&] { SDL_SetWindowSize(window->window(), 400, 640); }, true},
        {"nothing after the resize", [] {}, false},
        {"an exposed window",
         [&] {
             SDL_Event e{};
             e.type = SDL_WINDOWEVENT;
             e.window.event = SDL_WINDOWEVENT_EXPOSED;
             e.window.windowID = SDL_GetWindowID(window->window());
             SDL_PushEvent(&e);
         },
         true},
        {"nothing after the exposure", [] {}, false},
    };
    std::int64_t presents = 0;
    std::uint64_t drawn = 0;
    for (const Step& step : steps) {
        step.change();
        ASSERT_TRUE(backend.stepOnce()) << step.what;
        if (step.shown) ++presents, ++drawn;
        EXPECT_EQ(backend.presents(), presents) << step.what;
        EXPECT_EQ(presenter.frames(), drawn) << step.what;
        EXPECT_EQ(presenter.drewLast(), step.shown) << step.what;
    }
    EXPECT_EQ(presenter.rested(), std::size(steps) - drawn);
}

// A screenshot reads the window's pixels back, so with one asked for every frame is drawn.
TEST_F(SdlBackendTest, WithAScreenshotAskedForEveryFrameIsDrawn) {
    testutil::TempDir dir;
    SdlBackend backend(
        *window, rt,
        {.fixedFrameLength = 1.0 / 60, .screenshot = dir / "shot.png", .screenshotFrame = 4});
    scenes::CreateCanvas(rt, "Canvas");
    EXPECT_EQ(backend.run().frames, 4);
    EXPECT_EQ(backend.presents(), 4);
    EXPECT_EQ(backend.presenter().rested(), 0u);
}
