/*
 * Steps a runtime frame by frame and compares logs, counters and transform values to check
 * coroutines, named delayed calls and tweens. Each test creates objects in its fixture's runtime,
 * starts work on them, and then calls frames(), which moves the clock on by 1/60 s a frame unless
 * told otherwise. The expected values follow from that arithmetic, so a changed frame length or
 * duration shifts the frame counts next to it. Both suites are aliases of one fixture, so every
 * test gets its own context and runtime.
 */
#include "scene_fixture.h"

#include "engine/tween.h"

#include <algorithm>
#include <stdexcept>

using namespace engine;
using namespace enginetest;

namespace {

struct Host : Behaviour {
    std::vector<std::string> log;
    Routine gameWait(double s) {
        // Logged before the wait, so a test can tell a routine that has started from one whose
        // wait is over.
        log.push_back("begin");
        co_await waitSeconds(s);
        log.push_back("game");
    }
    Routine realWait(double s) {
        co_await waitRealtime(s);
        log.push_back("real");
    }
    Routine frames(int n) {
        for (int i = 0; i < n; ++i) {
            co_await nextFrame();
            log.push_back("f" + std::to_string(i));
        }
    }
    Routine until(bool& flag) {
        // The flag is read through the caller's reference each time the condition is tested, so
        // the caller's variable must outlive the routine.
        co_await waitUntil([&] { return flag; });
        log.push_back("until");
    }
};

} // namespace

using Routines = SceneFixture;

TEST_F(Routines, GameTimeWaitsStopWhileTimeScaleIsZeroRealTimeWaitsDoNot) {
    auto& h = rt.createObject("h").addComponent<Host>();
    frames(1);
    h.startRoutine(h.gameWait(0.5));
    h.startRoutine(h.realWait(0.5));
    EXPECT_EQ(h.log, (std::vector<std::string>{"begin"})); // ran at once up to the wait
    rt.time().timeScale = 0;
    // 60 frames are 1 s of real time, enough for the 0.5 s real wait, while the game wait uses up
    // none of its 0.5 s.
    frames(60);
    EXPECT_EQ(h.log, (std::vector<std::string>{"begin", "real"}));
    rt.time().timeScale = 1;
    // 29 frames give 0.483 s of game time, just short of 0.5; the two after them reach 0.517 s.
    frames(29);
    EXPECT_EQ(h.log.size(), 2u);
    frames(2);
    EXPECT_EQ(h.log.back(), "game");
}

TEST_F(Routines, NextFrameUntilAndStopByHandle) {
    auto& h = rt.createObject("h").addComponent<Host>();
    frames(1);
    bool flag = false;
    auto fr = h.startRoutine(h.frames(5));
    h.startRoutine(h.until(flag));
    frames(2);
    EXPECT_EQ(h.log, (std::vector<std::string>{"f0", "f1"}));
    // Stops only the counting routine: "f2" must not appear below, while the routine waiting on
    // the flag still finishes.
    h.stopRoutine(fr);
    EXPECT_FALSE(h.isRunning(fr));
    flag = true;
    frames(3);
    EXPECT_EQ(h.log, (std::vector<std::string>{"f0", "f1", "until"}));
}

TEST_F(Routines, RoutinesEndWithTheirBehaviourAndOnDeactivation) {
    auto& go = rt.createObject("h");
    auto& h = go.addComponent<Host>();
    frames(1);
    auto r = h.startRoutine(h.frames(10));
    go.setActive(false);
    EXPECT_FALSE(h.isRunning(r));
    go.setActive(true);
    auto r2 = h.startRoutine(h.frames(10));
    frames(1);
    rt.destroy(go);
    // Asked through the runtime because h belongs to the object just destroyed. No frame runs in
    // between, so the routine must count as ended at once.
    EXPECT_FALSE(rt.isRunning(r2));
}

TEST_F(Routines, DelayedCallsByNameAndCancel) {
    auto& h = rt.createObject("h").addComponent<Host>();
    frames(1);
    int a = 0, b = 0;
    h.invoke("delayGod", 0.1, [&] { ++a; });
    h.invoke("delayFever", 0.1, [&] { ++b; });
    EXPECT_TRUE(h.isInvoking("delayGod"));
    h.cancelInvoke("delayFever");
    // Five frames are 0.083 s, before the 0.1 s delay ends; two more make 0.117 s, past it.
    frames(5);
    EXPECT_EQ(a, 0);
    frames(2);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    EXPECT_FALSE(h.isInvoking("delayGod"));
}

TEST_F(Routines, ARepeatingDelayedCallKeepsItsActionAndAFailureNamesTheCall) {
    auto& h = rt.createObject("h").addComponent<Host>();
    frames(1);
    int calls = 0;
    h.invokeRepeating("tick", 0.1, 0.1, [&] {
        if (++calls == 2) throw std::runtime_error("boom");
    });
    ErrorLog errors;
    frames(40); // about 0.65 s: due six times, the second throws
    // One below the six that are due, so rounding at the last one cannot fail the test, yet well
    // past the second call, which shows that the throw did not end the repetition.
    EXPECT_GE(calls, 5);
    EXPECT_TRUE(h.isInvoking("tick"));
    EXPECT_EQ(errors.lines, std::vector<std::string>{"Exception in delayed call tick (h): boom"});
    errors.lines.clear();
}

using Tweens = SceneFixture;

TEST_F(Tweens, EndValuesEasingCompletionOnceAndKill) {
    auto& go = rt.createObject("t");
    int done = 0;
    tween::moveLocal(go.transform(), {0, 0, 10}, 1.0).setEase(Ease::Linear).onComplete([&] {
        ++done;
    });
    frames(30);
    // Linear, 30 of 60 frames: half of 10.
    EXPECT_NEAR(go.transform().localPosition().z, 5.0f, 0.01f);
    frames(40);
    EXPECT_FLOAT_EQ(go.transform().localPosition().z, 10.0f);
    EXPECT_EQ(done, 1);

    auto& s = rt.createObject("s");
    tween::scale(s.transform(), 2.0f, 1.0).setEase(Ease::OutSine);
    frames(30);
    // OutSine at half time is sin(0.5 * pi/2), about 0.707, so scaling from 1 to 2 gives about
    // 1.707.
    EXPECT_NEAR(s.transform().localScale().x, 1.0f + std::sin(0.5f * 1.5707963f), 0.01f);

    int killedDone = 0;
    auto k = tween::moveX(s.transform(), 5, 1.0).onComplete([&] { ++killedDone; });
    frames(10);
    // Without an argument kill() leaves the object where it is and skips the completion;
    // kill(true), used further down, completes the tween.
    k.kill();
    frames(60);
    EXPECT_EQ(killedDone, 0);
    EXPECT_LT(s.transform().position().x, 5.0f);
}

TEST_F(Tweens, DelayEndlessRelativeRotationAndPath) {
    auto& go = rt.createObject("spin");
    // Incremental loops each add 90 degrees to where the last one ended, so the angle grows by 1.5
    // degrees a frame; the 1 degree tolerance below is therefore less than one frame.
    tween::rotateBy(go.transform(), {0, 0, 90}, 1.0)
        .setEase(Ease::Linear)
        .setLoops(-1, LoopType::Incremental)
        .setDelay(0.5);
    frames(30);
    EXPECT_NEAR(go.transform().localEulerAngles().z, 0.0f, 0.01f);
    frames(120); // 2 s after the delay: 180 degrees
    EXPECT_NEAR(go.transform().localEulerAngles().z, 180.0f, 1.0f);

    auto& p = rt.createObject("path");
    tween::path(p.transform(), {{10, 0, 0}, {10, 0, 10}}, 2.0);
    // Both legs are 10 units long, so halfway through the 2 s the object stands at the corner
    // between them.
    frames(60);
    EXPECT_NEAR(p.transform().position().x, 10.0f, 0.2f);
    EXPECT_NEAR(p.transform().position().z, 0.0f, 0.2f);
    frames(70);
    EXPECT_NEAR(p.transform().position().z, 10.0f, 0.01f);
}

// A course timed from a moment keeps to it whatever the frames: at every frame's end it stands
// where its timing puts it, whether the moment falls inside a frame or before the frame began.
TEST_F(Tweens, ACourseTimedFromAMomentKeepsItsTimingAtAnyFrameLength) {
    for (double frame : {1.0 / 60, 0.1, 0.3}) {
        SCOPED_TRACE(frame);
        auto& go = rt.createObject("timed");
        const double begin = rt.time().time + 0.25;
        tween::moveX(go.transform(), 10, 1.0).setEase(Ease::Linear).startsAt(begin);
        // Made after a frame's tweens have run and timed from before that frame's end.
        auto& late = rt.createObject("late");
        tween::moveX(late.transform(), 10, 1.0)
            .setEase(Ease::Linear)
            .startsAt(rt.time().time - 0.2);
        const double lateBegin = rt.time().time - 0.2;
        // Runs 0.2 s past the end of the later course, so the clamped end value is checked too.
        while (rt.time().time < begin + 1.2) {
            frames(1, frame);
            const double now = rt.time().time;
            // With 0.3 s frames the first frame ends 0.05 s after begin, so x must already be 0.5
            // and not 0.
            EXPECT_NEAR(go.transform().position().x, 10 * std::clamp(now - begin, 0.0, 1.0), 1e-3)
                << now;
            EXPECT_NEAR(late.transform().position().x, 10 * std::clamp(now - lateBegin, 0.0, 1.0),
                        1e-3)
                << now;
        }
        rt.destroy(go);
        rt.destroy(late);
        frames(1);
    }
}

TEST_F(Tweens, FinishedRecordsAreReusedOnlyOnceNoHandleHoldsThem) {
    auto& a = rt.createObject("a");
    auto& b = rt.createObject("b");
    int aDone = 0;
    // Ends after 0.1 + 2 * 0.25 = 0.6 s, within the 60 frames below; the completion runs once for
    // the whole tween, not once per loop.
    Tween held =
        tween::moveX(a.transform(), 4, 0.25).setDelay(0.1).setLoops(2).onComplete([&] { ++aDone; });
    tween::scale(a.transform(), 3.0f, 0.25);
    frames(60);
    EXPECT_EQ(aDone, 1);
    EXPECT_FALSE(held.active());
    // New tweens reuse the finished scale record (no handle kept it) but not the held one:
    // the held handle still reads finished, and nothing of the old tweens' settings carries
    // over (no delay, no loops, no completion, the default ease).
    Tween fresh = tween::moveX(b.transform(), 2, 0.5);
    Tween second = tween::moveX(a.transform(), -1, 0.5);
    EXPECT_TRUE(fresh.active());
    EXPECT_FALSE(held.active());
    frames(15); // 0.25 s: half way, eased OutQuad
    // OutQuad at half time is 1 - 0.5 * 0.5 = 0.75.
    EXPECT_NEAR(b.transform().position().x, 2 * 0.75f, 0.02f);
    frames(30);
    EXPECT_FLOAT_EQ(b.transform().position().x, 2);
    EXPECT_FLOAT_EQ(a.transform().position().x, -1);
    // Still 3 although the scale tween's record now serves another tween, so the reused record no
    // longer writes scale.
    EXPECT_FLOAT_EQ(a.transform().localScale().x, 3);
    EXPECT_EQ(aDone, 1);
    EXPECT_FALSE(fresh.active());
    EXPECT_EQ(rt.tweens().activeCount(), 0u);
}

TEST_F(Tweens, TweensDieWithTheirObject) {
    auto& go = rt.createObject("t");
    int done = 0;
    tween::moveZ(go.transform(), 3, 0.5).onComplete([&] { ++done; });
    rt.destroy(go);
    frames(60);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(rt.tweens().activeCount(), 0u);
}

TEST_F(Tweens, ACompletionGuardedByAnObjectRunsOnlyWhileItLives) {
    struct Case {
        const char* name;
        bool destroyGuard;
        bool killWithCompletion; // ended by kill(true) instead of running out
        int completions;
    };
    const Case cases[] = {
        {"guard alive, runs out", false, false, 1},
        {"guard destroyed, runs out", true, false, 0},
        {"guard alive, killed completing", false, true, 1},
        {"guard destroyed, killed completing", true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& moved = rt.createObject("moved");
        auto& guard = rt.createObject("guard").addComponent<Host>();
        int done = 0;
        Tween t = tween::moveX(moved.transform(), 4, 0.25).onComplete(guard, [&] { ++done; });
        frames(1);
        if (c.destroyGuard) rt.destroy(guard.gameObject());
        frames(1);
        if (c.killWithCompletion) t.kill(true);
        frames(30);
        EXPECT_EQ(done, c.completions);
        // Holds for kill(true) as well: ended about two frames into fifteen, the tween still puts
        // the object at its end value.
        EXPECT_FLOAT_EQ(moved.transform().position().x, 4); // the tween itself goes on
        rt.destroy(moved);
        // The rows with destroyGuard have already destroyed this object.
        if (!c.destroyGuard) rt.destroy(guard.gameObject());
        frames(1);
    }
    // A later plain completion on a reused record is not held back by an old guard.
    auto& moved = rt.createObject("moved");
    int done = 0;
    tween::moveX(moved.transform(), 1, 0.1).onComplete([&] { ++done; });
    frames(20);
    EXPECT_EQ(done, 1);
}

TEST_F(Routines, AThrowingRoutineIsLoggedWithItsNestedCause) {
    struct Failing : Behaviour {
        Routine fail() {
            // A routine runs at once up to its first wait, so waiting here makes the exception
            // arise while a frame is stepped and not inside startRoutine.
            co_await nextFrame();
            try {
                throw std::runtime_error("Unexpected end of track data");
            } catch (...) {
                // Must be thrown inside the handler, where the current exception is attached as
                // the cause; the log line then gives the outer message first and the cause after
                // it.
                std::throw_with_nested(std::runtime_error("Midi Failed to Load!"));
            }
        }
    };
    ErrorLog errors;
    auto& f = rt.createObject("loader").addComponent<Failing>();
    frames(1);
    auto h = f.startRoutine(f.fail());
    frames(2);
    EXPECT_FALSE(f.isRunning(h));
    ASSERT_EQ(errors.lines.size(), 1u);
    EXPECT_EQ(errors.lines[0],
              "Exception in routine (loader): Midi Failed to Load!: Unexpected end of track data");
    errors.lines.clear();
}
