// The autoplay bot: song list taps, in-run panels, steering (win and die; the person model
// steers for average).
//
// Sections (each opens with a "// ----" line):
//   options                parsing --bot's modes
//   frame                  taps and drags through the finger, scene changes, one call a frame
//   song list              scrolling to the song and tapping its play button
//   run                    tap to play, the revive offer, the result panel, replays
//   steering: win and die  where to stand for each group met, and the drag there
//   the win bot's plan     looks over the coming frames and the plan's search
#include "bot/autoplay.h"

#include "engine/runtime.h"
#include "engine/screen.h"
#include "engine/ui.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <limits>

using engine::GameObject;
using engine::Vec2;

namespace {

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

// ---------------------------------------------------------------- options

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

// ---------------------------------------------------------------- frame

AutoplayBot::AutoplayBot(AutoplayOptions options) : options_(std::move(options)) {
    options_.runs = std::max(1, options_.runs);
    // Room for a run noted a run (up to a long session's): noting one at the result panel then
    // allocates nothing in that frame.
    noted_.reserve(static_cast<size_t>(std::min(options_.runs, 1000)) + 1);
    // Room for every object a look can see (a god-mode screen shows a few dozen), in both the
    // kept and the new list, which are swapped at each look.
    constexpr std::size_t kMostSeenInALook = 256;
    planSeen_.reserve(kMostSeenInALook);
    planSeenNow_.reserve(kMostSeenInALook);
}

void AutoplayBot::Fail(std::string message) {
    if (failure_.empty()) failure_ = std::move(message);
}

double AutoplayBot::SceneSeconds(engine::Runtime& rt) const {
    return rt.time().unscaledTime - sceneStart_;
}

void AutoplayBot::Schedule(engine::Runtime& rt, std::vector<std::pair<Step, Vec2>> steps) {
    finger_.schedule(rt, std::move(steps));
    nextActionAt_ = SceneSeconds(rt) + kActionPause;
}

void AutoplayBot::Tap(engine::Runtime& rt, Vec2 at) {
    Schedule(rt, {{Step::Press, at}, {Step::Release, at}});
}

bool AutoplayBot::TapNamed(engine::Runtime& rt, const GameObject& root, const char* nameContains,
                           const char* nameExcludes) {
    if (!finger_.tapNamed(rt, root, nameContains, nameExcludes)) return false;
    nextActionAt_ = SceneSeconds(rt) + kActionPause;
    return true;
}

void AutoplayBot::MoveFinger(engine::Runtime& rt, float dx) {
    finger_.drag(rt, dx, 0.02f * pixelsPerUnit_);
}

void AutoplayBot::NewScene(const PlayView& view, engine::Runtime& rt) {
    sceneCounter_ = rt.sceneCounter();
    scene_ = view.screen;
    sceneStart_ = rt.time().unscaledTime;
    nextActionAt_ = 0;
    listTaps_ = 0;
    runResultNoted_ = false;
    runStarted_ = false;
    tappedPlay_ = false;
    diedOnce_ = false;
    continueTapped_ = false;
    perception_.clear();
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
    finger_.release(rt);
    if (scene_ == PlayView::Screen::Run) {
        botRunThisScene_ = botRunNext_;
        botRunNext_ = false;
    }
}

void AutoplayBot::operator()(const PlayView& view, engine::Runtime& rt) {
    if (finished_ || !failure_.empty()) {
        finger_.release(rt);
        return;
    }
    if (rt.sceneCounter() != sceneCounter_) NewScene(view, rt);
    pixelsPerUnit_ = view.run.pixelsPerUnit;
    if (finger_.stepScheduled(rt)) return;
    if (scene_ == PlayView::Screen::SongList)
        OnList(view.list, rt);
    else if (scene_ == PlayView::Screen::Run)
        OnRun(view, rt);
}

// ---------------------------------------------------------------- song list

void AutoplayBot::OnList(const PlayView::SongList& list, engine::Runtime& rt) {
    const double now = SceneSeconds(rt);
    if (now < kListSettle || now < nextActionAt_) return;
    if (!list.shown) return;
    const int song = options_.song.value_or(list.chosenSong);
    const std::optional<PlayView::SongEntry> entry = list.song(song);
    // A song still being made from a dropped file joins the list when it is made.
    if (!entry && list.songsBeingMade) return;
    if (!entry)
        return Fail("song " + std::to_string(song) + " is not in the catalogue (--song N picks " +
                    "another)");
    if (!entry->playable)
        return Fail("song " + std::to_string(song) + " \"" + entry->title +
                    "\" has no audio and cannot be played" +
                    (!entry->audioError.empty()   ? ": " + entry->audioError
                     : !entry->unplayable.empty() ? ": " + entry->unplayable
                                                  : "") +
                    (options_.song ? "" : " (--song N picks another)"));
    const float height = static_cast<float>(engine::Screen::height());
    // The list shows items only near the scroll position: a song further on is below the
    // screen, an earlier one above it.
    const PlayView::ShownItem* item = list.item(song);
    const GameObject* play = item ? item->play : nullptr;
    if (!play && song >= list.firstShown && song <= list.lastShown) return;

    // Scroll until the play button is well inside the screen, by dragging the list at its edge
    // (outside the items, so the drag presses no button).
    const Vec2 at =
        play ? engine::ScreenCentre(*play) : Vec2{0, song < list.firstShown ? 2 * height : -height};
    const float margin = 250.0f / 1280.0f * height; // a fifth of the screen, at any window size
    if (at.y < margin || at.y > height - margin) {
        const float dy = std::clamp(height / 2 - at.y, -height / 3, height / 3);
        const Vec2 from{4, height / 2};
        Schedule(rt,
                 {{Step::Press, from}, {Step::Move, {from.x, from.y + dy}}, {Step::Release, {}}});
        nextActionAt_ = now + 0.1;
        return;
    }
    // A locked song: the tap asks for the video; the next tap, once it is unlocked, plays.
    const bool locked = item->locked;
    if (listTaps_ >= kMaxListTaps)
        return Fail(locked ? "song " + std::to_string(song) +
                                 " is locked and no rewarded video unlocked it"
                           : "the song list did not start song " + std::to_string(song));
    Tap(rt, at);
    ++listTaps_;
    nextActionAt_ = now + (locked ? kRetryAfter / 2 : kRetryAfter);
    if (!locked) botRunNext_ = true;
}

// ---------------------------------------------------------------- run

// The result panel: notes the run once, then (after a look) goes home, replays or finishes.
void AutoplayBot::OnResult(const GameObject& panel, engine::Runtime& rt) {
    const double now = SceneSeconds(rt);
    finger_.release(rt);
    if (!runResultNoted_) {
        runResultNoted_ = true;
        resultSeenAt_ = now;
        noted_.push_back({botRunThisScene_});
        if (botRunThisScene_) ++botRuns_;
    }
    if (now - resultSeenAt_ < kResultLook || now < nextActionAt_) return;
    if (!botRunThisScene_) {
        if (!TapNamed(rt, panel, "home")) Fail("the result panel has no home button");
    } else if (botRuns_ < options_.runs) {
        if (TapNamed(rt, panel, "replay"))
            botRunNext_ = true;
        else
            Fail("the result panel has no replay button");
    } else {
        finished_ = true;
    }
    nextActionAt_ = now + kRetryAfter;
}

// The revive offer: one video is asked for; when it has not come after a while, the offer is
// declined, as a player does once the video fails.
void AutoplayBot::OnReviveOffer(const PlayView::Panels& panels, engine::Runtime& rt) {
    const double now = SceneSeconds(rt);
    const bool waitVideo =
        options_.revive && (!continueTapped_ || now - continueTappedAt_ < kVideoPatience);
    if (options_.revive && !continueTapped_) {
        if (TapNamed(rt, *panels.reviveOffer, "continue", "nothank")) {
            continueTapped_ = true;
            continueTappedAt_ = now;
        }
    } else if (!waitVideo && panels.noThanks) {
        if (!TapNamed(rt, *panels.noThanks, "")) Tap(rt, engine::ScreenCentre(*panels.noThanks));
    }
}

void AutoplayBot::OnRun(const PlayView& view, engine::Runtime& rt) {
    const PlayView::Panels& panels = view.panels;
    if (!panels.ready) return;
    if (panels.result) return OnResult(*panels.result, rt);
    // The tap-to-play panel; the run is on once it has gone after the bot tapped it.
    const GameObject* playPanel = panels.tapToPlay;
    if (tappedPlay_ && !playPanel && !finger_.scheduled()) runStarted_ = true;
    const bool offer = panels.reviveOffer != nullptr, goOn = panels.goOn != nullptr;
    if (panels.ballLost || offer || goOn) diedOnce_ = diedOnce_ || runStarted_;
    if (runStarted_ && !offer && !goOn && !panels.ballLost) { // running: steer
        if (options_.mode == AutoplayOptions::Mode::Average) return SteerAsPerson(rt);
        return Steer(view.run, rt);
    }
    finger_.release(rt);
    const double now = SceneSeconds(rt);
    if (now < nextActionAt_) return;
    if (goOn) { // tap to go on after the revive video
        if (!TapNamed(rt, *panels.goOn, "")) Tap(rt, engine::ScreenCentre(*panels.goOn));
        return;
    }
    if (offer) return OnReviveOffer(panels, rt);
    if (runStarted_) return; // dead: the panels above take it from here
    if (playPanel) {         // waiting for the run to start
        if (!TapNamed(rt, *playPanel, "")) Tap(rt, engine::ScreenCentre(*playPanel));
        nextActionAt_ = now + 2.0; // tapped again if the run has not started by then
        tappedPlay_ = true;
    }
}

namespace {

// The rules of an aim at one group: where the avatar may stand, and what a place costs.
struct AimRules {
    const AutoplayBot::GroupView& g;
    AutoplayBot::Intent intent;
    float current, range;
    float lo = std::min(g.defenderFrom, g.defenderTo), hi = std::max(g.defenderFrom, g.defenderTo);

    int side(float x) const { return x < lo ? -1 : x > hi ? 1 : 0; }
    bool clear(float x, float clearance) const {
        return (!g.defender || distanceTo(x, lo, hi) >= clearance) &&
               (!g.followingSoon || std::abs(x - g.followingX) >= kClearanceHold);
    }
    // Standing in the way of the group after costs a move later: it is avoided where it can be.
    float cost(float x) const {
        return std::abs(x - current) +
               (g.following && std::abs(x - g.followingX) < kClearance ? 3.0f : 0.0f);
    }
    // The avatar may cross the defender's path only if it is across before the group is met.
    bool reachable(float x) const {
        return !g.defender || side(x) == side(current) ||
               std::abs(x - current) <= g.sidewaysSpeed * (g.untilWindow - g.frame);
    }
    bool forbidden(float x) const {
        return g.pickup && intent == AutoplayBot::Intent::AvoidPickup &&
               std::abs(x - g.pickupX) <= 2.1f;
    }

    // Whether the pick-up can be taken from `x` and the defender then escaped.
    bool takesFrom(float x) const {
        if (std::abs(x) > range || !reachable(x)) return false;
        if (!g.defender) return true;
        if (distanceTo(x, g.defenderFrom, g.defenderEntryEnd) < kEntryClear) return false;
        // Without a late dodge the place must stay clear for the whole window.
        if (!g.lateDodge && !clear(x, kClearance)) return false;
        const int at = side(x);
        if (at == 0) return false;
        const float escape = at < 0 ? std::min(x, lo - kClearance) : std::max(x, hi + kClearance);
        return std::abs(escape) <= range && std::abs(escape - x) <= kEscape;
    }
    // The perfect zone first, then (a star) the good zone; on the side away from the defender
    // first. The pick-up is taken as the window opens, so the defender need only be clear
    // there and then; a late dodge to clear ground on the same side follows.
    std::optional<float> pickupPlace() const {
        const float away = g.defender && g.defenderTo > g.pickupX ? -1.0f : 1.0f;
        for (float reach : {1.0f, g.shield ? 1.0f : 1.95f})
            for (float d = 0; d <= reach + 1e-4f; d += kSearchStep)
                for (float s : {away, -away})
                    if (takesFrom(g.pickupX + s * d)) return g.pickupX + s * d;
        return std::nullopt;
    }
    // The nearest clear place; one that takes an unwanted pick-up only when nothing else is.
    std::optional<float> nearestClear() const {
        for (bool avoid : {true, false}) {
            std::optional<float> best;
            float bestCost = std::numeric_limits<float>::max();
            for (float x = -range; x <= range + 1e-4f; x += kSearchStep)
                if (clear(x, kClearance) && reachable(x) && !(avoid && forbidden(x)) &&
                    cost(x) < bestCost) {
                    bestCost = cost(x);
                    best = x;
                }
            if (best) return best;
        }
        return std::nullopt;
    }
    // Nowhere is clear: as far from the defender as the range allows, on the side it is on.
    float farthest() const {
        const int s = side(current) != 0 ? side(current) : ((lo + hi) / 2 > 0 ? -1 : 1);
        return s < 0 ? -range : range;
    }
};

} // namespace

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
    const AimRules rules{.g = g, .intent = intent, .current = current, .range = range};
    if (g.pickup && intent == Intent::TakePickup)
        if (const std::optional<float> at = rules.pickupPlace()) return *at;
    // Where it stands is good enough while the group is met: no last-moment moves.
    if (g.committed && rules.clear(current, kClearanceHold) && !rules.forbidden(current))
        return current;
    if (const std::optional<float> at = rules.nearestClear()) return *at;
    return rules.farthest();
}

// ---------------------------------------------------------------- steering: win and die

AutoplayBot::Ahead AutoplayBot::SeeGroups(const PlayView::Run& run, float runnerZ) {
    // The groups on screen; the one met next is the nearest not yet passed. A group seen go
    // behind the runner has been met.
    Ahead a;
    a.nextZ = a.afterZ = std::numeric_limits<float>::max();
    aheadNow_.clear();
    std::vector<float>& zs = groupZs_;
    zs.clear();
    for (const PlayView::Group& g : run.groupsInUse()) {
        std::optional<Sighting> at;
        for (const PlayView::Character& c : g.characters)
            if ((at = perception_.look(c.drawn))) break;
        if (!at && g.hasPickup) at = perception_.look(g.pickup);
        const bool wasAhead = std::find(ahead_.begin(), ahead_.end(), g.id) != ahead_.end();
        if (!at) {
            if (wasAhead && g.active) aheadNow_.push_back(g.id); // out of sight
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
        aheadNow_.push_back(g.id);
        if (at->z < a.nextZ) {
            a.after = a.next;
            a.afterZ = a.nextZ;
            a.nextZ = at->z;
            a.next = &g;
        } else if (at->z < a.afterZ) {
            a.after = &g;
            a.afterZ = at->z;
        }
    }
    std::swap(ahead_, aheadNow_);
    a.previousZ = -std::numeric_limits<float>::max();
    for (float z : zs)
        if (z < a.nextZ - 0.5f) a.previousZ = std::max(a.previousZ, z);
    if (lastPassedZ_ < a.nextZ - 0.5f) a.previousZ = std::max(a.previousZ, lastPassedZ_);
    return a;
}

// The defender of the next group, seen at `s`: where it will stand while the group is met.
void AutoplayBot::ViewDefender(const Sighting& s, const Ahead& ahead, float runnerZ, float speed,
                               float dt, float untilStart, float untilEnd) {
    GroupView& view = view_;
    const float nextZ = ahead.nextZ, previousZ = ahead.previousZ;
    view.defender = true;
    // It slides towards the pick-up and stops just beside it, on its own side.
    const float target =
        view.pickup ? view.pickupX + (s.x > view.pickupX ? kTargetNearPickup : -kTargetNearPickup)
                    : s.x;

    // Its course: it sets off 0.2 s after the runner comes to the window of the
    // group before and slides at a steady pace over the time between the two, to
    // stop 0.2 s after the runner comes to this one.
    std::function<float(float)> at; // where it stands t seconds from now
    const float x = s.x, vx = s.vx;
    if (previousZ > -1e30f && nextZ > previousZ) {
        const float approach = (nextZ - previousZ) / speed;
        const float reached = (previousZ - kWindow - runnerZ) / speed;
        const float setOff = reached + kSetOff;
        const float arrive = setOff + approach;
        const float from = std::max(0.0f, setOff);
        at = [=](float t) {
            if (arrive <= 0) return x; // it has stopped
            return x + (target - x) * std::clamp((t - from) / (arrive - from), 0.0f, 1.0f);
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

void AutoplayBot::ViewGroup(const Ahead& ahead, float runnerZ, float speed, float dt) {
    const PlayView::Group& next = *ahead.next;
    const float nextZ = ahead.nextZ;
    GroupView& view = view_;
    view.clear();
    const float untilStart = std::max(0.0f, (nextZ - kWindow - runnerZ) / speed);
    const float untilEnd = std::max(0.0f, (nextZ + kWindow - runnerZ) / speed);
    int standing = 0;
    for (const PlayView::Character& c : next.characters) {
        if (!c.standing) continue; // down or flying away
        if (auto s = perception_.look(c.drawn)) {
            view.characters.push_back(s->x);
            ++standing;
        }
    }
    view.godLayout = standing >= 2; // a row of characters facing the runner
    if (auto s = next.hasPickup ? perception_.look(next.pickup) : std::nullopt) {
        view.pickup = true;
        view.shield = next.shield;
        view.pickupX = s->x;
    }
    const PlayView::Character* defender = next.characters.empty() ? nullptr : &next.characters[0];
    if (!view.godLayout && defender && defender->standing)
        if (auto s = perception_.look(defender->drawn))
            ViewDefender(*s, ahead, runnerZ, speed, dt, untilStart, untilEnd);
    // A group that follows closely (a long frame or a short gap) is met almost at once:
    // its defender, as it stands, is kept clear of too.
    const float afterIn = (ahead.afterZ - kWindow - runnerZ) / speed;
    if (ahead.after && afterIn < kLookAheadSeconds && !ahead.after->characters.empty()) {
        const PlayView::Character& d = ahead.after->characters[0];
        if (d.standing && !d.godRow)
            if (auto s = perception_.look(d.drawn)) {
                view.followingSoon = afterIn < kFollowSeconds;
                view.following = true;
                view.followingX = s->x;
            }
    }
    view.committed = untilStart < kCommitSeconds;
    view.lateDodge = true;
    view.untilWindow = untilStart;
    view.frame = dt;
    view.sidewaysSpeed = static_cast<float>(kHandSpeed) *
                         static_cast<float>(engine::Screen::width()) / pixelsPerUnit_;
}

AutoplayBot::Intent AutoplayBot::ChooseIntent(const Ahead& ahead, float runnerZ) const {
    if (options_.mode != AutoplayOptions::Mode::Die || diedOnce_) return Intent::TakePickup;
    // Dies with K beats reached: on the defender met K-th (the first for K = 0 and 1; for 1
    // only once its beat has been reached, by coming at it from the side).
    const int target = std::max(0, options_.dieBeat - 1);
    const bool late = options_.dieBeat == 1;
    if (groupsPassed_ == target && (!late || runnerZ > ahead.nextZ - 0.9f))
        return Intent::HitDefender;
    return Intent::AvoidPickup;
}

void AutoplayBot::Steer(const PlayView::Run& run, engine::Runtime& rt) {
    if (!run.on) return;
    run_ = &run;
    // Perceive: the runner, then the groups.
    const float dt = static_cast<float>(rt.time().deltaTime);
    perception_.nextFrame(run, dt);
    const std::optional<Sighting> me = perception_.look(run.runner);
    if (!me) return;
    const float avatarX = me->x, runnerZ = me->z;
    // The runner's forward speed as seen over the last frame (it is nudged to keep in step).
    if (dt > 0 && runnerSeen_) runnerSpeed_ = (runnerZ - lastRunnerZ_) / dt;
    lastRunnerZ_ = runnerZ;
    runnerSeen_ = true;
    const float speed = std::max(1.0f, runnerSpeed_ > 0 ? runnerSpeed_ : run.trackSpeed);
    const Ahead ahead = SeeGroups(run, runnerZ);

    // Decide: where the avatar should stand.
    const float range = std::max(0.0f, run.sideRange - 0.01f);
    float desired = avatarX;
    if (ahead.next) {
        const Intent intent = ChooseIntent(ahead, runnerZ);
        // At long frames the win bot plans over the next looks (a frame's whole path is tested);
        // the aim at the next group alone serves the death asked for (only it reads the view).
        if (intent != Intent::HitDefender) {
            desired = SteerByPlan(rt, avatarX, runnerZ, range, intent == Intent::AvoidPickup);
        } else {
            ViewGroup(ahead, runnerZ, speed, dt);
            desired = AimFor(view_, intent, avatarX, range);
        }
    }

    // Act: drag there, at most as fast as a hand.
    const double frame = ComingFrame(rt.time());
    const float limit =
        static_cast<float>(kHandSpeed * static_cast<double>(engine::Screen::width()) * frame);
    MoveFinger(rt, std::clamp((desired - avatarX) * pixelsPerUnit_, -limit, limit));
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
    MoveFinger(rt, static_cast<float>(hand_.step((*aim - me->x) * pixelsPerUnit_, frame, width)));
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
                     float runnerZ, float speed, float trackScale, float look, int looks,
                     std::optional<float> closest) {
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
    const bool onTo =
        moving && closest && (moved > 0) == (*closest > x) && std::abs(*closest - x) > 1e-3f;
    for (int j = 1; j <= looks; ++j) {
        const auto k = static_cast<size_t>(j);
        const float jf = static_cast<float>(j);
        float at = x, spread = 0.02f;
        if (!target) { // where it heads is not known: on as it goes
            at = x + moved * jf;
            spread += 0.05f * jf;
        } else if (std::abs(x - *target) < 0.12f && !(moving && onTo)) { // arrived
            at = x;
            spread += unsure / 2;
        } else if (moving) {
            at = (moved > 0) == (*target > x) ? advance(x, moved / look, jf * look, *target)
                                              : x + moved * jf;
            if (at == *target) spread += unsure;
            spread += 0.01f * jf;
            // Still sliding its way at its stop: it may go on to the closest stop there is.
            if (onTo) {
                const float on = advance(x, moved / look, jf * look, *closest);
                spread += std::abs(on - at) / 2;
                at = (at + on) / 2;
            }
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

const AutoplayBot::Seen* AutoplayBot::SeenAtLastLook(std::uintptr_t id) const {
    for (const Seen& s : planSeen_)
        if (s.id == id) return &s;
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

// The runner's speed between the last two looks (it is nudged to keep in step).
void AutoplayBot::SeeRunner(const PlayView::Run& run, float avatarX, float runnerZ, float since) {
    planSeenNow_.push_back({run.runner.id, avatarX, runnerZ});
    const Seen* last = SeenAtLastLook(run.runner.id);
    const float seen = last && since > 0 ? (runnerZ - last->z) / since : 0.0f;
    if (seen > 1 && seen < 4 * run.trackSpeed)
        planSpeed_ = seen;
    else if (planSpeed_ <= 0)
        planSpeed_ = std::max(1.0f, run.trackSpeed);
}

// The groups the plan reaches, by where they stand; a group passed stays in view until its
// defender has stopped (0.2 s on), so how close beside its pick-up they stop is seen.
void AutoplayBot::GatherPlanGroups(const PlayView::Run& run, float runnerZ, float farZ) {
    planGroups_.clear();
    for (const PlayView::Group& g : run.groupsInUse()) {
        std::optional<Sighting> at;
        for (const PlayView::Character& c : g.characters)
            if ((at = perception_.look(c.drawn))) break;
        if (!at && g.hasPickup) at = perception_.look(g.pickup);
        if (at && at->z > runnerZ - 4.5f && at->z < farZ) planGroups_.emplace_back(at->z, &g);
    }
    std::sort(planGroups_.begin(), planGroups_.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    if (planGroups_.size() > FramePlan::kMaxGroups) planGroups_.resize(FramePlan::kMaxGroups);
}

// One group as the plan takes it: its standing characters (a god row when two or more stand)
// and its pick-up, remembered once seen (its defender still heads there once it is taken).
// Where the pick-up was last seen, if it has been.
std::optional<float> AutoplayBot::SeeGroup(FramePlan::Group& g, float z,
                                           const PlayView::Group& group) {
    g.z = z;
    g.characters.clear();
    g.pickup = g.shield = g.defender = false;
    int standing = 0;
    for (const PlayView::Character& c : group.characters) {
        if (!c.standing) continue;
        if (auto s = perception_.look(c.drawn)) {
            planSeenNow_.push_back({c.drawn.id, s->x, s->z});
            const Seen* last = SeenAtLastLook(c.drawn.id);
            const float dz = last && std::abs(s->z - last->z) < 3 ? s->z - last->z : 0.0f;
            g.characters.push_back({s->x, s->z, dz});
            ++standing;
        }
    }
    g.god = standing >= 2; // a row of characters facing the runner
    const std::uintptr_t root = group.id;
    auto remembered = std::find_if(pickupSeen_.begin(), pickupSeen_.end(),
                                   [root](const auto& p) { return p.first == root; });
    if (auto s = group.hasPickup ? perception_.look(group.pickup) : std::nullopt) {
        g.pickup = !g.god;
        g.shield = group.shield;
        g.pickupX = s->x;
        if (remembered == pickupSeen_.end())
            remembered = pickupSeen_.insert(pickupSeen_.end(), {root, s->x});
        else
            remembered->second = s->x;
    }
    if (remembered == pickupSeen_.end()) return std::nullopt;
    return remembered->second;
}

// A group's defender: where it stands at each of the next looks, and how close beside its
// pick-up defenders stop now, once one is seen stop.
void AutoplayBot::SeeDefender(FramePlan::Group& g, const PlayView::Group& group, const LookAt& at,
                              std::optional<float> pickupX) {
    if (g.god || group.characters.empty()) return;
    const PlayView::Character& defender = group.characters[0];
    if (!defender.standing) return;
    const std::optional<Sighting> d = perception_.look(defender.drawn);
    if (!d) return;
    g.defender = true;
    std::optional<float> target, closest; // where it stops, as last seen, and at the closest
    if (pickupX) {
        const float side = d->x > *pickupX ? 1.0f : -1.0f;
        target = *pickupX + side * stopGap_;
        closest = *pickupX + side * kClosestStop;
    }
    float previousZ = -std::numeric_limits<float>::max();
    for (float other : groupZs_)
        if (other < g.z - 0.5f) previousZ = std::max(previousZ, other);
    if (lastPassedZ_ < g.z - 0.5f) previousZ = std::max(previousZ, lastPassedZ_);
    const Seen* last = SeenAtLastLook(defender.drawn.id);
    const std::optional<float> frameX = perception_.lastFrameX(defender.drawn.id);
    std::optional<float> lastX, stillX;
    if (last) {
        lastX = last->x;
        stillX = last->moving ? last->stillX : last->x;
    }
    const bool moving = predictDefender(
        g, d->x, lastX, last && last->moving, stillX, frameX, at.dt > 0 ? at.look / at.dt : 1.0f,
        at.since, target, stopSeen_ ? kStopSeenUnsure : kStopUnsure, previousZ, at.runnerZ,
        at.speed, at.trackScale, at.look, plan_.frames, closest);
    for (Seen& s : planSeenNow_)
        if (s.id == defender.drawn.id) {
            s.moving = moving;
            s.stillX = moving && stillX ? *stillX : d->x;
        }
    // A defender that has just stopped shows how close beside its pick-up they stop now.
    if (last && last->moving && !moving && pickupX) {
        stopGap_ = std::clamp(std::abs(d->x - *pickupX), kClosestStop - 0.1f, kFirstStop + 0.1f);
        stopSeen_ = true;
    }
}

float AutoplayBot::PlanAhead(float frame, float look, float since, float avatarX, float runnerZ,
                             float range, bool avoidPickups) {
    const PlayView::Run& run = *run_;
    planSeenNow_.clear();
    SeeRunner(run, avatarX, runnerZ, since);
    const float speed = std::max(1.0f, planSpeed_);
    const LookAt at{.dt = frame,
                    .look = look,
                    .since = since,
                    .runnerZ = runnerZ,
                    .speed = speed,
                    .trackScale = run.trackSpeed > 0 ? run.trackSpeed : speed};
    FramePlan& plan = plan_;
    const float step = speed * look;
    plan.x = avatarX;
    plan.z = runnerZ;
    plan.step = step;
    plan.range = range;
    plan.frames =
        std::clamp(static_cast<int>(std::ceil(kPlanSeconds / look)), 2, FramePlan::kMaxFrames);
    plan.reach = static_cast<float>(kHandSpeed) * static_cast<float>(engine::Screen::width()) *
                 look / pixelsPerUnit_;
    plan.avoidPickups = avoidPickups;
    GatherPlanGroups(run, runnerZ, runnerZ + step * static_cast<float>(plan.frames) + 2);
    // The plan's groups keep their storage from look to look (only ever more of them).
    if (plan.groups.size() < planGroups_.size()) plan.groups.resize(planGroups_.size());
    plan.count = static_cast<int>(planGroups_.size());
    for (size_t i = 0; i < planGroups_.size(); ++i) {
        const auto [z, group] = planGroups_[i];
        FramePlan::Group& g = plan.groups[i];
        SeeDefender(g, *group, at, SeeGroup(g, z, *group));
    }
    std::swap(planSeen_, planSeenNow_);
    return plan.next();
}
