// One frame of the song list while a finger drags it, for catalogues of 100 and 10,000 songs:
// the list keeps only the items that can be on screen, so the two should cost the same. Each
// frame moves the finger 40 pixels; at either end of the list the drag turns round. Reported:
// time per frame and the scene's object count.
#include "engine/input.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/runtime.h"
#include "engine/screen.h"
#include "engine/settings_store.h"
#include "engine/ui.h"
#include "game/scenes/game_scenes.h"
#include "game/screens/list_song_controller.h"
#include "game/screens/scene_index.h"
#include "game/screens/sound_manager.h"
#include "tests/engine/temp_dir.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr double kFrame = 1.0 / 60.0;

void BM_SongListDragFrame(benchmark::State& state) {
    const int songs = static_cast<int>(state.range(0));
    testutil::TempDir dir;
    engine::setLogToStderr(false);
    engine::settings().open(dir.path());
    engine::seedRandom(1);
    engine::Screen::setSize(1080, 1920);
    auto data = std::make_shared<DataSong>();
    for (int i = 0; i < songs; ++i) {
        Song s;
        s.id = i;
        s.s_Name = "Song " + std::to_string(i);
        s.name_bin = "song" + std::to_string(i);
        s.s_TimeBeat = "1#2#3#4#5#6";
        auto clip = std::make_shared<engine::AudioClip>();
        clip->name = s.name_bin + ".ogg";
        clip->length = 30;
        s.audio = clip;
        data->songs.push_back(std::move(s));
    }
    {
        engine::Runtime rt;
        rt.createObject("SoundManager").addComponent<SoundManager>().dataSong = data;
        GameSceneSetup setup;
        setup.catalogue = data;
        rt.registerScene(kSceneListSong, kSceneListSongName,
                         [&setup](engine::Runtime& r) { BuildListSongScene(r, setup); });
        rt.loadScene(kSceneListSong);
        for (int i = 0; i < 60; ++i)
            rt.step(kFrame);
        auto* content = rt.findObjectOfType<ListSongController>()
                            ->content->getComponent<engine::RectTransform>();
        const float length = content->sizeDelta.y;
        engine::Vec2 finger{4, 900};
        float direction = 1;
        rt.input().pressFinger(0, finger);
        rt.step(kFrame);
        for (auto _ : state) {
            const float scrolled = content->anchoredPosition().y - 960;
            if (scrolled >= length - 1920 - 1)
                direction = -1;
            else if (scrolled <= 1)
                direction = 1;
            finger.y += 40 * direction;
            rt.input().moveFinger(0, finger);
            rt.step(kFrame);
        }
        rt.input().releaseFinger(0);
        state.counters["songs"] = songs;
        state.counters["objects"] = static_cast<double>(rt.objectCount());
    }
    engine::settings().close();
    engine::setLogToStderr(true);
}

} // namespace

BENCHMARK(BM_SongListDragFrame)->Arg(100)->Arg(10'000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
