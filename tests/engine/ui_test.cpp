// Widget models: touches reaching buttons through the event system, images and their tweens.
#include "engine/screen.h"
#include "engine/texture.h"
#include "engine/ui.h"

#include "engine/scene_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

// Writes into a vector owned by the test. The pointer is used unchecked, so it must be set before
// the first touch arrives.
struct PressRecorder : Behaviour, PointerDownHandler, PointerUpHandler {
    std::vector<std::string>* out = nullptr;
    void onPointerDown(Vec2) override { out->push_back("down"); }
    void onPointerUp(Vec2) override { out->push_back("up"); }
};

// Screen and canvas have the same size, so one canvas unit is one screen pixel, and a widget at
// {0, 0} is centred on the touch point (540, 960). Tests that change the canvas size lose that
// equality.
class UiTest : public enginetest::SceneFixture {
protected:
    Canvas* canvas = nullptr;
    UiTest() {
        Screen::setSize(1080, 1920);
        auto& root = rt.createObject("Canvas");
        canvas = &root.addComponent<Canvas>();
        canvas->setPixelSize({1080, 1920});
        root.addComponent<EventSystem>();
    }
    // A widget with an image at an anchored position.
    GameObject& widget(const std::string& name, GameObject& parent, Vec2 at, Vec2 size) {
        auto& go = parent.createChild(name);
        auto& rect = go.addComponent<RectTransform>();
        rect.sizeDelta = size;
        rect.setAnchoredPosition(at);
        go.addComponent<Image>();
        return go;
    }
    // The listener keeps the raw pointer, so the counter must stay valid for as long as the button
    // can be clicked.
    Button& button(const std::string& name, Vec2 at, Vec2 size, int* clicks) {
        auto& go = widget(name, canvas->gameObject(), at, size);
        auto& b = go.addComponent<Button>();
        b.onClick.addListener([clicks] { ++*clicks; });
        return b;
    }
    // The frame between press and release lets the event system see the finger go down first. The
    // move and the release then arrive together in the second frame, which is also where a click
    // is delivered.
    void tap(Vec2 down, Vec2 up) {
        rt.input().pressFinger(0, down);
        frames(1);
        rt.input().moveFinger(0, up);
        rt.input().releaseFinger(0);
        frames(1);
    }
};

} // namespace

TEST_F(UiTest, TapClicksTheButtonUnderTheFinger) {
    int clicks = 0;
    button("Play", {0, 0}, {200, 100}, &clicks); // centred: x 440..640, y 910..1010
    frames(1);
    struct Case {
        Vec2 down, up;
        int clicks;
    } cases[] = {
        {{540, 960}, {540, 960}, 1},  // on the button
        {{540, 960}, {546, 965}, 1},  // wobbled a little, still on it
        {{445, 915}, {635, 1005}, 0}, // dragged across it: a drag, not a click
        {{540, 960}, {900, 960}, 0},  // released elsewhere
        {{100, 100}, {540, 960}, 0},  // began elsewhere
    };
    // The third case starts and ends inside the button but travels 190 by 90 pixels, so being on
    // the same widget at both ends is not enough for a click. The second moves 6 by 5 and still
    // counts.
    for (const auto& c : cases) {
        clicks = 0;
        tap(c.down, c.up);
        EXPECT_EQ(clicks, c.clicks) << c.down.x << "," << c.down.y;
    }
}

TEST_F(UiTest, TopMostWidgetTakesTheTouchAndBlocksWhatLiesBelow) {
    int below = 0, above = 0;
    button("Below", {0, 0}, {400, 400}, &below);
    auto& cover = widget("Cover", canvas->gameObject(), {0, 0}, {200, 200}); // later: on top
    frames(1);
    tap({540, 960}, {540, 960});
    EXPECT_EQ(below, 0); // the cover has no receiver but still stops the touch
    // x = 690 is right of the cover, which spans 440 to 640, but within the lower button's 340 to
    // 740.
    tap({540 + 150, 960}, {540 + 150, 960});
    EXPECT_EQ(below, 1);

    // With its image no longer a raycast target, the cover lets touches through to the button
    // below, and its own new button gets none: a button is reached through a graphic that can be
    // hit.
    cover.getComponent<Image>()->raycastTarget = false;
    cover.addComponent<Button>().onClick.addListener([&above] { ++above; });
    tap({540, 960}, {540, 960});
    EXPECT_EQ(below, 2);
    EXPECT_EQ(above, 0);
}

TEST_F(UiTest, InteractableAndActiveGateTheClick) {
    int clicks = 0;
    Button& b = button("Play", {0, 0}, {200, 100}, &clicks);
    frames(1);
    b.interactable = false;
    tap({540, 960}, {540, 960});
    // A direct click() must obey the same gate as a touch, for a disabled button here and for an
    // inactive object below.
    b.click();
    EXPECT_EQ(clicks, 0);
    b.interactable = true;
    b.gameObject().setActive(false);
    b.click();
    tap({540, 960}, {540, 960});
    EXPECT_EQ(clicks, 0);
    b.gameObject().setActive(true);
    frames(1);
    // A count of exactly 1 also shows that the refused clicks were dropped, not kept until the
    // button came back.
    b.click();
    EXPECT_EQ(clicks, 1);
}

// The icon is hit but has no handler, so the event climbs to its parent panel. The raycast at the
// end still returns the icon: climbing happens after the hit is found and does not change it.
TEST_F(UiTest, PointerDownAndUpBubbleToTheNearestReceiver) {
    std::vector<std::string> calls;
    auto& panel = widget("Panel", canvas->gameObject(), {0, 0}, {600, 600});
    panel.addComponent<PressRecorder>().out = &calls;
    auto& icon = widget("Icon", panel, {0, 0}, {50, 50});
    frames(1);
    rt.input().pressFinger(0, {540, 960});
    frames(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"down"}));
    // The up goes to the object the touch began on, wherever it ends.
    rt.input().moveFinger(0, {5, 5});
    rt.input().releaseFinger(0);
    frames(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"down", "up"}));
    EXPECT_EQ(EventSystem::raycast(rt, {540, 960}), &icon);
}

TEST_F(UiTest, CanvasUnitsFollowTheCanvasPixelSize) {
    // Touches stay in screen pixels and are halved to reach canvas units: (540, 960) becomes (270,
    // 480), the button's centre, and a screen x of 660 becomes 330, past its right edge at 320.
    canvas->setPixelSize({540, 960}); // half the screen's pixels per unit
    int clicks = 0;
    button("Play", {0, 0}, {100, 50}, &clicks); // canvas 220..320 x 455..505
    frames(1);
    tap({540, 960}, {540, 960});
    EXPECT_EQ(clicks, 1);
    tap({540 + 120, 960}, {540 + 120, 960}); // canvas x 330: outside
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiTest, ImageFillClampsAndNativeSizeTakesTheSpriteRect) {
    auto& go = widget("Bar", canvas->gameObject(), {0, 0}, {10, 10});
    auto& img = *go.getComponent<Image>();
    img.setFillAmount(1.7f);
    EXPECT_EQ(img.fillAmount(), 1.0f);
    img.setFillAmount(-0.2f);
    EXPECT_EQ(img.fillAmount(), 0.0f);
    auto tex = std::make_shared<Texture2D>(64, 32);
    // The cut is smaller than its 64 x 32 texture, so the native size of 48 x 20 can only have
    // come from the sprite's rect.
    img.sprite = Sprite::create(tex, {0, 0, 48, 20}, {0.5f, 0.5f});
    img.setNativeSize();
    EXPECT_EQ(go.getComponent<RectTransform>()->sizeDelta, (Vec2{48, 20}));
}

TEST_F(UiTest, FillAndFadeTweensRunInGameTime) {
    auto& go = widget("Bar", canvas->gameObject(), {0, 0}, {10, 10});
    auto& img = *go.getComponent<Image>();
    img.setFillAmount(0);
    bool done = false;
    tween::fillAmount(img, 0.5f, 0.2).setEase(Ease::Linear).onComplete([&] { done = true; });
    tween::fade(img, 0.0f, 0.2).setEase(Ease::Linear);
    // Half of the 0.2 s has passed, so with linear easing the fill is halfway from 0 to 0.5 and
    // the alpha halfway from 1 to 0.
    frames(6); // 0.1 s
    EXPECT_NEAR(img.fillAmount(), 0.25f, 1e-3);
    EXPECT_NEAR(img.color.a, 0.5f, 1e-3);
    rt.time().timeScale = 0;
    // Thirty frames are half a second of real time, far more than the 0.1 s left, so a tween that
    // ignored timeScale would finish here.
    frames(30);
    EXPECT_FALSE(done);
    rt.time().timeScale = 1;
    // With the first six this makes 13 frames, about 0.217 s of game time, just past the tween's
    // end.
    frames(7);
    EXPECT_TRUE(done);
    EXPECT_FLOAT_EQ(img.fillAmount(), 0.5f);
    EXPECT_FLOAT_EQ(img.color.a, 0.0f);
    EXPECT_FLOAT_EQ(img.color.r, 1.0f); // a fade leaves the colour
}

TEST_F(UiTest, ColourTweenDiesWithItsImage) {
    auto& go = widget("Bar", canvas->gameObject(), {0, 0}, {10, 10});
    auto& img = *go.getComponent<Image>();
    bool done = false;
    tween::color(img, Color{1, 0, 0, 1}, 0.5).onComplete([&] { done = true; });
    frames(2);
    rt.destroy(go);
    // A full second, twice the tween's length. The tween must end with its image without calling
    // onComplete, or it would go on writing to a destroyed component.
    frames(60);
    EXPECT_FALSE(done);
}
