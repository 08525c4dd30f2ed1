// The autoplay bot: song list taps, in-run panels, steering.
#include "game/scenes/autoplay.h"

#include "engine/input.h"
#include "engine/runtime.h"
#include "engine/screen.h"
#include "engine/ui.h"
#include "game/run/control_main.h"
#include "game/run/control_music.h"
#include "game/run/enemy.h"
#include "game/run/reset_enemy.h"
#include "game/run/scenery.h"
#include "game/run/spawn_object.h"
#include "game/scenes/ui_build.h"
#include "game/screens/catalogue.h"
#include "game/screens/item_song.h"
#include "game/screens/list_song_controller.h"
#include "game/screens/load_persent.h"
#include "game/screens/player_prefs_controller.h"
#include "game/screens/scene_index.h"
#include "game/screens/sound_manager.h"
#include "game/screens/ui_game_play_controller.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

using engine::GameObject;
using engine::Vec2;

namespace {

constexpr int kFinger = 0;
constexpr double kHandSpeed = 5.0;      // screen widths per second a drag may cover
constexpr double kActionPause = 0.4;    // seconds between two taps
constexpr double kResultLook = 1.5;     // seconds on the result panel before going on
constexpr double kListSettle = 0.6;     // seconds after the list appears before the first tap
constexpr double kRetryAfter = 10.0;    // seconds before a tap that led nowhere is repeated
constexpr int kMaxListTaps = 4;         // taps on one play button before giving up
constexpr float kClearance = 2.25f;     // sideways distance sought from a defender (zone: 2)
constexpr float kClearanceHold = 2.05f; // ... and enough to stay put while the group is met
constexpr float kCommitSeconds = 0.12f; // the group is being met from this long before its window
constexpr float kSearchStep = 0.05f;

bool active(const engine::Ref<GameObject>& go) {
    return go && go->activeInHierarchy();
}

std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// First active object under `root` (itself included) with a button, whose lower-case name
// contains `contains` and not `excludes`.
GameObject* findButton(GameObject& root, const std::string& contains, const std::string& excludes) {
    if (!root.activeInHierarchy()) return nullptr;
    if (root.getComponent<engine::Button>()) {
        const std::string name = lower(root.name());
        if (name.find(contains) != std::string::npos &&
            (excludes.empty() || name.find(excludes) == std::string::npos))
            return &root;
    }
    for (GameObject* child : root.children())
        if (GameObject* hit = findButton(*child, contains, excludes)) return hit;
    return nullptr;
}

// Distance from x to the interval [a, b] (either order).
float distanceTo(float x, float a, float b) {
    const float lo = std::min(a, b), hi = std::max(a, b);
    return x < lo ? lo - x : x > hi ? x - hi : 0.0f;
}

// Where a defender moving from x at speed v stands after `seconds`, stopping at `target`.
float advance(float x, float v, float seconds, float target) {
    const float next = x + v * seconds;
    return (v > 0) ? std::min(next, std::max(x, target)) : std::max(next, std::min(x, target));
}

} // namespace

// ---------------------------------------------------------------- options and progress

bool ParseBotMode(const std::string& text, AutoplayOptions& options, std::string& error) {
    if (text == "win") {
        options.mode = AutoplayOptions::Mode::Win;
        return true;
    }
    const std::string prefix = "die:";
    if (text.rfind(prefix, 0) == 0 && text.size() > prefix.size() &&
        text.size() < prefix.size() + 7 &&
        std::all_of(text.begin() + static_cast<std::ptrdiff_t>(prefix.size()), text.end(),
                    [](unsigned char c) { return std::isdigit(c); })) {
        options.mode = AutoplayOptions::Mode::Die;
        options.dieBeat = std::stoi(text.substr(prefix.size()));
        return true;
    }
    error = "--bot: expected win or die:K with K a beat number, got \"" + text + "\"";
    return false;
}

RunProgress CurrentRunProgress() {
    RunProgress p;
    ControlMain* main = ControlMain::ins.get();
    UIGamePlayController* ui = UIGamePlayController::Instance();
    if (!main || !ui) return p;
    p.running = !main->checkDie;
    p.beat = main->idbit;
    p.totalBeat = main->totalBeat;
    p.score = ui->score;
    p.fever = ui->beat;
    p.feverNeeded = ui->beatGod;
    p.god = main->imGod;
    return p;
}

// ---------------------------------------------------------------- frame

AutoplayBot::AutoplayBot(AutoplayOptions options) : options_(std::move(options)) {
    options_.runs = std::max(1, options_.runs);
}

std::vector<RunResult> AutoplayBot::takeNewResults() {
    std::vector<RunResult> out(results_.begin() + static_cast<std::ptrdiff_t>(taken_),
                               results_.end());
    taken_ = results_.size();
    return out;
}

void AutoplayBot::Fail(std::string message) {
    if (failure_.empty()) failure_ = std::move(message);
}

double AutoplayBot::SceneSeconds(engine::Runtime& rt) const {
    return rt.time().unscaledTime - sceneStart_;
}

void AutoplayBot::Release(engine::Runtime& rt) {
    if (finger_ != Finger::Up) rt.input().releaseFinger(kFinger);
    finger_ = Finger::Up;
    steps_.clear();
}

void AutoplayBot::Schedule(engine::Runtime& rt, std::vector<std::pair<Step, Vec2>> steps) {
    Release(rt);
    steps_ = std::move(steps);
    std::reverse(steps_.begin(), steps_.end()); // taken from the back
    finger_ = Finger::Scheduled;
    nextActionAt_ = SceneSeconds(rt) + kActionPause;
}

void AutoplayBot::Tap(engine::Runtime& rt, Vec2 at) {
    Schedule(rt, {{Step::Press, at}, {Step::Release, at}});
}

bool AutoplayBot::TapNamed(engine::Runtime& rt, GameObject& root, const char* nameContains,
                           const char* nameExcludes) {
    GameObject* button = findButton(root, nameContains, nameExcludes ? nameExcludes : "");
    if (!button) return false;
    Tap(rt, scenes::ScreenCentre(*button));
    return true;
}

void AutoplayBot::operator()(engine::Runtime& rt, std::int64_t) {
    if (finished_ || !failure_.empty()) {
        Release(rt);
        return;
    }
    if (rt.sceneCounter() != sceneCounter_) {
        sceneCounter_ = rt.sceneCounter();
        scene_ = rt.activeSceneIndex();
        sceneStart_ = rt.time().unscaledTime;
        nextActionAt_ = 0;
        listTaps_ = 0;
        runResultNoted_ = false;
        runStarted_ = false;
        diedOnce_ = false;
        tracked_ = nullptr;
        runnerSeen_ = false;
        runnerSpeed_ = 0;
        Release(rt);
        if (scene_ == kSceneRun) {
            botRunThisScene_ = botRunNext_;
            botRunNext_ = false;
        }
    }
    if (finger_ == Finger::Scheduled) {
        if (steps_.empty()) {
            finger_ = Finger::Up;
        } else {
            const auto [step, at] = steps_.back();
            steps_.pop_back();
            if (step == Step::Press) rt.input().pressFinger(kFinger, at);
            if (step == Step::Move) rt.input().moveFinger(kFinger, at);
            if (step == Step::Release) {
                rt.input().releaseFinger(kFinger);
                finger_ = Finger::Up;
                steps_.clear();
            }
            return;
        }
    }
    if (scene_ == kSceneListSong)
        OnList(rt);
    else if (scene_ == kSceneRun)
        OnRun(rt);
}

// ---------------------------------------------------------------- song list

void AutoplayBot::OnList(engine::Runtime& rt) {
    const double now = SceneSeconds(rt);
    if (now < kListSettle || now < nextActionAt_) return;
    auto* list = rt.findObjectOfType<ListSongController>();
    GameObject* content = list ? list->content.get() : nullptr;
    if (!content) return;
    const int song = options_.song.value_or(PlayerPrefsController::MusicPlay());
    const Song* entry = CatalogueSong(song);
    if (!entry) return Fail("song " + std::to_string(song) + " is not in the catalogue");
    if (!entry->audio)
        return Fail("song " + std::to_string(song) + " \"" + entry->s_Name +
                    "\" has no audio and cannot be played");
    const float height = static_cast<float>(engine::Screen::height());
    // The list shows items only near the scroll position: a song further on is below the
    // screen, an earlier one above it.
    GameObject* shown = list->ItemOfSong(song);
    auto* item = shown ? shown->getComponent<ItemSong>() : nullptr;
    engine::Button* play = item ? item->btnPlayGame.get() : nullptr;
    if (!play && song >= list->FirstShownSong() && song <= list->LastShownSong()) return;

    // Scroll until the play button is well inside the screen, by dragging the list at its edge
    // (outside the items, so the drag presses no button).
    const Vec2 at = play ? scenes::ScreenCentre(play->gameObject())
                         : Vec2{0, song < list->FirstShownSong() ? 2 * height : -height};
    const float margin = 250;
    if (at.y < margin || at.y > height - margin) {
        const float dy = std::clamp(height / 2 - at.y, -height / 3, height / 3);
        const Vec2 from{4, height / 2};
        Schedule(rt,
                 {{Step::Press, from}, {Step::Move, {from.x, from.y + dy}}, {Step::Release, {}}});
        nextActionAt_ = now + 0.1;
        return;
    }
    if (listTaps_ >= kMaxListTaps)
        return Fail(PlayerPrefsController::getTypeMusic(song) == TypeSong::Ad
                        ? "song " + std::to_string(song) +
                              " is locked and no rewarded video unlocked it"
                        : "the song list did not start song " + std::to_string(song));
    // A locked song: the tap asks for the video; the next tap, once it is unlocked, plays.
    const bool locked = PlayerPrefsController::getTypeMusic(song) == TypeSong::Ad;
    Tap(rt, at);
    ++listTaps_;
    nextActionAt_ = now + (locked ? kRetryAfter / 2 : kRetryAfter);
    if (!locked) botRunNext_ = true;
}

// ---------------------------------------------------------------- run

void AutoplayBot::OnRun(engine::Runtime& rt) {
    const double now = SceneSeconds(rt);
    UIGamePlayController* ui = UIGamePlayController::Instance();
    ControlMain* main = ControlMain::ins.get();
    if (!ui || !main) return;

    if (active(ui->panelReplay)) {
        Release(rt);
        if (!runResultNoted_) {
            runResultNoted_ = true;
            resultSeenAt_ = now;
            RunResult r;
            r.song = PlayerPrefsController::MusicPlay();
            if (const Song* s = CatalogueSong(r.song)) r.title = s->s_Name;
            r.won = main->win;
            r.score = ui->score;
            r.progress = ui->fillPersent;
            r.rank = ui->fillPersent > 0 ? LoadPersent::RankFor(ui->fillPersent) : 0;
            r.highScore = PlayerPrefsController::getHigScoreMusic(r.song);
            r.botRun = botRunThisScene_;
            results_.push_back(r);
            if (botRunThisScene_) ++botRuns_;
        }
        if (now - resultSeenAt_ < kResultLook || now < nextActionAt_) return;
        if (!botRunThisScene_) {
            if (!TapNamed(rt, *ui->panelReplay, "home"))
                Fail("the result panel has no home button");
        } else if (botRuns_ < options_.runs) {
            if (TapNamed(rt, *ui->panelReplay, "replay"))
                botRunNext_ = true;
            else
                Fail("the result panel has no replay button");
        } else {
            finished_ = true;
        }
        nextActionAt_ = now + kRetryAfter;
        return;
    }
    if (!main->checkDie) { // running: steer
        runStarted_ = true;
        Steer(rt);
        return;
    }
    Release(rt);
    if (runStarted_) diedOnce_ = true;
    if (now < nextActionAt_) return;
    if (active(ui->panelContinue2)) { // tap to go on after the revive video
        Release(rt);
        if (!TapNamed(rt, *ui->panelContinue2, ""))
            Tap(rt, scenes::ScreenCentre(*ui->panelContinue2));
        return;
    }
    if (active(ui->panelContinue)) { // the revive offer
        Release(rt);
        if (options_.revive) {
            if (!ui->viewVideoContineu) TapNamed(rt, *ui->panelContinue, "continue", "nothank");
        } else if (active(ui->btnNothank)) {
            if (!TapNamed(rt, *ui->btnNothank, "")) Tap(rt, scenes::ScreenCentre(*ui->btnNothank));
        }
        return;
    }
    if (runStarted_) return; // dead: the panels above take it from here
    // Waiting for the run to start: tap the tap-to-play panel once it is shown.
    for (Ball* ball : rt.findObjectsOfType<Ball>(true))
        if (GameObject* panel = ball->PanelClick.get(); panel && panel->activeInHierarchy()) {
            if (!TapNamed(rt, *panel, "")) Tap(rt, scenes::ScreenCentre(*panel));
            nextActionAt_ = now + 2.0; // tapped again if the run has not started by then
            break;
        }
}

float AutoplayBot::PixelsPerUnit() {
    ControlMain* main = ControlMain::ins.get();
    if (!main || main->sensitivity == 0 || main->ScreenSwipeScale == 0) return 1;
    return main->ScreenSwipeScale / main->sensitivity;
}

float AutoplayBot::AimFor(const GroupView& g, Intent intent, float current, float range) {
    auto clampX = [range](float x) { return std::clamp(x, -range, range); };
    if (g.godLayout) { // every character is smashed: run into the nearest one
        float best = current, bestDistance = std::numeric_limits<float>::max();
        for (float x : g.characters)
            if (std::abs(x - current) < bestDistance) {
                bestDistance = std::abs(x - current);
                best = x;
            }
        return clampX(best);
    }
    if (intent == Intent::HitDefender && g.defender) {
        if (!g.pickup) return clampX((g.defenderFrom + g.defenderTo) / 2);
        // Touch the defender from the side away from the pick-up, out of the pick-up's reach:
        // the pick-up test comes first and a star or shield taken then could save the runner.
        const float away = g.defenderTo >= g.pickupX ? 1.0f : -1.0f;
        return clampX(g.defenderTo + away * 1.85f);
    }
    const float lo = std::min(g.defenderFrom, g.defenderTo);
    const float hi = std::max(g.defenderFrom, g.defenderTo);
    auto side = [&](float x) { return x < lo ? -1 : x > hi ? 1 : 0; };
    auto clear = [&](float x, float clearance) {
        return !g.defender || distanceTo(x, lo, hi) >= clearance;
    };
    // The avatar may cross the defender's path only if it is across before the group is met.
    auto reachable = [&](float x) {
        return !g.defender || side(x) == side(current) ||
               std::abs(x - current) <= g.sidewaysSpeed * g.untilWindow;
    };
    auto forbidden = [&](float x) {
        return g.pickup && intent == Intent::AvoidPickup && std::abs(x - g.pickupX) <= 2.1f;
    };
    if (g.pickup && intent == Intent::TakePickup) {
        // Nearest to the pick-up first (perfect zone 1, good zone 2; the shield only in the
        // first), on the side away from the defender first.
        const float away = g.defender && g.defenderTo > g.pickupX ? -1.0f : 1.0f;
        const float reach = g.shield ? 1.0f : 1.95f;
        for (float d = 0; d <= reach + 1e-4f; d += kSearchStep)
            for (float s : {away, -away}) {
                const float x = g.pickupX + s * d;
                if (std::abs(x) <= range && clear(x, kClearance) && reachable(x)) return x;
            }
    }
    // Where it stands is good enough while the group is met: no last-moment moves.
    if (g.committed && clear(current, kClearanceHold) && !forbidden(current)) return current;
    float best = current, bestCost = std::numeric_limits<float>::max();
    bool found = false;
    for (float x = -range; x <= range + 1e-4f; x += kSearchStep)
        if (clear(x, kClearance) && reachable(x) && !forbidden(x) &&
            std::abs(x - current) < bestCost) {
            bestCost = std::abs(x - current);
            best = x;
            found = true;
        }
    if (found) return best;
    // Nowhere is clear: as far from the defender as the range allows, on the side it is on.
    const int s = side(current) != 0 ? side(current) : ((lo + hi) / 2 > 0 ? -1 : 1);
    return s < 0 ? -range : range;
}

void AutoplayBot::Steer(engine::Runtime& rt) {
    ControlMain* main = ControlMain::ins.get();
    SpawnObject* spawn = SpawnObject::ins.get();
    UIGamePlayController* ui = UIGamePlayController::Instance();
    GameObject* avatar = main ? main->Player.get() : nullptr;
    if (!main || !spawn || !avatar) return;
    const float avatarX = avatar->transform().position().x;
    const float runnerZ = main->RunnerZ();
    // The runner's forward speed as seen over the last frame (it is nudged to keep in step).
    if (const double dt = rt.time().deltaTime; dt > 0 && runnerSeen_)
        runnerSpeed_ = static_cast<float>((runnerZ - lastRunnerZ_) / dt);
    lastRunnerZ_ = runnerZ;
    runnerSeen_ = true;

    // The group the avatar meets next: the one just reached while its test window lasts, else
    // the nearest ahead.
    GameObject* group = nullptr;
    int groupBeat = 0;
    auto consider = [&](GameObject* g, int beat) {
        if (!group && g && g->activeInHierarchy() && g->transform().position().z > runnerZ - 1.1f) {
            group = g;
            groupBeat = beat;
        }
    };
    if (!main->delayObject.empty()) consider(main->delayObject.back().get(), main->idbit - 1);
    for (size_t j = 0; j < spawn->ObjectActive.size() && !group; ++j)
        consider(spawn->ObjectActive[j].get(), main->idbit + static_cast<int>(j));

    const float range = std::max(0.0f, main->MaxDistance - 0.01f);
    float desired = avatarX;
    if (auto* layout = group ? group->getComponent<ResetEnemy>() : nullptr) {
        GroupView& view = view_;
        view.clear();
        view.godLayout = layout->isGod;
        for (const auto& c : layout->enemy)
            if (c && c->activeInHierarchy()) view.characters.push_back(c->transform().position().x);
        const float groupZ = group->transform().position().z;
        const float speed = std::max(1.0f, runnerSpeed_ > 0 ? runnerSpeed_ : main->speedZ);
        const float untilStart = std::max(0.0f, (groupZ - 1 - runnerZ) / speed);
        const float untilEnd = std::max(0.0f, (groupZ + 1 - runnerZ) / speed);
        GameObject* holder = group->childCount() > 1 ? &group->child(1) : nullptr;
        if (holder && holder->activeInHierarchy() && holder->childCount() > 0 &&
            holder->child(0).activeInHierarchy()) {
            view.pickup = true;
            view.shield = holder->child(0).name() != "star";
            view.pickupX = holder->child(0).transform().position().x;
        }
        GameObject* defender = layout->enemy.empty() ? nullptr : layout->enemy[0].get();
        Enemy* character = defender ? defender->getComponent<Enemy>() : nullptr;
        if (defender && defender->activeInHierarchy() && !(character && character->check) &&
            !view.godLayout) {
            view.defender = true;
            const float x = defender->transform().position().x;
            const float holderX = holder ? holder->transform().position().x : x;
            const engine::Ref<GameObject>& aim =
                x > holderX ? layout->targetMoveRight : layout->targetMoveLeft;
            const float target = aim ? aim->transform().position().x : holderX;
            // Its sideways speed, measured over the last frame (game time).
            const double dt = rt.time().deltaTime;
            if (tracked_.get() == defender && dt > 0)
                trackedSpeed_ = (x - trackedX_) / static_cast<float>(dt);
            else if (tracked_.get() != defender)
                trackedSpeed_ = 0;
            tracked_ = defender;
            trackedX_ = x;
            if (std::abs(trackedSpeed_) > 0.01f) {
                view.defenderFrom = advance(x, trackedSpeed_, untilStart, target);
                view.defenderTo = advance(x, trackedSpeed_, untilEnd, target);
            } else { // not moving yet: it may be anywhere between here and its target
                view.defenderFrom = x;
                view.defenderTo = target;
            }
        }
        view.committed = untilStart < kCommitSeconds;
        view.untilWindow = untilStart;
        view.sidewaysSpeed = static_cast<float>(kHandSpeed) *
                             static_cast<float>(engine::Screen::width()) / PixelsPerUnit();
        Intent intent = Intent::TakePickup;
        if (options_.mode == AutoplayOptions::Mode::Die && !diedOnce_) {
            const int beatsLeft = options_.dieBeat - groupBeat;
            const bool feverSoon = ui && ui->beat + 1 >= ui->beatGod && beatsLeft <= 8;
            if (groupBeat == options_.dieBeat)
                intent = Intent::HitDefender;
            else if (view.shield || feverSoon || main->imGod)
                intent = Intent::AvoidPickup;
        }
        desired = AimFor(view, intent, avatarX, range);
    }

    // Move the finger towards the aim at a hand's pace; re-grab at the screen's edge.
    const float width = static_cast<float>(engine::Screen::width());
    const float height = static_cast<float>(engine::Screen::height());
    if (finger_ != Finger::Steering) {
        Vec2 press{width / 2, height * 0.18f};
        for (float y : {0.18f, 0.1f, 0.3f, 0.45f}) // a place on the track, not on a control
            if (!engine::EventSystem::raycast(rt, {width / 2, height * y})) {
                press = {width / 2, height * y};
                break;
            }
        Release(rt);
        rt.input().pressFinger(kFinger, press);
        finger_ = Finger::Steering;
        fingerPos_ = press;
        return;
    }
    const float error = desired - avatarX;
    if (std::abs(error) < 0.02f) return;
    const double frame = rt.time().unscaledDeltaTime > 0 ? rt.time().unscaledDeltaTime : 1.0 / 60;
    const float limit = static_cast<float>(kHandSpeed * width * frame);
    const float dx = std::clamp(error * PixelsPerUnit(), -limit, limit);
    const float next = fingerPos_.x + dx;
    if (next < 8 || next > width - 8) { // lift the finger and put it down again in the middle
        Release(rt);
        return;
    }
    fingerPos_.x = next;
    rt.input().moveFinger(kFinger, fingerPos_);
}
