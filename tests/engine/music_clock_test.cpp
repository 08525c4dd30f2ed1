// The music clock against imperfect devices (chunked positions, drift, latency, stalls), the
// mixer's samples, and the fall-back when an output cannot open.
#include "engine/audio.h"
#include "engine/log.h"
#include "services_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using engine::AudioPlayer;
using engine::HeadlessAudioOutput;

namespace {

constexpr double kPeriod = 1024.0 / 44100.0; // 23.2 ms, one device period
constexpr double kFrame = 1.0 / 60.0;

std::shared_ptr<engine::AudioClip> silentClip(double length) {
    auto clip = std::make_shared<engine::AudioClip>();
    clip->name = "song";
    clip->length = length;
    return clip;
}

// A device model; the stalls last.
HeadlessAudioOutput::Model device(double period, double drift = 1.0, double latency = 0.0,
                                  std::vector<HeadlessAudioOutput::Stall> stalls = {}) {
    HeadlessAudioOutput::Model m;
    m.period = period;
    m.drift = drift;
    m.latency = latency;
    m.stalls = std::move(stalls);
    return m;
}

// Plays a clip on a device built from `model` and samples the clock every frame.
struct Playback {
    struct Sample {
        double real;  // real seconds since play
        double clock; // the player's time()
        double heard; // the clip time a listener hears then
    };
    std::vector<Sample> samples;

    Playback(HeadlessAudioOutput::Model model, double seconds, double frame = kFrame) {
        engine::setAudioOutput(std::make_unique<HeadlessAudioOutput>(model));
        AudioPlayer p;
        p.setClip(silentClip(seconds + 10));
        p.play();
        double real = 0, played = 0;
        while (real < seconds) {
            double lost = 0;
            for (const auto& s : model.stalls)
                if (s.dropout)
                    lost += std::fmax(0.0, std::fmin(real + frame, s.at + s.length) -
                                               std::fmax(real, s.at));
            AudioPlayer::advanceAll(frame);
            real += frame;
            played += (frame - lost) * model.drift;
            samples.push_back({real, p.time(), std::fmax(0.0, played - model.latency)});
        }
        engine::setAudioOutput(std::make_unique<HeadlessAudioOutput>());
    }

    double maxError(double from = 0) const {
        double worst = 0;
        for (const Sample& s : samples)
            if (s.real >= from) worst = std::max(worst, std::fabs(s.clock - s.heard));
        return worst;
    }
    bool monotonic() const {
        for (size_t i = 1; i < samples.size(); ++i)
            if (samples[i].clock < samples[i - 1].clock) return false;
        return true;
    }
};

} // namespace

TEST(MusicClock, FollowsChunkedDriftingDevicesClosely) {
    struct Case {
        const char* name;
        HeadlessAudioOutput::Model model;
        double tolerance; // seconds, after the first half second
    };
    const Case cases[] = {
        {"23 ms periods", device(kPeriod), 0.003},
        {"23 ms periods, 0.5 % fast", device(kPeriod, 1.005), 0.003},
        {"23 ms periods, 0.5 % slow", device(kPeriod, 0.995), 0.003},
        {"93 ms periods", device(4096.0 / 44100.0), 0.012},
        {"40 ms latency", device(kPeriod, 1.0, 0.040), 0.003},
        {"6 % fast, as a dummy driver", device(kPeriod, 1.06), 0.006},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Playback run(c.model, 120.0);
        EXPECT_LT(run.maxError(1.5), c.tolerance); // once the rate is measured
        EXPECT_TRUE(run.monotonic());
    }
}

TEST(MusicClock, ClockStepsAreSmoothAgainstTheFrameClock) {
    // The frame-to-frame change of the clock stays near one frame despite 23 ms chunks: the
    // chunk steps of the raw device position do not reach the game.
    Playback run(device(kPeriod, 1.005), 60.0);
    double worst = 0;
    for (size_t i = 30; i < run.samples.size(); ++i)
        worst = std::max(
            worst, std::fabs(run.samples[i].clock - run.samples[i - 1].clock - kFrame * 1.005));
    EXPECT_LT(worst, 0.002);
}

TEST(MusicClock, LateReportsAreSmoothedToUnderTwoMilliseconds) {
    // Callbacks stamped up to 6 ms late: the raw device position jumps by that much, the clock
    // stays within 2 ms (99 % of frames) of a steady line.
    auto model = device(kPeriod, 1.003);
    model.reportJitter = 0.006;
    Playback run(model, 60.0);
    std::vector<double> offsets;
    for (const auto& s : run.samples)
        if (s.real > 2.0) offsets.push_back(s.clock - s.heard);
    std::vector<double> sorted = offsets;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    std::vector<double> dev;
    for (double o : offsets)
        dev.push_back(std::fabs(o - median));
    std::sort(dev.begin(), dev.end());
    EXPECT_LT(dev[dev.size() * 99 / 100], 0.002);
    EXPECT_TRUE(run.monotonic());
}

TEST(MusicClock, StallsAreOvercomeWithoutRunningBackwards) {
    struct Case {
        const char* name;
        bool dropout;
    };
    for (const Case c : {Case{"the position stops, then catches up", false},
                         Case{"the sound stops too (an underrun)", true}}) {
        SCOPED_TRACE(c.name);
        Playback run(device(kPeriod, 1.0, 0.0, {{10.0, 0.3, c.dropout}}), 20.0);
        EXPECT_TRUE(run.monotonic());
        EXPECT_LT(run.maxError(0.5), 0.31); // never further off than the stall itself
        // Half a second after the stall the clock is with the device again.
        EXPECT_LT(run.maxError(10.8), 0.003);
        // During the stall the clock ran on for a moment, then held: it neither froze at once
        // nor ran on with a device that had stopped.
        double atStall = 0, atEnd = 0;
        for (const auto& s : run.samples) {
            if (s.real <= 10.0) atStall = s.clock;
            if (s.real <= 10.29) atEnd = s.clock;
        }
        EXPECT_GT(atEnd - atStall, 0.05);
        EXPECT_LT(atEnd - atStall, engine::MusicClock::kMaxExtrapolation + 0.035);
    }
}

TEST(MusicClock, HoldsUntilTheSoundIsHeardThenStartsFromWhatIsHeard) {
    // A device that plays what it takes two periods later. After a start, and after a resume,
    // the clock holds where the sound begins until it reaches the ear, then starts from the
    // position heard (not from a prediction made while it held).
    constexpr double kLatency = 2 * kPeriod;
    engine::setAudioOutput(std::make_unique<HeadlessAudioOutput>(device(kPeriod, 1.0, kLatency)));
    AudioPlayer p;
    p.setClip(silentClip(100));
    struct Step {
        const char* name;
        std::function<void()> begin;
        double from; // where the sound begins
    };
    const Step steps[] = {{"start", [&] { p.play(); }, 0.0},
                          {"resume", [&] { p.unPause(); }, -1 /* where it was paused */}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.from < 0) {
            for (int i = 0; i < 60; ++i)
                AudioPlayer::advanceAll(kFrame);
            p.pause();
        }
        const double from = s.from < 0 ? p.time() : s.from;
        s.begin();
        double sinceStart = 0;
        int held = 0;
        while (p.awaitingSound() && held < 60) {
            EXPECT_EQ(p.time(), from) << held;
            AudioPlayer::advanceAll(kFrame);
            sinceStart += kFrame;
            ++held;
        }
        // The sound reaches the ear a latency after it was handed to the device, which takes
        // frames up to a period after the hardware reached them.
        EXPECT_GE(held * kFrame, kLatency - kPeriod);
        EXPECT_LE(held * kFrame, kLatency + kFrame);
        // From the position heard: what of the last frame was heard.
        const double heard = p.time() - from;
        EXPECT_GT(heard, 0);
        EXPECT_LE(heard, kFrame + 1e-9);
        EXPECT_GE(heard, sinceStart - kLatency - 1e-9);
        EXPECT_LE(heard, sinceStart - kLatency + kPeriod + 1e-9);
        double before = p.time();
        for (int i = 0; i < 30; ++i) {
            AudioPlayer::advanceAll(kFrame);
            EXPECT_NEAR(p.time() - before, kFrame, 0.002) << i; // no catching up to do
            before = p.time();
        }
    }
    engine::setAudioOutput(std::make_unique<HeadlessAudioOutput>());
}

TEST(MusicClock, OffsetAndLatencyMoveTheHeardPosition) {
    struct Case {
        double latency, offset, expected; // the clock after 10 s of play
    };
    for (const Case c : {Case{0.0, 0.0, 10.0}, Case{0.05, 0.0, 9.95}, Case{0.0, -0.2, 9.8},
                         Case{0.03, 0.1, 10.07}, Case{0.0, 2.0, 10.6} /* clamped to 600 ms */}) {
        engine::setAudioOffset(c.offset);
        Playback run(device(0.0, 1.0, c.latency), 10.0);
        engine::setAudioOffset(0);
        EXPECT_NEAR(run.samples.back().clock, c.expected, 1e-6) << c.latency << " " << c.offset;
    }
}

TEST(MusicClock, AnExactDeviceGivesTheFrameClockExactly) {
    engine::setAudioOutput(std::make_unique<HeadlessAudioOutput>());
    AudioPlayer p;
    p.setClip(silentClip(100));
    p.play();
    double expected = 0;
    for (int i = 0; i < 3000; ++i) {
        AudioPlayer::advanceAll(kFrame);
        expected += kFrame;
        ASSERT_EQ(p.time(), expected) << i;
    }
}

TEST(AudioMixer, VoicesAreSummedWithTheirVolumesAndTheMasterVolume) {
    engine::setAudioOutput(std::make_unique<HeadlessAudioOutput>());
    auto pcm = std::make_shared<engine::AudioPcm>();
    pcm->rate = 100;
    pcm->channels = 1;
    for (int i = 0; i < 100; ++i)
        pcm->samples.push_back(static_cast<float>(i) / 100.0f);
    auto clip = engine::makeClip("ramp", pcm);
    EXPECT_DOUBLE_EQ(clip->length, 1.0);

    AudioPlayer a, b;
    a.setClip(clip);
    b.setClip(clip);
    b.setVolume(0.5f);
    a.play();
    b.play();
    engine::AudioMixer& mixer = engine::audioMixer();
    std::vector<float> out(2 * 4);
    mixer.render(out.data(), 4, 100);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(out[2 * i], 1.5f * static_cast<float>(i) / 100.0f) << i; // left
        EXPECT_FLOAT_EQ(out[2 * i + 1], out[2 * i]);                             // mono to both
    }
    mixer.setMasterVolume(0.0f); // mute
    mixer.render(out.data(), 4, 100);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 0.0f);
    mixer.setMasterVolume(1.0f);
    a.pause();
    mixer.render(out.data(), 2, 100);
    EXPECT_FLOAT_EQ(out[0], 0.5f * 8.0f / 100.0f); // b alone, eight frames in
}

// An output that never opens: the game goes on silently on the headless clock.
class BrokenOutput : public engine::HeadlessAudioOutput {
public:
    bool open(int, engine::AudioSource&, std::string& error) override {
        error = "no sound card";
        return false;
    }
    std::string name() const override { return "broken"; }
};

TEST(AudioOutput, AnOutputThatCannotOpenFallsBackToTheHeadlessClockWithOneWarning) {
    testutil::LogCapture log;
    engine::AudioOutput& used = engine::setAudioOutput(std::make_unique<BrokenOutput>());
    EXPECT_EQ(used.name(), "headless");
    EXPECT_TRUE(used.isOpen());
    const auto warnings = log.of(engine::LogType::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("broken output cannot be opened (no sound card)"),
              std::string::npos);
    AudioPlayer p;
    p.setClip(silentClip(5));
    p.play();
    AudioPlayer::advanceAll(1.0);
    EXPECT_DOUBLE_EQ(p.time(), 1.0);
}

// Every start, pause, resume and stop fades: the output's largest sample step around each one is
// no larger than the music's own steps (its 99.9th percentile), and a resume plays on from where
// the sound stopped: no sample is heard twice.
TEST(AudioMixer, TransitionsFadeAndAResumeReplaysNothing) {
    constexpr int kRate = 44100, kFrames = kRate * 4;
    engine::setAudioOutput(std::make_unique<HeadlessAudioOutput>());
    auto clipOf = [](auto&& left, auto&& right) {
        auto pcm = std::make_shared<engine::AudioPcm>();
        pcm->rate = kRate;
        for (int i = 0; i < kFrames; ++i) {
            pcm->samples.push_back(left(i));
            pcm->samples.push_back(right(i));
        }
        return engine::makeClip("tone", pcm);
    };
    // Music-like: chords with a beat, loud enough that a cut would be a step of several times
    // its own largest ones.
    auto music = clipOf(
        [](int i) {
            const double t = double(i) / kRate;
            return float(0.25 * std::sin(2 * M_PI * 220 * t) + 0.2 * std::sin(2 * M_PI * 331 * t) +
                         0.15 * std::sin(2 * M_PI * 443 * t) * (1 + std::sin(2 * M_PI * 2 * t)));
        },
        [](int) { return 0.0f; });
    // The left channel names its frame, the right is constant: their ratio names the frame played
    // whatever gain a fade gives it.
    auto counting =
        clipOf([](int i) { return 0.5f * float(i + 1) / kFrames; }, [](int) { return 0.5f; });
    for (auto clip : {music, counting}) {
        AudioPlayer p;
        p.setClip(clip);
        std::vector<float> out;
        std::vector<size_t> transitions;
        auto render = [&](int frames) {
            const size_t at = out.size();
            out.resize(at + 2 * static_cast<size_t>(frames));
            engine::audioMixer().render(out.data() + at, frames, kRate);
        };
        auto then = [&](auto&& action, int frames) {
            transitions.push_back(out.size() / 2);
            action();
            render(frames);
        };
        then([&] { p.play(); }, 9000);
        then([&] { p.pause(); }, 3000);
        then([&] { p.unPause(); }, 7000);
        then([&] { p.pause(); }, 500);
        then([&] { p.unPause(); }, 6000);
        then([&] { p.stop(); }, 2000);
        if (clip == counting) {
            // The frames heard, in order: each one after the one before.
            long last = -1;
            int heard = 0;
            for (size_t i = 0; i + 1 < out.size(); i += 2) {
                if (out[i + 1] < 1e-4f) continue;
                const long frame = std::lround(double(out[i]) / out[i + 1] * kFrames) - 1;
                ASSERT_GT(frame, last) << "output frame " << i / 2;
                last = frame;
                ++heard;
            }
            EXPECT_GT(heard, 20000);
        } else {
            std::vector<double> own;
            for (size_t i = 2; i < clip->samples->samples.size(); i += 2)
                own.push_back(std::fabs(clip->samples->samples[i] - clip->samples->samples[i - 2]));
            std::sort(own.begin(), own.end());
            const double p999 = own[own.size() * 999 / 1000];
            for (size_t at : transitions) {
                double worst = 0;
                for (size_t f = at == 0 ? 1 : at; f < at + 600 && f < out.size() / 2; ++f)
                    worst = std::max(worst, double(std::fabs(out[2 * f] - out[2 * f - 2])));
                EXPECT_LE(worst, p999) << "at output frame " << at;
            }
        }
    }
}

// A volume step, a mute and its undo, and a looping clip's wrap are no steps of the wave either:
// the output's largest sample step around each stays within the music's own largest. The clip ends
// mid-wave, so a wrap straight to its start would be a step.
TEST(AudioMixer, VolumeChangesAndALoopsWrapAreSmooth) {
    constexpr int kRate = 44100, kFrames = kRate + 3217;
    engine::setAudioOutput(std::make_unique<HeadlessAudioOutput>());
    auto pcm = std::make_shared<engine::AudioPcm>();
    pcm->rate = kRate;
    for (int i = 0; i < kFrames; ++i) {
        const double t = double(i) / kRate;
        const float s =
            float(0.4 * std::sin(2 * M_PI * 220 * t) + 0.3 * std::sin(2 * M_PI * 331 * t));
        pcm->samples.push_back(s);
        pcm->samples.push_back(s);
    }
    auto clip = engine::makeClip("loop", pcm);
    std::vector<double> own;
    for (size_t i = 2; i < pcm->samples.size(); i += 2)
        own.push_back(std::fabs(pcm->samples[i] - pcm->samples[i - 2]));
    std::sort(own.begin(), own.end());
    const double largest = own.back(); // a steady tone: its 99.9th percentile is about this

    engine::AudioMixer& mixer = engine::audioMixer();
    AudioPlayer p;
    p.setClip(clip);
    p.loop = true;
    p.play();
    std::vector<float> out;
    auto render = [&](int frames) {
        const size_t at = out.size();
        out.resize(at + 2 * static_cast<size_t>(frames));
        mixer.render(out.data() + at, frames, kRate);
    };
    struct Change {
        const char* name;
        std::function<void()> apply;
        int frames; // rendered after it
    };
    const Change changes[] = {
        {"start", [] {}, 5000},
        {"volume down", [&] { p.setVolume(0.1f); }, 3000},
        {"volume up", [&] { p.setVolume(1.0f); }, 3000},
        {"mute", [&] { mixer.setMasterVolume(0.0f); }, 3000},
        {"unmute", [&] { mixer.setMasterVolume(1.0f); }, 3000},
        {"to the loop's end", [] {}, kFrames - 17000 + 4000}, // the wrap falls in here
    };
    std::vector<std::pair<const char*, size_t>> marks;
    for (const Change& c : changes) {
        marks.emplace_back(c.name, out.size() / 2);
        c.apply();
        render(c.frames);
    }
    marks.back().second = kFrames - 300; // where the clip wraps
    for (const auto& [name, at] : marks) {
        double worst = 0;
        for (size_t f = std::max<size_t>(at, 1); f < at + 600; ++f)
            worst = std::max(worst, double(std::fabs(out[2 * f] - out[2 * f - 2])));
        EXPECT_LE(worst, largest) << name;
    }
    // The mute silences, the unmute and the wrap bring the music back.
    EXPECT_EQ(out[2 * (marks[3].second + 1000)], 0.0f);
    double after = 0;
    for (size_t f = kFrames + 400; f < kFrames + 1400; ++f)
        after = std::max(after, double(std::fabs(out[2 * f])));
    EXPECT_GT(after, 0.3);
    engine::setAudioOutput(std::make_unique<HeadlessAudioOutput>());
}
