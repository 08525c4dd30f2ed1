// Synthesized sounds.
#include "game/screens/sound_effects.h"
#include <algorithm>

#include <cmath>
#include <numbers>

namespace {

// Adds a decaying tone of `seconds` at `at` into mono samples.
void addTick(std::vector<float>& samples, int rate, double at, double frequency, double seconds,
             float gain) {
    // Times become whole samples by truncation, so a tick can begin up to one sample before its
    // exact time.
    const auto start = static_cast<std::size_t>(at * rate);
    const auto length = static_cast<std::size_t>(seconds * rate);
    // A tick that runs past the buffer is cut off at its end; the buffer never grows here.
    for (std::size_t i = 0; i < length && start + i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        // Added to what is there, so overlapping ticks mix. The decay's time constant is a fifth
        // of the length: 8 ms for a 40 ms tick, which leaves it at exp(-5), under 1%, when it
        // stops.
        samples[start + i] +=
            gain * static_cast<float>(std::sin(2 * std::numbers::pi * frequency * t) *
                                      std::exp(-t / (seconds / 5)));
    }
}

std::shared_ptr<engine::AudioPcm> silence(double seconds) {
    auto pcm = std::make_shared<engine::AudioPcm>();
    pcm->rate = engine::kMixRate;
    pcm->channels = 1;
    pcm->samples.assign(static_cast<std::size_t>(seconds * pcm->rate), 0.0f);
    return pcm;
}

} // namespace

std::shared_ptr<const engine::AudioClip> ButtonClickClip() {
    auto pcm = silence(0.04);
    addTick(pcm->samples, pcm->rate, 0, 1600, 0.04, 0.5f);
    return engine::makeClip("button_click", pcm);
}

std::shared_ptr<const engine::AudioClip> ClickTrackClip(int clicks, double interval, double lead,
                                                        double tail) {
    // Four clicks 0.5 s apart with a lead of 1 and no tail give 1 + 1.5 + 0.5 = 3 s.
    auto pcm = silence(lead + interval * (clicks - 1) + std::max(tail, interval));
    for (int k = 0; k < clicks; ++k)
        addTick(pcm->samples, pcm->rate, lead + interval * k, 2400, 0.03, 0.8f);
    return engine::makeClip("calibration_clicks", pcm);
}
