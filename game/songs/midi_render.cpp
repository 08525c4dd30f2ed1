// MIDI rendering with libfluidsynth, faster than real time: the player is timed by the samples
// the synthesizer writes, not by a clock.
#include "game/songs/midi_render.h"

#include <fluidsynth.h>

#include <cstdlib>
#include <memory>

namespace Kestrune::Songs {

namespace {

struct FreeSettings {
    void operator()(fluid_settings_t* s) const { delete_fluid_settings(s); }
};
struct FreeSynth {
    void operator()(fluid_synth_t* s) const { delete_fluid_synth(s); }
};
struct FreePlayer {
    void operator()(fluid_player_t* p) const { delete_fluid_player(p); }
};

constexpr int kBlock = 512;               // frames written per step
constexpr double kTailSeconds = 2.0;      // reverb and release after the last event
constexpr double kMaxSeconds = 30 * 60.0; // a longer song is refused, not rendered for ever

} // namespace

std::filesystem::path SoundfontPath() {
    if (const char* env = std::getenv("PITCHRUN_SOUNDFONT"); env && *env) return env;
    return kDefaultSoundfont;
}

RenderedSound RenderMidi(std::span<const std::uint8_t> midi,
                         const std::function<void(double)>& progress) {
    // FluidSynth reports its own problems on stderr; the tool prints one message instead.
    for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level)
        fluid_set_log_function(level, nullptr, nullptr);

    std::unique_ptr<fluid_settings_t, FreeSettings> settings(new_fluid_settings());
    if (!settings) throw RenderError("the synthesizer cannot start");
    fluid_settings_setnum(settings.get(), "synth.sample-rate", kRenderRate);
    fluid_settings_setnum(settings.get(), "synth.gain", 0.6);
    fluid_settings_setint(settings.get(), "synth.chorus.active", 0);
    fluid_settings_setint(settings.get(), "synth.reverb.active", 1);
    fluid_settings_setstr(settings.get(), "player.timing-source", "sample");
    fluid_settings_setint(settings.get(), "synth.lock-memory", 0);

    std::unique_ptr<fluid_synth_t, FreeSynth> synth(new_fluid_synth(settings.get()));
    if (!synth) throw RenderError("the synthesizer cannot start");
    const std::filesystem::path font = SoundfontPath();
    if (fluid_synth_sfload(synth.get(), font.c_str(), 1) == FLUID_FAILED)
        throw RenderError("soundfont " + font.string() +
                          " cannot be loaded (scripts/setup installs timgm6mb-soundfont)");

    std::unique_ptr<fluid_player_t, FreePlayer> player(new_fluid_player(synth.get()));
    if (!player) throw RenderError("the MIDI player cannot start");
    if (fluid_player_add_mem(player.get(), midi.data(), midi.size()) != FLUID_OK ||
        fluid_player_play(player.get()) != FLUID_OK)
        throw RenderError("the MIDI file cannot be played");

    RenderedSound out;
    std::vector<float> left(kBlock), right(kBlock);
    auto write = [&] {
        fluid_synth_write_float(synth.get(), kBlock, left.data(), 0, 1, right.data(), 0, 1);
        for (int i = 0; i < kBlock; ++i) {
            out.stereo.push_back(left[static_cast<size_t>(i)]);
            out.stereo.push_back(right[static_cast<size_t>(i)]);
        }
    };
    // The player reports the end a while after the last event; the last tick ends the song.
    // (The total is known once the player has loaded the file, on its first step; asking for it
    // walks every track, so it is asked until known and then kept.)
    int total = 0;
    auto playing = [&] {
        if (total <= 0) total = fluid_player_get_total_ticks(player.get());
        return fluid_player_get_status(player.get()) == FLUID_PLAYER_PLAYING &&
               (total <= 0 || fluid_player_get_current_tick(player.get()) < total);
    };
    for (int step = 0; playing(); ++step) {
        write();
        if (progress && total > 0 && step % 256 == 0)
            progress(static_cast<double>(fluid_player_get_current_tick(player.get())) / total);
        if (out.length() > kMaxSeconds)
            throw RenderError("the MIDI file plays for more than 30 minutes");
    }
    for (double t = 0; t < kTailSeconds; t += static_cast<double>(kBlock) / kRenderRate)
        write();
    return out;
}

} // namespace Kestrune::Songs
