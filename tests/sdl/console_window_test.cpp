// The developer console's window: F1 and the backquote open and close the console's command
// window; with the console off (the build settings) they say so once; what it draws is the
// console's model.
#include "backends/sdl/console_window.h"
#include "backends/sdl/font_files.h"
#include "engine/engine_context.h"
#include "engine/runtime.h"
#include "engine/scene_fixture.h"
#include "engine/services_test_util.h"
#include "game/console/console_overlay.h"
#include "game/console/gm_command_mobile_console.h"
#include "sdl_test_window.h"

#include <SDL.h>
#include <gtest/gtest.h>

using namespace engine;
using Vexa::GMConsole::GMCommandMobileConsole;

namespace {

class ConsoleWindowTest : public ::testing::Test {
protected:
    EngineContext context{enginetest::quietContext()};
    testutil::LogCapture log;
    std::unique_ptr<backends::SdlWindow> window = sdltest::OffscreenWindow(360, 640);
    Vexa::GMConsole::ConsoleOverlay overlay;
    backends::ConsoleWindow console{window->window(), window->renderer(), backends::FindFontFiles(),
                                    0.5f, &overlay};
    Runtime rt;

    void frameWithKey(Key key) {
        rt.input().pressKey(key);
        rt.step(1.0 / 60);
        console.draw(rt);
        rt.input().releaseKey(key);
        rt.step(1.0 / 60);
        console.draw(rt);
    }
};

} // namespace

TEST_F(ConsoleWindowTest, KeysOpenAndCloseTheCommandWindowOfALiveConsole) {
    auto& model = rt.createObject("GMCommand").addComponent<GMCommandMobileConsole>();
    rt.step(1.0 / 60);
    ASSERT_FALSE(model.IsshowGM());
    frameWithKey(Key::F1);
    EXPECT_TRUE(model.IsshowGM());
    frameWithKey(Key::BackQuote);
    EXPECT_FALSE(model.IsshowGM());

    // Drawn over a cleared frame, the open window leaves the screen changed.
    frameWithKey(Key::F1);
    SDL_SetRenderDrawColor(window->renderer(), 0, 0, 0, 255);
    SDL_RenderClear(window->renderer());
    console.draw(rt);
    const auto pixels = window->readPixels();
    int lit = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        if (pixels[i] + pixels[i + 1] + pixels[i + 2] > 60) ++lit;
    EXPECT_GT(lit, 1000);

    // "close" switches the console off: the keys then do nothing more to it.
    model.gmCommandText = "close";
    model.ExecuteCommandLine();
    EXPECT_FALSE(console.toggle());
}

TEST_F(ConsoleWindowTest, WithoutAConsoleTheKeysSaySoOnce) {
    frameWithKey(Key::F1);
    frameWithKey(Key::F1);
    EXPECT_EQ(log.count("The developer console is off (enable_gm_tool in the build settings)"), 1);
    EXPECT_TRUE(log.errors().empty());
}
