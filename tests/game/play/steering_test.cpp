// Forward motion with timing correction, steering by touch drags, and the swerve animations.
#include "engine/audio.h"
#include "run_fixture.h"

using namespace playtest;

namespace {

class Steering : public RunFixture {
protected:
    void SetUp() override {
        addSong(evenBeats(60, 0.5, 2.0));
        loadRun();
        startRun();
    }
    // Moves the held finger by `dx` pixels in one frame (press first if needed).
    void press(float x = 540) {
        rt.input().pressFinger(0, {x, 300});
        frames(1);
        fingerX = x;
    }
    void moveBy(float dx) {
        fingerX += dx;
        rt.input().moveFinger(0, {fingerX, 300});
        frames(1);
    }
    void release() {
        rt.input().releaseFinger(0);
        frames(1);
    }
    float fingerX = 540;
};

} // namespace

TEST_F(Steering, TimingErrorBeyondFiveHundredthsChangesTheSpeedByOne) {
    struct Case {
        float error, speed;
    } cases[] = {{0.05f, 15}, {-0.05f, 15}, {0.051f, 16}, {-0.051f, 14}, {0.5f, 16}, {0, 15}};
    for (const auto& c : cases) {
        main().TimeError = c.error;
        const float z0 = main().RunnerZ();
        frames(1);
        EXPECT_NEAR((main().RunnerZ() - z0) / kFrame, c.speed, 1e-3) << c.error;
    }
}

// On the ideal device the runner is exactly in step, and the timing measure says so at every
// beat: it reads no error (the beat counts as reached a unit before its place, which must not
// read as early), so no correction moves the runner off the music, and the runner crosses each
// beat's place as the music reaches the beat.
TEST_F(Steering, ARunnerInStepReadsNoTimingErrorAndCrossesEachBeatOnTime) {
    const std::vector<float> places = spawn().posEnemy, times = music().BitMusic;
    size_t next = 0;
    double worstLanding = 0;
    // The runner after each frame, against the music clock its frame read (the clock moves as
    // a frame begins): where it crossed a beat's place, the clock then.
    float lastZ = main().RunnerZ();
    double lastClock = music().MusicTime();
    dodge();
    beforeFrame = [&, steer = beforeFrame] {
        steer();
        const float z = main().RunnerZ();
        const double clock = music().MusicTime();
        for (; next < places.size() && z >= places[next]; ++next) {
            const double part = z > lastZ ? (places[next] - lastZ) / (z - lastZ) : 1.0;
            const double crossed = lastClock + (clock - lastClock) * part;
            worstLanding = std::max(worstLanding, std::abs(crossed - times[next]));
        }
        lastZ = z;
        lastClock = clock;
    };
    ASSERT_TRUE(until([&] { return runOver(); }, 60 * 40));
    beforeFrame = {};
    ASSERT_EQ(phase(), RunPhase::Won);
    const auto beats = events("beat");
    ASSERT_GE(beats.size(), 50u);
    for (auto* b : beats)
        EXPECT_LE(std::abs(b->num("TimeError")), 0.002) << "beat " << b->num("idbit");
    EXPECT_GE(next, 50u);
    EXPECT_LE(worstLanding, 0.002);
}

// The run against a device-like music clock: 23 ms position steps (one 1024-frame period),
// a device 0.5 % fast or slow, and a 0.3 s stall of the device position. The music clock is
// sampled every frame: it never runs backwards.
TEST_F(Steering, RunnerStaysInStepWithADeviceMusicClock) {
    constexpr double kPeriod = 1024.0 / 44100.0;
    constexpr double kStallAt = 10.0, kStall = 0.3;
    struct Case {
        const char* name;
        engine::HeadlessAudioOutput::Model model;
    };
    const Case cases[] = {
        {"0.5 % fast", {.period = kPeriod, .drift = 1.005, .stalls = {}}},
        {"0.5 % slow", {.period = kPeriod, .drift = 0.995, .stalls = {}}},
        {"a 0.3 s stall, 0.5 % fast",
         {.period = kPeriod, .drift = 1.005, .stalls = {{kStallAt, kStall, false}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trace.clear();
        loadRun();
        dodge();
        double previous = 0, backwards = 0;
        beforeFrame = [&, steer = beforeFrame] {
            steer();
            if (!ControlMusic::ins) return;
            const double t = music().MusicTime();
            backwards = std::max(backwards, previous - t);
            previous = t;
        };
        // The device opens as the run starts, so the stall comes 10 s into the song.
        startRun([&] {
            engine::setAudioOutput(std::make_unique<engine::HeadlessAudioOutput>(c.model));
        });
        ASSERT_TRUE(until([&] { return runOver(); }, 60 * 60));
        beforeFrame = {};
        ASSERT_EQ(phase(), RunPhase::Won);
        EXPECT_EQ(backwards, 0.0);
        const auto beats = events("beat");
        ASSERT_GE(beats.size(), 55u); // god mode takes a few beats out
        int within = 0, counted = 0;
        for (auto* b : beats) {
            const int idbit = static_cast<int>(b->num("idbit"));
            const double at = b->t; // the music clock when the beat was reached
            // Three beats (1.5 s) after a stall the run is in step again.
            if (!c.model.stalls.empty() && at > kStallAt && at < kStallAt + kStall + 1.5) continue;
            // The run corrects its speed only beyond 50 ms, so between corrections an error
            // creeps just past that: by the drift over one beat gap (2.5 ms) and the frame on
            // which the beat happens to be reached. 60 ms bounds both; an uncorrected 0.5 %
            // drift would be 150 ms off by the end, a clock that followed the device's 23 ms
            // steps would jitter by their size on top.
            EXPECT_LE(std::abs(b->num("TimeError")), 0.06) << "beat " << idbit;
            within += std::abs(b->num("TimeError")) <= 0.05;
            ++counted;
        }
        EXPECT_GE(within, counted * 9 / 10);
    }
}

// A device that plays what it takes two periods (46 ms) later: the runner holds until the
// music's start is heard, then keeps step with what is heard exactly as on the ideal device (a
// runner that set off at the tap would run a latency ahead of the sound).
TEST_F(Steering, TheRunnerSetsOffWhenTheMusicIsHeard) {
    constexpr double kPeriod = 1024.0 / 44100.0;
    struct Run {
        int heldFrames = 0;
        double minLead = 1e9, maxLead = -1e9; // runner time (z / speedZ) minus the music clock
    };
    auto play = [&](const engine::HeadlessAudioOutput::Model& model) {
        Run r;
        loadRun();
        // Where the runner waits: the run starts on the tap's press, so by the release it may
        // have set off.
        float z0 = 0;
        startRun([&] {
            engine::setAudioOutput(std::make_unique<engine::HeadlessAudioOutput>(model));
            z0 = main().RunnerZ();
        });
        // The tap's two frames (the press started the run) count when the runner still waits.
        if (main().RunnerZ() == z0) r.heldFrames = 2;
        for (frames(1); music().source->awaitingSound() && r.heldFrames < 60; frames(1)) {
            ++r.heldFrames;
            EXPECT_EQ(main().RunnerZ(), z0) << "frame " << r.heldFrames;
        }
        // The second before the first beat (at 2 s).
        for (int i = 0; i < 60; ++i) {
            frames(1);
            const double lead = (main().RunnerZ() - z0) / main().speedZ - music().MusicTime();
            r.minLead = std::min(r.minLead, lead);
            r.maxLead = std::max(r.maxLead, lead);
        }
        return r;
    };
    const Run ideal = play({});
    const Run late = play({.period = kPeriod, .latency = 2 * kPeriod, .stalls = {}});
    EXPECT_EQ(ideal.heldFrames, 0);
    EXPECT_GE(late.heldFrames, 1); // after the tap's frames, which held too
    EXPECT_LE(late.heldFrames, 4);
    EXPECT_GT(late.minLead, ideal.minLead - 0.002);
    EXPECT_LT(late.maxLead, ideal.maxLead + 0.002);
}

TEST_F(Steering, BeforeTheTapTouchesDoNothingAndTheRunnerWaits) {
    loadRun(); // a fresh scene: still in the intro, not started
    frames(30);
    press();
    moveBy(200);
    release();
    EXPECT_EQ(main().MainPosX, 0);
    const float z = main().RunnerZ();
    frames(10);
    // The intro flight carries the runner; the controller itself does not move it.
    EXPECT_EQ(phase(), RunPhase::Intro);
    EXPECT_LE(main().RunnerZ(), 0);
    EXPECT_GE(main().RunnerZ(), z);
}

TEST_F(Steering, AThirdOfTheScreenReachesTheEdgeWithoutOvershoot) {
    press();
    moveBy(360); // a third of 1080 pixels
    EXPECT_FLOAT_EQ(main().MainPosX, runscene::kMaxDistance);
    EXPECT_FLOAT_EQ(main().Player->transform().localPosition().x, runscene::kMaxDistance);
    moveBy(300); // further out: stays at the edge
    EXPECT_FLOAT_EQ(main().MainPosX, runscene::kMaxDistance);
    moveBy(-kPixelsPerUnit); // back: moves at once
    EXPECT_NEAR(main().MainPosX, runscene::kMaxDistance - 1, 1e-5);
    moveBy(-1000);
    EXPECT_FLOAT_EQ(main().MainPosX, -runscene::kMaxDistance);
    // A finger that stays still steers nothing.
    for (int i = 0; i < 10; ++i)
        frames(1);
    EXPECT_FLOAT_EQ(main().MainPosX, -runscene::kMaxDistance);
    release();
    // Only the first touch steers.
    press();
    rt.input().pressFinger(5, {100, 100});
    frames(1);
    rt.input().moveFinger(5, {900, 100});
    frames(1);
    EXPECT_FLOAT_EQ(main().MainPosX, -runscene::kMaxDistance);
}

TEST_F(Steering, SwerveStartsOnlyAboveTwoTenthsAndNotTwiceAtOnce) {
    auto slotShown = [&](int slot) { return main().Player->child(slot).activeSelf(); };
    press();
    moveBy(17); // 0.198 units: no swerve
    EXPECT_FALSE(main().check);
    moveBy(-17); // as far back: none either
    EXPECT_FALSE(main().check);
    moveBy(18); // 0.21 towards +x
    EXPECT_TRUE(main().check);
    EXPECT_EQ(main().anim->currentIndex(), ControlMain::kAnimSwervePlus);
    EXPECT_TRUE(slotShown(ControlMain::kSlotSwervePlus));
    moveBy(-200); // no second swerve while one plays
    EXPECT_FALSE(slotShown(ControlMain::kSlotSwerveMinus));
    // The swerve lasts its animation's length less 0.1 s, then the run animation returns.
    seconds(main().anim->currentLength() - 0.1 + 2 * kFrame);
    EXPECT_FALSE(main().check);
    EXPECT_FALSE(slotShown(ControlMain::kSlotSwervePlus));
    EXPECT_EQ(main().anim->currentName(), "MainRun");
    moveBy(-30);
    EXPECT_TRUE(main().check);
    EXPECT_EQ(main().anim->currentIndex(), ControlMain::kAnimSwerveMinus);
    EXPECT_TRUE(slotShown(ControlMain::kSlotSwerveMinus));
}

TEST_F(Steering, NoSwerveInGodModeOrAfterTheWin) {
    press();
    for (bool ControlMain::*flag : {&ControlMain::imGod, &ControlMain::win}) {
        main().*flag = true;
        moveBy(100);
        EXPECT_FALSE(main().check);
        main().*flag = false;
    }
}

TEST_F(Steering, AnimationRequestsMapShortNamesAndCrossfade) {
    struct Case {
        const char* shortName;
        const char* animation;
    } cases[] = {{"left", "Roll_left"}, {"right", "Roll_right"}, {"run", "MainRun"},
                 {"idle", "idle"},      {"dance", "Dance"},      {"fall", "Fall"},
                 {"endgame", "victory"}};
    for (const auto& c : cases) {
        main().OnAnimationFinished(c.shortName);
        EXPECT_EQ(main().anim->currentName(), c.animation);
        EXPECT_TRUE(main().anim->isFading()); // the scene sets crossFade
    }
    main().OnAnimationFinished("jump");
    EXPECT_EQ(main().anim->lastRequest(), "");
    EXPECT_EQ(main().anim->currentName(), "victory");
}

namespace {

// What a listener hears of `player` now on the headless device `model` (no stalls): the clip
// time its voice hands out next, less what the device took but has not played yet, less the
// device's latency. Independent of the music clock's estimate.
double TrulyHeard(const engine::AudioPlayer& player,
                  const engine::HeadlessAudioOutput::Model& model) {
    const engine::AudioOutput& out = engine::audioOutput();
    const double played = out.now() * model.drift; // the device opened at its time 0
    const auto st = engine::audioMixer().state(player.voice());
    return st.position - (out.position().seconds - played) - model.latency;
}

} // namespace

// On devices 0.3 % fast and slow, reporting their position a period at a time with callbacks up
// to 6 ms late, and with audio offsets of either sign and of 300 ms, the runner crosses every
// beat's place within 5 ms of the moment that beat is heard (plus the offset: a positive one
// runs the runner ahead of the sound), from the first beat to the last.
TEST_F(Steering, EveryBeatIsCrossedAsItIsHeardWhateverTheDeviceAndOffset) {
    constexpr double kPeriod = 1024.0 / 44100.0;
    const engine::HeadlessAudioOutput::Model fast{.period = kPeriod,
                                                  .drift = 1.003,
                                                  .latency = 2 * kPeriod,
                                                  .reportJitter = 0.006,
                                                  .stalls = {}};
    engine::HeadlessAudioOutput::Model slow = fast;
    slow.drift = 0.997;
    struct Case {
        const char* name;
        engine::HeadlessAudioOutput::Model model;
        double offset;
    };
    for (const Case& c :
         {Case{"0.3 % fast", fast, 0}, Case{"0.3 % slow", slow, 0}, Case{"+30 ms", fast, 0.03},
          Case{"-30 ms", fast, -0.03}, Case{"+300 ms", slow, 0.3}, Case{"-300 ms", fast, -0.3}}) {
        SCOPED_TRACE(c.name);
        engine::setAudioOffset(c.offset);
        trace.clear();
        loadRun();
        std::vector<float> places, times;
        size_t next = 0;
        double worst = 0, lastZ = 0, lastHeard = 0;
        bool started = false;
        dodge();
        beforeFrame = [&, steer = beforeFrame] {
            steer();
            main().isShield = true; // a defender met costs the shield: the run goes on
            if (!music().source->isPlaying()) return;
            if (places.empty()) places = spawn().posEnemy, times = music().BitMusic;
            const double z = main().RunnerZ();
            const double heard = TrulyHeard(*music().source, c.model) + c.offset;
            for (; started && next < places.size() && z >= places[next]; ++next) {
                const double part = z > lastZ ? (places[next] - lastZ) / (z - lastZ) : 1.0;
                const double crossed = lastHeard + (heard - lastHeard) * part;
                worst = std::max(worst, std::abs(crossed - times[next]));
            }
            started = true;
            lastZ = z;
            lastHeard = heard;
        };
        startRun([&] {
            engine::setAudioOutput(std::make_unique<engine::HeadlessAudioOutput>(c.model));
        });
        ASSERT_TRUE(until([&] { return runOver(); }, 60 * 40));
        beforeFrame = {};
        engine::setAudioOffset(0);
        ASSERT_EQ(phase(), RunPhase::Won);
        EXPECT_GE(next, 55u);
        EXPECT_LE(worst, 0.005);
    }
}

// The device's position stops for 200 ms mid-run (its thread starved) and then catches up at
// once: the runner holds with the clock, never moves back, and is in step again within a beat.
TEST_F(Steering, AfterAStallTheRunnerRejoinsTheMusicWithinABeat) {
    constexpr double kPeriod = 1024.0 / 44100.0, kStallAt = 10.0;
    const engine::HeadlessAudioOutput::Model model{
        .period = kPeriod, .latency = 2 * kPeriod, .stalls = {{kStallAt, 0.2, false}}};
    trace.clear();
    loadRun();
    dodge();
    double lastZ = 0, worstAfter = 0, backwards = 0;
    beforeFrame = [&, steer = beforeFrame] {
        steer();
        if (!music().source->isPlaying()) return;
        const double z = main().RunnerZ();
        backwards = std::max(backwards, lastZ - z);
        lastZ = z;
        const double now = engine::audioOutput().now();
        // A beat (0.5 s) after the stall ended the runner stands where the music is heard.
        if (now > kStallAt + 0.2 + 0.5)
            worstAfter = std::max(worstAfter,
                                  std::abs(z / main().speedZ - TrulyHeard(*music().source, model)));
    };
    startRun([&] { engine::setAudioOutput(std::make_unique<engine::HeadlessAudioOutput>(model)); });
    ASSERT_TRUE(until([&] { return runOver(); }, 60 * 40));
    beforeFrame = {};
    ASSERT_EQ(phase(), RunPhase::Won);
    EXPECT_EQ(backwards, 0.0);
    // Within a frame's worth of running: z is read as each frame begins, the sound continuously.
    EXPECT_LE(worstAfter, 1.0 / 60 + 0.005);
}
