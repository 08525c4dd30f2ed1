// The run scene (build index 2): the runner with its avatar and attachment slots, the camera and
// its rig, the ground pieces, the stadium, the spawner with the beat-group pool, the intro ball,
// and the canvas with the in-run panels. The song comes from SoundManager's catalogue (created
// by the loading scene) and the chosen song in the settings store.
//
// Scene-set values (chosen so the game plays well at the base speed of 15 units per second):
//   MaxDistance 3.6   steering reaches just past the outermost obstacle start (3.5), so every
//                     star (|x| <= 3) can be taken in the perfect zone and every defender dodged;
//                     a drag of 100 pixels on the 1080-pixel-wide screen moves the avatar 1 unit
//   crossFade true    animation requests blend over 0.1 s
//   speedZ 15, sensitivity 0.1 (the defaults)
//   beat-group pool   8 groups, may grow (5 ahead + 1 held back + the one being reached)
//   ground            4 pieces of 60 units from z = -30; the recycle marker at the start of the
//                     third piece keeps at least 60 units of pitch ahead
//   first-time hint   removes itself 3 s after it is placed
#pragma once

namespace engine {
class Runtime;
}

// Builds the run scene's objects on `rt` (a scene recipe: the runtime calls it inside a batch).
void BuildRunScene(engine::Runtime& rt);

namespace runscene {
inline constexpr float kMaxDistance = 4.2f;
inline constexpr float kRunnerStartZ = -30;
// The ball at the avatar's feet, in the runner's space: beside its right boot and a little ahead,
// so the camera behind and above the runner sees it past the legs (straight ahead it hides
// behind the body). The intro ball lands here.
inline constexpr float kBallAtFeetX = 0.36f, kBallAtFeetY = 0.22f, kBallAtFeetZ = 0.45f;
inline constexpr int kGroupPoolSize = 8;
inline constexpr int kGroundPieces = 4;
inline constexpr float kGroundLength = 60;
inline constexpr int kEnemiesPerGroup = 5;
} // namespace runscene
