// The song list's frames while a dropped file is made into a song on the importer's worker: a
// 4-minute WAV, dropped again under a new name each time the last one is made. Reported per
// frame (the runtime's step; no presenter): the median and 99th percentile, the longest frame
// while a song was being made, and the frame on which a made song joined the list (the player's
// songs read again and the list built again), beside the same list with nothing being made; the
// longest frame of either says what the machine itself stalls.
#include "bench/bench_util.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/runtime.h"
#include "engine/screen.h"
#include "engine/settings_store.h"
#include "game/scenes/game_scenes.h"
#include "game/screens/scene_index.h"
#include "game/screens/song_import.h"
#include "game/screens/sound_manager.h"
#include "game/songs/dropped_song.h"
#include "tests/engine/temp_dir.h"
#include "tests/game/songs/song_fixtures.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kFrame = 1.0 / 60.0;
namespace fs = std::filesystem;

void BM_SongListFrame(benchmark::State& state) {
    const bool making = state.range(0) != 0;
    testutil::TempDir dir;
    const fs::path wav = dir / "source.wav";
    songs_test::writeWav(
        wav, songs_test::clickTrack(songs_test::clickTimes(0.5, 120, 470), 240, 44100), 44100);
    engine::setLogToStderr(false);
    engine::settings().open(dir / "data");
    engine::seedRandom(1);
    engine::Screen::setSize(1080, 1920);
    auto data = DataSong::LoadFile(DataSong::ShippedFile());
    std::vector<double> frames, makingFrames, joinFrames;
    int made = 0;
    {
        engine::Runtime rt;
        rt.createObject("SoundManager").addComponent<SoundManager>().dataSong = data;
        auto& importer = rt.createObject("SongImporter").addComponent<SongImporter>();
        importer.maker = Kestrune::Songs::AddDroppedSong;
        importer.dataDir = dir / "data";
        GameSceneSetup setup;
        setup.catalogue = data;
        rt.registerScene(kSceneListSong, kSceneListSongName,
                         [&setup](engine::Runtime& r) { BuildListSongScene(r, setup); });
        rt.loadScene(kSceneListSong);
        for (int i = 0; i < 60; ++i)
            rt.step(kFrame);
        std::uint64_t version = importer.CatalogueVersion();
        for (auto _ : state) {
            if (making && importer.Jobs().empty()) {
                const fs::path copy = dir / ("take " + std::to_string(made + 1) + ".wav");
                fs::create_hard_link(wav, copy);
                rt.input().dropFile(copy.string());
            }
            const bool wasMaking = !importer.Jobs().empty();
            const auto begin = std::chrono::steady_clock::now();
            rt.step(kFrame);
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
                    .count();
            frames.push_back(ms);
            if (importer.CatalogueVersion() != version) {
                version = importer.CatalogueVersion();
                joinFrames.push_back(ms);
                ++made;
            } else if (wasMaking) {
                makingFrames.push_back(ms);
            }
        }
    }
    engine::settings().close();
    engine::setLogToStderr(true);
    state.counters["median_ms"] = bench::quantile(frames, 0.5);
    state.counters["p99_ms"] = bench::quantile(frames, 0.99);
    state.counters["longest_ms"] = bench::quantile(frames, 1); // the machine's own stalls too
    state.counters["longest_making_ms"] = bench::quantile(makingFrames, 1);
    state.counters["join_ms"] = bench::quantile(joinFrames, 0.5);
    state.counters["songs_made"] = made;
}

} // namespace

// 0: nothing being made; 1: a 4-minute WAV made over and over. Unpaced frames, enough of them for
// a few songs (each takes a second or two).
BENCHMARK(BM_SongListFrame)->Arg(0)->Arg(1)->Iterations(800'000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
