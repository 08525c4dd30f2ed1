// Presses, drags and clicks on the song list as a finger makes them: a tap (also one that
// wobbles a little) clicks what it pressed; a press that travels further drags the list and
// clicks nothing, also when it comes back to where it began. The same gestures, measured in
// points, give the same clicks and the same scroll at every window size and pixel density.
#include "screens_fixture.h"

#include "engine/canvas_scaler.h"

namespace playtest {
namespace {

class ListGestures : public ScreensFixture {
protected:
    // A finger going down at `at` (screen pixels), then one step per frame through `path`
    // (points from the press), lifted at the last step (or where it went down).
    void gesture(engine::Vec2 at, const std::vector<engine::Vec2>& path) {
        const float ppp = engine::Screen::pixelsPerPoint();
        rt.input().pressFinger(0, at);
        frames(1);
        for (size_t i = 0; i < path.size(); ++i) {
            rt.input().moveFinger(0, {at.x + path[i].x * ppp, at.y + path[i].y * ppp});
            if (i + 1 < path.size()) frames(1);
        }
        rt.input().releaseFinger(0);
        frames(3);
    }
};

enum class On { PlayButton, Card };

struct Gesture {
    const char* name;
    On on;
    std::vector<engine::Vec2> path; // points from the press, one step a frame
    bool clicks;
    float scrolledPoints; // how far the list follows upwards
};

std::vector<engine::Vec2> steps(engine::Vec2 from, engine::Vec2 to, int n) {
    std::vector<engine::Vec2> path;
    for (int i = 1; i <= n; ++i) {
        const float f = static_cast<float>(i) / static_cast<float>(n);
        path.push_back({from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
    }
    return path;
}

TEST_F(ListGestures, OnlyPressesThatStayNearTheirStartClickAtEveryWindowSize) {
    std::vector<engine::Vec2> there = steps({0, 0}, {0, 40}, 4);
    const std::vector<engine::Vec2> back = steps({0, 40}, {0, 0}, 4);
    there.insert(there.end(), back.begin(), back.end());
    const std::vector<Gesture> gestures = {
        {"tap", On::PlayButton, {}, true, 0},
        {"tap on a card", On::Card, {}, true, 0},
        {"wobbly tap", On::PlayButton, {{3, 2}, {-2, 4}, {4, -3}}, true, 0},
        {"wobbly tap on a card", On::Card, {{-4, 0}, {0, 5}, {6, 1}}, true, 0},
        {"quick flick from a button", On::PlayButton, {{0, 60}, {0, 150}}, false, 150},
        {"flick lifted with its only move", On::PlayButton, {{0, 120}}, false, 120},
        {"slow drag from a card", On::Card, steps({0, 0}, {0, 80}, 40), false, 80},
        {"drag back to its start", On::Card, there, false, 0},
    };
    struct Window {
        int width, height;
        float pixelsPerPoint;
    };
    for (const Window w : {Window{1080, 1920, 3}, Window{360, 640, 1}, Window{720, 1280, 2.75f}}) {
        engine::Screen::setSize(w.width, w.height);
        engine::Screen::setPixelsPerPoint(w.pixelsPerPoint);
        // Canvas units per point upwards, for the list's way.
        const float unitsPerPoint =
            w.pixelsPerPoint /
            engine::CanvasScaleFactor({static_cast<float>(w.width), static_cast<float>(w.height)});
        for (const Gesture& g : gestures) {
            SCOPED_TRACE(std::to_string(w.width) + "x" + std::to_string(w.height) + ": " + g.name);
            if (data->songs.empty())
                for (int i = 0; i < 10; ++i)
                    addSong();
            events.clear();
            openList();
            seconds(0.5); // song 0 is previewed by itself
            events.clear();
            auto* content = list().content->getComponent<engine::RectTransform>();
            const float top = content->anchoredPosition().y;
            const ItemSong& song = item(1);
            const engine::GameObject& target = g.on == On::PlayButton
                                                   ? song.btnPlayGame->gameObject()
                                                   : song.btnBgSong->gameObject();
            gesture(scenes::ScreenCentre(target), g.path);

            const int plays = eventCount("btnPlayClick");
            const int previews = eventCount("btnPlayMusicClick_idsong_1");
            EXPECT_EQ(plays, g.clicks && g.on == On::PlayButton ? 1 : 0);
            EXPECT_EQ(previews, g.clicks && g.on == On::Card ? 1 : 0);
            EXPECT_EQ(events.size(), static_cast<size_t>(plays + previews)) << "other clicks";
            EXPECT_NEAR(content->anchoredPosition().y - top, g.scrolledPoints * unitsPerPoint,
                        0.01f);
            seconds(1.5); // a play click loads the run; the next gesture opens the list again
        }
    }
}

// A press that wanders past the threshold lets its button go at once (its press feedback
// springs back), and nothing clicks when it is lifted on the button again.
TEST_F(ListGestures, ADragReleasesThePressedButtonAtOnce) {
    for (int i = 0; i < 10; ++i)
        addSong();
    openList();
    seconds(0.5);
    events.clear();
    const engine::Button& play = *item(1).btnPlayGame;
    const engine::Vec2 at = scenes::ScreenCentre(play.gameObject());
    rt.input().pressFinger(0, at);
    frames(1);
    EXPECT_TRUE(play.pressed());
    rt.input().moveFinger(0, {at.x, at.y + 5});
    frames(1);
    EXPECT_TRUE(play.pressed()); // within the threshold the press holds
    rt.input().moveFinger(0, {at.x, at.y + 40});
    frames(1);
    EXPECT_FALSE(play.pressed());
    rt.input().moveFinger(0, at);
    frames(1);
    rt.input().releaseFinger(0);
    frames(2);
    EXPECT_TRUE(events.empty());
}

} // namespace
} // namespace playtest
