// What the run and the screen fixtures share: a runtime on a 1080x1920 screen with a fixed frame
// length and a given seed, the settings store in a folder of the test's own, the platform log
// captured instead of printed, a catalogue SoundManager owns, songs added to it, frame stepping
// with a hook before each frame, and a tap where a finger would tap a widget.
#pragma once

#include "engine/audio.h"
#include "engine/engine_context.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/runtime.h"
#include "engine/screen.h"
#include "engine/services_test_util.h"
#include "engine/settings_store.h"
#include "game/scenes/game_context.h"
#include "game/scenes/ui_build.h"
#include "game/screens/sound_manager.h"
#include "support/error_guard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace playtest {

class PlayFixture : public ::testing::Test {
protected:
    static constexpr double kFrame = 1.0 / 60.0;

    // Declared first, so the runtime goes before the folder its settings live in and before the
    // log capture that records what it says on its way out.
    testutil::TempDir dir;
    // Error lines (a test that expects some checks them and clears the list: lines left when
    // the fixture ends fail the test); information and warning lines.
    std::vector<std::string> errors, infos;
    struct LeftoverCheck {
        std::vector<std::string>& errors;
        ~LeftoverCheck() {
            for (const std::string& line : errors)
                ADD_FAILURE() << "unexpected error line: " << line;
        }
    } leftoverCheck{errors};
    testsupport::ClaimErrorLines claim;
    engine::LogListener listener{[this](engine::LogType t, std::string_view s) {
        (t == engine::LogType::Error || t == engine::LogType::Exception ? errors : infos)
            .emplace_back(s);
    }};
    engine::EngineContext context;
    engine::Runtime rt;
    // The game's hooks, trace sink, offset and command table for this test; it ends before the
    // runtime, so nothing the runtime does on its way out reaches a test's hook.
    GameContext game;
    std::shared_ptr<DataSong> data = std::make_shared<DataSong>();
    // Called before every frame (a test's bots steer here, as a backend's input would).
    std::function<void()> beforeFrame;

    explicit PlayFixture(std::uint32_t seed)
        : context({.dataFolder = dir.path(),
                   .seed = seed,
                   .screenWidth = 1080,
                   .screenHeight = 1920,
                   .logToStderr = false}) {}

    // ---- the catalogue
    // Song `id` (its place in the catalogue) with the beat text `beats`, its items
    // `distanceBeat` apart and, with `audio`, a clip "song<id>.ogg" of `clipLength` seconds.
    Song& addSong(const std::string& beats, float distanceBeat, TypeSong type, bool audio,
                  double clipLength) {
        Song s;
        s.id = static_cast<int>(data->songs.size());
        s.s_Name = "Song " + std::to_string(s.id);
        s.name_bin = "song" + std::to_string(s.id);
        s.distanceBeat = distanceBeat;
        s.typeSong = type;
        s.s_TimeBeat = beats;
        if (audio) {
            auto clip = std::make_shared<engine::AudioClip>();
            clip->name = s.name_bin + ".ogg";
            clip->length = clipLength;
            s.audio = clip;
        }
        data->songs.push_back(s);
        return data->songs.back();
    }
    // The SoundManager owning the catalogue, placed on first use.
    SoundManager& sound() {
        if (!SoundManager::Instance())
            rt.createObject("SoundManager").addComponent<SoundManager>().dataSong = data;
        return *SoundManager::Instance();
    }

    // ---- frames
    void frames(int n, double dt = kFrame) {
        for (int i = 0; i < n; ++i) {
            if (beforeFrame) beforeFrame();
            rt.step(dt);
        }
    }
    void seconds(double s) { frames(static_cast<int>(std::lround(s / kFrame))); }

    // ---- objects
    // The first live object named `name` among `list` and their descendants, depth first.
    static engine::GameObject* find(const std::vector<engine::GameObject*>& list,
                                    const std::string& name) {
        for (auto* g : list) {
            if (!g->alive()) continue;
            if (g->name() == name) return g;
            if (auto* c = find(g->children(), name)) return c;
        }
        return nullptr;
    }

    // ---- touches: a press on one frame, the release on the next, where a finger would tap
    void tap(const engine::GameObject& target) {
        const engine::Vec2 at = scenes::ScreenCentre(target);
        rt.input().pressFinger(0, at);
        frames(1);
        rt.input().releaseFinger(0);
        frames(1);
    }
};

} // namespace playtest
