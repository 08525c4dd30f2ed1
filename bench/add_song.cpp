// Adding a player's song from a four-minute audio file: decoding, beat tracking, the content
// file and the catalogue entry (the OGG Vorbis file is kept as it is, so no encoding). The audio
// is a FluidSynth rendering of a generated band arrangement at 112 bpm, made once before timing.
#include "game/songs/midi_render.h"
#include "game/songs/song_maker.h"
#include "game/songs/sound_file.h"
#include "tests/engine/temp_dir.h"
#include "tests/game/songs/song_fixtures.h"

#include <benchmark/benchmark.h>

namespace KS = Kestrune::Songs;

namespace {

void BM_AddFourMinuteAudio(benchmark::State& state) {
    testutil::TempDir dir;
    const auto midi = songs_test::bandMidi(112, 4 * 60 * 112 / 60 / 4);
    const KS::RenderedSound sound = KS::RenderMidi(midi);
    KS::WriteOggVorbis(dir / "four_minutes.ogg", sound.stereo, 2, KS::kRenderRate);
    int n = 0;
    for (auto _ : state) {
        KS::AddSongOptions o;
        o.file = dir / "four_minutes.ogg";
        o.title = "Four minutes";
        o.dataDir = dir / ("data" + std::to_string(n++));
        const KS::AddSongReport r = KS::AddPlayerSong(o);
        benchmark::DoNotOptimize(r.kept);
        state.counters["beats"] = static_cast<double>(r.kept);
        state.counters["seconds_of_audio"] = r.length;
    }
}
BENCHMARK(BM_AddFourMinuteAudio)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
