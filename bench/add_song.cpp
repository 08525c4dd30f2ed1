// Adding a player's song from a four-minute audio file: decoding, beat tracking, the content
// file and the catalogue entry. From an OGG Vorbis file, kept as it is, and from the same sound
// as a 16-bit WAV file, which is also encoded to OGG Vorbis. The audio is a FluidSynth rendering
// of a generated band arrangement at 112 bpm, made once before timing.
#include "game/songs/midi_render.h"
#include "game/songs/song_maker.h"
#include "game/songs/sound_file.h"
#include "tests/engine/temp_dir.h"
#include "tests/game/songs/song_fixtures.h"

#include <benchmark/benchmark.h>

#include <fstream>

namespace KS = Kestrune::Songs;
namespace fs = std::filesystem;

namespace {

void BM_AddFourMinuteAudio(benchmark::State& state, bool wav) {
    testutil::TempDir dir;
    const auto midi = songs_test::bandMidi(112, 4 * 60 * 112 / 60 / 4);
    const KS::RenderedSound sound = KS::RenderMidi(midi);
    const fs::path file = dir / (wav ? "four_minutes.wav" : "four_minutes.ogg");
    if (wav) {
        std::vector<float> mono(sound.stereo.size() / 2);
        for (size_t i = 0; i < mono.size(); ++i)
            mono[i] = 0.5f * (sound.stereo[2 * i] + sound.stereo[2 * i + 1]);
        songs_test::writeWav(file, mono, KS::kRenderRate);
    } else {
        KS::WriteOggVorbis(file, sound.stereo, 2, KS::kRenderRate);
    }
    int n = 0;
    for (auto _ : state) {
        KS::AddSongOptions o;
        o.file = file;
        o.title = "Four minutes";
        o.dataDir = dir / ("data" + std::to_string(n++));
        const KS::AddSongReport r = KS::AddPlayerSong(o);
        benchmark::DoNotOptimize(r.kept);
        state.counters["beats"] = static_cast<double>(r.kept);
        state.counters["seconds_of_audio"] = r.length;
    }
}
BENCHMARK_CAPTURE(BM_AddFourMinuteAudio, ogg, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_AddFourMinuteAudio, wav, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// A four-minute MIDI file written for listening at 120 bpm (notes on every sixteenth, about
// 3800 of them): reading the beats, the FluidSynth rendering and the OGG Vorbis encoding.
void BM_AddFourMinuteMidi(benchmark::State& state) {
    testutil::TempDir dir;
    const auto midi = songs_test::listeningMidi({{0, 120}}, 4 * 60 * 120 / 60 / 4);
    const fs::path file = dir / "four_minutes.mid";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(midi.data()),
               static_cast<std::streamsize>(midi.size()));
    int n = 0;
    for (auto _ : state) {
        KS::AddSongOptions o;
        o.file = file;
        o.title = "Four minutes";
        o.dataDir = dir / ("data" + std::to_string(n++));
        const KS::AddSongReport r = KS::AddPlayerSong(o);
        benchmark::DoNotOptimize(r.kept);
        state.counters["beats"] = static_cast<double>(r.kept);
        state.counters["seconds_of_audio"] = r.length;
    }
}
BENCHMARK(BM_AddFourMinuteMidi)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
