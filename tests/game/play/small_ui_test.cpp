// The small behaviours of the screens: the result panel's progress bar and rank award, the star
// effect, button press feedback, the frame-rate displays and the developer call test.
#include "screens_fixture.h"

#include "engine/audio.h"
#include "engine/tween.h"
#include "game/scenes/ui_build.h"
#include "game/screens/btn_click_play_sound.h"
#include "game/screens/fps_show.h"
#include "game/screens/global_call_func.h"
#include "game/screens/load_persent.h"
#include "game/screens/player_prefs_controller.h"
#include "game/screens/star_fx_controller.h"
#include "game/screens/ui_game_play_controller.h"

namespace playtest {
namespace {

// ---------------------------------------------------------------- progress bar and rank

class RankBar : public ScreensFixture {
protected:
    // All four point into objects the runtime owns. They are set by build() and dangle once the
    // panel's objects are destroyed, until the next build() replaces them.
    UIGamePlayController* panels = nullptr;
    engine::GameObject* panel = nullptr;
    LoadPersent* bar = nullptr;
    starFxController* effect = nullptr;

    // A result panel (inactive) whose bar awards the rank of a run that reached `progress`.
    void build(float progress, bool checkPanelReplay = true) {
        engine::GameObject& ui = rt.createObject("Panels");
        panels = &ui.addComponent<UIGamePlayController>();
        // Set before any test shows the panel, because the bar takes its target from the run's
        // progress at the moment the panel becomes active.
        panels->fillPersent = progress;
        engine::GameObject& canvas = scenes::CreateCanvas(rt, "Canvas").gameObject();
        panel = &scenes::Widget(canvas, "PanelReplay", {0, 0}, {1080, 1920});
        // Hidden while it is assembled, so the bar's fields below are wired before the first
        // activation, which each test triggers itself.
        panel->setActive(false);
        engine::GameObject& fill = scenes::Widget(*panel, "Fill", {0, 300}, {800, 50});
        engine::Image& image = scenes::AddImage(fill, nullptr);
        image.setFillAmount(0);
        // The label starts empty, so a bar that never ran can be told from one that wrote "0%
        // COMPLETED".
        engine::Text& label =
            scenes::AddText(scenes::Widget(*panel, "Label", {0, 200}, {800, 80}), "");
        engine::GameObject& stars = scenes::Widget(*panel, "StarEff", {0, 400}, {400, 120});
        for (int i = 0; i < 3; ++i)
            scenes::AddImage(scenes::Widget(stars, "Star" + std::to_string(i), {0, 0}, {100, 100}),
                             nullptr);
        effect = &stars.addComponent<starFxController>();
        // Starts hidden so that an active star effect later can only mean that a rank was awarded.
        stars.setActive(false);
        bar = &fill.addComponent<LoadPersent>();
        bar->imgLoad = &image;
        bar->txtPersent = &label;
        bar->checkPanelReplay = checkPanelReplay;
        bar->starEff = &stars;
        frames(1);
    }
    float fill() const { return bar->imgLoad->fillAmount(); }
    std::string label() const { return bar->txtPersent->text; }
    int starsShown() const {
        int n = 0;
        // Counts each star's own flag, which does not depend on whether the effect or the panel
        // above it is active.
        for (engine::GameObject* s : bar->starEff->children())
            n += s->activeSelf();
        return n;
    }
};

TEST_F(RankBar, FillsAtOnePerSecondToTheRunsProgressAndStoresItsRank) {
    struct Case {
        float progress;
        int rank;
        const char* label;
    };
    // The cases sit on the rank limits: 0.5 already earns rank 2, 0.99 still does, and only a full
    // 1.0 earns rank 3.
    for (const Case& c : {Case{0.4f, 1, "40% COMPLETED"}, Case{0.5f, 2, "50% COMPLETED"},
                          Case{0.99f, 2, "99% COMPLETED"}, Case{1.0f, 3, "100% COMPLETED"}}) {
        SCOPED_TRACE(c.label);
        // A stored rank is only ever raised, so a leftover would hide a failure: the 2 stored for
        // 0.5 would let the 0.99 case pass without storing anything.
        engine::settings().deleteAll();
        build(c.progress);
        panel->setActive(true); // the result panel shows; the bar takes the run's progress
        EXPECT_FLOAT_EQ(bar->persent, c.progress);
        // At one unit per second, progress 0.4 should show 0.2 after 0.2 s. The tolerance of 0.02
        // covers one frame of about 0.017.
        seconds(c.progress / 2);
        EXPECT_NEAR(fill(), c.progress / 2, 0.02f);
        // The extra 0.1 s runs past the target: for 0.4 the bar has had 0.5 s, yet must stop at
        // exactly 0.4.
        seconds(c.progress / 2 + 0.1);
        EXPECT_FLOAT_EQ(fill(), c.progress);
        EXPECT_EQ(label(), c.label);
        EXPECT_EQ(PlayerPrefsController::getRankMusic(PlayerPrefsController::MusicPlay()), c.rank);
        EXPECT_TRUE(bar->starEff->activeSelf());
        EXPECT_EQ(effect->ea, c.rank);
        seconds(1.0); // the effect reveals its earned stars one after another
        EXPECT_EQ(starsShown(), c.rank);
        // The controller and the canvas are separate roots, so both must go. Otherwise the next
        // case would run beside the old panel, and the lookup by the name "Canvas" would be
        // ambiguous.
        rt.destroyImmediate(panels->gameObject());
        rt.destroyImmediate(*rt.find("Canvas"));
    }
}

TEST_F(RankBar, AHigherStoredRankStays) {
    PlayerPrefsController::MusicPlay(5);
    // Progress 0.4 is worth only rank 1, so storing it without comparing would lower this 3.
    PlayerPrefsController::setRankMusic(5, 3);
    build(0.4f);
    panel->setActive(true);
    seconds(1);
    EXPECT_EQ(label(), "40% COMPLETED");
    EXPECT_EQ(PlayerPrefsController::getRankMusic(5), 3);
}

// RankFor(0) is 1, so it is the idle bar, not the rank rule, that keeps a run without progress
// from storing a rank.
TEST_F(RankBar, NoProgressLeavesTheBarIdleAndStoresNoRank) {
    build(0.0f);
    panel->setActive(true);
    seconds(1);
    EXPECT_FLOAT_EQ(fill(), 0);
    EXPECT_EQ(label(), "");
    EXPECT_FALSE(engine::settings().hasKey("rank0"));
    EXPECT_FALSE(bar->starEff->activeSelf());
}

// Progress 0.7 would earn rank 2 on a result panel; with the flag off the bar still fills and
// writes its label, but stores no rank and shows no stars.
TEST_F(RankBar, PlainBarAwardsNothing) {
    build(0.7f, /*checkPanelReplay=*/false);
    panel->setActive(true);
    seconds(1);
    EXPECT_EQ(label(), "70% COMPLETED");
    EXPECT_FALSE(engine::settings().hasKey("rank0"));
    EXPECT_FALSE(bar->starEff->activeSelf());
}

TEST(RankBarRules, RankAndLabelForAProgress) {
    EXPECT_EQ(LoadPersent::RankFor(0.0f), 1);
    EXPECT_EQ(LoadPersent::RankFor(0.4999f), 1);
    EXPECT_EQ(LoadPersent::RankFor(0.5f), 2);
    EXPECT_EQ(LoadPersent::RankFor(0.999f), 2);
    EXPECT_EQ(LoadPersent::RankFor(1.0f), 3);
    // The label rounds to the nearest percent while the rank does not: 0.999 reads "100%
    // COMPLETED" but stays at rank 2.
    EXPECT_EQ(LoadPersent::Label(0.456f), "46% COMPLETED");
    EXPECT_EQ(LoadPersent::Label(0.999f), "100% COMPLETED");
    EXPECT_EQ(LoadPersent::Label(0.0f), "0% COMPLETED");
}

// ---------------------------------------------------------------- button press feedback

using PressFeedback = ScreensFixture;

TEST_F(PressFeedback, PressPlaysTheClickAndShrinksUnlessMirrored) {
    SoundManager& sm = sound();
    auto click = std::make_shared<engine::AudioClip>();
    click->name = "click";
    // Long enough to be still playing at each check, the latest of which comes 0.15 s after a
    // press.
    click->length = 0.5;
    sm.buttonClick->setClip(click);
    engine::GameObject& canvas = scenes::CreateCanvas(rt, "Canvas").gameObject();
    engine::GameObject& plain = scenes::Widget(canvas, "Plain", {-300, 0}, {200, 100});
    scenes::AddButton(plain, nullptr);
    engine::GameObject& mirrored = scenes::Widget(canvas, "Mirrored", {300, 0}, {200, 100});
    scenes::AddButton(mirrored, nullptr);
    // The negative x scale is what marks a button as mirrored. Shrinking it to a positive 0.85
    // would flip its picture.
    mirrored.transform().setLocalScale({-1, 1, 1});
    frames(1);

    rt.input().pressFinger(0, scenes::ScreenCentre(plain));
    seconds(0.05);
    EXPECT_TRUE(sm.buttonClick->isPlaying());
    EXPECT_NEAR(plain.transform().localScale().x, 0.925f, 0.02f); // half way, linear
    seconds(0.1);
    // The press scales to a target whose z is 0, and the release returns to z 0 as well, not to
    // the original 1.
    EXPECT_EQ(plain.transform().localScale(), (engine::Vec3{0.85f, 0.85f, 0}));
    rt.input().releaseFinger(0);
    seconds(0.15);
    EXPECT_EQ(plain.transform().localScale(), (engine::Vec3{1, 1, 0}));

    // The first click began 0.3 s ago and lasts 0.5 s, so without this stop it would still be
    // playing at the next check and hide a missing second click.
    sm.buttonClick->stop();
    rt.input().pressFinger(0, scenes::ScreenCentre(mirrored));
    seconds(0.15);
    EXPECT_TRUE(sm.buttonClick->isPlaying());
    // The z of 1 also shows that no scaling ran here, since the plain button ends with z 0.
    EXPECT_EQ(mirrored.transform().localScale(), (engine::Vec3{-1, 1, 1}));
    rt.input().releaseFinger(0);
    seconds(0.15);
    EXPECT_EQ(mirrored.transform().localScale(), (engine::Vec3{-1, 1, 1}));
}

// ---------------------------------------------------------------- frame-rate displays

using FrameRate = ScreensFixture;

TEST_F(FrameRate, FpsShowCountsTheFramesOfEachSecond) {
    engine::GameObject& go = rt.createObject("FPS");
    auto& counter = go.addComponent<FPSShow>();
    frames(3);
    seconds(1);
    EXPECT_EQ(counter.fps, "60.00");
    EXPECT_EQ(counter.OnGUI(), "<color=black><size=19><b>FPS: 60.00</b></size></color>");
    // Two seconds, because the first count after the change can still include frames from the
    // faster rate; the second holds only frames at 30 a second.
    for (int i = 0; i < 60; ++i)
        rt.step(1.0 / 30); // two seconds at 30 frames a second
    EXPECT_EQ(counter.fps, "30.00");
    // The whole part is padded to at least two digits, and longer values are not cut.
    EXPECT_EQ(FPSShow::FormatRate(5), "05.00");
    EXPECT_EQ(FPSShow::FormatRate(144), "144.00");
}

TEST_F(FrameRate, ShowFpsWritesTheSmoothedRateIntoItsText) {
    engine::GameObject& canvas = scenes::CreateCanvas(rt, "Canvas").gameObject();
    engine::GameObject& go = scenes::Widget(canvas, "FPS", {0, 0}, {200, 50});
    engine::Text& text = scenes::AddText(go, "");
    go.addComponent<showFPS>();
    // Four seconds of equal frames give the smoothed value time to settle near 1 / 0.02 = 50.
    for (int i = 0; i < 200; ++i)
        rt.step(0.02);
    // rfind with start 0 matches only at the beginning, so this is a prefix test. The number is
    // then read after those five characters.
    EXPECT_EQ(text.text.rfind("FPS: ", 0), 0u);
    EXPECT_NEAR(std::stod(text.text.substr(5)), 50.0, 0.5);
}

// ---------------------------------------------------------------- developer call test

using DeveloperCalls = ScreensFixture;

TEST_F(DeveloperCalls, ListsTheMethodTableAndCallsByName) {
    engine::GameObject& target = rt.createObject("TestFunction");
    target.addComponent<TestFunction>();
    GlobalCallFunc* calls = GlobalCallFunc::Instance();
    calls->testFunc = &target;

    calls->Test1();
    // The listing goes to the error log: the number of methods, then each name with its argument
    // count, then a closing text line.
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "2", "\"Test1,0\"", "\"Test2,1\"",
                          "string text written to the log after the operation's name"}));
    // The expected lines must be taken out, since TearDown fails the test for any error line left
    // over.
    errors.clear();
    calls->Test2();
    calls->Test3();
    EXPECT_NE(std::find(infos.begin(), infos.end(), "TestFunction.Test1"), infos.end());
    EXPECT_NE(std::find(infos.begin(), infos.end(), "TestFunction.Test2 abcd"), infos.end());

    // A name that is not in the table, a wrong argument count, and an object without the
    // behaviour are reported, never silently dropped.
    EXPECT_FALSE(sendMessage(target, "Test9"));
    // Test2 takes one argument and none is passed here. Each of the three refused calls returns
    // false and logs exactly one error line.
    EXPECT_FALSE(sendMessage(target, "Test2"));
    EXPECT_FALSE(sendMessage(calls->gameObject(), "Test1"));
    EXPECT_EQ(errors.size(), 3u);
    errors.clear();
}

} // namespace
} // namespace playtest
