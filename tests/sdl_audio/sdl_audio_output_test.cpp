// The SDL2 audio output on the drivers this machine has: "disk" (the mixed stream written to a
// file, read back here), "dummy", and a driver that does not exist (the dummy driver steps in).
#include "backends/sdl_audio/sdl_audio_output.h"
#include "engine/audio.h"
#include "engine/log.h"
#include "engine/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

namespace {

// A clip of `seconds` silence with one full-scale sample every `every` seconds.
std::shared_ptr<engine::AudioClip> clickClip(double seconds, double every) {
    auto pcm = std::make_shared<engine::AudioPcm>();
    pcm->rate = engine::kMixRate;
    pcm->channels = 1;
    pcm->samples.assign(static_cast<size_t>(seconds * pcm->rate), 0.0f);
    for (double t = 0; t < seconds; t += every)
        pcm->samples[static_cast<size_t>(t * pcm->rate)] = 1.0f;
    return engine::makeClip("clicks", pcm);
}

struct Driver {
    explicit Driver(const char* name, const std::string& file = {}) {
        setenv("SDL_AUDIODRIVER", name, 1);
        if (!file.empty()) setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    }
    ~Driver() {
        engine::setAudioOutput(std::make_unique<engine::HeadlessAudioOutput>());
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
    }
};

// Steps the players for `seconds` of wall-clock time at about 60 frames a second.
void playFor(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        engine::AudioPlayer::advanceAll(1.0 / 60);
    }
}

} // namespace

TEST(SdlAudioOutput, DiskDriverWritesTheMixedStream) {
    testutil::TempDir dir;
    const auto file = dir.path() / "out.raw";
    Driver driver("disk", file.string());
    engine::AudioOutput& out = engine::setAudioOutput(std::make_unique<backends::SdlAudioOutput>());
    ASSERT_EQ(out.name(), "sdl:disk");
    engine::AudioPlayer player;
    player.setClip(clickClip(2.0, 0.25));
    player.setVolume(0.5f);
    player.play();
    playFor(0.6);
    const double clock = player.time();
    const auto consumed = dynamic_cast<backends::SdlAudioOutput&>(out).framesConsumed();
    const double latency = out.outputLatency();
    engine::setAudioOutput(std::make_unique<engine::HeadlessAudioOutput>()); // flushes the file

    std::ifstream in(file, std::ios::binary);
    std::vector<float> samples(
        static_cast<size_t>(std::filesystem::file_size(file) / sizeof(float)));
    in.read(reinterpret_cast<char*>(samples.data()),
            static_cast<std::streamsize>(samples.size() * sizeof(float)));
    ASSERT_GE(samples.size() / 2, static_cast<size_t>(consumed));
    // The clicks are in the stream, 0.25 s apart, at half volume, on both channels.
    std::vector<size_t> clicks;
    for (size_t i = 0; i + 1 < samples.size(); i += 2)
        if (samples[i] > 0.25f) {
            EXPECT_FLOAT_EQ(samples[i], 0.5f);
            EXPECT_FLOAT_EQ(samples[i + 1], 0.5f);
            clicks.push_back(i / 2);
        }
    ASSERT_GE(clicks.size(), 2u);
    for (size_t k = 1; k < clicks.size(); ++k)
        EXPECT_EQ(clicks[k] - clicks[k - 1], static_cast<size_t>(0.25 * engine::kMixRate));
    // The clock is the heard position: behind what was handed to SDL, by about the latency.
    const double handedOut = static_cast<double>(consumed) / engine::kMixRate;
    EXPECT_LE(clock, handedOut + 0.02);
    EXPECT_GT(clock, handedOut - latency - 0.1);
}

TEST(SdlAudioOutput, WithoutASoundDeviceTheDummyDriverKeepsTheClockAndSaysSoOnce) {
    std::vector<std::string> warnings;
    engine::LogListener listen([&](engine::LogType t, std::string_view s) {
        if (t == engine::LogType::Warning) warnings.emplace_back(s);
    });
    Driver driver("no-such-driver");
    engine::AudioOutput& out = engine::setAudioOutput(std::make_unique<backends::SdlAudioOutput>());
    EXPECT_EQ(out.name(), "sdl:dummy");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("no sound device"), std::string::npos) << warnings[0];
    engine::AudioPlayer player;
    player.setClip(clickClip(5.0, 1.0));
    player.play();
    double previous = 0;
    for (int i = 0; i < 3; ++i) {
        playFor(0.2);
        EXPECT_GE(player.time(), previous);
        previous = player.time();
    }
    EXPECT_GT(previous, 0.3); // the dummy driver consumes frames: the music clock runs
    EXPECT_EQ(warnings.size(), 1u);
}
