// The autoplay bot's plan over long frames: a search over where the avatar stands at each of the
// next looks, frame by frame from the last one planned back to now.
#include "bot/autoplay_plan.h"

#include "engine/swept_zone.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float kUnsure = 0.08f;      // units a place along the track may be off as seen
constexpr float kMargin = 0.1f;       // sideways margin kept from a defender (predicted)
constexpr float kComfort = 0.3f;      // a further margin kept where it costs nothing ...
constexpr float kComfortCost = 0.25f; // ... and what giving it up costs
constexpr float kMoveCost = 0.02f;    // per unit moved: no move without a reason
constexpr float kPerfectPoints = 2, kGoodPoints = 1, kShieldPoints = 4, kSmashPoints = 1;
constexpr float kAvoidedPickup = -5; // a pick-up taken that was to be left
constexpr float kLaterDeath = 10;    // a death further on is better (the plan is redone)
constexpr float kFar = 1e9f;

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

void FramePlan::prepare(int frame) {
    tests_.clear();
    const float za = z + step * static_cast<float>(frame), zb = za + step;
    const int n = used();
    const float halfZ = 1 + slack_ * kUnsure;
    const auto keep = [this](Test t, float depth) { // unless it stays before or behind the zone
        if (aside(t.z0, t.z1, depth)) return;
        level(t.z0, t.z1, depth, t.t0, t.t1);
        tests_.push_back(t);
    };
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
                keep(t, kSmashHalfZ);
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
            keep(t, 1);
        }
        if (!g.defender || !tested(za, zb, g.z, nextZ, kUnsure)) continue;
        const size_t k = static_cast<size_t>(frame);
        const float half = 2 + slack_ * (kMargin + std::max(g.spread[k], g.spread[k + 1]));
        const Test t{.kind = Test::Kind::Defender,
                     .group = i,
                     .x0 = g.defenderX[k],
                     .x1 = g.defenderX[k + 1],
                     .z0 = g.z - za,
                     .z1 = g.z - zb,
                     .half = half + kComfort,
                     .death = half};
        keep(t, halfZ);
    }
    // The defenders first: a move that meets one needs no other test (the order of the rest
    // changes nothing: each sets its own group's grade, and smashes add whole points).
    std::partition(tests_.begin(), tests_.end(),
                   [](const Test& t) { return t.kind == Test::Kind::Defender; });
    const size_t places = xs_.size();
    clearFrom_.resize(tests_.size() * places);
    clearTo_.resize(tests_.size() * places);
    for (size_t t = 0; t < tests_.size(); ++t)
        for (size_t p = 0; p < places; ++p) {
            clearFrom_[t * places + p] = sideClear(tests_[t].x0 - xs_[p], tests_[t].half);
            clearTo_[t * places + p] = sideClear(tests_[t].x1 - xs_[p], tests_[t].half);
        }
}

// What the move from `from` (the place `fromPlace`, or -1 for another) to the place `toPlace`
// (at `to`) meets in the frame last prepared.
void FramePlan::outcome(float from, int fromPlace, int toPlace, float to, Outcome& out) const {
    out = Outcome{};
    const size_t places = xs_.size();
    for (size_t i = 0; i < tests_.size(); ++i) {
        const Test& t = tests_[i];
        const signed char side = fromPlace >= 0
                                     ? clearFrom_[i * places + static_cast<size_t>(fromPlace)]
                                     : sideClear(t.x0 - from, t.half);
        if (side != 0 && side == clearTo_[i * places + static_cast<size_t>(toPlace)]) continue;
        const engine::Vec3 a{t.x0 - from, 0, t.z0}, b{t.x1 - to, 0, t.z1};
        // Beside the zone all the while the object is level with it: nothing met.
        const signed char early = sideClear(a.x + (b.x - a.x) * t.t0, t.half);
        if (early != 0 && early == sideClear(a.x + (b.x - a.x) * t.t1, t.half)) continue;
        const auto grade = static_cast<size_t>(t.group);
        switch (t.kind) {
        case Test::Kind::Smash:
            if (SweptZone{.halfZ = kSmashHalfZ, .halfX = kSmashHalfX}.met(a, b))
                out.smash += kSmashPoints;
            break;
        // A star is graded where the path first comes within two units of it; the shield is
        // taken only inside one.
        case Test::Kind::Shield:
            if (SweptZone{.halfZ = 1, .halfX = 1 - kPickupSlack, .inclusiveX = true}.met(a, b))
                out.grade[grade] = 2;
            break;
        case Test::Kind::Star:
            if (const auto at =
                    SweptZone{.halfZ = 1, .halfX = 2 - kPickupSlack, .inclusiveX = true}.entry(a,
                                                                                               b))
                out.grade[grade] = std::abs(at->x) <= 1 - kPickupSlack ? 2 : 1;
            break;
        case Test::Kind::Defender: {
            // Over a step the defender goes from where it stands as the step begins to where
            // it stands as it ends, as the game tests each frame.
            const float half = t.death;
            const float halfZ = 1 + slack_ * kUnsure;
            if (SweptZone{.halfZ = halfZ, .halfX = half}.met(a, b)) {
                out.death = true; // a death is all that counts of the move
                return;
            }
            if (SweptZone{.halfZ = halfZ, .halfX = t.half}.met(a, b)) out.close = true;
            break;
        }
        }
    }
}

// The group whose pick-up may be tested both in this frame and the next (so whether it was
// taken carries over), or -1.
int FramePlan::carried(int frame) const {
    if (frame < 0) return -1;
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

float FramePlan::next() {
    // With the margins kept from the defenders; where every plan then meets one, with less of
    // them, down to none (the nearest the prediction allows).
    for (float slack : {1.0f, 0.5f, 0.0f}) {
        slack_ = slack;
        const float at = search();
        if (best_ > kDeath / 2) return at;
    }
    slack_ = 1;
    return search(); // none escapes: the plan that meets one latest
}

float FramePlan::search() {
    const int horizon = std::clamp(frames, 1, kMaxFrames);
    const int places = std::max(2, static_cast<int>(std::ceil(2 * range / kGrid)) + 1);
    xs_.resize(static_cast<size_t>(places));
    if (tests_.capacity() ==
        0) { // room for every look from the first (steady play allocates nothing)
        constexpr size_t kTests = 128;
        tests_.reserve(kTests);
        clearFrom_.reserve(kTests * static_cast<size_t>(places));
        clearTo_.reserve(kTests * static_cast<size_t>(places));
    }
    for (int i = 0; i < places; ++i)
        xs_[static_cast<size_t>(i)] =
            -range + 2 * range * static_cast<float>(i) / static_cast<float>(places - 1);
    // The places within a hand's reach of each (a run of neighbours: the distance grows away
    // from it both ways).
    reachFrom_.resize(static_cast<size_t>(places));
    reachTo_.resize(static_cast<size_t>(places));
    for (int a = 0; a < places; ++a) {
        const float at = xs_[static_cast<size_t>(a)];
        int lo = a, hi = a + 1;
        while (lo > 0 && !(std::abs(xs_[static_cast<size_t>(lo) - 1] - at) > reach))
            --lo;
        while (hi < places && !(std::abs(xs_[static_cast<size_t>(hi)] - at) > reach))
            ++hi;
        reachFrom_[static_cast<size_t>(a)] = lo;
        reachTo_[static_cast<size_t>(a)] = hi;
    }
    const auto cell = [](int place, int flag) { return static_cast<size_t>(place * 2 + flag); };
    nextValue_.assign(static_cast<size_t>(places) * 2, 0.0f); // after the last frame planned
    value_.assign(nextValue_.size(), 0.0f);

    // The points of one frame's move, given whether the carried pick-up was taken before; sets
    // whether the one carried on is taken after it.
    Outcome out;
    const auto points = [&](int carryIn, int carryOut, int flag, int& flagOut) {
        float p = 0;
        bool outTaken = carryOut >= 0 && carryOut == carryIn && flag;
        for (size_t i = 0; i < out.grade.size(); ++i) {
            const int grade = out.grade[i];
            if (grade == 0 || (static_cast<int>(i) == carryIn && flag)) continue;
            const Group& g = groups[i];
            if (avoidPickups)
                p += kAvoidedPickup;
            else
                p += grade == 2 ? (g.shield ? kShieldPoints : kPerfectPoints) : kGoodPoints;
            if (static_cast<int>(i) == carryOut) outTaken = true;
        }
        flagOut = outTaken ? 1 : 0;
        return p + out.smash - (out.close ? kComfortCost : 0);
    };

    // Back from the last frame planned: the best value from each place (and taken flag) at
    // each look, and the move that gives it.
    choice_.assign(static_cast<size_t>(horizon * places * 2), 0);
    const auto choiceAt = [&](int frame, int place, int flag) -> int& {
        return choice_[static_cast<size_t>((frame * places + place) * 2 + flag)];
    };
    for (int frame = horizon - 1; frame >= 1; --frame) {
        const int carryIn = carried(frame - 1), carryOut = carried(frame);
        const bool quietFrame = quiet(frame);
        if (!quietFrame) prepare(frame);
        const bool idle = quietFrame || tests_.empty();
        const bool keepsTaken = carryOut >= 0 && carryOut == carryIn;
        std::fill(value_.begin(), value_.end(), -std::numeric_limits<float>::max());
        for (int a = 0; a < places; ++a)
            for (int b = reachFrom_[static_cast<size_t>(a)]; b < reachTo_[static_cast<size_t>(a)];
                 ++b) {
                const float move =
                    std::abs(xs_[static_cast<size_t>(b)] - xs_[static_cast<size_t>(a)]);
                if (move > reach) continue;
                bool met = false;
                if (!idle) {
                    outcome(xs_[static_cast<size_t>(a)], a, b, xs_[static_cast<size_t>(b)], out);
                    met = out.death || out.close || out.smash != 0 ||
                          std::any_of(out.grade.begin(), out.grade.end(),
                                      [](int grade) { return grade != 0; });
                }
                for (int flag = 0; flag < 2; ++flag) {
                    float v;
                    int flagOut = 0;
                    if (!met) { // nothing scores: only the move and what follows count
                        flagOut = keepsTaken && flag ? 1 : 0;
                        v = -(kMoveCost * move) + nextValue_[cell(b, flagOut)];
                    } else if (out.death)
                        v = kDeath + kLaterDeath * static_cast<float>(frame);
                    else
                        v = points(carryIn, carryOut, flag, flagOut) - kMoveCost * move +
                            nextValue_[cell(b, flagOut)];
                    if (v > value_[cell(a, flag)]) {
                        value_[cell(a, flag)] = v;
                        choiceAt(frame, a, flag) = b * 2 + flagOut;
                    }
                }
            }
        std::swap(value_, nextValue_);
    }
    // The first frame, from where the avatar stands now.
    const int carryOut = carried(0);
    prepare(0);
    int bestPlace = -1, bestFlag = 0;
    best_ = -std::numeric_limits<float>::max();
    for (int b = 0; b < places; ++b) {
        const float to = xs_[static_cast<size_t>(b)];
        const float move = std::abs(to - x);
        if (move > reach) continue;
        outcome(x, -1, b, to, out);
        float v;
        int flagOut = 0;
        if (out.death)
            v = kDeath;
        else
            v = points(-1, carryOut, 0, flagOut) - kMoveCost * move +
                (horizon > 1 ? nextValue_[cell(b, flagOut)] : 0.0f);
        if (v > best_) {
            best_ = v;
            bestPlace = b;
            bestFlag = flagOut;
        }
    }
    route_.clear();
    if (bestPlace < 0) return x;
    for (int frame = 1, place = bestPlace, flag = bestFlag;; ++frame) {
        route_.push_back(xs_[static_cast<size_t>(place)]);
        if (frame >= horizon) break;
        const int next = choiceAt(frame, place, flag);
        place = next / 2;
        flag = next % 2;
    }
    return route_.front();
}

// Whether nothing is tested in a frame (no move there scores or dies).
bool FramePlan::quiet(int frame) const {
    const float za = z + step * static_cast<float>(frame), zb = za + step;
    const int n = used();
    for (int i = 0; i < n; ++i) {
        const Group& g = groups[static_cast<size_t>(i)];
        const float nextZ = i + 1 < n ? groups[static_cast<size_t>(i) + 1].z : kFar;
        if (g.god) {
            for (const Character& c : g.characters) {
                const float cz = c.z + c.dz * static_cast<float>(frame);
                if (std::min(cz, cz + c.dz) < zb + 1.5f && std::max(cz, cz + c.dz) > za - 1.5f)
                    return false;
            }
        } else if ((g.pickup || g.defender) && tested(za, zb, g.z, nextZ, kUnsure)) {
            return false;
        }
    }
    return true;
}
