// A model of a person playing a run (see person_model.h).
#include "bot/person_model.h"

#include "engine/mesh.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

constexpr double kMemory = 1.0;      // seconds of looks kept
constexpr float kSameGroup = 0.8f;   // units along the track within which things are one group
constexpr float kPassed = 1.2f;      // a group this far behind the avatar has been met
constexpr float kSlideSeen = 0.5f;   // units a defender must slide before its side is plain
constexpr float kClear = 2.4f;       // units it keeps from a defender it is passing
constexpr double kSecondLook = 0.45; // seconds after which a misread side is set right
constexpr float kZone = 1.0f;        // units along the track within which a group is met
constexpr float kStopGap = 1.5f;     // units beside its star it reckons a defender stops
constexpr double kPaceOver = 0.2;    // seconds of looks it judges the runner's pace over

using Kind = PersonModel::Thing::Kind;

// What a mesh shows, from its shape: the runner, a defender, a star or a shield item.
std::optional<Kind> kindOf(std::string_view mesh) {
    if (mesh.starts_with("player_noshirt_")) return Kind::Defender;
    if (mesh.starts_with("player_")) return Kind::Avatar;
    if (mesh == "star") return Kind::Star;
    if (mesh == "shield_item") return Kind::Shield;
    return std::nullopt;
}

// Row `r` of `m` times (v, 1).
float row(const engine::Mat4& m, int r, engine::Vec3 v) {
    return m.at(r, 0) * v.x + m.at(r, 1) * v.y + m.at(r, 2) * v.z + m.at(r, 3);
}

// Where a world point shows on screen, at a whole pixel, taken back to the same depth in front
// of the camera and into the world; none when it is off screen.
std::optional<engine::Vec3> asShown(const engine::CameraPass& cam, engine::Vec3 world, int width,
                                    int height) {
    const engine::Vec3 v = cam.view.transformPoint(world);
    const engine::Mat4& p = cam.projection;
    const float w = row(p, 3, v);
    if (w <= cam.nearPlane) return std::nullopt;
    const float nx = row(p, 0, v) / w, ny = row(p, 1, v) / w;
    if (std::abs(nx) > 1 || std::abs(ny) > 1) return std::nullopt;
    const auto pixel = [](float n, int size) {
        const float s = static_cast<float>(size);
        return (std::floor((n + 1) / 2 * s) + 0.5f) / s * 2 - 1;
    };
    const float sx = pixel(nx, width), sy = pixel(ny, height);
    // The view-space point that shows at that pixel, at the depth it stands.
    engine::Vec3 seen = v;
    seen.x = (sx * w - (p.at(0, 1) * v.y + p.at(0, 2) * v.z + p.at(0, 3))) / p.at(0, 0);
    seen.y = (sy * w - (p.at(1, 0) * seen.x + p.at(1, 2) * v.z + p.at(1, 3))) / p.at(1, 1);
    // Back to the world: the view is a turn and a shift, undone by the turn's transpose.
    const engine::Mat4& m = cam.view;
    const engine::Vec3 d{seen.x - m.at(0, 3), seen.y - m.at(1, 3), seen.z - m.at(2, 3)};
    return engine::Vec3{m.at(0, 0) * d.x + m.at(1, 0) * d.y + m.at(2, 0) * d.z,
                        m.at(0, 1) * d.x + m.at(1, 1) * d.y + m.at(2, 1) * d.z,
                        m.at(0, 2) * d.x + m.at(1, 2) * d.y + m.at(2, 2) * d.z};
}

} // namespace

const PersonModel::Thing* PersonModel::Look::avatar() const {
    for (const Thing& thing : things)
        if (thing.kind == Kind::Avatar) return &thing;
    return nullptr;
}

PersonModel::PersonModel(std::uint32_t seed, Traits traits)
    : traits_(traits), rng_(seed * 2654435761u + 0x9e3779b9u) {}

float PersonModel::Chance() {
    rng_ = rng_ * 1664525u + 1013904223u;
    return static_cast<float>(rng_ >> 8) / static_cast<float>(1u << 24);
}

PersonModel::Look PersonModel::Read(const engine::DrawList& list, double t, int width, int height) {
    Look look;
    look.t = t;
    for (const engine::MeshDraw& m : list.meshes()) {
        if (!m.mesh || m.color.a <= 0 || m.camera >= list.cameras().size()) continue;
        const std::optional<Kind> kind = kindOf(m.mesh->name());
        if (!kind) continue;
        const auto at = asShown(list.cameras()[m.camera], m.world.translation(), width, height);
        if (at) look.things.push_back({*kind, at->x, at->z});
    }
    return look;
}

void PersonModel::see(const engine::DrawList& list, double t, int width, int height) {
    looks_.push_back(Read(list, t, width, height));
    while (!looks_.empty() && looks_.front().t < t - kMemory)
        looks_.pop_front();
}

std::vector<PersonModel::Group> PersonModel::Groups(const Look& look) {
    std::vector<Thing> things;
    for (const Thing& t : look.things)
        if (t.kind != Kind::Avatar) things.push_back(t);
    std::sort(things.begin(), things.end(),
              [](const Thing& a, const Thing& b) { return a.z < b.z; });
    std::vector<Group> groups;
    for (const Thing& t : things) {
        if (groups.empty() || t.z - groups.back().z > kSameGroup) {
            groups.emplace_back();
            groups.back().z = t.z;
        }
        Group& g = groups.back();
        if (t.kind == Kind::Defender) {
            g.characters.push_back(t.x);
            g.defender = true;
            g.defenderX = t.x;
        } else {
            g.pickup = true;
            g.pickupX = t.x;
        }
    }
    for (Group& g : groups)
        g.god = g.characters.size() >= 2; // a row of characters facing the runner
    return groups;
}

float PersonModel::Pace(const Look& look) const {
    const Thing* me = look.avatar();
    if (!me) return 0;
    for (const Look& l : looks_) {
        if (l.t >= look.t - kPaceOver / 2) break;
        if (l.t < look.t - kPaceOver) continue;
        if (const Thing* then = l.avatar(); then && me->z > then->z)
            return static_cast<float>((me->z - then->z) / (look.t - l.t));
    }
    return 0;
}

std::optional<float> PersonModel::aim(double t) {
    // What it saw a reaction time ago.
    const Look* look = nullptr;
    for (const Look& l : looks_)
        if (l.t <= t - reaction_) look = &l;
    const Thing* me = look ? look->avatar() : nullptr;
    if (!me)
        return looks_.empty() || !looks_.back().avatar() ? std::nullopt
                                                         : std::optional<float>(lastAim_);
    std::vector<Group> groups = Groups(*look);
    // Where the runner has got to by now, running on at the pace it saw (as far as it runs the
    // picture on in its head: `foresight` of the time since).
    const float pace = Pace(*look);
    const float zNow = me->z + pace * traits_.foresight * static_cast<float>(t - look->t);
    // It plays the nearest group whose star (or god row) still waits; one met before that, its
    // star taken, it keeps clear of until past. A star the runner is past by now is behind it.
    const Group* next = nullptr;
    const Group* passing = nullptr;
    const Group* after = nullptr; // the group after the one it plays
    for (Group& g : groups) {
        if (g.z <= std::max(me->z, zNow - kZone) - kPassed) continue;
        if (g.z < zNow - kZone - kPassed / 2 && !g.god) g.pickup = false; // taken (or missed)
        if (next) {
            after = &g;
            break;
        }
        if (g.pickup || g.god || !g.defender) {
            next = &g;
            continue;
        }
        if (!passing) passing = &g;
    }
    if (!next && !passing) return lastAim_ = me->x;
    if (!next) next = passing, passing = nullptr;
    if (std::abs(next->z - groupZ_) > kSameGroup) { // a new group: how it plays this one
        groupZ_ = next->z;
        reaction_ = traits_.reactionMin + (traits_.reactionMax - traits_.reactionMin) * Chance();
        error_ = (Chance() + Chance() + Chance() - 1.5f) * traits_.aimError; // about normal
        misread_ = Chance() < traits_.misread;
        groupSince_ = look->t;
        defenderSeen_ = next->defender;
        firstDefenderX_ = next->defenderX;
    } else {
        groupZ_ = next->z;
    }
    if (!defenderSeen_ && next->defender) {
        defenderSeen_ = true;
        firstDefenderX_ = next->defenderX;
    }
    float want = lastAim_;
    if (next->god) { // every character is smashed: into the nearest one
        float best = 1e9f;
        for (float x : next->characters)
            if (std::abs(x - me->x) < std::abs(best - me->x)) best = x;
        want = best;
    } else if (next->pickup && next->defender) {
        int defenderSide = next->defenderX > next->pickupX ? 1 : -1;
        // A misread side holds until the defender is seen slide towards its star, or a second
        // look at the group sets it right.
        if (misread_ && std::abs(next->defenderX - firstDefenderX_) < kSlideSeen &&
            look->t - groupSince_ < kSecondLook)
            defenderSide = -defenderSide;
        side_ = -defenderSide;
        // On the edge of the star's far side nearer the star after it, when that is the way on.
        float out = traits_.farSide;
        if (after && after->pickup) {
            float then = after->pickupX;
            if (after->defender)
                then += (after->defenderX > after->pickupX ? -1.0f : 1.0f) * traits_.farSide;
            if ((then - next->pickupX) * static_cast<float>(side_) > traits_.farSide)
                out += traits_.lean;
        }
        want = next->pickupX + static_cast<float>(side_) * out + error_;
        // Across the defender's way (from where it stands to where it stops) it goes only when
        // it can be past it before the runner meets the group; else it lets the star go.
        const float stop = next->pickupX + static_cast<float>(defenderSide) * kStopGap;
        const float lo = std::min(next->defenderX, stop), hi = std::max(next->defenderX, stop);
        // Only before it has set off into that way: turning back halfway is worse than going on.
        const bool across =
            (me->x < lo - kClear && want > lo) || (me->x > hi + kClear && want < hi);
        if (across && pace > 0) {
            const double left = (next->z - kZone - zNow) / pace;
            const double needs = std::abs(want - me->x) / traits_.reach + traits_.settle;
            if (needs > left)
                want = me->x < lo ? std::min(me->x, lo - kClear) : std::max(me->x, hi + kClear);
        }
    } else if (next->pickup) {
        want = next->pickupX + error_;
    } else if (next->defender) {
        // The star is taken: keep clear of the defender on the side it was taken.
        const float away =
            side_ != 0 ? static_cast<float>(side_) : (me->x >= next->defenderX ? 1.0f : -1.0f);
        if (std::abs(lastAim_ - next->defenderX) < kClear) want = next->defenderX + away * kClear;
    }
    if (passing && passing != next && passing->defender) {
        // Not across the defender still to be passed.
        const float d = passing->defenderX;
        const float away = me->x >= d ? 1.0f : -1.0f;
        if ((want - d) * away < kClear) want = d + away * kClear;
    }
    lastAim_ = std::clamp(want, -traits_.range, traits_.range);
    return lastAim_;
}

double PersonHand::step(double errorPixels, double dt, double screenWidth) const {
    const double top = topSpeed * screenWidth;
    const double v = std::clamp(errorPixels / ease, -top, top);
    const double s = v * dt;
    return std::abs(s) > std::abs(errorPixels) ? errorPixels : s;
}
