// The interface follows the window: canvases keep the reference resolution's layout, scaled as a
// whole so the reference area stays on screen, at any window size and after a resize.
#include "engine/canvas_scaler.h"
#include "engine/engine_context.h"
#include "engine/runtime.h"
#include "engine/screen.h"
#include "engine/ui.h"
#include "game/scenes/ui_build.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

struct Size {
    int width, height;
};

// Widgets at the reference area's corners and centre, 120 units square.
struct CornerLayout {
    GameObject* topLeft;
    GameObject* bottomRight;
    GameObject* centre;
    explicit CornerLayout(Runtime& rt) {
        Canvas& canvas = scenes::CreateCanvas(rt, "Canvas");
        auto place = [&](const char* name, Vec2 at) {
            GameObject& w = scenes::Widget(canvas.gameObject(), name, at, {120, 120});
            scenes::AddImage(w, scenes::FlatSprite("layout-test", {1, 1, 1, 1}), true);
            return &w;
        };
        const Vec2 half = kCanvasReferenceResolution * 0.5f;
        topLeft = place("TopLeft", {-half.x + 60, half.y - 60});
        bottomRight = place("BottomRight", {half.x - 60, -half.y + 60});
        centre = place("Centre", {0, 0});
    }
};

void expectLaidOut(Runtime& rt, const CornerLayout& layout, Size size) {
    const float w = static_cast<float>(size.width), h = static_cast<float>(size.height);
    const float scale = CanvasScaleFactor({w, h});
    const Vec2 centre = scenes::ScreenCentre(*layout.centre);
    EXPECT_NEAR(centre.x, w / 2, 0.5f);
    EXPECT_NEAR(centre.y, h / 2, 0.5f);
    for (GameObject* corner : {layout.topLeft, layout.bottomRight}) {
        const Vec2 p = scenes::ScreenCentre(*corner);
        // Inside the screen, a widget's half size from the edge at most on the fitting side.
        EXPECT_GE(p.x, 60 * scale - 0.5f) << corner->name();
        EXPECT_LE(p.x, w - 60 * scale + 0.5f) << corner->name();
        EXPECT_GE(p.y, 60 * scale - 0.5f) << corner->name();
        EXPECT_LE(p.y, h - 60 * scale + 0.5f) << corner->name();
        // A touch on it finds it.
        EXPECT_EQ(EventSystem::raycast(rt, p), corner) << corner->name();
    }
    // One scale both ways: the distance between the corners keeps the reference's shape.
    const Vec2 a = scenes::ScreenCentre(*layout.topLeft);
    const Vec2 b = scenes::ScreenCentre(*layout.bottomRight);
    EXPECT_NEAR((b.x - a.x) / (a.y - b.y), (1080.0f - 120) / (1920.0f - 120), 1e-3f);
}

} // namespace

TEST(CanvasScaler, UnitsKeepTheReferenceAreaWhole) {
    struct Case {
        Vec2 screen;
        Vec2 units;
    } cases[] = {
        {{1080, 1920}, {1080, 1920}},   // the headless screen: units are pixels
        {{720, 1280}, {1080, 1920}},    // the default window: same shape, smaller
        {{1440, 2560}, {1080, 1920}},   // a high-DPI window
        {{1280, 720}, {3413.333f, 1920}}, // landscape: more units across
        {{600, 1280}, {1080, 2304}},    // narrower than the reference: more units down
    };
    for (const Case& c : cases) {
        const Vec2 u = CanvasUnitsForScreen(c.screen);
        EXPECT_NEAR(u.x, c.units.x, 0.01f) << c.screen.x << "x" << c.screen.y;
        EXPECT_NEAR(u.y, c.units.y, 0.01f) << c.screen.x << "x" << c.screen.y;
    }
}

TEST(WindowLayout, ThreeWindowSizesAndResizesBetweenThem) {
    const Size sizes[] = {{720, 1280}, {1280, 720}, {1440, 2560}};
    for (const Size& size : sizes) {
        EngineContextOptions options;
        options.screenWidth = size.width;
        options.screenHeight = size.height;
        options.logToStderr = false;
        EngineContext context(options);
        Runtime rt;
        CornerLayout layout(rt);
        rt.step(1.0 / 60);
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        expectLaidOut(rt, layout, size);
        // The window is resized to each other size: the same layout, refitted.
        for (const Size& next : sizes) {
            Screen::setSize(next.width, next.height);
            FitCanvasesToScreen(rt);
            rt.step(1.0 / 60);
            SCOPED_TRACE("resized to " + std::to_string(next.width) + "x" +
                         std::to_string(next.height));
            expectLaidOut(rt, layout, next);
        }
    }
}
