// A run scene on a runtime with a fixed frame length and seed, a one-song (or given) catalogue,
// its own settings folder, the trace captured, and touch helpers: tap a widget, drag the avatar
// to an offset, and two bots that steer by touch each frame (one dodges the current defender,
// one runs into it). Scenario tests read like the run's story with these.
#pragma once

#include "engine/ui.h"
#include "game/run/control_main.h"
#include "game/run/control_music.h"
#include "game/run/enemy.h"
#include "game/run/reset_enemy.h"
#include "game/run/spawn_object.h"
#include "game/run/trace.h"
#include "game/scenes/run_scene.h"
#include "game/screens/player_prefs_controller.h"
#include "game/screens/service_hooks.h"
#include "game/screens/ui_game_play_controller.h"
#include "play_fixture.h"

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace playtest {

// `n` beats `gap` seconds apart, the first at `first`.
inline std::string evenBeats(int n, double gap = 0.5, double first = 1.0) {
    std::ostringstream s;
    for (int i = 0; i < n; ++i)
        s << (i ? "#" : "") << first + gap * i;
    return s.str();
}

struct TraceRecord {
    std::int64_t frame;
    double t;
    std::string event;
    std::vector<std::pair<std::string, double>> numbers;
    std::vector<std::pair<std::string, std::string>> texts;
    double num(const std::string& key) const {
        for (auto& [k, v] : numbers)
            if (k == key) return v;
        ADD_FAILURE() << "trace event " << event << " has no number " << key;
        return 0;
    }
    std::string text(const std::string& key) const {
        for (auto& [k, v] : texts)
            if (k == key) return v;
        return {};
    }
};

class RunFixture : public PlayFixture {
protected:
    // A third of the 1080-pixel screen moves the avatar by MaxDistance.
    static constexpr float kPixelsPerUnit = 360 / runscene::kMaxDistance;

    std::vector<TraceRecord> trace;

    RunFixture() : PlayFixture(20240601) {
        game.setTraceSink([this](const RunTrace::Event& e) {
            TraceRecord r{e.frame, e.t, e.event, {}, {}};
            for (int i = 0; i < e.fieldCount; ++i) {
                const auto& f = e.fields[static_cast<size_t>(i)];
                if (f.kind == RunTrace::Field::Kind::Text)
                    r.texts.emplace_back(f.key, std::string(f.text));
                else
                    r.numbers.emplace_back(f.key, f.number);
            }
            trace.push_back(std::move(r));
        });
        rt.registerScene(1, "ListSong", [](engine::Runtime& r) { r.createObject("SongList"); });
        rt.registerScene(2, "Run", BuildRunScene);
        // The first-time hint pause is its own scenario; every other run has seen it.
        engine::settings().setInt("landau", 1);
    }

    // ---- the catalogue and the scene
    Song& addSong(const std::string& beats, float distanceBeat = 0.2f, bool audio = true,
                  TypeSong type = TypeSong::Default) {
        return PlayFixture::addSong(beats, distanceBeat, type, audio,
                                    audio ? clipAfterLastBeat(beats) : 0);
    }
    void loadRun(int song = 0) {
        sound();
        PlayerPrefsController::MusicPlay(song);
        rt.loadScene(2);
    }

    // Loads a run of `beats` beats 0.5 s apart from 1 s, waits for the intro, lets `setup` lay
    // the groups out and taps to play. No fever unless a test asks for one.
    void begin(int beats, const std::function<void()>& setup = {}) {
        addSong(evenBeats(beats));
        loadRun();
        startRun(setup);
        if (HasFatalFailure()) return;
        ui().beatGod = 1000;
    }
    // Starts a fever (god mode) the way the panels do when the last needed star is taken.
    void fever() {
        ui().beatGod = music().beatGod;
        ui().beat = ui().beatGod - 1;
        ui().EatStar(1);
    }

    // ---- frames
    // Steps until `done` holds (checked after each frame); false after `maxFrames`.
    bool until(const std::function<bool()>& done, int maxFrames = 60 * 120) {
        for (int i = 0; i < maxFrames; ++i) {
            frames(1);
            if (done()) return true;
        }
        return false;
    }

    // ---- the run's parts
    ControlMain& main() { return *ControlMain::ins; }
    // The run's one phase, and whether the run is over (won, or fallen and not revived).
    RunPhase phase() { return main().phase(); }
    bool runOver() {
        const RunPhase p = phase();
        return p == RunPhase::Won || p == RunPhase::Dead;
    }
    ControlMusic& music() { return *ControlMusic::ins; }
    SpawnObject& spawn() { return *SpawnObject::ins; }
    UIGamePlayController& ui() { return *UIGamePlayController::Instance(); }
    ResetEnemy& group(int activeIndex) {
        return *spawn()
                    .ObjectActive.at(static_cast<size_t>(activeIndex))
                    ->getComponent<ResetEnemy>();
    }
    float avatarX() { return main().Player->transform().position().x; }
    engine::GameObject& widget(const std::string& name) {
        engine::GameObject* go = find(rt.roots(), name);
        if (!go) throw std::runtime_error("no widget " + name);
        return *go;
    }

    // Whether the runner advances (live, not paused; the finish reached counts until the run
    // is over).
    bool advancing() {
        const RunPhase p = phase();
        return p == RunPhase::Running || p == RunPhase::God ||
               (p == RunPhase::Won && main().startPos);
    }

    // ---- touches
    // Waits for the intro flight's tap-to-play panel, lets `beforeTap` lay the run out while it
    // waits, and taps it.
    void startRun(const std::function<void()>& beforeTap = {}) {
        ASSERT_TRUE(until([&] { return main().BallStart && main().BallStart->activeSelf(); }, 600));
        if (beforeTap) beforeTap();
        tap(widget("PanelClick"));
        ASSERT_EQ(phase(), RunPhase::Running);
    }
    // One drag that moves the avatar from its offset to `x` (a press, one move, a release).
    void dragAvatarTo(float x) {
        const float from = 540;
        const float to = from + (x - main().MainPosX) * kPixelsPerUnit;
        rt.input().pressFinger(1, {from, 500});
        frames(1);
        rt.input().moveFinger(1, {to, 500});
        frames(1);
        rt.input().releaseFinger(1);
        frames(1);
    }

    // A finger held down while the runner advances, moving the avatar each frame to where `aim`
    // says.
    void steerEachFrame(std::function<float()> aim) {
        if (held_) rt.input().releaseFinger(3);
        held_ = false;
        beforeFrame = [this, aim] {
            // Only while the runner advances: taps on the panels are then the only touch.
            if (!ControlMain::ins || !advancing()) {
                if (held_) rt.input().releaseFinger(3);
                held_ = false;
                return;
            }
            if (!held_) {
                // The press that started the run is the first touch until it is lifted: this
                // finger goes down after it (only the first touch steers).
                const engine::Input& in = rt.input();
                for (int i = 0; i < in.touchCount(); ++i) {
                    const engine::Touch& t = in.getTouch(i);
                    if (t.fingerId != 3 && t.phase != engine::TouchPhase::Ended &&
                        t.phase != engine::TouchPhase::Canceled)
                        return;
                }
                rt.input().pressFinger(3, {fingerX_, 400});
                held_ = true;
                return;
            }
            const float want = std::clamp(aim(), -runscene::kMaxDistance, runscene::kMaxDistance);
            fingerX_ += (want - main().MainPosX) * kPixelsPerUnit;
            rt.input().moveFinger(3, {fingerX_, 400});
        };
    }
    // Keeps 2.6 units beside the defender met next and the way it slides to its approach
    // target until the runner has passed it (never touches it).
    void dodge() {
        steerEachFrame([this] {
            engine::GameObject* d = defenderAhead();
            // A god-mode row is smashed by running through it.
            if (!d || d->getComponent<Enemy>()->isGod) return main().MainPosX;
            const float x = d->transform().position().x;
            // Its pace over the last frame: it slides on at that pace until the runner is past.
            const float pace = d == dodged_ ? x - dodgedX_ : 0.0f;
            dodged_ = d;
            dodgedX_ = x;
            const float until =
                (d->transform().position().z + 1 - main().Player->transform().position().z) /
                std::max(1.0f, main().speedZ);
            const float reach = pace * (until / static_cast<float>(kFrame) + 1);
            float target = x;
            engine::GameObject* star = nullptr; // the group's star, while it waits
            if (engine::GameObject* root = d->parent() ? d->parent()->parent() : nullptr)
                if (auto* g = root->getComponent<ResetEnemy>()) {
                    const bool right = x > g->star->transform().position().x;
                    target =
                        (right ? g->targetMoveRight : g->targetMoveLeft)->transform().position().x;
                    // Before it sets off, the whole way; once sliding, as far as it gets.
                    if (pace != 0 && std::abs(reach) < std::abs(target - x)) target = x + reach;
                    engine::GameObject& first = g->star->child(0);
                    if (first.activeInHierarchy() && first.name() == "star") star = &first;
                }
            const float lo = std::min(x, target) - 2.6f, hi = std::max(x, target) + 2.6f;
            const float range = runscene::kMaxDistance;
            const float dz = d->transform().position().z - main().Player->transform().position().z;
            // Close to the defender it keeps its side: crossing its line there would touch it.
            if (std::abs(dz) <= 2.5f) {
                if (avatarX() <= lo + 0.5f || avatarX() >= hi - 0.5f) return avatarX(); // clear
                return avatarX() < x ? std::max(lo, -range) : std::min(hi, range);
            }
            // The current star, where it can be taken well clear of the defender.
            if (star)
                for (float off = 0; off <= 1.9f; off += 0.1f)
                    for (float sgn : {-1.0f, 1.0f}) {
                        const float at = star->transform().position().x + sgn * off;
                        if (std::abs(at) <= range && (at <= lo + 0.5f || at >= hi - 0.5f))
                            return at;
                    }
            if (lo < -range) return std::min(hi, range);
            if (hi > range) return lo;
            return std::abs(lo - avatarX()) < std::abs(hi - avatarX()) ? lo : hi;
        });
    }
    // Lifts the bots' finger (one frame), so the next touch is the first one again.
    void stopSteering() {
        beforeFrame = nullptr;
        if (held_) rt.input().releaseFinger(3);
        held_ = false;
        frames(1);
    }
    // Runs into the current defender.
    void chase() {
        steerEachFrame([this] {
            engine::GameObject* d = defender();
            return d ? d->transform().position().x : main().MainPosX;
        });
    }
    engine::GameObject* defender() {
        auto& c = main().CheckCollision;
        return c.empty() ? nullptr : c[0].get();
    }
    // The current defender while the avatar has not passed it, else the next group's: a group
    // is tested from the frame its beat is reached.
    engine::GameObject* defenderAhead() {
        engine::GameObject* d = defender();
        const float z = main().Player->transform().position().z;
        if (d && d->transform().position().z > z - 1) return d;
        auto& ahead = spawn().ObjectActive;
        if (ahead.empty()) return d;
        auto& e = ahead[0]->getComponent<ResetEnemy>()->enemy;
        return e.empty() ? d : e[0].get();
    }

    // ---- the trace
    std::vector<const TraceRecord*> events(const std::string& name) const {
        std::vector<const TraceRecord*> out;
        for (auto& r : trace)
            if (r.event == name) out.push_back(&r);
        return out;
    }
    std::vector<int> beatsReached() const {
        std::vector<int> out;
        for (auto* r : events("beat"))
            out.push_back(static_cast<int>(r->num("idbit")));
        return out;
    }

private:
    // A clip that goes on 5 s past the last beat.
    static double clipAfterLastBeat(const std::string& beats) {
        auto numbers = ControlMusic::ParseBeatText(beats);
        return (numbers && !numbers->empty() ? numbers->back() : 0) + 5;
    }
    bool held_ = false;
    float fingerX_ = 540;
    const engine::GameObject* dodged_ = nullptr; // the defender dodged last frame ...
    float dodgedX_ = 0;                          // ... and where it stood
};

} // namespace playtest
