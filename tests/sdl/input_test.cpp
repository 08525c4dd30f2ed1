// The window's input source: SDL events to engine touches, keys, text, quit and pause.
#include "backends/sdl/sdl_input.h"

#include "engine/engine_context.h"
#include "engine/platform.h"
#include "engine/runtime.h"
#include "engine/scene_fixture.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <vector>

using namespace engine;
using namespace backends;

namespace {

// Feeds hand-built SDL events to an SdlInput and checks the touches, keys, text and callbacks that
// the runtime then reports. The builder functions zero an event and fill in the fields these tests
// use. The fixture's feed handles its events in order and then steps the runtime once, so events
// of one feed share a frame and an empty feed just lets a frame pass. Touches are looked up by
// finger number, and PauseRecorder keeps the pause calls in the order they came.
struct PauseRecorder : Behaviour {
    std::vector<bool> calls;
    void onApplicationPause(bool paused) override { calls.push_back(paused); }
};

// The position is in window points from the top left. The zeroed "which" field marks an ordinary
// mouse; a test that wants a click made from a touch sets it afterwards.
SDL_Event mouseButton(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    return e;
}
// The event's button state stays zero, so a drag has to be recognised from the press handled
// before it.
SDL_Event mouseMotion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}
// Here x and y are fractions of the window from 0 to 1, not points as for the mouse.
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}
SDL_Event key(Uint32 type, SDL_Keycode sym, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}
SDL_Event windowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}

class SdlInputTest : public ::testing::Test {
protected:
    // Declared before the runtime, so it is constructed first and destroyed last.
    EngineContext context{enginetest::quietContext()};
    Runtime rt;
    // Points and pixels are equal here, so a test's positions are only flipped: window y 200
    // becomes 1280 - 200 = 1080.
    SdlInput input{
        {.windowWidth = 720, .windowHeight = 1280, .pixelWidth = 720, .pixelHeight = 1280}};
    void feed(std::initializer_list<SDL_Event> events) {
        for (const SDL_Event& e : events)
            input.handle(rt, e);
        rt.step(1.0 / 60);
    }
    // Searches by finger number because that need not be the index in the list: once finger 0 has
    // gone, finger 1 may come first. Returns null when no touch has the number. The tests look the
    // touch up again after each feed instead of keeping the pointer.
    const Touch* touch(int finger) const {
        Input& in = const_cast<Runtime&>(rt).input();
        for (int i = 0; i < in.touchCount(); ++i)
            if (in.getTouch(i).fingerId == finger) return &in.getTouch(i);
        return nullptr;
    }
};

} // namespace

TEST(SdlCoordinates, WindowPointsBecomeScreenPixelsFromTheBottomLeft) {
    struct Case {
        WindowGeometry g;
        float x, y;
        Vec2 expected;
    } cases[] = {
        // The top left corner of the window is the top of the screen.
        {{720, 1280, 720, 1280}, 0, 0, {0, 1280}},
        {{720, 1280, 720, 1280}, 720, 1280, {720, 0}},
        {{720, 1280, 720, 1280}, 100, 200, {100, 1080}},
        // High DPI: points are twice as large as pixels.
        {{360, 640, 720, 1280}, 100, 200, {200, 880}},
        // A landscape window after a resize.
        {{1280, 720, 1280, 720}, 640, 360, {640, 360}},
    };
    for (const Case& c : cases) {
        // x is scaled by pixels per point, and y is scaled and then taken from the drawable's
        // height. In the high-DPI case (100, 200) gives x = 100 * 2 = 200 and y = 1280 - 200 * 2 =
        // 880.
        const Vec2 p = WindowToScreen(c.g, c.x, c.y);
        EXPECT_FLOAT_EQ(p.x, c.expected.x) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(p.y, c.expected.y) << c.x << "," << c.y;
    }
    // Touch fractions apply to the drawable's pixels: 0.25 * 720 = 180 and 1280 - 0.25 * 1280 =
    // 960.
    const Vec2 t = TouchToScreen({360, 640, 720, 1280}, 0.25f, 0.25f);
    EXPECT_FLOAT_EQ(t.x, 180);
    EXPECT_FLOAT_EQ(t.y, 960);
}

TEST_F(SdlInputTest, MouseIsFingerZeroPressDragRelease) {
    feed({mouseButton(SDL_MOUSEBUTTONDOWN, 100, 200)});
    ASSERT_NE(touch(0), nullptr);
    EXPECT_EQ(touch(0)->phase, TouchPhase::Began);
    EXPECT_FLOAT_EQ(touch(0)->position.y, 1080);
    EXPECT_TRUE(rt.input().mouseButtonDown());

    feed({mouseMotion(150, 100)});
    EXPECT_EQ(touch(0)->phase, TouchPhase::Moved);
    EXPECT_FLOAT_EQ(touch(0)->position.x, 150);
    EXPECT_FLOAT_EQ(touch(0)->position.y, 1180);
    // Moving up the window from 200 to 100 raises the screen's y from 1080 to 1180, so the delta
    // is positive.
    EXPECT_FLOAT_EQ(touch(0)->deltaPosition.y, 100);

    feed({mouseButton(SDL_MOUSEBUTTONUP, 160, 100)});
    EXPECT_EQ(touch(0)->phase, TouchPhase::Ended);
    // An ended touch is reported for one frame; this empty one shows that it is then gone.
    feed({});
    EXPECT_EQ(rt.input().touchCount(), 0);

    // Moving without a button, the right button and touch-synthesised clicks are no fingers.
    SDL_Event synthetic = mouseButton(SDL_MOUSEBUTTONDOWN, 5, 5);
    // SDL can report a finger a second time as a mouse click under this id. Counting it would make
    // two touches of one finger.
    synthetic.button.which = SDL_TOUCH_MOUSEID;
    feed(
        {mouseMotion(10, 10), mouseButton(SDL_MOUSEBUTTONDOWN, 5, 5, SDL_BUTTON_RIGHT), synthetic});
    EXPECT_EQ(rt.input().touchCount(), 0);
}

TEST_F(SdlInputTest, TouchesAreFingersOfTheirOwnBesideTheMouse) {
    feed({finger(SDL_FINGERDOWN, 501, 0.5f, 0.5f), finger(SDL_FINGERDOWN, 502, 0.25f, 0.75f)});
    ASSERT_EQ(rt.input().touchCount(), 2);
    ASSERT_NE(touch(0), nullptr);
    ASSERT_NE(touch(1), nullptr);
    EXPECT_FLOAT_EQ(touch(0)->position.x, 360);
    EXPECT_FLOAT_EQ(touch(1)->position.x, 180);
    EXPECT_FLOAT_EQ(touch(1)->position.y, 320);

    // The first finger lifts; the mouse, pressed meanwhile, takes finger 0 once it is free,
    // and a new touch gets the lowest free number.
    feed({finger(SDL_FINGERMOTION, 502, 0.3f, 0.75f), finger(SDL_FINGERUP, 501, 0.5f, 0.5f)});
    // The lifted finger is still listed as ended in this frame, so number 0 becomes free with the
    // next one.
    EXPECT_EQ(touch(0)->phase, TouchPhase::Ended);
    EXPECT_EQ(touch(1)->phase, TouchPhase::Moved);
    // The mouse comes first and takes the free 0. Touch 502 still holds 1, so 503 gets 2, at x =
    // 0.9 * 720 = 648.
    feed({mouseButton(SDL_MOUSEBUTTONDOWN, 10, 10), finger(SDL_FINGERDOWN, 503, 0.9f, 0.9f)});
    EXPECT_EQ(touch(0)->phase, TouchPhase::Began);
    EXPECT_FLOAT_EQ(touch(0)->position.x, 10);
    ASSERT_NE(touch(2), nullptr);
    EXPECT_FLOAT_EQ(touch(2)->position.x, 648);
}

TEST_F(SdlInputTest, KeysTextBackQuitAndFocus) {
    auto& pauses = rt.createObject("app").addComponent<PauseRecorder>();
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // The é takes two bytes in UTF-8, so this also shows that text longer than a byte per
    // character arrives whole.
    std::strcpy(text.text.text, "hé");
    feed({key(SDL_KEYDOWN, SDLK_F1), key(SDL_KEYDOWN, SDLK_BACKQUOTE), text});
    EXPECT_TRUE(rt.input().getKeyDown(Key::F1));
    EXPECT_TRUE(rt.input().getKeyDown(Key::BackQuote));
    EXPECT_EQ(rt.input().inputString(), "hé");
    EXPECT_FALSE(rt.input().backKeyDown());

    // The repeated press must not count as a new one, while the release in the same frame must
    // still be seen.
    feed({key(SDL_KEYDOWN, SDLK_F1, true), key(SDL_KEYUP, SDLK_F1)});
    EXPECT_FALSE(rt.input().getKeyDown(Key::F1));
    EXPECT_TRUE(rt.input().getKeyUp(Key::F1));

    for (SDL_Keycode back : {SDLK_ESCAPE, SDLK_AC_BACK}) {
        feed({key(SDL_KEYDOWN, back)});
        EXPECT_TRUE(rt.input().backKeyDown()) << back;
        // The back key counts as pressed for a single frame, though no release was sent.
        feed({});
        EXPECT_FALSE(rt.input().backKeyDown());
    }

    // Focus: each change once, repeats ignored.
    feed({windowEvent(SDL_WINDOWEVENT_FOCUS_LOST), windowEvent(SDL_WINDOWEVENT_FOCUS_LOST),
          windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED)});
    EXPECT_EQ(pauses.calls, (std::vector<bool>{true, false}));
    // Minimising pauses too (once, whether or not the focus goes with it); focus back resumes.
    feed({windowEvent(SDL_WINDOWEVENT_MINIMIZED), windowEvent(SDL_WINDOWEVENT_FOCUS_LOST),
          windowEvent(SDL_WINDOWEVENT_RESTORED), windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED)});
    // The recorder is not cleared, so the first pair is the one from above. The four events add
    // just one pause and one resume.
    EXPECT_EQ(pauses.calls, (std::vector<bool>{true, false, true, false}));

    EXPECT_FALSE(quitRequested());
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // Handled without a step, as the request is expected as soon as the event is.
    input.handle(rt, quit);
    EXPECT_TRUE(quitRequested());
    // quitRequested isn't asked through the runtime, so the request is withdrawn here rather than
    // left pending after the test.
    clearQuitRequest();
}

TEST_F(SdlInputTest, ResizeConvertsLaterPositionsWithTheNewSize) {
    int resizes = 0;
    input.onResize = [&] {
        ++resizes;
        input.setGeometry({1280, 720, 1280, 720});
    };
    // The resize and the press share a feed, so onResize has to run before the press is converted.
    // With the old height the top edge would give y = 1280 instead of 720.
    feed({windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED), mouseButton(SDL_MOUSEBUTTONDOWN, 1280, 0)});
    EXPECT_EQ(resizes, 1);
    ASSERT_NE(touch(0), nullptr);
    EXPECT_FLOAT_EQ(touch(0)->position.x, 1280);
    EXPECT_FLOAT_EQ(touch(0)->position.y, 720);
}

TEST_F(SdlInputTest, AnOverlayKeepsEventsButNotTheReleaseOfAGamePress) {
    bool overlayWants = false;
    // Returning true keeps the event for the overlay.
    input.overlay = [&](const SDL_Event&) { return overlayWants; };
    feed({mouseButton(SDL_MOUSEBUTTONDOWN, 100, 100)});
    ASSERT_NE(touch(0), nullptr);
    overlayWants = true;
    // The move is kept from the game, but the release must reach it, or finger 0 would stay down.
    // A press that begins while the overlay wants events, as below, doesn't arrive at all.
    feed({mouseMotion(300, 300), mouseButton(SDL_MOUSEBUTTONUP, 300, 300)});
    ASSERT_NE(touch(0), nullptr);
    EXPECT_EQ(touch(0)->phase, TouchPhase::Ended);
    EXPECT_FLOAT_EQ(touch(0)->position.x, 300); // the release carries its position
    feed({mouseButton(SDL_MOUSEBUTTONDOWN, 100, 100), key(SDL_KEYDOWN, SDLK_ESCAPE)});
    EXPECT_EQ(rt.input().touchCount(), 0);
    EXPECT_FALSE(rt.input().backKeyDown());
}

TEST_F(SdlInputTest, OnAHighDpiWindowMouseAndTouchesLandOnDrawablePixels) {
    // The drawable has twice the window's points each way (a high-DPI display).
    input.setGeometry({360, 640, 720, 1280});
    // Two pixels a point: the mouse lands at x = 90 * 2 = 180 and y = 1280 - 160 * 2 = 960. The
    // touch, as a fraction, lands at x = 0.75 * 720 = 540 and gets number 1 because the mouse
    // holds 0.
    feed({mouseButton(SDL_MOUSEBUTTONDOWN, 90, 160), finger(SDL_FINGERDOWN, 7, 0.75f, 0.5f)});
    ASSERT_NE(touch(0), nullptr);
    EXPECT_FLOAT_EQ(touch(0)->position.x, 180);
    EXPECT_FLOAT_EQ(touch(0)->position.y, 960);
    ASSERT_NE(touch(1), nullptr);
    EXPECT_FLOAT_EQ(touch(1)->position.x, 540);
    EXPECT_FLOAT_EQ(touch(1)->position.y, 640);
    feed({mouseMotion(360, 640)}); // the window's far corner is the screen's bottom right
    EXPECT_FLOAT_EQ(touch(0)->position.x, 720);
    EXPECT_FLOAT_EQ(touch(0)->position.y, 0);
}
