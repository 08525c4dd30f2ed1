// Audio player: transport, clip end, looping, registry and volume, on the ideal headless device
// (its clock is exactly the frame time). The music clock against imperfect devices is in
// music_clock_test.cpp.
#include "engine/audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using engine::AudioClip;
using engine::AudioPlayer;

namespace {

std::shared_ptr<const AudioClip> clipOf(double length) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = "song";
    clip->length = length;
    return clip;
}

// Every test starts on a fresh ideal headless device.
class AudioPlayerTest : public testing::Test {
protected:
    void SetUp() override {
        engine::setAudioOutput(std::make_unique<engine::HeadlessAudioOutput>());
    }
    static void advance(double dt) { AudioPlayer::advanceAll(dt); }
};

} // namespace

TEST_F(AudioPlayerTest, TransportMovesTheClockOnlyWhilePlaying) {
    AudioPlayer p;
    p.setClip(clipOf(10.0));
    advance(1.0);
    EXPECT_EQ(p.time(), 0.0); // idle after the clip is given

    p.play();
    advance(1.5);
    EXPECT_DOUBLE_EQ(p.time(), 1.5);

    p.pause();
    EXPECT_FALSE(p.isPlaying());
    advance(2.0);
    EXPECT_DOUBLE_EQ(p.time(), 1.5);
    p.play(); // play after pause continues from the paused position
    advance(0.5);
    EXPECT_DOUBLE_EQ(p.time(), 2.0);

    p.pause();
    p.unPause();
    EXPECT_TRUE(p.isPlaying());
    advance(1.0);
    EXPECT_DOUBLE_EQ(p.time(), 3.0);
    p.unPause(); // not paused: nothing changes
    EXPECT_TRUE(p.isPlaying());

    p.play(); // play while playing starts over
    EXPECT_EQ(p.time(), 0.0);
    advance(1.0);

    p.stop();
    EXPECT_FALSE(p.isPlaying());
    EXPECT_EQ(p.time(), 0.0);
    p.unPause(); // a stopped player is not resumed
    EXPECT_FALSE(p.isPlaying());

    // Seek then play: continues from the seeked time (revival from a checkpoint).
    p.setTime(4.25);
    p.play();
    advance(0.25);
    EXPECT_DOUBLE_EQ(p.time(), 4.5);

    // A new clip stops and rewinds.
    p.setClip(clipOf(3.0));
    EXPECT_FALSE(p.isPlaying());
    EXPECT_EQ(p.time(), 0.0);
}

TEST_F(AudioPlayerTest, SeekIsClampedToTheClip) {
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

TEST_F(AudioPlayerTest, NothingPlaysWithoutAClip) {
    AudioPlayer p;
    p.play();
    EXPECT_FALSE(p.isPlaying());
    p.setClip(clipOf(0.0));
    p.play();
    EXPECT_FALSE(p.isPlaying());
    p.setClip(nullptr);
    p.play();
    advance(1.0);
    EXPECT_FALSE(p.isPlaying());
}

TEST_F(AudioPlayerTest, ClipEndStopsOrWraps) {
    AudioPlayer once, looping;
    once.setClip(clipOf(2.0));
    looping.setClip(clipOf(2.0));
    looping.loop = true;
    once.play();
    looping.play();
    advance(1.9);
    EXPECT_TRUE(once.isPlaying());
    advance(0.6);
    EXPECT_FALSE(once.isPlaying());
    EXPECT_EQ(once.time(), 0.0);
    EXPECT_TRUE(looping.isPlaying());
    EXPECT_NEAR(looping.time(), 0.5, 1e-12);
    advance(4.0); // several laps in one step
    EXPECT_NEAR(looping.time(), 0.5, 1e-12);

    // Seeking to the very end: the next step ends the clip.
    once.setTime(2.0);
    once.play();
    advance(0.001);
    EXPECT_FALSE(once.isPlaying());
}

TEST_F(AudioPlayerTest, AdvanceAllMovesEveryLivePlayer) {
    AudioPlayer a;
    auto b = std::make_unique<AudioPlayer>();
    AudioPlayer idle;
    for (AudioPlayer* p : {&a, b.get(), &idle})
        p->setClip(clipOf(60.0));
    a.play();
    advance(0.25);
    b->play();
    advance(0.5);
    EXPECT_DOUBLE_EQ(a.time(), 0.75);
    EXPECT_DOUBLE_EQ(b->time(), 0.5);
    EXPECT_EQ(idle.time(), 0.0);
    b.reset(); // a destroyed player leaves the registry
    advance(0.5);
    EXPECT_DOUBLE_EQ(a.time(), 1.25);
}

TEST_F(AudioPlayerTest, VolumeIsClamped) {
    AudioPlayer p;
    EXPECT_EQ(p.volume(), 1.0f);
    p.setVolume(0.25f);
    EXPECT_EQ(p.volume(), 0.25f);
    p.setVolume(3.0f);
    EXPECT_EQ(p.volume(), 1.0f);
    p.setVolume(-1.0f);
    EXPECT_EQ(p.volume(), 0.0f);
}
