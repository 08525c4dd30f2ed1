// The autoplay bot's plan over long frames: a search over where the avatar stands at each of the
// next looks, frame by frame from the last one planned back to now.
#include "bot/autoplay_plan.h"

#include "engine/swept_zone.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

namespace {

constexpr float kUnsure = 0.08f;      // units a place along the track may be off as seen
constexpr float kMargin = 0.1f;       // sideways margin kept from a defender (predicted)
constexpr float kComfort = 0.3f;      // a further margin kept where it costs nothing ...
constexpr float kComfortCost = 0.25f; // ... and what giving it up costs
constexpr float kMoveCost = 0.02f;    // per unit moved: no move without a reason ...
constexpr float kJumpCost = 0.004f;   // ... and per unit squared: a long move early, not a leap
float moveCost(float move) {
    return (kMoveCost + kJumpCost * move) * move;
}
constexpr float kPerfectPoints = 2, kGoodPoints = 1, kShieldPoints = 4, kSmashPoints = 1;
constexpr float kAvoidedPickup = -5; // a pick-up taken that was to be left
constexpr float kLaterDeath = 10;    // a death further on is better (the plan is redone)
constexpr float kFar = 1e9f;
// The coarse search's places are this many places apart (a unit); the finer ones then go this
// many apart, this many either side of the best route found, up to kPasses times each.
constexpr int kCoarse = 10;
struct Finer {
    int stride, half;
};
constexpr int kPasses = 3;
constexpr float kInsidePerfect = 0.85f; // a place this far from a pick-up is in its perfect zone
constexpr float kBeyond = 0.05f;        // ... and this far beyond a defender's margin is clear
constexpr float kNearCeiling = 0.2f;    // a plan this close to the best there can be is kept
constexpr std::array<Finer, 2> kFiner{{{.stride = 3, .half = 9}, {.stride = 1, .half = 2}}};

} // namespace

struct FramePlan::Outcome {
    bool death = false;
    bool close = false; // inside the comfort margin of a defender
    float smash = 0;
    std::array<int, kMaxGroups> grade{}; // per group: 0 nothing, 1 good, 2 perfect
};

// The groups tested in a frame: a group becomes the one met once the runner is less than a unit
// before it, and stays so until the next group is reached (that frame tests it still). `unsure`
// widens the frames counted, for the test of danger.
namespace {
bool tested(float za, float zb, float groupZ, float nextZ, float unsure) {
    return zb > groupZ - 1 - unsure && za <= nextZ - 1 + unsure;
}

// A place this much beyond a zone's edge stays beyond it wherever the sweep is computed
// along the way (rounding is a few millionths at these distances): such a pair meets nothing.
constexpr float kClear = 1e-3f;

signed char sideClear(float rel, float half) {
    return rel > half + kClear ? 1 : rel < -half - kClear ? -1 : 0;
}

// Whether an object whose distance ahead goes from z0 to z1 over the frame stays wholly before
// or behind a zone of that depth.
bool aside(float z0, float z1, float halfZ) {
    return std::min(z0, z1) > halfZ + kClear || std::max(z0, z1) < -halfZ - kClear;
}

// The share of a frame over which an object whose distance ahead goes from z0 to z1 is level
// with a zone of that depth, widened well past the rounding of the sweep's own clip.
void level(float z0, float z1, float halfZ, float& t0, float& t1) {
    const float d = z1 - z0;
    if (std::abs(d) < 1e-6f) return; // the whole frame
    const float a = (-halfZ - z0) / d, b = (halfZ - z0) / d;
    constexpr float kWiden = 1e-3f;
    t0 = std::max(0.0f, std::min(a, b) - kWiden);
    t1 = std::min(1.0f, std::max(a, b) + kWiden);
}

constexpr float kSmashHalfZ = 1.5f, kSmashHalfX = 2.5f;
constexpr float kPickupSlack = 0.03f; // the avatar's place is read from pixels

} // namespace

// The fine places across the track, and the search's storage (kept from look to look: steady
// play allocates nothing).
void FramePlan::setUp() {
    const int n = std::max(2, static_cast<int>(std::ceil(2 * range / kGrid)) + 1);
    const auto size = static_cast<size_t>(n);
    if (xs_.capacity() < size) {
        constexpr size_t kTests = 64;
        for (Frame& f : frames_)
            f.tests.reserve(kTests);
        for (std::vector<int>& layer : layers_)
            layer.reserve(size + 4);
        route_.reserve(kMaxFrames);
        lastRoute_.reserve(kMaxFrames);
    }
    xs_.resize(size);
    for (int i = 0; i < n; ++i)
        xs_[static_cast<size_t>(i)] =
            -range + 2 * range * static_cast<float>(i) / static_cast<float>(n - 1);
    value_.resize(size * 2);
    nextValue_.resize(size * 2);
    choice_.resize(static_cast<size_t>(kMaxFrames) * size * 2);
}

// The place nearest `at`.
int FramePlan::placeOf(float at) const {
    const int last = places() - 1;
    const float share = (at + range) / (2 * range);
    return std::clamp(static_cast<int>(std::lround(share * static_cast<float>(last))), 0, last);
}

// Keeps a test unless its object stays before or behind the zone all frame; notes where it
// may be level with the zone and which places stand clear of it on either side.
void FramePlan::keep(Test t, float depth, std::vector<Test>& into) const {
    if (aside(t.z0, t.z1, depth)) return;
    level(t.z0, t.z1, depth, t.t0, t.t1);
    // sideClear(objectX - place) goes 1, 0, -1 as the places go left to right.
    const auto bound = [this, &t](float objectX, signed char beyond) {
        const auto at = std::partition_point(xs_.begin(), xs_.end(), [&](float place) {
            return beyond > 0 ? sideClear(objectX - place, t.half) == 1
                              : sideClear(objectX - place, t.half) != -1;
        });
        return static_cast<int>(at - xs_.begin());
    };
    t.leftFrom = bound(t.x0, 1);
    t.rightFrom = bound(t.x0, -1);
    t.leftTo = bound(t.x1, 1);
    t.rightTo = bound(t.x1, -1);
    into.push_back(t);
}

void FramePlan::prepare(int frame) {
    Frame& f = frames_[static_cast<size_t>(frame)];
    f.tests.clear();
    f.carried = carried(frame);
    const float za = z + step * static_cast<float>(frame), zb = za + step;
    const int n = used();
    const float halfZ = 1 + slack_ * kUnsure;
    for (int i = 0; i < n; ++i) {
        const Group& g = groups[static_cast<size_t>(i)];
        const float nextZ = i + 1 < n ? groups[static_cast<size_t>(i) + 1].z : kFar;
        if (g.god) { // every god row ahead is tested, whichever group is current
            for (const Character& c : g.characters) {
                const float cz = c.z + c.dz * static_cast<float>(frame);
                const Test t{.kind = Test::Kind::Smash,
                             .group = i,
                             .x0 = c.x,
                             .x1 = c.x,
                             .z0 = cz - za,
                             .z1 = cz + c.dz - zb,
                             .half = kSmashHalfX};
                keep(t, kSmashHalfZ, f.tests);
            }
            continue;
        }
        if (g.pickup && tested(za, zb, g.z, nextZ, 0)) {
            const Test t{.kind = g.shield ? Test::Kind::Shield : Test::Kind::Star,
                         .group = i,
                         .x0 = g.pickupX,
                         .x1 = g.pickupX,
                         .z0 = g.z - za,
                         .z1 = g.z - zb,
                         .half = (g.shield ? 1 : 2) - kPickupSlack};
            keep(t, 1, f.tests);
        }
        if (!g.defender || !tested(za, zb, g.z, nextZ, kUnsure)) continue;
        const auto k = static_cast<size_t>(frame);
        const float half = 2 + slack_ * (kMargin + std::max(g.spread[k], g.spread[k + 1]));
        const Test t{.kind = Test::Kind::Defender,
                     .group = i,
                     .x0 = g.defenderX[k],
                     .x1 = g.defenderX[k + 1],
                     .z0 = g.z - za,
                     .z1 = g.z - zb,
                     .half = half + kComfort,
                     .death = half};
        keep(t, halfZ, f.tests);
    }
    // The defenders first: a move that meets one needs no other test (the order of the rest
    // changes nothing: each sets its own group's grade, and smashes add whole points).
    std::partition(f.tests.begin(), f.tests.end(),
                   [](const Test& t) { return t.kind == Test::Kind::Defender; });
}

// What the move from `from` (the place `fromPlace`, or -1 for another) to the place `toPlace`
// (at `to`) meets in frame `f`; whether it meets anything.
bool FramePlan::outcome(float from, int fromPlace, int toPlace, float to, const Frame& f,
                        Outcome& out) const {
    out = Outcome{};
    bool met = false;
    for (const Test& t : f.tests) {
        const signed char side = fromPlace < 0              ? sideClear(t.x0 - from, t.half)
                                 : fromPlace < t.leftFrom   ? 1
                                 : fromPlace >= t.rightFrom ? -1
                                                            : 0;
        const signed char sideTo = toPlace < t.leftTo ? 1 : toPlace >= t.rightTo ? -1 : 0;
        if (side != 0 && side == sideTo) continue;
        const engine::Vec3 a{t.x0 - from, 0, t.z0}, b{t.x1 - to, 0, t.z1};
        // Beside the zone all the while the object is level with it: nothing met.
        const signed char early = sideClear(a.x + (b.x - a.x) * t.t0, t.half);
        if (early != 0 && early == sideClear(a.x + (b.x - a.x) * t.t1, t.half)) continue;
        const auto grade = static_cast<size_t>(t.group);
        switch (t.kind) {
        case Test::Kind::Smash:
            if (SweptZone{.halfZ = kSmashHalfZ, .halfX = kSmashHalfX}.met(a, b)) {
                out.smash += kSmashPoints;
                met = true;
            }
            break;
        // A star is graded where the path first comes within two units of it; the shield is
        // taken only inside one.
        case Test::Kind::Shield:
            if (SweptZone{.halfZ = 1, .halfX = 1 - kPickupSlack, .inclusiveX = true}.met(a, b)) {
                out.grade[grade] = 2;
                met = true;
            }
            break;
        case Test::Kind::Star:
            if (const auto at =
                    SweptZone{.halfZ = 1, .halfX = 2 - kPickupSlack, .inclusiveX = true}.entry(a,
                                                                                               b)) {
                out.grade[grade] = std::abs(at->x) <= 1 - kPickupSlack ? 2 : 1;
                met = true;
            }
            break;
        case Test::Kind::Defender: {
            // Over a step the defender goes from where it stands as the step begins to where
            // it stands as it ends, as the game tests each frame.
            const float halfZ = 1 + slack_ * kUnsure;
            if (SweptZone{.halfZ = halfZ, .halfX = t.death}.met(a, b)) {
                out.death = true; // a death is all that counts of the move
                return true;
            }
            if (SweptZone{.halfZ = halfZ, .halfX = t.half}.met(a, b)) {
                out.close = true;
                met = true;
            }
            break;
        }
        }
    }
    return met;
}

// The group whose pick-up may be tested both in this frame and the next (so whether it was
// taken carries over), or -1.
int FramePlan::carried(int frame) const {
    const float za = z + step * static_cast<float>(frame), zb = za + step;
    const int n = used();
    int carry = -1;
    for (int i = 0; i < n; ++i) {
        const Group& g = groups[static_cast<size_t>(i)];
        const float nextZ = i + 1 < n ? groups[static_cast<size_t>(i) + 1].z : kFar;
        if (!g.god && g.pickup && tested(za, zb, g.z, nextZ, 0) &&
            tested(zb, zb + step, g.z, nextZ, 0))
            carry = i;
    }
    return carry;
}

// The points of one frame's move that met something, given whether the carried pick-up was
// taken before (`flag`); sets whether the one carried on is taken after it.
float FramePlan::points(const Outcome& out, int carryIn, int carryOut, int flag,
                        int& flagOut) const {
    float p = 0;
    bool outTaken = carryOut >= 0 && carryOut == carryIn && flag;
    for (size_t i = 0; i < out.grade.size(); ++i) {
        const int grade = out.grade[i];
        if (grade == 0 || (static_cast<int>(i) == carryIn && flag)) continue;
        if (avoidPickups)
            p += kAvoidedPickup;
        else
            p += grade == 2 ? (groups[i].shield ? kShieldPoints : kPerfectPoints) : kGoodPoints;
        if (static_cast<int>(i) == carryOut) outTaken = true;
    }
    flagOut = outTaken ? 1 : 0;
    return p + out.smash - (out.close ? kComfortCost : 0);
}

float FramePlan::next() {
    lastRoute_.assign(route_.begin(), route_.end());
    setUp();
    slack_ = 1;
    prepareAll();
    // Nothing new seen: the last look's plan, a look on, is still the best.
    if (sameAsLastLook()) {
        route_.erase(route_.begin());
        route_.push_back(route_.back());
        best_ = valueOf(route_);
        if (safe()) {
            remember();
            return route_.front();
        }
    }
    // With the margins kept from the defenders; where every plan then meets one, with less of
    // them, down to none (the nearest the prediction allows). A safe plan the coarse search
    // finds is refined; only where it finds none are all places searched.
    for (float slack : {1.0f, 0.5f, 0.0f}) {
        if (slack != slack_) {
            slack_ = slack;
            prepareAll();
        }
        if (refined() || searchAll()) {
            remember();
            return route_.empty() ? x : route_.front();
        }
    }
    slack_ = 1; // none escapes: the plan that meets one latest
    prepareAll();
    searchAll();
    remember();
    return route_.empty() ? x : route_.front();
}

void FramePlan::prepareAll() {
    for (int frame = 0; frame < horizon(); ++frame)
        prepare(frame);
}

void FramePlan::remember() {
    last_.planned = safe() && slack_ == 1 && !route_.empty();
    last_.x = x;
    last_.z = z;
    last_.step = step;
    last_.reach = reach;
    last_.range = range;
    last_.frames = horizon();
    last_.avoidPickups = avoidPickups;
    last_.count = used();
    for (int i = 0; i < last_.count; ++i)
        last_.groups[static_cast<size_t>(i)] = groups[static_cast<size_t>(i)];
}

namespace {
bool near(float a, float b, float within) {
    return std::abs(a - b) <= within;
}

// Whether a group seen now is the one seen a look ago, as it was and as it was predicted in
// the frames it is tested in (`tested`: one bit a frame).
bool sameGroup(const FramePlan::Group& now, const FramePlan::Group& last, unsigned tested) {
    constexpr float kSeenX = 0.05f, kSeenZ = 0.1f;
    if (now.god != last.god || now.pickup != last.pickup || now.shield != last.shield ||
        now.defender != last.defender || !near(now.z, last.z, kSeenZ))
        return false;
    if (now.pickup && !near(now.pickupX, last.pickupX, kSeenX)) return false;
    for (size_t k = 0; now.defender && k < FramePlan::kMaxFrames; ++k) {
        if ((tested >> k & 1u) == 0) continue;
        for (size_t j = k; j <= k + 1; ++j) // over frame k: from look k to look k + 1
            if (j + 1 > FramePlan::kMaxFrames ||
                !near(now.defenderX[j], last.defenderX[j + 1], kSeenX) ||
                now.spread[j] > last.spread[j + 1] + 0.01f)
                return false;
    }
    if (now.characters.size() != last.characters.size()) return false;
    for (size_t i = 0; i < now.characters.size(); ++i) {
        const FramePlan::Character &c = now.characters[i], &l = last.characters[i];
        if (!near(c.x, l.x, kSeenX) || !near(c.z, l.z + l.dz, kSeenZ) || !near(c.dz, l.dz, kSeenZ))
            return false;
    }
    return true;
}
} // namespace

// The frames (a bit each) in which something of group `i` is tested, as prepared.
unsigned FramePlan::testedFrames(int i) const {
    unsigned bits = 0;
    for (int frame = 0; frame < horizon(); ++frame)
        for (const Test& t : frames_[static_cast<size_t>(frame)].tests)
            if (t.group == i) bits |= 1u << frame;
    return bits;
}

// Whether this look sees what the last one did, a look on: the avatar where the last plan
// put it, the same groups where they were, the defenders where they were predicted while
// they are tested, and nothing tested in the one frame the last plan did not reach. The
// frames prepared with the margins kept.
bool FramePlan::sameAsLastLook() const {
    if (!last_.planned || lastRoute_.size() != static_cast<size_t>(horizon()) ||
        last_.frames != horizon() || last_.avoidPickups != avoidPickups || last_.range != range ||
        !near(reach, last_.reach, 0.01f * last_.reach) ||
        !near(step, last_.step, 0.02f * last_.step) || !near(x, lastRoute_.front(), 0.05f) ||
        !near(z, last_.z + last_.step, 0.1f))
        return false;
    if (!frames_[static_cast<size_t>(horizon()) - 1].tests.empty()) return false;
    // Each group tested now, against the one seen where it stands a look ago (groups come
    // into view and leave it, so the lists need not line up).
    const auto lastGroups = std::span(last_.groups).first(static_cast<size_t>(last_.count));
    for (int i = 0; i < used(); ++i) {
        const unsigned bits = testedFrames(i);
        if (bits == 0) continue;
        const Group& g = groups[static_cast<size_t>(i)];
        const auto seen = std::find_if(lastGroups.begin(), lastGroups.end(),
                                       [&g](const Group& l) { return std::abs(l.z - g.z) < 0.5f; });
        if (seen == lastGroups.end() || !sameGroup(g, *seen, bits)) return false;
    }
    return true;
}

// What a route is worth, as the search scores it, over the frames prepared.
float FramePlan::valueOf(const std::vector<float>& route) const {
    float value = 0, from = x;
    int fromPlace = -1, flag = 0;
    Outcome out;
    for (int k = 0; k < static_cast<int>(route.size()); ++k) {
        const Frame& f = frames_[static_cast<size_t>(k)];
        const int to = placeOf(route[static_cast<size_t>(k)]);
        const float at = xs_[static_cast<size_t>(to)];
        const float move = std::abs(at - from);
        if (move > reach) return kDeath; // out of the hand's reach: no plan
        const int carryIn = k == 0 ? -1 : frames_[static_cast<size_t>(k) - 1].carried;
        int flagOut = f.carried >= 0 && f.carried == carryIn && flag ? 1 : 0;
        if (outcome(from, fromPlace, to, at, f, out)) {
            if (out.death) return kDeath + (k == 0 ? 0.0f : kLaterDeath * static_cast<float>(k));
            value += points(out, carryIn, f.carried, flag, flagOut);
        }
        value -= moveCost(move);
        flag = flagOut;
        from = at;
        fromPlace = to;
    }
    return value;
}

// The coarse search, then the finer ones about its best route (which each keep among their
// places, so none finds a worse plan); whether it found a plan without a death.
bool FramePlan::refined() {
    layersCoarse();
    search();
    if (!safe()) return false;
    // As good as any plan can be (every pick-up in the perfect zone, every character smashed,
    // no margin given up): only the fine places about it, for the shortest moves.
    if (best_ >= ceiling() - kNearCeiling) {
        layersAround(kFiner.back().stride, kFiner.back().half);
        search();
        return true;
    }
    // Each finer search again about the route it found while that gains (the route it moves
    // to may lie beyond the places it had).
    for (const Finer& finer : kFiner)
        for (int pass = 0; pass < kPasses; ++pass) {
            const float before = best_;
            layersAround(finer.stride, finer.half);
            search();
            if (!(best_ > before + 1e-4f)) break;
        }
    return true;
}

// What no plan can beat: every pick-up tested taken in the perfect zone (none where they are
// to be left), every god-row character tested smashed.
float FramePlan::ceiling() const {
    std::array<bool, kMaxGroups> counted{};
    float most = 0;
    for (int frame = 0; frame < horizon(); ++frame)
        for (const Test& t : frames_[static_cast<size_t>(frame)].tests) {
            auto& seen = counted[static_cast<size_t>(t.group)];
            if (seen || t.kind == Test::Kind::Defender) continue;
            seen = true;
            const Group& g = groups[static_cast<size_t>(t.group)];
            if (t.kind == Test::Kind::Smash)
                most += kSmashPoints * static_cast<float>(g.characters.size());
            else if (!avoidPickups)
                most += t.kind == Test::Kind::Shield ? kShieldPoints : kPerfectPoints;
        }
    return most;
}

bool FramePlan::searchAll() {
    for (int k = 0; k < horizon(); ++k) {
        std::vector<int>& layer = layers_[static_cast<size_t>(k)];
        layer.resize(xs_.size());
        for (int p = 0; p < places(); ++p)
            layer[static_cast<size_t>(p)] = p;
    }
    search();
    return safe();
}

namespace {
void sortedUnique(std::vector<int>& layer) {
    std::sort(layer.begin(), layer.end());
    layer.erase(std::unique(layer.begin(), layer.end()), layer.end());
}
} // namespace

// Every unit across, where the avatar stands, where the last look's route has it then, and
// the places about each test (below).
void FramePlan::layersCoarse() {
    const int last = places() - 1, here = placeOf(x);
    for (int k = 0; k < horizon(); ++k) {
        std::vector<int>& layer = layers_[static_cast<size_t>(k)];
        layer.clear();
        for (int p = 0; p < last; p += kCoarse)
            layer.push_back(p);
        layer.push_back(last);
        layer.push_back(here);
        if (!lastRoute_.empty())
            layer.push_back(
                placeOf(lastRoute_[std::min(static_cast<size_t>(k) + 1, lastRoute_.size() - 1)]));
    }
    // Where the best plans tend to stand: on a pick-up and just inside its perfect zone, as its
    // frame begins and ends; just beyond a defender's margins.
    for (int k = 0; k < horizon(); ++k)
        for (const Test& t : frames_[static_cast<size_t>(k)].tests) {
            const auto add = [&](int look, float at) {
                if (look >= 0) layers_[static_cast<size_t>(look)].push_back(placeOf(at));
            };
            if (t.kind == Test::Kind::Star || t.kind == Test::Kind::Shield) {
                for (float d : {-kInsidePerfect, 0.0f, kInsidePerfect}) {
                    add(k - 1, t.x0 + d);
                    add(k, t.x0 + d);
                }
            } else if (t.kind == Test::Kind::Defender) {
                add(k - 1, t.x0 - t.half - kBeyond);
                add(k - 1, t.x0 + t.half + kBeyond);
                add(k, t.x1 - t.half - kBeyond);
                add(k, t.x1 + t.half + kBeyond);
            }
        }
    for (int k = 0; k < horizon(); ++k)
        sortedUnique(layers_[static_cast<size_t>(k)]);
}

// The places `stride` apart, `half` either side of the best route's place at each look.
void FramePlan::layersAround(int stride, int half) {
    const int last = places() - 1;
    for (int k = 0; k < horizon(); ++k) {
        std::vector<int>& layer = layers_[static_cast<size_t>(k)];
        layer.clear();
        const int at = placeOf(route_[static_cast<size_t>(k)]);
        for (int d = -half; d <= half; d += stride)
            layer.push_back(std::clamp(at + d, 0, last));
        layer.push_back(at);
        sortedUnique(layer);
    }
}

// Back from the last frame planned: the best value from each place considered (and taken
// flag) at each look, and the move that gives it; then the first frame, from where the avatar
// stands now.
void FramePlan::search() {
    const int last = horizon() - 1;
    for (int b : layers_[static_cast<size_t>(last)]) { // after the last frame planned
        nextValue_[static_cast<size_t>(b) * 2] = 0;
        nextValue_[static_cast<size_t>(b) * 2 + 1] = 0;
    }
    for (int frame = last; frame >= 1; --frame) {
        searchFrame(frame);
        std::swap(value_, nextValue_);
    }
    searchFirst();
}

void FramePlan::searchFrame(int frame) {
    const Frame& f = frames_[static_cast<size_t>(frame)];
    const int carryIn = frames_[static_cast<size_t>(frame) - 1].carried, carryOut = f.carried;
    const bool keepsTaken = carryOut >= 0 && carryOut == carryIn;
    // Flag 1 (the pick-up carried in was taken) only where one is carried in.
    const int flags = carryIn >= 0 ? 2 : 1;
    const size_t row = static_cast<size_t>(frame * places()) * 2;
    Outcome out;
    for (int a : layers_[static_cast<size_t>(frame) - 1]) {
        const float from = xs_[static_cast<size_t>(a)];
        const size_t at = static_cast<size_t>(a) * 2;
        value_[at] = value_[at + 1] = -std::numeric_limits<float>::max();
        for (int b : layers_[static_cast<size_t>(frame)]) {
            const float to = xs_[static_cast<size_t>(b)];
            const float move = std::abs(to - from);
            if (move > reach) continue;
            const bool met = !f.tests.empty() && outcome(from, a, b, to, f, out);
            for (int flag = 0; flag < flags; ++flag) {
                float v;
                int flagOut = 0;
                if (!met) { // nothing scores: only the move and what follows count
                    flagOut = keepsTaken && flag ? 1 : 0;
                    v = -moveCost(move) + nextValue_[static_cast<size_t>(b) * 2 + flagOut];
                } else if (out.death) {
                    v = kDeath + kLaterDeath * static_cast<float>(frame);
                } else {
                    v = points(out, carryIn, carryOut, flag, flagOut) - moveCost(move) +
                        nextValue_[static_cast<size_t>(b) * 2 + flagOut];
                }
                if (v > value_[at + static_cast<size_t>(flag)]) {
                    value_[at + static_cast<size_t>(flag)] = v;
                    choice_[row + at + static_cast<size_t>(flag)] = b * 2 + flagOut;
                }
            }
        }
    }
}

void FramePlan::searchFirst() {
    const Frame& f = frames_[0];
    int bestPlace = -1, bestFlag = 0;
    best_ = -std::numeric_limits<float>::max();
    Outcome out;
    for (int b : layers_[0]) {
        const float to = xs_[static_cast<size_t>(b)];
        const float move = std::abs(to - x);
        if (move > reach) continue;
        outcome(x, -1, b, to, f, out);
        float v;
        int flagOut = 0;
        if (out.death)
            v = kDeath;
        else
            v = points(out, -1, f.carried, 0, flagOut) - moveCost(move) +
                (horizon() > 1 ? nextValue_[static_cast<size_t>(b) * 2 + flagOut] : 0.0f);
        if (v > best_) {
            best_ = v;
            bestPlace = b;
            bestFlag = flagOut;
        }
    }
    readRoute(bestPlace, bestFlag);
}

void FramePlan::readRoute(int bestPlace, int bestFlag) {
    route_.clear();
    if (bestPlace < 0) return;
    for (int frame = 1, place = bestPlace, flag = bestFlag;; ++frame) {
        route_.push_back(xs_[static_cast<size_t>(place)]);
        if (frame >= horizon()) break;
        const int next = choice_[static_cast<size_t>((frame * places() + place) * 2 + flag)];
        place = next / 2;
        flag = next % 2;
    }
}
