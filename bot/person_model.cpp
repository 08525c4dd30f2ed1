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

// --- Aiming: the group it plays, how it takes it, where it stands -------------------------------

const PersonModel::Look* PersonModel::Acting(double t) const {
    // What it saw a reaction time ago.
    const Look* look = nullptr;
    for (const Look& l : looks_)
        if (l.t <= t - reaction_) look = &l;
    return look;
}

PersonModel::Ahead PersonModel::Choose(std::vector<Group>& groups, float meZ, float zNow) {
    // It plays the nearest group whose star (or god row) still waits; one met before that, its
    // star taken, it keeps clear of until past. A star the runner is past by now is behind it.
    Ahead ahead;
    for (Group& g : groups) {
        if (g.z <= std::max(meZ, zNow - kZone) - kPassed) continue;
        if (g.z < zNow - kZone - kPassed / 2 && !g.god) g.pickup = false; // taken (or missed)
        if (ahead.next) {
            ahead.after = &g;
            break;
        }
        if (g.pickup || g.god || !g.defender) {
            ahead.next = &g;
            continue;
        }
        if (!ahead.passing) ahead.passing = &g;
    }
    if (!ahead.next) ahead.next = ahead.passing, ahead.passing = nullptr;
    return ahead;
}

void PersonModel::Meet(const Group& next, double seenAt) {
    if (std::abs(next.z - groupZ_) > kSameGroup) { // a new group: how it plays this one
        reaction_ = traits_.reactionMin + (traits_.reactionMax - traits_.reactionMin) * Chance();
        error_ = (Chance() + Chance() + Chance() - 1.5f) * traits_.aimError; // about normal
        misread_ = Chance() < traits_.misread;
        groupSince_ = seenAt;
        defenderSeen_ = next.defender;
        firstDefenderX_ = next.defenderX;
    }
    groupZ_ = next.z;
    if (!defenderSeen_ && next.defender) {
        defenderSeen_ = true;
        firstDefenderX_ = next.defenderX;
    }
}

float PersonModel::Nearest(const Group& row, float x) {
    // Every character is smashed: into the nearest one.
    float best = 1e9f;
    for (float c : row.characters)
        if (std::abs(c - x) < std::abs(best - x)) best = c;
    return best;
}

int PersonModel::DefenderSide(const Group& next, double seenAt) const {
    int side = next.defenderX > next.pickupX ? 1 : -1;
    // A misread side holds until the defender is seen slide towards its star, or a second look
    // at the group sets it right.
    if (misread_ && std::abs(next.defenderX - firstDefenderX_) < kSlideSeen &&
        seenAt - groupSince_ < kSecondLook)
        side = -side;
    return side;
}

float PersonModel::Out(const Group& next, const Group* after) const {
    // On the edge of the star's far side nearer the star after it, when that is the way on.
    float out = traits_.farSide;
    if (after && after->pickup) {
        float then = after->pickupX;
        if (after->defender)
            then += (after->defenderX > after->pickupX ? -1.0f : 1.0f) * traits_.farSide;
        if ((then - next.pickupX) * static_cast<float>(side_) > traits_.farSide)
            out += traits_.lean;
    }
    return out;
}

float PersonModel::Crossing(const Group& next, int defenderSide, const Runner& me,
                            float want) const {
    // Across the defender's way (from where it stands to where it stops) it goes only when it
    // can be past it before the runner meets the group; else it lets the star go.
    const float stop = next.pickupX + static_cast<float>(defenderSide) * kStopGap;
    const float lo = std::min(next.defenderX, stop), hi = std::max(next.defenderX, stop);
    // Only before it has set off into that way: turning back halfway is worse than going on.
    const bool across = (me.x < lo - kClear && want > lo) || (me.x > hi + kClear && want < hi);
    if (!across || me.pace <= 0) return want;
    const double left = (next.z - kZone - me.zNow) / me.pace;
    const double needs = std::abs(want - me.x) / traits_.reach + traits_.settle;
    if (needs <= left) return want;
    return me.x < lo ? std::min(me.x, lo - kClear) : std::max(me.x, hi + kClear);
}

float PersonModel::Guarded(const Group& next, const Group* after, const Runner& me, double seenAt) {
    const int defenderSide = DefenderSide(next, seenAt);
    side_ = -defenderSide;
    const float want = next.pickupX + static_cast<float>(side_) * Out(next, after) + error_;
    return Crossing(next, defenderSide, me, want);
}

float PersonModel::Clear(const Group& next, float x) const {
    // The star is taken: keep clear of the defender on the side it was taken.
    const float away =
        side_ != 0 ? static_cast<float>(side_) : (x >= next.defenderX ? 1.0f : -1.0f);
    if (std::abs(lastAim_ - next.defenderX) < kClear) return next.defenderX + away * kClear;
    return lastAim_;
}

float PersonModel::PastDefender(float defenderX, float x, float want) {
    // Not across the defender still to be passed.
    const float away = x >= defenderX ? 1.0f : -1.0f;
    if ((want - defenderX) * away < kClear) return defenderX + away * kClear;
    return want;
}

float PersonModel::Want(const Ahead& ahead, const Runner& me, double seenAt) {
    const Group& next = *ahead.next;
    if (next.god) return Nearest(next, me.x);
    if (next.pickup && next.defender) return Guarded(next, ahead.after, me, seenAt);
    if (next.pickup) return next.pickupX + error_;
    if (next.defender) return Clear(next, me.x);
    return lastAim_;
}

std::optional<float> PersonModel::aim(double t) {
    const Look* look = Acting(t);
    const Thing* seen = look ? look->avatar() : nullptr;
    if (!seen)
        return looks_.empty() || !looks_.back().avatar() ? std::nullopt
                                                         : std::optional<float>(lastAim_);
    std::vector<Group> groups = Groups(*look);
    // Where the runner has got to by now, running on at the pace it saw (as far as it runs the
    // picture on in its head: `foresight` of the time since).
    const float pace = Pace(*look);
    const Runner me{seen->x, seen->z + pace * traits_.foresight * static_cast<float>(t - look->t),
                    pace};
    const Ahead ahead = Choose(groups, seen->z, me.zNow);
    if (!ahead.next) return lastAim_ = me.x;
    Meet(*ahead.next, look->t);
    float want = Want(ahead, me, look->t);
    if (ahead.passing && ahead.passing->defender)
        want = PastDefender(ahead.passing->defenderX, me.x, want);
    lastAim_ = std::clamp(want, -traits_.range, traits_.range);
    return lastAim_;
}

double PersonHand::step(double errorPixels, double dt, double screenWidth) const {
    const double top = topSpeed * screenWidth;
    const double v = std::clamp(errorPixels / ease, -top, top);
    const double s = v * dt;
    return std::abs(s) > std::abs(errorPixels) ? errorPixels : s;
}
