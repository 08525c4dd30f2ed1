// The player's pause: the back key or a lost focus stops a live run and its music on the pause
// panel, and the run goes on in step with the music; the first run's steering lesson, the run
// starting on the press, and the song list after a first run has ended.
#include "engine/audio.h"
#include "engine/input.h"
#include "engine/settings_store.h"
#include "game/screens/steer_hint.h"
#include "run_fixture.h"

#include <cmath>

using namespace playtest;

namespace {

class Pause : public RunFixture {
protected:
    // Runner time (its place over the base speed) minus the music clock, seconds.
    double lead(float z0) { return (main().RunnerZ() - z0) / main().speedZ - music().MusicTime(); }
    engine::GameObject& panel() { return widget("PanelPause"); }
};

TEST_F(Pause, BackKeyAndLostFocusStopTheRunAndItsMusicAndItGoesOnInStep) {
    struct Case {
        const char* name;
        std::function<void(engine::Runtime&)> pause, resume;
    };
    auto back = [](engine::Runtime& r) { r.input().pressBack(); };
    const Case cases[] = {
        {"back key, back key again", back,
         [this](engine::Runtime& r) {
             r.input().pressBack();
             frames(1);
         }},
        {"focus lost, resume button", [](engine::Runtime& r) { r.applicationPause(true); },
         [this](engine::Runtime& r) {
             r.applicationPause(false); // coming back leaves the run on the panel
             frames(3);
             EXPECT_TRUE(main().paused());
             tap(widget("BtnResume"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        data->songs.clear();
        // A device that is heard two callbacks late: a resume is heard late too.
        constexpr double kPeriod = 1024.0 / 44100.0;
        begin(40, [] {
            engine::setAudioOutput(
                std::make_unique<engine::HeadlessAudioOutput>(engine::HeadlessAudioOutput::Model{
                    .period = kPeriod, .latency = 2 * kPeriod, .stalls = {}}));
        });
        if (HasFatalFailure()) return;
        dodge();
        float z0 = 0; // where the runner stood as the music began: at the track's start
        seconds(2);
        const double leadBefore = lead(z0);
        ASSERT_EQ(phase(), RunPhase::Running);

        c.pause(rt);
        frames(1);
        ASSERT_TRUE(main().paused());
        EXPECT_TRUE(panel().activeSelf());
        EXPECT_FALSE(music().source->isPlaying());
        const float z = main().RunnerZ();
        const double clock = music().MusicTime();
        const engine::Vec3 defender = group(0).enemy[0]->transform().position();
        const float avatar = main().MainPosX;
        seconds(3); // a long pause: nothing moves, the steering finger included
        EXPECT_EQ(main().RunnerZ(), z);
        EXPECT_EQ(music().MusicTime(), clock);
        EXPECT_EQ(group(0).enemy[0]->transform().position(), defender);
        EXPECT_EQ(main().MainPosX, avatar);
        EXPECT_EQ(phase(), RunPhase::Paused);

        c.resume(rt);
        // The resumed music is heard a device's latency later; the runner goes on with it.
        for (int i = 0; music().source->awaitingSound() && i < 30; ++i)
            frames(1);
        EXPECT_FALSE(music().source->awaitingSound());
        frames(1);
        EXPECT_FALSE(main().paused());
        EXPECT_FALSE(panel().activeSelf());
        EXPECT_TRUE(music().source->isPlaying());
        // In step after the pause as before it, and the run goes on to its win.
        seconds(1);
        EXPECT_NEAR(lead(z0), leadBefore, 0.02);
        ASSERT_TRUE(until([&] { return runOver(); }));
        EXPECT_EQ(phase(), RunPhase::Won);
        EXPECT_EQ(events("pause").size(), 1u);
        EXPECT_EQ(events("resume").size(), 1u);
        stopSteering();
        trace.clear();
    }
}

TEST_F(Pause, OnlyALiveRunPausesAndRestartOrHomeLeaveIt) {
    addSong(evenBeats(40));
    loadRun();
    frames(30);
    rt.input().pressBack(); // before the tap to play: nothing to pause
    frames(1);
    EXPECT_FALSE(widget("PanelPause").activeSelf());
    startRun();
    rt.input().pressBack();
    frames(1);
    ASSERT_TRUE(main().paused());
    EXPECT_EQ(rt.time().timeScale, 0);
    engine::Ref<ControlMain> before = ControlMain::ins;
    tap(widget("BtnRestart"));
    EXPECT_FALSE(before); // a new run scene, in game time again
    EXPECT_EQ(rt.activeSceneIndex(), 2);
    EXPECT_EQ(rt.time().timeScale, 1);
    startRun();
    rt.applicationPause(true);
    frames(1);
    ASSERT_TRUE(main().paused());
    tap(widget("BtnPauseHome"));
    EXPECT_EQ(rt.activeSceneIndex(), 1);
    EXPECT_EQ(rt.time().timeScale, 1);
}

class FirstRun : public RunFixture {};

TEST_F(FirstRun, TheLessonShowsUntilTheFirstGroupAndADragFromThePressSteers) {
    addSong(evenBeats(40));
    loadRun();
    ASSERT_TRUE(until([&] { return widget("PanelClick").activeSelf(); }, 600));
    engine::GameObject& lesson = widget("SteerHint");
    engine::GameObject& finger = widget("Finger");
    EXPECT_TRUE(lesson.activeInHierarchy());
    // The finger slides from side to side while the game waits for the press.
    float lo = 1e9f, hi = -1e9f;
    for (int i = 0; i < 100; ++i) {
        frames(1);
        const float x = finger.getComponent<engine::RectTransform>()->anchoredPosition().x;
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    EXPECT_LT(lo, -150);
    EXPECT_GT(hi, 150);
    // The press starts the run, and the same finger dragging on steers at once.
    const engine::Vec2 at = scenes::ScreenCentre(widget("PanelClick"));
    rt.input().pressFinger(0, at);
    frames(1);
    EXPECT_EQ(phase(), RunPhase::Running);
    rt.input().moveFinger(0, {at.x + 120, at.y});
    frames(1);
    EXPECT_GT(main().MainPosX, 0.5f);
    rt.input().releaseFinger(0);
    frames(1);
    EXPECT_TRUE(lesson.activeSelf()); // until the first group reaches the runner
    dodge();
    ASSERT_TRUE(until([&] { return main().idbit > 0; }));
    frames(1);
    EXPECT_FALSE(lesson.activeSelf());
}

TEST_F(FirstRun, AnEndedRunMarksTheFirstRunDoneAndLaterRunsShowNoLesson) {
    addSong(evenBeats(40));
    loadRun();
    startRun();
    EXPECT_FALSE(PlayerPrefsController::FirstRunEnded());
    chase(); // runs into the first defender
    ASSERT_TRUE(until([&] { return phase() == RunPhase::Dead; }));
    EXPECT_TRUE(PlayerPrefsController::FirstRunEnded());
    stopSteering();
    loadRun();
    frames(2);
    EXPECT_FALSE(widget("SteerHint").activeSelf());
}

} // namespace
