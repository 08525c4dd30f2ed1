// The meshes of the run, built in code from boxes, cylinders, spheres and flat shapes: the pitch
// with its lines, the stadium's surround, the runner and the defenders, the pick-ups, the rings,
// the finish gate (a goal with a banner), the ball and the first-time hint. Each is made once
// and shared by every renderer that shows it.
//
// Units are world units (a player is about 1.8 tall), y up, z the running direction; a
// character's feet stand at y = 0 and it faces +z. Parts whose colour the game chooses at run
// time (the defenders' shirt, the pitch's grass) are white or light so the renderer's material
// colour gives them their look (see looks.h).
#pragma once

#include "engine/math.h"

#include <memory>

namespace engine {
class Mesh;
}

namespace art {

using MeshRef = std::shared_ptr<const engine::Mesh>;

// A football kit and the player wearing it.
struct Kit {
    engine::Color shirt, shorts, socks, skin, hair;
};
inline constexpr Kit kRunnerKit{{0.96f, 0.97f, 1, 1},
                                {0.1f, 0.12f, 0.2f, 1},
                                {0.1f, 0.75f, 0.95f, 1},
                                {0.96f, 0.76f, 0.6f, 1},
                                {0.25f, 0.15f, 0.08f, 1}};
inline constexpr Kit kGodKit{{1, 0.78f, 0.1f, 1},
                             {0.9f, 0.2f, 0.1f, 1},
                             {1, 0.9f, 0.4f, 1},
                             {1, 0.85f, 0.6f, 1},
                             {1, 0.95f, 0.7f, 1}};

// ---- the track and the stadium
// One ground piece of the pitch, from z = 0 to z = length: mown stripes, the side lines and
// the centre line, tiled so nothing overlaps (the software renderer sorts whole triangles).
MeshRef PitchPieceMesh(float length);
// The grass under everything, around the runner (x ±40, z −30 … +170).
MeshRef GrassMesh();
// Beside the pitch: running-track lanes and advertising boards (follows the runner).
MeshRef SurroundMesh();
// The stands along both sides of the pitch, from the boards out and up, far enough along the
// track to meet the stands behind it: tiers of fans, or bare tiers (`crowd` false).
MeshRef SideStandsMesh(bool crowd);

// ---- characters
// A whole player in `kit` (without hair; the runner's hair is its own slot).
MeshRef PlayerMesh(const Kit& kit);
// Everything of a player but the shirt (the defenders' renderer carries the shirt, see looks.h).
MeshRef PlayerWithoutShirtMesh(const Kit& kit);
// The shirt alone, white: the material colour dyes it. `feetY` is where the wearer's feet are
// in the renderer's object (a defender's object stands above the ground).
MeshRef ShirtMesh(float feetY = 0);
MeshRef HairMesh(engine::Color color);
// A man in a dark suit for the touchline; the material colour dyes his tie and scarf.
MeshRef CoachMesh();
MeshRef CoachScarfMesh();

// ---- the runner's attachments
// A character's shadow with a ring around its feet of radius kReachRadius, in `ring`'s colour:
// where its reach ends. Two characters whose rings touch side by side are within the tackle's
// two units; a star inside the runner's ring is taken as perfect (one unit).
inline constexpr float kReachRadius = 1.0f;
MeshRef ReachMesh(engine::Color ring);
MeshRef AuraMesh();         // god mode: a glowing halo around the runner
MeshRef ShieldBubbleMesh(); // the shield taken
MeshRef TrailMesh();        // a light stripe behind the runner
MeshRef SwerveMesh(bool towardsPlusX);
MeshRef FeverMesh();   // flames around the feet in god mode
MeshRef WinMesh();     // a cup held high at the win
MeshRef RunningMesh(); // dust kicked up behind the feet

// ---- pick-ups and marks
MeshRef StarMesh();
MeshRef ShieldItemMesh();
// A flat ring on the ground.
MeshRef RingMesh(float radius, float width, engine::Color color);

// ---- the finish, the ball, the hint
MeshRef FinishGateMesh(); // a goal with posts, net and a chequered banner, 7.3 wide
MeshRef GateOpenMesh();   // confetti over the goal once the run is won
inline constexpr float kBallRadius = 0.22f;     // the ball the runner plays
inline constexpr float kHeadBallRadius = 0.22f; // the ball on the coach's head
MeshRef BallMesh(float radius = kBallRadius);
MeshRef HintMesh(); // arrows on the ground: run through them

} // namespace art
