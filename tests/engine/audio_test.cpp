// Audio player: transport, the headless clock with drift and granularity, clip end, registry.
#include "engine/audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using engine::AudioClip;
using engine::AudioClock;
using engine::AudioPlayer;

namespace {

std::shared_ptr<const AudioClip> clipOf(double length) {
    return std::make_shared<AudioClip>(AudioClip{"song", length});
}

} // namespace

TEST(AudioPlayer, TransportMovesTheClockOnlyWhilePlaying) {
    AudioPlayer p;
    p.setClip(clipOf(10.0));
    p.advance(1.0);
    EXPECT_EQ(p.time(), 0.0); // idle after the clip is given

    p.play();
    p.advance(1.5);
    EXPECT_DOUBLE_EQ(p.time(), 1.5);

    p.pause();
    EXPECT_FALSE(p.isPlaying());
    p.advance(2.0);
    EXPECT_DOUBLE_EQ(p.time(), 1.5);
    p.play(); // play after pause continues from the paused position
    p.advance(0.5);
    EXPECT_DOUBLE_EQ(p.time(), 2.0);

    p.pause();
    p.unPause();
    EXPECT_TRUE(p.isPlaying());
    p.advance(1.0);
    EXPECT_DOUBLE_EQ(p.time(), 3.0);
    p.unPause(); // not paused: nothing changes
    EXPECT_TRUE(p.isPlaying());

    p.play(); // play while playing starts over
    EXPECT_EQ(p.time(), 0.0);
    p.advance(1.0);

    p.stop();
    EXPECT_FALSE(p.isPlaying());
    EXPECT_EQ(p.time(), 0.0);
    p.unPause(); // a stopped player is not resumed
    EXPECT_FALSE(p.isPlaying());

    // Seek then play: continues from the seeked time (revival from a checkpoint).
    p.setTime(4.25);
    p.play();
    p.advance(0.25);
    EXPECT_DOUBLE_EQ(p.time(), 4.5);

    // A new clip stops and rewinds.
    p.setClip(clipOf(3.0));
    EXPECT_FALSE(p.isPlaying());
    EXPECT_EQ(p.time(), 0.0);
}

TEST(AudioPlayer, SeekIsClampedToTheClip) {
    AudioPlayer p;
    struct Case {
        double in, out;
    };
    p.setTime(2.0);
    EXPECT_EQ(p.time(), 0.0); // no clip: nothing to seek in
    p.setClip(clipOf(5.0));
    for (const Case c : {Case{2.5, 2.5}, Case{-1.0, 0.0}, Case{7.0, 5.0}, Case{5.0, 5.0},
                         Case{std::numeric_limits<double>::quiet_NaN(), 0.0},
                         Case{std::numeric_limits<double>::infinity(), 5.0}}) {
        p.setTime(c.in);
        EXPECT_EQ(p.time(), c.out) << c.in;
    }
}

TEST(AudioPlayer, NothingPlaysWithoutAClip) {
    AudioPlayer p;
    p.play();
    EXPECT_FALSE(p.isPlaying());
    p.setClip(clipOf(0.0));
    p.play();
    EXPECT_FALSE(p.isPlaying());
    p.setClip(nullptr);
    p.play();
    p.advance(1.0);
    EXPECT_FALSE(p.isPlaying());
}

TEST(AudioPlayer, ClipEndStopsOrWraps) {
    AudioPlayer once, looping;
    once.setClip(clipOf(2.0));
    looping.setClip(clipOf(2.0));
    looping.loop = true;
    once.play();
    looping.play();
    once.advance(1.9);
    looping.advance(1.9);
    EXPECT_TRUE(once.isPlaying());
    once.advance(0.6);
    looping.advance(0.6);
    EXPECT_FALSE(once.isPlaying());
    EXPECT_EQ(once.time(), 0.0);
    EXPECT_TRUE(looping.isPlaying());
    EXPECT_NEAR(looping.time(), 0.5, 1e-12);
    looping.advance(4.0); // several laps in one step
    EXPECT_NEAR(looping.time(), 0.5, 1e-12);

    // Seeking to the very end: the next step ends the clip.
    once.setTime(2.0);
    once.play();
    once.advance(0.001);
    EXPECT_FALSE(once.isPlaying());
}

TEST(AudioPlayer, DriftAndGranularityShapeTheReportedTime) {
    AudioPlayer p;
    p.setClock({1.002, 0.0});
    p.setClip(clipOf(100.0));
    p.play();
    for (int i = 0; i < 600; ++i)
        p.advance(1.0 / 60.0);
    EXPECT_NEAR(p.time(), 10.02, 1e-9); // 10 s of frames, 20 ms ahead

    AudioPlayer q;
    q.setClock({1.0, 0.02});
    q.setClip(clipOf(100.0));
    q.play();
    double exact = 0.0, previous = 0.0;
    bool sawHold = false;
    for (int i = 0; i < 240; ++i) {
        q.advance(1.0 / 144.0);
        exact += 1.0 / 144.0;
        const double t = q.time();
        EXPECT_NEAR(std::fmod(t + 1e-9, 0.02), 0.0, 1e-8) << t;
        EXPECT_LE(t, exact + 1e-9);
        EXPECT_GT(t, exact - 0.02 - 1e-9);
        EXPECT_GE(t, previous);
        sawHold |= t == previous && i > 0; // a frame where the device clock did not move
        previous = t;
    }
    EXPECT_TRUE(sawHold);
    q.setTime(0.1);
    EXPECT_DOUBLE_EQ(q.time(), 0.1); // a position on a step reads as that step
}

TEST(AudioPlayer, AdvanceAllMovesEveryLivePlayerWithTheDefaultClock) {
    const AudioClock saved = AudioPlayer::defaultClock();
    AudioPlayer::setDefaultClock({2.0, 0.0});
    AudioPlayer a;
    AudioPlayer::setDefaultClock(saved);
    auto b = std::make_unique<AudioPlayer>();
    AudioPlayer idle;
    for (AudioPlayer* p : {&a, b.get(), &idle})
        p->setClip(clipOf(60.0));
    a.play();
    b->play();
    AudioPlayer::advanceAll(0.5);
    EXPECT_DOUBLE_EQ(a.time(), 1.0);
    EXPECT_DOUBLE_EQ(b->time(), 0.5);
    EXPECT_EQ(idle.time(), 0.0);
    b.reset(); // a destroyed player leaves the registry
    AudioPlayer::advanceAll(0.5);
    EXPECT_DOUBLE_EQ(a.time(), 2.0);
}

TEST(AudioPlayer, VolumeIsClamped) {
    AudioPlayer p;
    EXPECT_EQ(p.volume(), 1.0f);
    p.setVolume(0.25f);
    EXPECT_EQ(p.volume(), 0.25f);
    p.setVolume(3.0f);
    EXPECT_EQ(p.volume(), 1.0f);
    p.setVolume(-1.0f);
    EXPECT_EQ(p.volume(), 0.0f);
}
