// The run's meshes, built from simple solids.
//
// Sections (each opens with a "// ----" line):
//   building       the triangle builder, the mesh cache, colour helpers
//   the player     legs, shirt, upper body and hair, feet at y = 0, facing +z
//   the track and the stadium
//   characters     player, shirt, hair and coach meshes
//   the runner's attachments   reach (shadow and ring), aura, shield, trail, swerve, fever, win
//   pick-ups and marks
//   finish, ball, hint
#include "game/art/meshes.h"

#include "engine/mesh.h"
#include "game/art/made_once.h"
#include "game/art/sprites.h"

#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace art {

using engine::Color;
using engine::Vec2;
using engine::Vec3;

// ---------------------------------------------------------------- building

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Collects triangles with flat normals and per-vertex colours.
class MeshBuilder {
public:
    // Pushes three vertices of its own for the triangle and shares none with its neighbours, so
    // the one normal stays flat across the face and edges look sharp. The order of the corners
    // decides which way the normal points: (0,0,0), (0,0,1), (1,0,1) gives +y, and swapping the
    // last two gives -y.
    void triangle(Vec3 a, Vec3 b, Vec3 c, Color ca, Color cb, Color cc) {
        const Vec3 n = Vec3::cross(b - a, c - a).normalized();
        // Taken before the three pushes, so it is the index of the first new vertex.
        const auto base = static_cast<std::uint32_t>(d_.positions.size());
        for (auto [p, col] : {std::pair{a, ca}, std::pair{b, cb}, std::pair{c, cc}}) {
            d_.positions.push_back(p);
            d_.normals.push_back(n);
            d_.colors.push_back(col);
        }
        d_.indices.insert(d_.indices.end(), {base, base + 1, base + 2});
    }
    void triangle(Vec3 a, Vec3 b, Vec3 c, Color col) { triangle(a, b, c, col, col, col); }
    // The corners must follow one another around the edge, because the quad is split along the a-c
    // diagonal; corners given crosswise would fold it. Both halves keep the winding of a, b, c, d,
    // so a flat quad gets the same normal twice.
    void quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Color col) {
        triangle(a, b, c, col);
        triangle(a, c, d, col);
    }
    // A flat rectangle on the ground (y fixed) from (x0, z0) to (x1, z1).
    void ground(float x0, float z0, float x1, float z1, float y, Color col) {
        // This corner order gives an upward normal when x0 < x1 and z0 < z1.
        quad({x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}, col);
    }
    // A box turned by `yaw` degrees about its centre's vertical.
    void box(Vec3 centre, Vec3 size, Color col, float yaw = 0) {
        // Half the size: `centre` is the middle of the box, so a box standing on the ground needs
        // centre.y at half its height.
        const Vec3 h = size * 0.5f;
        const float c = std::cos(yaw * kPi / 180), s = std::sin(yaw * kPi / 180);
        // Turns a corner about the box's own centre, then places it. With a yaw of 90 the local +x
        // side ends up facing -z and the +z side faces +x; heights do not change.
        auto at = [&](float x, float y, float z) {
            return Vec3{centre.x + x * c + z * s, centre.y + y, centre.z - x * s + z * c};
        };
        const Vec3 p[8] = {at(-h.x, -h.y, -h.z), at(h.x, -h.y, -h.z), at(h.x, h.y, -h.z),
                           at(-h.x, h.y, -h.z),  at(-h.x, -h.y, h.z), at(h.x, -h.y, h.z),
                           at(h.x, h.y, h.z),    at(-h.x, h.y, h.z)};
        quad(p[0], p[3], p[2], p[1], col); // front (-z)
        quad(p[5], p[6], p[7], p[4], col); // back (+z)
        quad(p[4], p[7], p[3], p[0], col); // -x
        quad(p[1], p[2], p[6], p[5], col); // +x
        quad(p[3], p[7], p[6], p[2], col); // top
        quad(p[4], p[0], p[1], p[5], col); // bottom
    }
    // An upright cylinder from `base` up by `height`.
    void cylinder(Vec3 base, float radius, float height, Color col, int segments = 10,
                  float topRadius = -1) {
        // A negative value means "not given" and makes a straight cylinder; any other value tapers
        // or flares it.
        if (topRadius < 0) topRadius = radius;
        for (int i = 0; i < segments; ++i) {
            const float a0 = 2 * kPi * static_cast<float>(i) / static_cast<float>(segments);
            const float a1 = 2 * kPi * static_cast<float>(i + 1) / static_cast<float>(segments);
            const Vec3 b0 = base + Vec3{radius * std::cos(a0), 0, radius * std::sin(a0)};
            const Vec3 b1 = base + Vec3{radius * std::cos(a1), 0, radius * std::sin(a1)};
            const Vec3 t0 = base + Vec3{topRadius * std::cos(a0), height, topRadius * std::sin(a0)};
            const Vec3 t1 = base + Vec3{topRadius * std::cos(a1), height, topRadius * std::sin(a1)};
            quad(b0, t0, t1, b1, col);
            // Closes the top with a fan of triangles around its centre. The underside stays open,
            // so it shows if the cylinder is seen from below.
            triangle(base + Vec3{0, height, 0}, t1, t0, col);
        }
    }
    // A cylinder lying along x (posts' crossbar) from a to b.
    void bar(Vec3 a, Vec3 b, float radius, Color col, int segments = 8) {
        // The two ends must differ, since the direction between them is what the cross-section is
        // built on. The ends are left open.
        const Vec3 axis = (b - a).normalized();
        // A bar that is nearly vertical, such as a goal post with axis.y = 1, is parallel to up(),
        // and their cross product would be zero. Past 0.9 the x axis is used instead to find a
        // sideways direction.
        const Vec3 side = std::abs(axis.y) < 0.9f ? Vec3::cross(axis, Vec3::up()).normalized()
                                                  : Vec3::cross(axis, Vec3::right()).normalized();
        const Vec3 up = Vec3::cross(side, axis);
        for (int i = 0; i < segments; ++i) {
            const float a0 = 2 * kPi * static_cast<float>(i) / static_cast<float>(segments);
            const float a1 = 2 * kPi * static_cast<float>(i + 1) / static_cast<float>(segments);
            const Vec3 o0 = side * (radius * std::cos(a0)) + up * (radius * std::sin(a0));
            const Vec3 o1 = side * (radius * std::cos(a1)) + up * (radius * std::sin(a1));
            quad(a + o0, b + o0, b + o1, a + o1, col);
        }
    }
    // A sphere; `colour` picks each band's colour from its latitude and longitude index.
    void sphere(Vec3 centre, Vec3 radii, const std::function<Color(int, int)>& colour,
                int rings = 6, int segments = 10) {
        // Ring 0 is the bottom pole and ring `rings` the top one. With 6 rings the latitude goes
        // from -90 to 90 degrees in steps of 30.
        auto point = [&](int r, int s) {
            const float lat = kPi * static_cast<float>(r) / static_cast<float>(rings) - kPi / 2;
            const float lon = 2 * kPi * static_cast<float>(s) / static_cast<float>(segments);
            return centre + Vec3{radii.x * std::cos(lat) * std::cos(lon), radii.y * std::sin(lat),
                                 radii.z * std::cos(lat) * std::sin(lon)};
        };
        for (int r = 0; r < rings; ++r)
            for (int s = 0; s < segments; ++s) {
                const Color col = colour(r, s);
                const Vec3 a = point(r, s), b = point(r + 1, s), c = point(r + 1, s + 1),
                           d = point(r, s + 1);
                // At a pole two of the four corners fall on the same point, so one triangle is
                // enough there; a quad would add a second one with no area.
                if (r == 0)
                    triangle(a, b, c, col);
                else if (r == rings - 1)
                    triangle(a, b, d, col);
                else
                    quad(a, b, c, d, col);
            }
    }
    // The round, one-coloured case: equal radii and a colour function that ignores the band and
    // segment it is given.
    void sphere(Vec3 centre, float radius, Color col, int rings = 6, int segments = 10) {
        sphere(
            centre, {radius, radius, radius}, [col](int, int) { return col; }, rings, segments);
    }
    // A flat ring lying on the ground.
    void annulus(Vec3 centre, float inner, float outer, Color col, int segments = 32) {
        for (int i = 0; i < segments; ++i) {
            const float a0 = 2 * kPi * static_cast<float>(i) / static_cast<float>(segments);
            const float a1 = 2 * kPi * static_cast<float>(i + 1) / static_cast<float>(segments);
            auto p = [&](float r, float a) {
                return centre + Vec3{r * std::cos(a), 0, r * std::sin(a)};
            };
            quad(p(inner, a0), p(outer, a0), p(outer, a1), p(inner, a1), col);
        }
    }
    // A flat disc lying on the ground.
    void disc(Vec3 centre, float radius, Color col, int segments = 20) {
        for (int i = 0; i < segments; ++i) {
            const float a0 = 2 * kPi * static_cast<float>(i) / static_cast<float>(segments);
            const float a1 = 2 * kPi * static_cast<float>(i + 1) / static_cast<float>(segments);
            triangle(centre, centre + Vec3{radius * std::cos(a0), 0, radius * std::sin(a0)},
                     centre + Vec3{radius * std::cos(a1), 0, radius * std::sin(a1)}, col);
        }
    }
    // A convex outline in the x-y plane (corners around `hub`), pushed `depth` along z.
    void prism(const std::vector<Vec2>& outline, Vec2 hub, float depth, Color face, Color side) {
        const float z0 = -depth / 2, z1 = depth / 2;
        // Both faces are fans around `hub`, and the last corner joins back to the first. The
        // outline may have inward corners, as the star's does, as long as straight lines from the
        // hub to its edges stay inside it.
        for (size_t i = 0; i < outline.size(); ++i) {
            const Vec2 a = outline[i], b = outline[(i + 1) % outline.size()];
            triangle({hub.x, hub.y, z0}, {a.x, a.y, z0}, {b.x, b.y, z0}, face);
            triangle({hub.x, hub.y, z1}, {b.x, b.y, z1}, {a.x, a.y, z1}, face);
            quad({a.x, a.y, z0}, {a.x, a.y, z1}, {b.x, b.y, z1}, {b.x, b.y, z0}, side);
        }
    }

    // Turns what was added from vertex `from` on by a quarter turn about the vertical axis.
    void quarterTurnFrom(size_t from) {
        for (size_t i = from; i < d_.positions.size(); ++i) {
            Vec3& p = d_.positions[i];
            Vec3& n = d_.normals[i];
            // A proper turn and not a mirror image: +x goes to -z and +z goes to +x, so the
            // winding of the triangles stays valid. Normals must turn with the positions or the
            // light would fall as if nothing had moved.
            p = {p.z, p.y, -p.x};
            n = {n.z, n.y, -n.x};
        }
    }
    // Read before adding a part, this gives the start that `quarterTurnFrom` needs to turn that
    // part alone.
    size_t vertexCount() const { return d_.positions.size(); }

    // Moves everything added so far.
    void shift(Vec3 d) {
        for (Vec3& p : d_.positions)
            p += d;
    }

    // Gives the collected data away, so it is the last call on a builder; `cached` starts a new
    // builder for each mesh it makes.
    MeshRef build(const std::string& name) { return engine::Mesh::create(std::move(d_), name); }

private:
    // Positions, normals and colours run in parallel, one entry of each per vertex, and the
    // indices count into them. Code that adds or removes vertices has to keep the three the same
    // length.
    engine::MeshData d_;
};

// `make` runs at once, and just for the first request of a name, so a maker may capture its
// caller's arguments by reference. Later requests get the stored mesh whatever they pass, which is
// why the name has to hold what shapes it. All names here share one map, as `MadeOnce` keeps one
// for each type of maker and this lambda is a single type.
MeshRef cached(const std::string& name, const std::function<void(MeshBuilder&)>& make) {
    return MadeOnce<engine::Mesh>(name, [&] {
        MeshBuilder b;
        make(b);
        return b.build(name);
    });
}

// Channels are rounded to steps of 1/255, so {1, 0.5, 0, 1} becomes "255_128_0_255" and colours
// closer than a step can share a mesh.
std::string key(Color c) {
    return ColourKey(c);
}

// t = 0 gives `a` and t = 1 gives `b`; the result is opaque whatever the alphas of the two were.
Color mix(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1};
}

// Scales the colour and leaves alpha alone, so see-through colours stay as see-through as they
// were.
Color darker(Color c, float f) {
    return {c.r * f, c.g * f, c.b * f, c.a};
}

// ---- the player, feet at y = 0, facing +z

void legs(MeshBuilder& b, const Kit& kit) {
    // The parts overlap by about 0.01 to 0.02 so no gap shows between them: boots 0 to 0.12, socks
    // 0.11 to 0.53, knees 0.52 to 0.72, shorts 0.70 to 0.94. The boots reach further towards +z
    // than towards -z, which gives the feet a front.
    const Color boot{0.08f, 0.08f, 0.1f, 1};
    for (float x : {-0.13f, 0.13f}) {
        b.box({x, 0.06f, 0.04f}, {0.15f, 0.12f, 0.3f}, boot);
        b.box({x, 0.32f, 0}, {0.13f, 0.42f, 0.14f}, kit.socks);
        b.box({x, 0.62f, 0}, {0.12f, 0.2f, 0.12f}, kit.skin);
    }
    b.box({0, 0.82f, 0}, {0.44f, 0.24f, 0.24f}, kit.shorts);
}

void shirt(MeshBuilder& b, Color col) {
    // The body spans 0.93 to 1.39, from just inside the shorts to the bottom of the neck in
    // `upper`. Moving it means moving those too, since `ShirtMesh` is laid over a player made
    // without a shirt.
    b.box({0, 1.16f, 0}, {0.46f, 0.46f, 0.24f}, col);
    for (float x : {-0.3f, 0.3f})
        b.box({x, 1.28f, 0}, {0.14f, 0.2f, 0.16f}, col);
}

void upper(MeshBuilder& b, const Kit& kit) {
    // Forearms start at 1.21, a little inside the sleeves that end at 1.18, so the arms look
    // joined with or without a separate shirt mesh.
    for (float x : {-0.31f, 0.31f}) {
        b.box({x, 1.06f, 0}, {0.11f, 0.3f, 0.12f}, kit.skin);
        b.box({x, 0.88f, 0}, {0.1f, 0.08f, 0.1f}, kit.skin);
    }
    b.box({0, 1.43f, 0}, {0.12f, 0.08f, 0.12f}, kit.skin);
    b.sphere({0, 1.6f, 0}, 0.17f, kit.skin, 5, 8);
    // Eyes towards +z, so the facing reads at a glance.
    for (float x : {-0.06f, 0.06f})
        b.box({x, 1.63f, 0.16f}, {0.04f, 0.05f, 0.02f}, {0.1f, 0.1f, 0.15f, 1});
}

void hair(MeshBuilder& b, Color col) {
    // A flattened ball over the top of the head, set slightly back so that the face stays free. It
    // tops out at 1.78, the highest point of the figure.
    b.sphere(
        {0, 1.68f, -0.02f}, {0.18f, 0.1f, 0.18f}, [col](int, int) { return col; }, 4, 8);
}

} // namespace

// ---------------------------------------------------------------- the track and the stadium

MeshRef PitchPieceMesh(float length) {
    // The length is rounded to a whole number in the name, so lengths that round alike share the
    // first one's mesh.
    return cached("pitch_piece_" + std::to_string(std::lround(length)), [length](MeshBuilder& b) {
        // Columns across the pitch: grass, a side line, grass, a side line, grass.
        const float xs[] = {-20, -5.2f, -5.05f, 5.05f, 5.2f, 20};
        const Color light{0.36f, 0.7f, 0.3f, 1}, dark{0.3f, 0.61f, 0.26f, 1};
        const Color line{0.97f, 0.98f, 0.97f, 1};
        constexpr float kRow = 2; // short rows keep the sorting right for what stands on them
        // Whole rows only: a length of 25 gives 12 rows and a piece 24 long, so lengths should be
        // multiples of 2 for pieces to meet.
        const int rows = static_cast<int>(length / kRow);
        for (int r = 0; r < rows; ++r) {
            const float z0 = static_cast<float>(r) * kRow, z1 = z0 + kRow;
            const Color grass = (r / 3) % 2 == 0 ? light : dark; // stripes 6 long
            // For a length of 40 there are 20 rows, and the line lies in row 10, from z = 20.9 to
            // 21.05.
            const bool centreLine = r == rows / 2;
            for (int c = 0; c < 5; ++c) {
                const bool isLine = c == 1 || c == 3;
                b.ground(xs[c], z0, xs[c + 1], z1, 0, isLine ? line : grass);
            }
            // Raised by 0.005 because two surfaces at the same height would flicker through each
            // other.
            if (centreLine) b.ground(-5.05f, z0 + 0.9f, 5.05f, z0 + 1.05f, 0.005f, line);
        }
    });
}

MeshRef GrassMesh() {
    return cached("grass", [](MeshBuilder& b) {
        // Set 0.05 below zero so that ground drawn at height 0, like the pitch pieces and the
        // surround, covers it where they overlap.
        b.ground(-40, -30, 40, 170, -0.05f, {0.27f, 0.55f, 0.24f, 1});
    });
}

MeshRef SurroundMesh() {
    return cached("surround", [](MeshBuilder& b) {
        const Color lane{0.78f, 0.78f, 0.8f, 1}; // dyed by the material (the stadium's track)
        const Color mark{1, 1, 1, 1};
        for (float side : {-1.0f, 1.0f})
            for (int r = 0; r < 50; ++r) {
                // 50 rows of 4 run from -30 to 170, the same stretch as `GrassMesh`; change both
                // together.
                const float z0 = -30 + static_cast<float>(r) * 4, z1 = z0 + 4;
                b.ground(side * 20, z0, side * 26, z1, 0, lane);
                b.ground(side * 22.95f, z0, side * 23.05f, z1, 0.005f, mark);
                // Advertising boards along the touchline, alternating colours.
                const Color board =
                    r % 2 == 0 ? Color{0.16f, 0.72f, 0.36f, 1} : Color{0.98f, 0.55f, 0.12f, 1};
                b.quad({side * 19.5f, 0, z0}, {side * 19.5f, 1, z0}, {side * 19.5f, 1, z1},
                       {side * 19.5f, 0, z1}, board);
            }
    });
}

MeshRef SideStandsMesh(bool crowd) {
    // Both versions have the same shape and differ in how finely the tiers are cut, so swapping
    // them moves nothing. They need separate names or the first one asked for would serve for
    // both.
    return cached(crowd ? "side_stands" : "side_stands_plain", [crowd](MeshBuilder& b) {
        const Color wall{0.2f, 0.22f, 0.28f, 1}, roof{0.8f, 0.82f, 0.86f, 1};
        const Color seat{0.16f, 0.2f, 0.36f, 1};
        const Color fans[] = {
            {0.95f, 0.95f, 0.95f, 1}, {1, 0.8f, 0.25f, 1}, {0.9f, 0.45f, 0.35f, 1}};
        constexpr int kTiers = 8, kCells = 8;
        constexpr float kSegment = 20, kFirst = -40, kLast = 425;
        constexpr float kX0 = 26.5f, kRun = 3.5f, kRise = 1.6f, kWall = 1.5f;
        for (float side : {-1.0f, 1.0f})
            for (float z0 = kFirst; z0 < kLast; z0 += kSegment) {
                // The stretch of 465 is not a multiple of 20: it makes 24 segments, and the last
                // is cut to 5, from 420 to 425.
                const float z1 = std::min(kLast, z0 + kSegment);
                const int seg = static_cast<int>((z0 - kFirst) / kSegment);
                // The wall behind the boards, then the tiers rising away from the pitch.
                b.quad({side * kX0, 0, z0}, {side * kX0, kWall, z0}, {side * kX0, kWall, z1},
                       {side * kX0, 0, z1}, wall);
                // Eight tiers climb from 1.5 to 14.3 high while going from 26.5 to 54.5 out. Each
                // one starts where the previous one ended, so the slope has no gaps.
                for (int t = 0; t < kTiers; ++t) {
                    const float xa = side * (kX0 + kRun * static_cast<float>(t));
                    const float xb = side * (kX0 + kRun * static_cast<float>(t + 1));
                    const float ya = kWall + kRise * static_cast<float>(t);
                    const float yb = ya + kRise;
                    const Color tier = darker(seat, 1.0f - 0.1f * static_cast<float>(t % 2));
                    // One quad per tier instead of eight cells: 10 quads per segment and side
                    // against 66, or 480 against 3168 for the whole mesh.
                    if (!crowd) {
                        b.quad({xa, ya, z0}, {xb, yb, z0}, {xb, yb, z1}, {xa, ya, z1}, tier);
                        continue;
                    }
                    // Cells of fans in their colours among the seats.
                    const float cell = (z1 - z0) / kCells;
                    for (int c = 0; c < kCells; ++c) {
                        const float za = z0 + cell * static_cast<float>(c), zb = za + cell;
                        // The first argument differs for every cell of a row: c stays below 16, so
                        // segments do not overlap, and the offset of 5000 is far above the largest
                        // value of 375, so the two sides do not repeat each other.
                        const float h = CrowdHash(seg * 16 + c + (side > 0 ? 5000 : 0), t);
                        const Color col =
                            h < 0.3f ? tier : mix(fans[static_cast<int>(h * 30) % 3], tier, 0.5f);
                        b.quad({xa, ya, za}, {xb, yb, za}, {xb, yb, zb}, {xa, ya, zb}, col);
                    }
                }
                // The roof's edge along the top.
                const float xt = side * (kX0 + kRun * kTiers), yt = kWall + kRise * kTiers;
                b.quad({xt, yt, z0}, {xt, yt + 2, z0}, {xt, yt + 2, z1}, {xt, yt, z1}, roof);
            }
    });
}

// ---------------------------------------------------------------- characters

MeshRef PlayerMesh(const Kit& kit) {
    // The kit is captured by reference, which works because the mesh is built before `cached`
    // returns.
    return cached("player_" + key(kit.shirt) + key(kit.shorts), [&kit](MeshBuilder& b) {
        legs(b, kit);
        shirt(b, kit.shirt);
        // No hair is added here, unlike in `PlayerWithoutShirtMesh`; `HairMesh` makes it as a mesh
        // of its own, in the same coordinates.
        upper(b, kit);
        // The number on the back.
        b.box({0, 1.18f, -0.125f}, {0.16f, 0.22f, 0.01f}, darker(kit.shirt, 0.5f));
    });
}

MeshRef PlayerWithoutShirtMesh(const Kit& kit) {
    // Leaves the space from the shorts at 0.94 to the neck at 1.39 empty for a `ShirtMesh`, so the
    // shirt can change colour without a new body.
    return cached("player_noshirt_" + key(kit.shorts), [&kit](MeshBuilder& b) {
        legs(b, kit);
        upper(b, kit);
        hair(b, kit.hair);
    });
}

MeshRef ShirtMesh(float feetY) {
    // The height goes into the name in thousandths, so -0.9 gives "shirt_-900".
    return cached("shirt_" + std::to_string(std::lround(feetY * 1000)), [feetY](MeshBuilder& b) {
        // White, so that the material's colour shows unchanged; the stripe is a light grey and
        // comes out as a darker shade of the same colour.
        shirt(b, {1, 1, 1, 1});
        b.box({0, 1.2f, 0.125f}, {0.05f, 0.3f, 0.01f}, {0.85f, 0.85f, 0.85f, 1}); // a stripe
        // Has to come last, as it moves what has been added so far. `feetY` is where the wearer's
        // feet are in the mesh's own space: at -0.9 the middle of the shirt moves from 1.16 to
        // 0.26.
        b.shift({0, feetY, 0});
    });
}

MeshRef HairMesh(Color color) {
    return cached("hair_" + key(color), [color](MeshBuilder& b) { hair(b, color); });
}

MeshRef CoachMesh() {
    return cached("coach", [](MeshBuilder& b) {
        const Kit suit{{0.15f, 0.16f, 0.2f, 1},
                       {0.15f, 0.16f, 0.2f, 1},
                       {0.1f, 0.1f, 0.1f, 1},
                       {0.9f, 0.72f, 0.58f, 1},
                       {0.5f, 0.5f, 0.5f, 1}};
        // Built from the same parts as the player, so both have the same height and joints.
        legs(b, suit);
        shirt(b, suit.shirt);
        upper(b, suit);
        hair(b, suit.hair);
    });
}

MeshRef CoachScarfMesh() {
    return cached("coach_scarf", [](MeshBuilder& b) {
        // White like the shirt, to take its colour from the material. The hanging end lies between
        // z = 0.12 and 0.14, directly on the front of the chest.
        b.box({0, 1.4f, 0.02f}, {0.3f, 0.08f, 0.28f}, {1, 1, 1, 1});
        b.box({0.08f, 1.15f, 0.13f}, {0.08f, 0.42f, 0.02f}, {1, 1, 1, 1});
    });
}

// ---------------------------------------------------------------- the runner's attachments

MeshRef ReachMesh(Color ring) {
    return cached("reach_" + key(ring), [ring](MeshBuilder& b) {
        b.disc({0, 0.02f, 0}, 0.4f, {0, 0, 0, 0.35f}, 16);
        // The ring's outer edge is exactly `kReachRadius`, with the width of 0.09 taken inwards,
        // so what is drawn ends where that radius does. It lies 0.005 above the shadow to keep the
        // two from flickering.
        b.annulus({0, 0.025f, 0}, kReachRadius - 0.09f, kReachRadius, ring, 32);
    });
}

MeshRef AuraMesh() {
    return cached("aura", [](MeshBuilder& b) {
        b.annulus({0, 0.03f, 0}, 0.55f, 0.8f, {1, 0.3f, 0.1f, 0.7f}, 24);
        // Narrows from 0.75 to 0.5 and ends at 2.13, above the figure's 1.78. The low alpha lets
        // the runner show through.
        b.cylinder({0, 0.03f, 0}, 0.75f, 2.1f, {1, 0.55f, 0.1f, 0.18f}, 14, 0.5f);
    });
}

MeshRef ShieldBubbleMesh() {
    return cached("shield_bubble", [](MeshBuilder& b) {
        b.sphere(
            {0, 0.95f, 0}, {0.75f, 1.05f, 0.75f},
            [](int r, int s) {
                // A chequer of two blues. It closes without a seam because the number of segments,
                // 12, is even; an odd number would put two equal patches side by side.
                return (r + s) % 2 == 0 ? Color{0.35f, 0.75f, 1, 0.22f}
                                        : Color{0.55f, 0.85f, 1, 0.3f};
            },
            6, 12);
    });
}

MeshRef TrailMesh() {
    return cached("trail", [](MeshBuilder& b) {
        for (int i = 0; i < 6; ++i) {
            // Six strips laid end to end behind the runner, from z = -0.3 to -3.9. Their alpha
            // falls in equal steps from 0.45 to 0.075, which makes the trail fade out.
            const float z0 = -0.3f - static_cast<float>(i) * 0.6f;
            const float a = 0.45f * (1 - static_cast<float>(i) / 6);
            b.ground(-0.22f, z0 - 0.6f, 0.22f, z0, 0.015f, {1, 1, 1, a});
        }
    });
}

MeshRef SwerveMesh(bool towardsPlusX) {
    return cached(towardsPlusX ? "swerve_plus" : "swerve_minus", [towardsPlusX](MeshBuilder& b) {
        const float s = towardsPlusX ? -1.0f : 1.0f; // streaks trail on the side it leaves
        for (int i = 0; i < 3; ++i) {
            // Three streaks at heights 0.5, 0.9 and 1.3. For a move towards +x they sit at x =
            // -0.45.
            const float y = 0.5f + static_cast<float>(i) * 0.4f;
            b.box({s * 0.45f, y, -0.3f}, {0.04f, 0.04f, 0.7f}, {1, 1, 1, 0.75f});
        }
    });
}

MeshRef FeverMesh() {
    return cached("fever", [](MeshBuilder& b) {
        for (int i = 0; i < 10; ++i) {
            const float a = 2 * kPi * static_cast<float>(i) / 10;
            const Vec3 base{0.5f * std::cos(a), 0, 0.5f * std::sin(a)};
            // Points along the circle, so each flame stands with its flat side facing outwards and
            // is 0.24 wide at the foot.
            const Vec3 side{-std::sin(a) * 0.12f, 0, std::cos(a) * 0.12f};
            const float h = i % 2 == 0 ? 0.8f : 0.55f;
            // Uses a colour per corner, so the flame blends from orange at the foot to a fainter
            // yellow at the tip.
            b.triangle(base - side, base + Vec3{0, h, 0}, base + side, {1, 0.35f, 0.05f, 0.9f},
                       {1, 0.9f, 0.2f, 0.6f}, {1, 0.35f, 0.05f, 0.9f});
        }
    });
}

MeshRef WinMesh() {
    return cached("win_cup", [](MeshBuilder& b) {
        const Color gold{1, 0.8f, 0.15f, 1};
        // The cup starts at 2.0, clear of the figure's top at 1.78. Foot, stem and bowl each begin
        // at the height where the one below ends, so they must be moved together.
        b.cylinder({0, 2.0f, 0}, 0.12f, 0.06f, darker(gold, 0.8f), 10);
        b.cylinder({0, 2.06f, 0}, 0.04f, 0.16f, gold, 8);
        b.cylinder({0, 2.22f, 0}, 0.1f, 0.28f, gold, 12, 0.2f);
        for (float x : {-0.22f, 0.22f})
            b.box({x, 2.36f, 0}, {0.05f, 0.14f, 0.05f}, gold);
    });
}

MeshRef RunningMesh() {
    return cached("running_dust", [](MeshBuilder& b) {
        for (int i = 0; i < 4; ++i) {
            // Puffs alternate between the two feet and shrink from 0.1 to 0.055 as they fall
            // behind.
            const float x = (i % 2 == 0 ? -0.15f : 0.15f);
            b.sphere({x, 0.08f, -0.35f - static_cast<float>(i) * 0.25f},
                     0.1f - static_cast<float>(i) * 0.015f, {0.85f, 0.8f, 0.7f, 0.5f}, 3, 6);
        }
    });
}

// ---------------------------------------------------------------- pick-ups and marks

MeshRef StarMesh() {
    return cached("star", [](MeshBuilder& b) {
        std::vector<Vec2> outline;
        for (int i = 0; i < 10; ++i) {
            // Starts at 90 degrees so that a point faces straight up, then alternates tips at 0.6
            // with notches at 0.27 every 36 degrees. The centre is at height 1, so the top tip is
            // at 1.6.
            const float a = kPi / 2 + static_cast<float>(i) * kPi / 5;
            const float r = i % 2 == 0 ? 0.6f : 0.27f;
            outline.push_back({r * std::cos(a), 1.0f + r * std::sin(a)});
        }
        // Two stars crossed at a right angle: as it spins, one shows its face while the other
        // is edge-on, so it reads as a star from every side (one flat star turned edge-on read
        // as a bar).
        b.prism(outline, {0, 1.0f}, 0.32f, {1, 0.82f, 0.12f, 1}, {0.9f, 0.62f, 0.05f, 1});
        // Must be read between the two prisms: it marks where the second begins, so the turn
        // leaves the first one as it is.
        const size_t second = b.vertexCount();
        b.prism(outline, {0, 1.0f}, 0.32f, {1, 0.82f, 0.12f, 1}, {0.9f, 0.62f, 0.05f, 1});
        b.quarterTurnFrom(second);
    });
}

MeshRef ShieldItemMesh() {
    return cached("shield_item", [](MeshBuilder& b) {
        const std::vector<Vec2> outline = {{0, 0.55f}, {0.36f, 0.75f}, {0.38f, 1.3f},
                                           {0, 1.42f}, {-0.38f, 1.3f}, {-0.36f, 0.75f}};
        b.prism(outline, {0, 1.0f}, 0.14f, {0.2f, 0.55f, 1, 1}, {0.1f, 0.3f, 0.7f, 1});
        // The cross is on the +z face alone: the shield's face is at 0.07 and the bars fill 0.07
        // to 0.09.
        b.box({0, 1.02f, 0.08f}, {0.1f, 0.5f, 0.02f}, {1, 1, 1, 1});
        b.box({0, 1.08f, 0.08f}, {0.4f, 0.1f, 0.02f}, {1, 1, 1, 1});
    });
}

MeshRef RingMesh(float radius, float width, Color color) {
    return cached("ring_" + std::to_string(std::lround(radius * 100)) + "_" +
                      std::to_string(std::lround(width * 100)) + "_" + key(color),
                  [=](MeshBuilder& b) {
                      // `radius` is the middle of the band: radius 1 and width 0.2 cover 0.9 to
                      // 1.1. The width should stay below twice the radius, or the inner edge
                      // passes the centre.
                      b.annulus({0, 0, 0}, radius - width / 2, radius + width / 2, color, 32);
                  });
}

// ---------------------------------------------------------------- finish, ball, hint

MeshRef FinishGateMesh() {
    return cached("finish_gate", [](MeshBuilder& b) {
        // The gate's object stands 1.73 to the left and 0.5 below the track's middle.
        const Vec3 o{1.73f, 0.5f, 0};
        const Color white{1, 1, 1, 1}, net{1, 1, 1, 0.35f};
        // `w` is half the width, so the goal is 7.32 wide; `deep` is how far behind the bar the
        // net meets the ground.
        constexpr float w = 3.66f, h = 2.44f, deep = 1.6f;
        for (float x : {-w, w})
            b.bar(o + Vec3{x, 0, 0}, o + Vec3{x, h, 0}, 0.07f, white);
        b.bar(o + Vec3{-w, h, 0}, o + Vec3{w, h, 0}, 0.07f, white);
        for (float x : {-w, w})
            b.bar(o + Vec3{x, h, 0}, o + Vec3{x, 0, deep}, 0.03f, white);
        // The net: a grid of thin strands at the back and on the roof.
        for (int i = 0; i <= 12; ++i) {
            // The 13 strands run down one slope from the bar to the ground, and the first and last
            // lie inside the thicker stays.
            const float x = -w + 2 * w * static_cast<float>(i) / 12;
            b.bar(o + Vec3{x, h, 0}, o + Vec3{x, 0, deep}, 0.012f, net, 4);
        }
        // The ends are left out: j = 0 would lie inside the crossbar and j = 5 on the ground. For
        // j = 1 the strand is at height 1.952 and 0.32 behind the bar.
        for (int j = 1; j < 5; ++j) {
            const float t = static_cast<float>(j) / 5;
            b.bar(o + Vec3{-w, h * (1 - t), deep * t}, o + Vec3{w, h * (1 - t), deep * t}, 0.012f,
                  net, 4);
        }
        // A chequered banner above the bar.
        for (int i = 0; i < 16; ++i)
            for (int j = 0; j < 2; ++j) {
                const float x0 = -w + 2 * w * static_cast<float>(i) / 16;
                const float x1 = x0 + 2 * w / 16;
                // The two rows fill 2.59 to 3.09, just above the crossbar's top at 2.51.
                const float y0 = h + 0.15f + static_cast<float>(j) * 0.25f;
                const Color c = (i + j) % 2 == 0 ? Color{0.05f, 0.05f, 0.08f, 1} : white;
                b.quad(o + Vec3{x0, y0, -0.02f}, o + Vec3{x0, y0 + 0.25f, -0.02f},
                       o + Vec3{x1, y0 + 0.25f, -0.02f}, o + Vec3{x1, y0, -0.02f}, c);
            }
    });
}

MeshRef GateOpenMesh() {
    return cached("gate_open", [](MeshBuilder& b) {
        // The same offset as in `FinishGateMesh`; the two must change together or the confetti
        // will no longer be centred over the gate.
        const Vec3 o{1.73f, 0.5f, 0};
        const Color colours[] = {
            {1, 0.8f, 0.1f, 1}, {0.9f, 0.2f, 0.3f, 1}, {0.2f, 0.6f, 1, 1}, {0.2f, 0.85f, 0.4f, 1}};
        for (int i = 0; i < 40; ++i) {
            // Fixed scatter (no random generator: the picture is the same on every run).
            const float x = -4.0f + static_cast<float>((i * 37) % 80) / 10;
            // The multipliers share no factor with the ranges they wrap in, so pieces spread out
            // instead of lining up. Piece 1 lands at x = -0.3, y = 3.1, z = 0.5, turned by 47
            // degrees.
            const float y = 2.8f + static_cast<float>((i * 53) % 25) / 10;
            const float z = -0.8f + static_cast<float>((i * 29) % 16) / 10;
            b.box(o + Vec3{x, y, z}, {0.12f, 0.12f, 0.02f}, colours[i % 4],
                  static_cast<float>((i * 47) % 180));
        }
    });
}

MeshRef BallMesh(float radius) {
    // The radius is rounded to hundredths in the name, so 0.11 and 0.112 give the same ball.
    return cached("ball_" + std::to_string(std::lround(radius * 100)), [radius](MeshBuilder& b) {
        b.sphere(
            {0, 0, 0}, {radius, radius, radius},
            [](int r, int s) {
                // Every third patch along a band is dark, and the start shifts by one from band to
                // band, so the spots run diagonally and show the ball rolling.
                return (r + s) % 3 == 0 ? Color{0.1f, 0.1f, 0.12f, 1} : Color{1, 1, 1, 1};
            },
            6, 10);
    });
}

MeshRef HintMesh() {
    return cached("hint", [](MeshBuilder& b) {
        const Color glow{1, 0.9f, 0.3f, 0.9f};
        for (int i = 0; i < 3; ++i) {
            // Chevrons are 0.9 apart, which is also their full length, so one's tip is level with
            // the next one's arms.
            const float z = static_cast<float>(i) * 0.9f;
            // A chevron pointing along +z.
            b.quad({-0.9f, -0.75f, z}, {-0.9f, -0.75f, z + 0.3f}, {0, -0.75f, z + 0.9f},
                   {0, -0.75f, z + 0.6f}, glow);
            // The mirrored arm starts from the middle, not the outside, which keeps its normal
            // pointing up like the first arm's.
            b.quad({0, -0.75f, z + 0.6f}, {0, -0.75f, z + 0.9f}, {0.9f, -0.75f, z + 0.3f},
                   {0.9f, -0.75f, z}, glow);
        }
    });
}

} // namespace art
