// The song list and the loading scene on a runtime with a fixed frame length: a catalogue of
// chosen songs, SoundManager owning it, the settings store in a folder of the test's own, and the
// outside services replaced by recorders (analytics events; rewarded videos the test completes
// or fails itself). The run scene is a stub that counts its loads. Touch helpers tap widgets
// where a finger would.
#pragma once

#include "engine/platform.h"
#include "engine/texture.h"
#include "engine/ui.h"
#include "game/scenes/game_scenes.h"
#include "game/screens/item_song.h"
#include "game/screens/list_song_controller.h"
#include "game/screens/scene_index.h"
#include "game/screens/service_hooks.h"
#include "play_fixture.h"

#include <functional>
#include <string>
#include <vector>

namespace playtest {

class ScreensFixture : public PlayFixture {
protected:
    struct SentEvent {
        std::string name, parameter, value;
    };
    struct VideoRequest {
        std::function<void()> watched, failed;
    };

    GameSceneSetup setup;
    std::vector<SentEvent> events;
    std::vector<VideoRequest> videos;
    int runLoads = 0;

    ScreensFixture() : PlayFixture(7) {
        engine::clearQuitRequest();
        game.setServiceHooks(
            [this](std::string_view n, std::string_view p, std::string_view v) {
                events.push_back({std::string(n), std::string(p), std::string(v)});
            },
            [this](std::function<void()> w, std::function<void()> f) {
                videos.push_back({std::move(w), std::move(f)});
            });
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
    ~ScreensFixture() override { engine::clearQuitRequest(); }

    // ---- catalogue
    // Six beats 1 s apart, items 0.3 apart, a 30 s clip.
    Song& addSong(TypeSong type = TypeSong::Default, bool audio = true) {
        return PlayFixture::addSong("1#2#3#4#5#6", 0.3f, type, audio, 30);
    }
    void openList() {
        sound();
        rt.loadScene(kSceneListSong);
    }

    // ---- the list
    ListSongController& list() { return *rt.findObjectOfType<ListSongController>(); }
    engine::GameObject& content() { return *list().content; }
    // The item view showing `song`; fails the test when the song is not shown.
    ItemSong& item(int song) {
        engine::GameObject* view = list().ItemOfSong(song);
        EXPECT_NE(view, nullptr) << "song " << song << " is not shown";
        return *(view ? view : &content().child(1))->getComponent<ItemSong>();
    }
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

    // ---- touches
    using PlayFixture::tap;
    void tap(const engine::Ref<engine::Button>& button) { tap(button->gameObject()); }
};

} // namespace playtest
