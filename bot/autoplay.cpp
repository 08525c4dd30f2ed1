// The autoplay bot: song list taps, in-run panels, steering.
#include "bot/autoplay.h"

#include "engine/camera.h"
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
#include "game/screens/song_import.h"
#include "game/screens/sound_manager.h"
#include "game/screens/ui_game_play_controller.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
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
constexpr float kEntryClear = 2.2f;     // clear of the defender where a pick-up is taken
constexpr float kEscape = 2.6f;         // at most this far to dodge after the pick-up
constexpr float kCommitSeconds = 0.12f; // the group is being met from this long before its window
constexpr float kSearchStep = 0.05f;
constexpr float kFollowSeconds = 0.3f;     // a group met this soon after is kept clear of too
constexpr float kLookAheadSeconds = 0.8f;  // ... and one met this soon is not stood in front of
constexpr float kWindow = 1.0f;            // the zones reach one unit before and after a group
constexpr float kTargetNearPickup = 1.45f; // a defender stops about this close beside its pick-up
constexpr float kFirstStop = 1.8f;         // ... this close in the run's first groups ...
constexpr float kClosestStop = 1.125f;     // ... and never closer
constexpr double kVideoPatience = 12.0;    // seconds a revive video may take to come
// Long frames.
constexpr float kLookEvery = 0.1f;       // seconds between two looks of the win bot (or a frame)
constexpr float kPlanSeconds = 0.8f;     // ... planned over about this long ahead
constexpr float kStill = 0.025f;         // units a defender seen still may seem to move
constexpr float kSetOff = 0.2f;          // seconds a defender waits before it slides ...
constexpr float kSetOffUnsure = 0.02f;   // ... as the bot can tell when the wait began
constexpr float kStopUnsure = 0.1f;      // units its stop beside the pick-up may be off ...
constexpr float kStopSeenUnsure = 0.04f; // ... once stops have been seen (they come closer)

// Real seconds of the frame about to run (the last one's where the loop has not said).
double ComingFrame(const engine::Time& time) {
    if (time.comingDeltaTime > 0) return time.comingDeltaTime;
    return time.unscaledDeltaTime > 0 ? time.unscaledDeltaTime : 1.0 / 60;
}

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
    if (text == "win" || text == "average") {
        options.mode = text == "win" ? AutoplayOptions::Mode::Win : AutoplayOptions::Mode::Average;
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
    error = "--bot: expected win, average or die:K with K a beat number, got \"" + text + "\"";
    return false;
}

const char* StatusWord(RunProgress::Status status) {
    switch (status) {
    case RunProgress::Status::Loading:
        return "loading";
    case RunProgress::Status::SongList:
        return "song list";
    case RunProgress::Status::Ready:
        return "ready";
    case RunProgress::Status::Running:
        return "running";
    case RunProgress::Status::Died:
        return "died";
    case RunProgress::Status::ReviveOffer:
        return "revive offer";
    case RunProgress::Status::Result:
        return "result";
    }
    return "";
}

RunProgress CurrentRunProgress(const engine::Runtime& rt) {
    RunProgress p;
    if (rt.activeSceneIndex() == kSceneLoading) return p;
    p.status = RunProgress::Status::SongList;
    if (rt.activeSceneIndex() != kSceneRun) return p;
    ControlMain* main = ControlMain::ins.get();
    UIGamePlayController* ui = UIGamePlayController::Instance();
    p.status = RunProgress::Status::Ready;
    if (!main || !ui) return p;
    p.running = !main->checkDie;
    if (active(ui->panelReplay))
        p.status = RunProgress::Status::Result;
    else if (active(ui->panelContinue) || active(ui->panelContinue2))
        p.status = RunProgress::Status::ReviveOffer;
    else if (p.running)
        p.status = RunProgress::Status::Running;
    else if (main->startPos || main->demXemvideo > 0 || active(main->bongLanOver))
        p.status = RunProgress::Status::Died;
    ControlMusic* music = ControlMusic::ins.get();
    p.totalBeat = music ? music->totalBeat : main->totalBeat;
    p.beat = std::clamp(p.totalBeat - (main->totalBeat - main->idbit), 0, p.totalBeat);
    p.score = ui->score;
    p.fever = ui->beat;
    p.feverNeeded = ui->beatGod;
    p.god = main->imGod;
    return p;
}

RunResult ReadRunResult() {
    RunResult r;
    ControlMain* main = ControlMain::ins.get();
    UIGamePlayController* ui = UIGamePlayController::Instance();
    r.song = PlayerPrefsController::MusicPlay();
    if (const Song* s = CatalogueSong(r.song)) r.title = s->s_Name;
    if (!main || !ui) return r;
    r.won = main->win;
    r.score = ui->score;
    r.progress = ui->fillPersent;
    r.rank = ui->fillPersent > 0 ? LoadPersent::RankFor(ui->fillPersent) : 0;
    r.highScore = PlayerPrefsController::getHigScoreMusic(r.song);
    r.perfect = main->perfects;
    r.good = main->goods;
    r.missed = main->misses;
    r.bestCombo = main->bestCombo;
    return r;
}

// ---------------------------------------------------------------- frame

AutoplayBot::AutoplayBot(AutoplayOptions options) : options_(std::move(options)) {
    options_.runs = std::max(1, options_.runs);
    // Room for a result a run (up to a long session's): reading one at the result panel then
    // allocates nothing in that frame.
    results_.reserve(static_cast<size_t>(std::min(options_.runs, 1000)) + 1);
    // Room for every object a look can see (a god-mode screen shows a few dozen), in both the
    // kept and the new list, which are swapped at each look.
    constexpr std::size_t kMostSeenInALook = 256;
    planSeen_.reserve(kMostSeenInALook);
    planSeenNow_.reserve(kMostSeenInALook);
}

// A uniform draw from [0, 1) of the bot's own generator (xorshift), so its choices leave the
// game's random numbers alone.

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
        tappedPlay_ = false;
        diedOnce_ = false;
        continueTapped_ = false;
        seen_.clear();
        seenNow_.clear();
        ahead_.clear();
        groupsPassed_ = 0;
        lastPassedZ_ = -std::numeric_limits<float>::max();
        person_.reset();
        runnerSeen_ = false;
        runnerSpeed_ = 0;
        planSeen_.clear();
        pickupSeen_.clear();
        planSpeed_ = 0;
        stopGap_ = kFirstStop;
        stopSeen_ = false;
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

namespace {

bool SongsBeingMade() {
    const SongImporter* importer = SongImporter::Instance();
    if (!importer) return false;
    return std::any_of(
        importer->Jobs().begin(), importer->Jobs().end(),
        [](const SongImporter::Job& j) { return j.state != SongImporter::State::Failed; });
}

} // namespace

void AutoplayBot::OnList(engine::Runtime& rt) {
    const double now = SceneSeconds(rt);
    if (now < kListSettle || now < nextActionAt_) return;
    auto* list = rt.findObjectOfType<ListSongController>();
    GameObject* content = list ? list->content.get() : nullptr;
    if (!content) return;
    const int song = options_.song.value_or(PlayerPrefsController::MusicPlay());
    const Song* entry = CatalogueSong(song);
    // A song still being made from a dropped file joins the list when it is made.
    if (!entry && SongsBeingMade()) return;
    if (!entry)
        return Fail("song " + std::to_string(song) + " is not in the catalogue (--song N picks " +
                    "another)");
    if (!entry->audio)
        return Fail("song " + std::to_string(song) + " \"" + entry->s_Name +
                    "\" has no audio and cannot be played" +
                    (!entry->audioError.empty()   ? ": " + entry->audioError
                     : !entry->unplayable.empty() ? ": " + entry->unplayable
                                                  : "") +
                    (options_.song ? "" : " (--song N picks another)"));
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
    const float margin = 250.0f / 1280.0f * height; // a fifth of the screen, at any window size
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
            RunResult r = ReadRunResult();
            r.botRun = botRunThisScene_;
            results_.push_back(std::move(r));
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
    // The tap-to-play panel; the run is on once it has gone after the bot tapped it.
    GameObject* playPanel = nullptr;
    rt.findObjectsOfType(balls_, true);
    for (Ball* ball : balls_)
        if (GameObject* panel = ball->PanelClick.get(); panel && panel->activeInHierarchy())
            playPanel = panel;
    if (tappedPlay_ && !playPanel && finger_ != Finger::Scheduled) runStarted_ = true;
    const bool offer = active(ui->panelContinue), goOn = active(ui->panelContinue2);
    if (active(main->bongLanOver) || offer || goOn) diedOnce_ = diedOnce_ || runStarted_;
    if (runStarted_ && !offer && !goOn && !active(main->bongLanOver)) { // running: steer
        Steer(rt);
        return;
    }
    Release(rt);
    if (now < nextActionAt_) return;
    if (goOn) { // tap to go on after the revive video
        if (!TapNamed(rt, *ui->panelContinue2, ""))
            Tap(rt, scenes::ScreenCentre(*ui->panelContinue2));
        return;
    }
    if (offer) { // the revive offer
        // One video is asked for; when it has not come after a while, the offer is declined, as
        // a player does once the video fails.
        const bool waitVideo =
            options_.revive && (!continueTapped_ || now - continueTappedAt_ < kVideoPatience);
        if (options_.revive && !continueTapped_) {
            if (TapNamed(rt, *ui->panelContinue, "continue", "nothank")) {
                continueTapped_ = true;
                continueTappedAt_ = now;
            }
        } else if (!waitVideo && active(ui->btnNothank)) {
            if (!TapNamed(rt, *ui->btnNothank, "")) Tap(rt, scenes::ScreenCentre(*ui->btnNothank));
        }
        return;
    }
    if (runStarted_) return; // dead: the panels above take it from here
    if (playPanel) {         // waiting for the run to start
        // The camera its looks go through is found now (the search allocates), so the run's
        // frames, which begin with the press, allocate nothing.
        (void)engine::Camera::main();
        if (!TapNamed(rt, *playPanel, "")) Tap(rt, scenes::ScreenCentre(*playPanel));
        nextActionAt_ = now + 2.0; // tapped again if the run has not started by then
        tappedPlay_ = true;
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
        return (!g.defender || distanceTo(x, lo, hi) >= clearance) &&
               (!g.followingSoon || std::abs(x - g.followingX) >= kClearanceHold);
    };
    // Standing in the way of the group after costs a move later: it is avoided where it can be.
    auto cost = [&](float x) {
        return std::abs(x - current) +
               (g.following && std::abs(x - g.followingX) < kClearance ? 3.0f : 0.0f);
    };
    // The avatar may cross the defender's path only if it is across before the group is met.
    auto reachable = [&](float x) {
        return !g.defender || side(x) == side(current) ||
               std::abs(x - current) <= g.sidewaysSpeed * (g.untilWindow - g.frame);
    };
    auto forbidden = [&](float x) {
        return g.pickup && intent == Intent::AvoidPickup && std::abs(x - g.pickupX) <= 2.1f;
    };
    if (g.pickup && intent == Intent::TakePickup) {
        // The perfect zone first, then (a star) the good zone; on the side away from the
        // defender first. The pick-up is taken as the window opens, so the defender need only
        // be clear there and then; a late dodge to clear ground on the same side follows.
        const float away = g.defender && g.defenderTo > g.pickupX ? -1.0f : 1.0f;
        for (float reach : {1.0f, g.shield ? 1.0f : 1.95f})
            for (float d = 0; d <= reach + 1e-4f; d += kSearchStep)
                for (float s : {away, -away}) {
                    const float x = g.pickupX + s * d;
                    if (std::abs(x) > range || !reachable(x)) continue;
                    if (!g.defender) return x;
                    if (distanceTo(x, g.defenderFrom, g.defenderEntryEnd) < kEntryClear) continue;
                    // Without a late dodge the place must stay clear for the whole window.
                    if (!g.lateDodge && !clear(x, kClearance)) continue;
                    const int at = side(x);
                    if (at == 0) continue;
                    const float escape =
                        at < 0 ? std::min(x, lo - kClearance) : std::max(x, hi + kClearance);
                    if (std::abs(escape) <= range && std::abs(escape - x) <= kEscape) return x;
                }
    }
    // Where it stands is good enough while the group is met: no last-moment moves.
    if (g.committed && clear(current, kClearanceHold) && !forbidden(current)) return current;
    // The nearest clear place; one that takes an unwanted pick-up only when nothing else is.
    for (bool avoid : {true, false}) {
        float best = current, bestCost = std::numeric_limits<float>::max();
        bool found = false;
        for (float x = -range; x <= range + 1e-4f; x += kSearchStep)
            if (clear(x, kClearance) && reachable(x) && !(avoid && forbidden(x)) &&
                cost(x) < bestCost) {
                bestCost = cost(x);
                best = x;
                found = true;
            }
        if (found) return best;
    }
    // Nowhere is clear: as far from the defender as the range allows, on the side it is on.
    const int s = side(current) != 0 ? side(current) : ((lo + hi) / 2 > 0 ? -1 : 1);
    return s < 0 ? -range : range;
}

std::optional<AutoplayBot::Sighting> AutoplayBot::Look(GameObject& object, float dt) {
    for (const Sighting& s : seenNow_)
        if (s.object == &object) return s;
    engine::Camera* cam = engine::Camera::main();
    if (!cam || !object.activeInHierarchy()) return std::nullopt;
    const engine::Vec3 world = object.transform().position();
    const engine::Vec3 v = cam->worldToViewportPoint(world);
    if (v.z <= cam->nearClipPlane || v.x < 0 || v.x > 1 || v.y < 0 || v.y > 1) return std::nullopt;
    // The pixel it shows at, back through the camera onto the level it stands on.
    const float w = static_cast<float>(engine::Screen::width());
    const float h = static_cast<float>(engine::Screen::height());
    const float px = std::round(v.x * w) / w, py = std::round(v.y * h) / h;
    constexpr float kDegrees = 3.14159265358979f / 180.0f;
    const float tanHalf = std::tan(cam->fieldOfView * kDegrees / 2);
    const engine::Vec3 dir =
        cam->transform().rotation() *
        engine::Vec3{(px - 0.5f) * 2 * tanHalf * cam->aspect(), (py - 0.5f) * 2 * tanHalf, 1};
    const engine::Vec3 eye = cam->transform().position();
    if (std::abs(dir.y) < 1e-6f) return std::nullopt;
    const float t = (world.y - eye.y) / dir.y;
    if (t <= 0) return std::nullopt;
    Sighting now{&object, eye.x + dir.x * t, eye.z + dir.z * t, 0};
    for (const Sighting& s : seen_)
        if (s.object == &object && dt > 0) // smoothed: a pixel's step is not a motion
            now.vx = 0.6f * s.vx + 0.4f * (now.x - s.x) / dt;
    seenNow_.push_back(now);
    return now;
}

void AutoplayBot::Steer(engine::Runtime& rt) {
    if (options_.mode == AutoplayOptions::Mode::Average) return SteerAsPerson(rt);
    ControlMain* main = ControlMain::ins.get();
    GameObject* avatar = main ? main->Player.get() : nullptr;
    if (!main || !avatar) return;
    const float dt = static_cast<float>(rt.time().deltaTime);
    std::swap(seen_, seenNow_);
    seenNow_.clear();
    const std::optional<Sighting> me = Look(*avatar, dt);
    if (!me) return;
    const float avatarX = me->x, runnerZ = me->z;
    // The runner's forward speed as seen over the last frame (it is nudged to keep in step).
    if (dt > 0 && runnerSeen_) runnerSpeed_ = (runnerZ - lastRunnerZ_) / dt;
    lastRunnerZ_ = runnerZ;
    runnerSeen_ = true;
    const float speed = std::max(1.0f, runnerSpeed_ > 0 ? runnerSpeed_ : main->speedZ);

    // The groups on screen; the one met next is the nearest not yet passed. A group seen go
    // behind the runner has been met.
    ResetEnemy* next = nullptr;
    float nextZ = std::numeric_limits<float>::max();
    ResetEnemy* after = nullptr; // the group after it
    float afterZ = std::numeric_limits<float>::max();
    aheadNow_.clear();
    std::vector<float>& zs = groupZs_;
    zs.clear();
    rt.findObjectsOfType(groups_);
    for (ResetEnemy* g : groups_) {
        GameObject& root = g->gameObject();
        std::optional<Sighting> at;
        for (const auto& c : g->enemy)
            if (c && (at = Look(*c, dt))) break;
        if (!at && g->star && g->star->childCount() > 0) at = Look(g->star->child(0), dt);
        const bool wasAhead = std::find(ahead_.begin(), ahead_.end(), &root) != ahead_.end();
        if (!at) {
            if (wasAhead && root.activeInHierarchy()) aheadNow_.push_back(&root); // out of sight
            continue;
        }
        zs.push_back(at->z);
        if (at->z <= runnerZ - 1.2f) {
            if (wasAhead) {
                ++groupsPassed_;
                lastPassedZ_ = at->z;
            }
            continue;
        }
        aheadNow_.push_back(&root);
        {
            if (at->z < nextZ) {
                after = next;
                afterZ = nextZ;
                nextZ = at->z;
                next = g;
            } else if (at->z < afterZ) {
                after = g;
                afterZ = at->z;
            }
        }
    }
    std::swap(ahead_, aheadNow_);
    // The group before it: its defender sets off when the runner reaches that one.
    float previousZ = -std::numeric_limits<float>::max();
    for (float z : zs)
        if (z < nextZ - 0.5f) previousZ = std::max(previousZ, z);
    if (lastPassedZ_ < nextZ - 0.5f) previousZ = std::max(previousZ, lastPassedZ_);

    const float range = std::max(0.0f, main->MaxDistance - 0.01f);
    float desired = avatarX;
    if (next) {
        GroupView& view = view_;
        view.clear();
        const float untilStart = std::max(0.0f, (nextZ - kWindow - runnerZ) / speed);
        const float untilEnd = std::max(0.0f, (nextZ + kWindow - runnerZ) / speed);
        int standing = 0;
        for (const auto& c : next->enemy) {
            const Enemy* e = c ? c->getComponent<Enemy>() : nullptr;
            if (!e || e->check || e->flown) continue; // down or flying away
            if (auto s = Look(*c, dt)) {
                view.characters.push_back(s->x);
                ++standing;
            }
        }
        view.godLayout = standing >= 2; // a row of characters facing the runner
        GameObject* pickup =
            next->star && next->star->childCount() > 0 ? &next->star->child(0) : nullptr;
        if (auto s = pickup ? Look(*pickup, dt) : std::nullopt) {
            view.pickup = true;
            view.shield = pickup->name() != "star";
            view.pickupX = s->x;
        }
        GameObject* defender = next->enemy.empty() ? nullptr : next->enemy[0].get();
        const Enemy* character = defender ? defender->getComponent<Enemy>() : nullptr;
        if (!view.godLayout && character && !character->check && !character->flown)
            if (auto s = Look(*defender, dt)) {
                view.defender = true;
                // It slides towards the pick-up and stops just beside it, on its own side.
                const float target = view.pickup
                                         ? view.pickupX + (s->x > view.pickupX ? kTargetNearPickup
                                                                               : -kTargetNearPickup)
                                         : s->x;

                // Its course: it sets off 0.2 s after the runner comes to the window of the
                // group before and slides at a steady pace over the time between the two, to
                // stop 0.2 s after the runner comes to this one.
                std::function<float(float)> at; // where it stands t seconds from now
                const float x = s->x, vx = s->vx;
                if (previousZ > -1e30f && nextZ > previousZ) {
                    const float approach = (nextZ - previousZ) / speed;
                    const float reached = (previousZ - kWindow - runnerZ) / speed;
                    const float setOff = reached + kSetOff;
                    const float arrive = setOff + approach;
                    const float from = std::max(0.0f, setOff);
                    at = [=](float t) {
                        if (arrive <= 0) return x; // it has stopped
                        return x +
                               (target - x) * std::clamp((t - from) / (arrive - from), 0.0f, 1.0f);
                    };
                } else if (std::abs(vx) > 0.3f) {
                    at = [=](float t) { return advance(x, vx, t, target); };
                }
                if (at) {
                    // From a frame before the window opens (the tests sweep over a frame) to a
                    // frame after it: there the pick-up is taken and the late dodge begins.
                    view.defenderFrom = at(std::max(0.0f, untilStart - dt));
                    view.defenderEntryEnd = at(untilStart + 2 * dt);
                    view.defenderTo = at(untilEnd);
                } else { // it may be anywhere between here and its target
                    view.defenderFrom = view.defenderEntryEnd = x;
                    view.defenderTo = target;
                }
            }
        // A group that follows closely (a long frame or a short gap) is met almost at once:
        // its defender, as it stands, is kept clear of too.
        if (after && (afterZ - kWindow - runnerZ) / speed < kLookAheadSeconds) {
            GameObject* d = after->enemy.empty() ? nullptr : after->enemy[0].get();
            const Enemy* e = d ? d->getComponent<Enemy>() : nullptr;
            if (e && !e->check && !e->flown && !e->isGod)
                if (auto s = Look(*d, dt)) {
                    view.followingSoon = (afterZ - kWindow - runnerZ) / speed < kFollowSeconds;
                    view.following = true;
                    view.followingX = s->x;
                }
        }
        view.committed = untilStart < kCommitSeconds;
        view.lateDodge = true;
        view.untilWindow = untilStart;
        view.frame = dt;
        view.sidewaysSpeed = static_cast<float>(kHandSpeed) *
                             static_cast<float>(engine::Screen::width()) / PixelsPerUnit();
        Intent intent = Intent::TakePickup;
        if (options_.mode == AutoplayOptions::Mode::Die && !diedOnce_) {
            // Dies with K beats reached: on the defender met K-th (the first for K = 0 and 1;
            // for 1 only once its beat has been reached, by coming at it from the side).
            const int target = std::max(0, options_.dieBeat - 1);
            const bool late = options_.dieBeat == 1;
            intent = Intent::AvoidPickup;
            if (groupsPassed_ == target && (!late || runnerZ > nextZ - 0.9f))
                intent = Intent::HitDefender;
        }
        // At long frames the win bot plans over the next looks (a frame's whole path is tested).
        if (intent != Intent::HitDefender)
            desired = SteerByPlan(rt, avatarX, runnerZ, range, intent == Intent::AvoidPickup);
        else
            desired = AimFor(view, intent, avatarX, range);
    }

    const double frame = ComingFrame(rt.time());
    const float limit =
        static_cast<float>(kHandSpeed * static_cast<double>(engine::Screen::width()) * frame);
    MoveFinger(rt, std::clamp((desired - avatarX) * PixelsPerUnit(), -limit, limit));
}

// Moves the finger `dx` pixels across (a press first when it is up); re-grabs at the screen's
// edge.
void AutoplayBot::MoveFinger(engine::Runtime& rt, float dx) {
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
    if (std::abs(dx) < 0.02f * PixelsPerUnit()) return;
    const float to = fingerPos_.x + dx;
    if (to < 8 || to > width - 8) { // lift the finger and put it down again in the middle
        Release(rt);
        return;
    }
    fingerPos_.x = to;
    rt.input().moveFinger(kFinger, fingerPos_);
}

// The person model plays from the frame as drawn (the list the presenter got last frame): where
// it wants the avatar, and where it sees it, both read from the screen.
void AutoplayBot::SteerAsPerson(engine::Runtime& rt) {
    const double now = SceneSeconds(rt);
    if (!person_) person_.emplace(options_.seed);
    const int width = engine::Screen::width(), height = engine::Screen::height();
    const engine::DrawList& shown = rt.drawList();
    person_->see(shown, now, width, height);
    const PersonModel::Look& look = person_->latest();
    const std::optional<float> aim = person_->aim(now);
    const PersonModel::Thing* me = look.avatar();
    if (!aim || !me) return MoveFinger(rt, 0);
    // The hand moves while the frame about to run passes (in a window, the time just slept).
    const double frame = ComingFrame(rt.time());
    MoveFinger(rt, static_cast<float>(hand_.step((*aim - me->x) * PixelsPerUnit(), frame, width)));
}

// ---------------------------------------------------------------- the win bot's plan

namespace {

// Where a defender stands at each of the next looks, and how unsure that is. It slides at a
// steady pace to stop just beside its pick-up (`target`), setting off a fixed wait after the
// group before it is reached and arriving about when its own group is; once it is seen moving
// its pace is known. `look`: seconds between two looks; `speed`: the runner's; `trackScale`: units
// of track per second of music (the time between two groups).
// `lastX`: where it stood at the last look (`wasMoving`: sliding already); `stillX`: where it
// stood before it set off; `frameX`: a frame ago, `frames` frames of the last one's length to a
// look; `since`: seconds since the last look. Returns whether it is sliding.
bool predictDefender(FramePlan::Group& g, float x, std::optional<float> lastX, bool wasMoving,
                     std::optional<float> stillX, std::optional<float> frameX, float frames,
                     float since, std::optional<float> target, float unsure, float previousZ,
                     float runnerZ, float speed, float trackScale, float look, int looks) {
    // What it moved since the last look, as a look's worth (looks need not be a look apart).
    float moved = lastX ? x - *lastX : 0.0f;
    const bool moving = std::abs(moved) > kStill && std::abs(moved) < 2.5f;
    if (moving && since > 0) moved *= look / since;
    // Its pace as seen since the last look. When it set off since, only the last part of the
    // time since moved it: its pace is its whole course over the time between the two groups
    // (where that heads the way it goes), or else its last frame's.
    if (moving && !wasMoving) {
        float even = 0;
        if (target && stillX && previousZ > -1e30f && g.z > previousZ) {
            const float course = std::max(look, (g.z - previousZ) / trackScale);
            even = (*target - *stillX) * look / course;
        }
        if (even != 0 && (even > 0) == (moved > 0))
            moved = even;
        else if (frames > 1 && frameX && std::abs(x - *frameX) > kStill / 2)
            moved = (x - *frameX) * frames;
    }
    g.defenderX[0] = x;
    g.spread[0] = 0;
    for (int j = 1; j <= looks; ++j) {
        const auto k = static_cast<size_t>(j);
        const float jf = static_cast<float>(j);
        float at = x, spread = 0.02f;
        if (!target) { // where it heads is not known: on as it goes
            at = x + moved * jf;
            spread += 0.05f * jf;
        } else if (std::abs(x - *target) < 0.12f) { // arrived
            at = x;
            spread += unsure / 2;
        } else if (moving) {
            at = (moved > 0) == (*target > x) ? advance(x, moved / look, jf * look, *target)
                                              : x + moved * jf;
            if (at == *target) spread += unsure;
            spread += 0.01f * jf;
        } else if (previousZ > -1e30f && g.z > previousZ) {
            // It sets off a fixed wait after the runner comes to the window of the group
            // before, and slides evenly over the time between the two groups; counted in
            // seconds from now. When the runner comes there is known as well as its place and
            // pace are (read from pixels): a few hundredths of a second either way.
            const float course = std::max(1e-3f, (g.z - previousZ) / trackScale);
            const float setOff = (previousZ - 1 - runnerZ) / speed + kSetOff;
            const float t = jf * look;
            auto along = [&](float from) {
                return x + (*target - x) * std::clamp((t - from) / course, 0.0f, 1.0f);
            };
            const float a = along(setOff - kSetOffUnsure), b = along(setOff + kSetOffUnsure);
            at = (a + b) / 2;
            spread += std::abs(a - b) / 2 + (std::abs(a - *target) < 1e-3f ? unsure : 0);
        } else { // when it sets off is not known: anywhere between here and its stop
            at = (x + *target) / 2;
            spread += std::abs(*target - x) / 2 + unsure;
        }
        g.defenderX[k] = at;
        g.spread[k] = spread;
    }
    return moving;
}

} // namespace

const AutoplayBot::Seen* AutoplayBot::SeenAtLastLook(const GameObject& object) const {
    for (const Seen& s : planSeen_)
        if (s.object == &object) return &s;
    return nullptr;
}

// The win bot looks a few times a second (every frame at long frames) and makes the first step
// of its plan over the time until its next look. Frames need not be alike (a window's frames
// come as the machine manages): the step is made by the clock, not by counting frames, and what
// it saw move between two looks is measured over the time that really passed between them.
float AutoplayBot::SteerByPlan(engine::Runtime& rt, float avatarX, float runnerZ, float range,
                               bool avoidPickups) {
    // The game seconds of the frame about to run: the finger set now holds where it is when that
    // frame reads it, at its end.
    const engine::Time& time = rt.time();
    const float dt = static_cast<float>(ComingFrame(time) * time.timeScale);
    const std::int64_t frame = time.frameCount;
    if (dt <= 0) { // the game is paused (a hint): nothing moves; look afresh once it goes on
        steeredFrame_ = -1;
        return avatarX;
    }
    const double now = time.time;
    if (steeredFrame_ != frame - 1) { // the first frame, or after a pause (a death): afresh
        planSeen_.clear();
        planLooked_ = false;
        // A revival resets every group, and each reset brings the defenders' stops closer:
        // until one is seen stop again, they stop as close as they ever do.
        if (diedOnce_) {
            stopGap_ = kClosestStop;
            stopSeen_ = false;
        }
    }
    steeredFrame_ = frame;
    const double frameEnds = now + dt;
    // It looks again once the step is made: the picture it sees is of the moment the step was
    // planned to end (or of a frame that ended a little later).
    if (!planLooked_ || now >= planAt_ + planLook_ - 1e-6) {
        const float look = std::max(kLookEvery, dt);
        const float since = planLooked_ ? static_cast<float>(now - planAt_) : 0.0f;
        planFrom_ = avatarX;
        planTo_ = PlanAhead(static_cast<float>(time.deltaTime), look, since, avatarX, runnerZ,
                            range, avoidPickups);
        planAt_ = now;
        planLook_ = look;
        planLooked_ = true;
    }
    const double share = std::clamp((frameEnds - planAt_) / planLook_, 0.0, 1.0);
    return planFrom_ + (planTo_ - planFrom_) * static_cast<float>(share);
}

float AutoplayBot::PlanAhead(float frame, float look, float since, float avatarX, float runnerZ,
                             float range, bool avoidPickups) {
    const float dt = frame;
    planSeenNow_.clear();
    auto see = [&](const GameObject& object, float x, float z) {
        planSeenNow_.push_back({&object, x, z});
    };
    // The runner's speed between the last two looks (it is nudged to keep in step).
    if (ControlMain* main = ControlMain::ins.get(); main && main->Player) {
        see(*main->Player, avatarX, runnerZ);
        const Seen* last = SeenAtLastLook(*main->Player);
        const float seen = last && since > 0 ? (runnerZ - last->z) / since : 0.0f;
        if (seen > 1 && seen < 4 * main->speedZ)
            planSpeed_ = seen;
        else if (planSpeed_ <= 0)
            planSpeed_ = std::max(1.0f, main->speedZ);
    }
    const float speed = std::max(1.0f, planSpeed_);
    const ControlMain* main = ControlMain::ins.get();
    const float trackScale = main && main->speedZ > 0 ? main->speedZ : speed;
    FramePlan& plan = plan_;
    const float step = speed * look;
    plan.x = avatarX;
    plan.z = runnerZ;
    plan.step = step;
    plan.range = range;
    plan.frames =
        std::clamp(static_cast<int>(std::ceil(kPlanSeconds / look)), 2, FramePlan::kMaxFrames);
    plan.reach = static_cast<float>(kHandSpeed) * static_cast<float>(engine::Screen::width()) *
                 look / PixelsPerUnit();
    plan.avoidPickups = avoidPickups;
    const float farZ = runnerZ + step * static_cast<float>(plan.frames) + 2;

    // The groups the plan reaches, by where they stand; a group passed stays in view until its
    // defender has stopped (0.2 s on), so how close beside its pick-up they stop is seen.
    planGroups_.clear();
    for (ResetEnemy* g : groups_) {
        std::optional<Sighting> at;
        for (const auto& c : g->enemy)
            if (c && (at = Look(*c, dt))) break;
        if (!at && g->star && g->star->childCount() > 0) at = Look(g->star->child(0), dt);
        if (at && at->z > runnerZ - 4.5f && at->z < farZ) planGroups_.emplace_back(at->z, g);
    }
    std::sort(planGroups_.begin(), planGroups_.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    if (planGroups_.size() > FramePlan::kMaxGroups) planGroups_.resize(FramePlan::kMaxGroups);
    // The plan's groups keep their storage from look to look (only ever more of them).
    if (plan.groups.size() < planGroups_.size()) plan.groups.resize(planGroups_.size());
    plan.count = static_cast<int>(planGroups_.size());
    for (size_t i = 0; i < planGroups_.size(); ++i) {
        const auto [z, group] = planGroups_[i];
        FramePlan::Group& g = plan.groups[i];
        g.z = z;
        g.characters.clear();
        g.pickup = g.shield = g.defender = false;
        int standing = 0;
        for (const auto& c : group->enemy) {
            const Enemy* e = c ? c->getComponent<Enemy>() : nullptr;
            if (!e || e->check || e->flown) continue;
            if (auto s = Look(*c, dt)) {
                see(*c, s->x, s->z);
                const Seen* last = SeenAtLastLook(*c);
                const float dz = last && std::abs(s->z - last->z) < 3 ? s->z - last->z : 0.0f;
                g.characters.push_back({s->x, s->z, dz});
                ++standing;
            }
        }
        g.god = standing >= 2; // a row of characters facing the runner
        GameObject* pickup =
            group->star && group->star->childCount() > 0 ? &group->star->child(0) : nullptr;
        const GameObject* root = &group->gameObject();
        auto remembered = std::find_if(pickupSeen_.begin(), pickupSeen_.end(),
                                       [root](const auto& p) { return p.first == root; });
        if (auto s = pickup ? Look(*pickup, dt) : std::nullopt) {
            g.pickup = !g.god;
            g.shield = pickup->name() != "star";
            g.pickupX = s->x;
            if (remembered == pickupSeen_.end())
                remembered = pickupSeen_.insert(pickupSeen_.end(), {root, s->x});
            else
                remembered->second = s->x;
        }
        if (g.god || group->enemy.empty() || !group->enemy[0]) continue;
        GameObject& defender = *group->enemy[0];
        const Enemy* e = defender.getComponent<Enemy>();
        if (!e || e->check || e->flown) continue;
        const std::optional<Sighting> d = Look(defender, dt);
        if (!d) continue;
        g.defender = true;
        std::optional<float> target;
        if (remembered != pickupSeen_.end())
            target = remembered->second + (d->x > remembered->second ? stopGap_ : -stopGap_);
        float previousZ = -std::numeric_limits<float>::max();
        for (float other : groupZs_)
            if (other < z - 0.5f) previousZ = std::max(previousZ, other);
        if (lastPassedZ_ < z - 0.5f) previousZ = std::max(previousZ, lastPassedZ_);
        const Seen* last = SeenAtLastLook(defender);
        std::optional<float> frameX;
        for (const Sighting& s : seen_)
            if (s.object == &defender) frameX = s.x;
        std::optional<float> lastX, stillX;
        if (last) {
            lastX = last->x;
            stillX = last->moving ? last->stillX : last->x;
        }
        const bool moving = predictDefender(g, d->x, lastX, last && last->moving, stillX, frameX,
                                            dt > 0 ? look / dt : 1.0f, since, target,
                                            stopSeen_ ? kStopSeenUnsure : kStopUnsure, previousZ,
                                            runnerZ, speed, trackScale, look, plan.frames);
        for (Seen& s : planSeenNow_)
            if (s.object == &defender) {
                s.moving = moving;
                s.stillX = moving && stillX ? *stillX : d->x;
            }
        // A defender that has just stopped shows how close beside its pick-up they stop now.
        if (last && last->moving && !moving && remembered != pickupSeen_.end()) {
            stopGap_ = std::clamp(std::abs(d->x - remembered->second), kClosestStop - 0.1f,
                                  kFirstStop + 0.1f);
            stopSeen_ = true;
        }
    }
    std::swap(planSeen_, planSeenNow_);
    return plan.next();
}
