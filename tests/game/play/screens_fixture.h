// The song list and the loading scene on a runtime with a fixed frame length: a catalogue of
// chosen songs, SoundManager owning it, the settings store in a folder of the test's own, and the
// outside services replaced by recorders (analytics events; rewarded videos the test completes
// or fails itself). The run scene is a stub that counts its loads. Touch helpers tap widgets
// where a finger would.
#pragma once

#include "engine/audio.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/platform.h"
#include "engine/random.h"
#include "engine/runtime.h"
#include "engine/screen.h"
#include "engine/services_test_util.h"
#include "engine/settings_store.h"
#include "engine/texture.h"
#include "engine/ui.h"
#include "game/scenes/game_scenes.h"
#include "game/scenes/ui_build.h"
#include "game/screens/item_song.h"
#include "game/screens/list_song_controller.h"
#include "game/screens/scene_index.h"
#include "game/screens/service_hooks.h"
#include "game/screens/sound_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace playtest {

class ScreensFixture : public ::testing::Test {
protected:
    static constexpr double kFrame = 1.0 / 60.0;

    struct SentEvent {
        std::string name, parameter, value;
    };
    struct VideoRequest {
        std::function<void()> watched, failed;
    };

    testutil::TempDir dir;
    std::vector<std::string> errors, infos; // error lines; information and warning lines
    engine::LogListener listener{[this](engine::LogType t, std::string_view s) {
        (t == engine::LogType::Error || t == engine::LogType::Exception ? errors : infos)
            .emplace_back(s);
    }};
    engine::Runtime rt;
    std::shared_ptr<DataSong> data = std::make_shared<DataSong>();
    GameSceneSetup setup;
    std::vector<SentEvent> events;
    std::vector<VideoRequest> videos;
    int runLoads = 0;

    ScreensFixture() {
        engine::setLogToStderr(false);
        engine::settings().open(dir.path());
        engine::seedRandom(7);
        engine::Screen::setSize(1080, 1920);
        engine::AudioPlayer::setDefaultClock({});
        engine::clearQuitRequest();
        ServiceHooks::sendEvent1Param = [this](std::string_view n, std::string_view p,
                                               std::string_view v) {
            events.push_back({std::string(n), std::string(p), std::string(v)});
        };
        ServiceHooks::showRewardVideo = [this](std::function<void()> w, std::function<void()> f) {
            videos.push_back({std::move(w), std::move(f)});
        };
        setup.fileBin = "demo_solo";
        rt.registerScene(kSceneListSong, kSceneListSongName,
                         [this](engine::Runtime& r) { BuildListSongScene(r, setup); });
        rt.registerScene(kSceneRun, kSceneRunName, [this](engine::Runtime& r) {
            r.createObject("RunStub");
            ++runLoads;
        });
    }
    // A test that expects error lines takes them out of `errors`; any other fails it.
    void TearDown() override {
        for (const auto& e : errors)
            ADD_FAILURE() << "unexpected error line: " << e;
    }
    ~ScreensFixture() override {
        ServiceHooks::sendEvent1Param = {};
        ServiceHooks::showRewardVideo = {};
        engine::clearQuitRequest();
        engine::setLogToStderr(true);
    }

    // ---- catalogue
    Song& addSong(TypeSong type = TypeSong::Default, bool audio = true) {
        Song s;
        s.id = static_cast<int>(data->songs.size());
        s.s_Name = "Song " + std::to_string(s.id);
        s.name_bin = "song" + std::to_string(s.id);
        s.distanceBeat = 0.3f;
        s.typeSong = type;
        s.s_TimeBeat = "1#2#3#4#5#6";
        if (audio) {
            auto clip = std::make_shared<engine::AudioClip>();
            clip->name = s.name_bin + ".ogg";
            clip->length = 30;
            s.audio = clip;
        }
        data->songs.push_back(s);
        return data->songs.back();
    }
    SoundManager& sound() {
        if (!SoundManager::Instance())
            rt.createObject("SoundManager").addComponent<SoundManager>().dataSong = data;
        return *SoundManager::Instance();
    }
    void openList() {
        sound();
        rt.loadScene(kSceneListSong);
    }

    // ---- frames
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            rt.step(kFrame);
    }
    void seconds(double s) { frames(static_cast<int>(std::lround(s / kFrame))); }

    // ---- the list
    ListSongController& list() { return *rt.findObjectOfType<ListSongController>(); }
    engine::GameObject& content() { return *list().content; }
    ItemSong& item(int song) { return *content().child(song + 1).getComponent<ItemSong>(); }
    static std::string spriteOf(const engine::Ref<engine::Button>& b) {
        auto* image = b->getComponent<engine::Image>();
        return image && image->sprite ? image->sprite->name : "";
    }
    static bool highlighted(const ItemSong& i) {
        return i.btnPlayGame->gameObject().child(0).activeSelf();
    }
    const engine::AudioClip* playingClip() {
        engine::AudioPlayer* music = sound().music.get();
        return music && music->isPlaying() ? music->clip().get() : nullptr;
    }
    int eventCount(const std::string& parameter) const {
        int n = 0;
        for (const auto& e : events)
            n += e.parameter == parameter;
        return n;
    }

    // ---- touches: a press on one frame, the release on the next, where a finger would tap
    void tap(const engine::GameObject& widget) {
        const engine::Vec2 at = scenes::ScreenCentre(widget);
        rt.input().pressFinger(0, at);
        frames(1);
        rt.input().releaseFinger(0);
        frames(1);
    }
    void tap(const engine::Ref<engine::Button>& button) { tap(button->gameObject()); }
};

} // namespace playtest
