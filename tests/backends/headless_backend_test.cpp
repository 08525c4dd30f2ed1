/*
 * Drives an engine runtime through a headless backend and checks how many frames run, why the run
 * ends, what the clocks read and which input a frame sees. Behaviours in the scene observe from
 * inside a frame, while bots registered on the backend are called just before it with its number.
 * Bots, including the one made from an input script, are therefore added before run(), which
 * returns on the frame limit, a quit request or a stop.
 */
#include "backends/headless/headless_backend.h"

#include "engine/platform.h"
#include "engine/scene_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace engine;
using namespace backends;
using enginetest::SceneFixture;

namespace {

struct QuitCounter : Behaviour {
    int quits = 0;
    // The default of -1 equals no frame number, so a test that leaves it alone counts quits
    // without asking for one.
    std::int64_t quitAtFrame = -1;
    void update() override {
        if (Runtime::current().time().frameCount == quitAtFrame) Runtime::current().quit();
    }
    void onApplicationQuit() override { ++quits; }
};

// What the frame sees of the input, one line per touch or back key.
struct InputRecorder : Behaviour {
    struct Seen {
        std::int64_t frame;
        int finger;
        TouchPhase phase;
        Vec2 pos;
        bool back;
    };
    std::vector<Seen> seen;
    void update() override {
        const auto f = Runtime::current().time().frameCount;
        Input& in = Runtime::current().input();
        for (int i = 0; i < in.touchCount(); ++i)
            seen.push_back(
                {f, in.getTouch(i).fingerId, in.getTouch(i).phase, in.getTouch(i).position, false});
        // The back key has no finger or position, so it is stored with finger -1, after the
        // touches of the same frame.
        if (in.backKeyDown()) seen.push_back({f, -1, TouchPhase::Began, {}, true});
    }
};

using Headless = SceneFixture; // its engine context clears the quit request at the end

} // namespace

TEST_F(Headless, FixedFramesUntilTheLimitWithRealTimeFollowingTheFrames) {
    auto& q = rt.createObject("app").addComponent<QuitCounter>();
    HeadlessBackend backend(rt, {.frameLength = 0.02, .maxFrames = 150});
    std::vector<double> real;
    backend.addBot([&](Runtime& r, std::int64_t frame) {
        // The bot runs before the frame counter moves: on its first call the frame is 1 and
        // frameCount is still 0.
        EXPECT_EQ(frame, r.time().frameCount + 1);
        real.push_back(r.time().realtimeSinceStartup());
    });
    auto result = backend.run();
    EXPECT_EQ(result.frames, 150);
    EXPECT_EQ(result.reason, HeadlessBackend::StopReason::FrameLimit);
    EXPECT_EQ(rt.time().frameCount, 150);
    EXPECT_NEAR(rt.time().unscaledTime, 3.0, 1e-9);
    EXPECT_DOUBLE_EQ(rt.time().unscaledDeltaTime, 0.02);
    EXPECT_NEAR(rt.time().realtimeSinceStartup(), 3.0, 1e-9);
    ASSERT_EQ(real.size(), 150u);
    // The index counts from zero, so entry 100 was read before frame 101, after 100 frames of 0.02
    // s.
    EXPECT_NEAR(real[100], 2.0, 1e-9);
    EXPECT_EQ(q.quits, 1); // the run's end is the application's end
    EXPECT_TRUE(rt.quitRequested());
}

TEST_F(Headless, AQuitRequestEndsTheRunAfterTheCurrentFrame) {
    struct Case {
        const char* what;
        std::function<void(HeadlessBackend&, Runtime&, QuitCounter&)> arm;
        HeadlessBackend::StopReason reason;
    };
    const Case cases[] = {
        {"runtime quit from a behaviour",
         [](HeadlessBackend&, Runtime&, QuitCounter& q) { q.quitAtFrame = 7; },
         HeadlessBackend::StopReason::QuitRequested},
        {"platform quit from a bot",
         [](HeadlessBackend& b, Runtime&, QuitCounter&) {
             // Asked for before frame 7 begins, yet that frame still runs, so the result is 7 and
             // not 6.
             b.addBot([](Runtime&, std::int64_t f) {
                 if (f == 7) requestQuit();
             });
         },
         HeadlessBackend::StopReason::QuitRequested},
        {"stop from a bot",
         [](HeadlessBackend& b, Runtime&, QuitCounter&) {
             b.addBot([&b](Runtime&, std::int64_t f) {
                 if (f == 7) b.stop();
             });
         },
         HeadlessBackend::StopReason::Stopped},
    };
    for (const auto& c : cases) {
        Runtime local;
        auto& q = local.createObject("app").addComponent<QuitCounter>();
        // The high limit is a backstop: a lost request ends in FrameLimit at 1000 and fails the
        // checks instead of running on.
        HeadlessBackend backend(local, {.maxFrames = 1000});
        c.arm(backend, local, q);
        auto result = backend.run();
        EXPECT_EQ(result.frames, 7) << c.what;
        EXPECT_EQ(result.reason, c.reason) << c.what;
        EXPECT_EQ(q.quits, 1) << c.what;
        // The platform's request is not tied to the local runtime, so it is cleared before the
        // next case starts.
        clearQuitRequest();
    }
}

TEST_F(Headless, ScriptedInputReachesTheFrameItWasScheduledFor) {
    auto& rec = rt.createObject("input").addComponent<InputRecorder>();
    InputScript script;
    // The tap covers two frames, 3 and 4. The drag by finger 1 begins on frame 8, moves 30 / 3 =
    // 10 on each of frames 9 to 11 and lifts on frame 12.
    script.tap(3, {10, 20}).back(5).drag(8, {0, 0}, {30, 0}, 3, 1);
    // Two frames run past the last event on 12, so a touch that failed to end would add entries.
    HeadlessBackend backend(rt, {.maxFrames = 14, .quitAtEnd = false});
    backend.addBot(script.bot());
    backend.run();
    EXPECT_FALSE(rt.quitRequested());
    struct Want {
        std::int64_t frame;
        int finger;
        TouchPhase phase;
        float x;
    };
    const Want want[] = {
        {3, 0, TouchPhase::Began, 10},  {4, 0, TouchPhase::Ended, 10},
        {5, -1, TouchPhase::Began, 0}, // the back key
        {8, 1, TouchPhase::Began, 0},   {9, 1, TouchPhase::Moved, 10},
        {10, 1, TouchPhase::Moved, 20}, {11, 1, TouchPhase::Moved, 30},
        {12, 1, TouchPhase::Ended, 30},
    };
    ASSERT_EQ(rec.seen.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(rec.seen[i].frame, want[i].frame) << i;
        EXPECT_EQ(rec.seen[i].finger, want[i].finger) << i;
        EXPECT_EQ(rec.seen[i].phase, want[i].phase) << i;
        EXPECT_FLOAT_EQ(rec.seen[i].pos.x, want[i].x) << i;
        EXPECT_EQ(rec.seen[i].back, want[i].finger == -1) << i;
    }
}

TEST_F(Headless, PacedRunsReadTheWallClockAndRestoreTheRuntimeClockAfter) {
    frames(30); // real time 0.5 s so far, from the frames
    HeadlessBackend backend(
        rt, {.frameLength = 0.01, .realtime = true, .maxFrames = 6, .quitAtEnd = false});
    std::vector<double> real;
    backend.addBot(
        [&](Runtime& r, std::int64_t) { real.push_back(r.time().realtimeSinceStartup()); });
    backend.run();
    ASSERT_EQ(real.size(), 6u);
    EXPECT_GE(real.front(), 0.5); // continues from the runtime's real time
    for (size_t i = 1; i < real.size(); ++i)
        EXPECT_GE(real[i], real[i - 1]);
    // Frame 6 cannot begin before five frame lengths have passed on the clock.
    EXPECT_GE(real.back() - real.front(), 5 * 0.01 - 1e-4);
    EXPECT_FALSE(rt.time().realClock); // back to following the frames
    // However long the paced run took on the wall clock, the time ends at 30 frames of 1/60 s plus
    // 6 of 0.01 s, 0.56 s.
    EXPECT_NEAR(rt.time().realtimeSinceStartup(), 0.5 + 0.06, 1e-9);
}

TEST(HeadlessOptions, BadOptionsAreRefused) {
    Runtime rt;
    // The constructor itself throws, so a bad option is caught before a frame can run.
    EXPECT_THROW(HeadlessBackend(rt, {.frameLength = 0}), std::invalid_argument);
    EXPECT_THROW(HeadlessBackend(rt, {.frameLength = -1}), std::invalid_argument);
    EXPECT_THROW(HeadlessBackend(rt, {.maxFrames = -5}), std::invalid_argument);
}
