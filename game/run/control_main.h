// ControlMain: the run controller, one behaviour on the runner (the object that moves along +z).
// It keeps the runner in step with the music clock, turns horizontal drags into the avatar's
// sideways offset, notices each beat, asks the spawner for groups ahead and hands passed ones
// back to the pool, and decides the run's outcomes: pick-ups, collisions, the shield, god mode
// and fever, death and revival, and the win. Published as ControlMain::ins.
//
// Files: control_main.cpp (creation, start, the per-frame step, steering, beat progression,
// checkpoint), control_main_outcomes.cpp (pick-ups, collisions, god mode, death, revival, win).
//
// Scene layout it relies on: runner child 0 is the avatar (`Player`) with the animation player
// and the attachment slots below; runner child 2 is the first-time hint, built from
// `hintTemplate`.
#pragma once

#include "engine/behaviour.h"
#include "engine/camera.h"
#include "engine/mesh_animation.h"
#include "engine/object.h"
#include "engine/particles.h"
#include "engine/runtime.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

class Enemy;
class ResetEnemy;
// The run's phase, one value derived from the controller's flags (which keep their names: the
// scene, the screens and the bot set and read them):
//   Intro      before StartGame: the runner waits at the start line (checkDie, not started)
//   Running    live and advancing (not checkDie, startPos)
//   God        Running in god mode (imGod)
//   HintPause  live, stopped for the first-time hint (not checkDie, not startPos)
//   Paused     live, paused by the player (the pause button, the back key, focus lost)
//   Dead       fallen: from the death to the revival or the result (checkDie after the start)
//   Won        the finish is reached (win)
enum class RunPhase { Intro, Running, God, HintPause, Paused, Dead, Won };
const char* RunPhaseName(RunPhase phase); // "Intro", "Running", ...

class ControlMain : public engine::Behaviour {
public:
    static inline engine::Ref<ControlMain> ins;

    // Avatar attachment slots (children of `Player`, by position).
    static constexpr int kSlotGodAura = 0;
    static constexpr int kSlotRunning = 1;
    static constexpr int kSlotShadow = 2; // its shadow and reach ring
    static constexpr int kSlotGodLook = 3;
    static constexpr int kSlotNormalLook = 4;
    static constexpr int kSlotWin = 5;
    static constexpr int kSlotSwervePlus = 7;  // swerve towards +x
    static constexpr int kSlotSwerveMinus = 8; // swerve towards -x
    static constexpr int kSlotFever = 10;
    static constexpr int kSlotShield = 11;
    // Positions in the character's animation list.
    static constexpr int kAnimSwervePlus = 7;
    static constexpr int kAnimSwerveMinus = 10;
    static constexpr int kAnimGodEnd = 1;
    static constexpr float kBeatWindow = 1; // units before a beat at which it counts as reached
    // Seconds within which the steering handed in with a frame is done (a 30 Hz frame): a frame
    // longer than that is a stall, and the player steered while it lasted.
    static constexpr double kHandMove = 1.0 / 30;

    // ---- run state (units: world units, seconds of the music clock unless said otherwise)
    engine::Ref<engine::MeshAnimator> anim; // found on the runner's first child at creation
    engine::Ref<engine::GameObject> Player; // the avatar (set with the scene)
    bool startPos = false;                  // advancing: motion, pick-up test and progression
    bool checkDie = true;                   // not live: the per-frame step does nothing
    bool imGod = false;                     // god mode: everything met is smashed, no death
    bool win = false;                       // the finish was reached
    // The phase these flags make up (see RunPhase).
    RunPhase phase() const;
    float speedZ = 15;   // base forward speed, units per second; also beat time to track scale
    float TimeError = 0; // how far the music was ahead of the runner at the last beat reached
    int idbit = 0;       // next beat to reach
    int totalBeat = 0;   // the run's beat count; god mode lowers it when it deletes a beat

    // ---- steering
    float prePos = 0;           // last touch x, pixels
    bool isTranslate = false;   // a finger is down and dragging: its moves steer
    float sensitivity = 0.1f;   // offset units per ScreenSwipeScale pixels of drag
    float MaxDistance = 0;      // half-width of the steering range (set with the scene)
    float DistanceScale = 0;    // MaxDistance / sensitivity: the range in steps of sensitivity
    float ScreenSwipeScale = 0; // pixels of drag per step (a third of the screen per range)
    float MainPosX = 0;         // the avatar's offset
    float temp = 0;             // offset after the previous steering step (swerve detection)
    bool check = false;         // a swerve is playing
    bool crossFade = false;     // animations blend (0.1 s) instead of cutting

    // ---- the current group and the pool hand-back
    std::vector<engine::Ref<engine::GameObject>> CheckCollision; // collision candidates
    engine::Ref<engine::GameObject> obStar;                      // pending pick-up, or none
    engine::Vec3 posStar; // its position when it became current
    bool isStar = false;  // the pending pick-up is a star (else the soda, which gives the shield)
    std::vector<engine::Ref<engine::GameObject>> delayObject; // reached, not yet returned
    engine::Ref<engine::GameObject> obTemp;                   // the group reached most recently
    engine::Vec3 posGround;                                   // recycle marker; zero: none yet

    // ---- scene objects (set with the scene)
    engine::Ref<engine::GameObject> cotgon; // the finish gate
    engine::Ref<engine::FollowCamera> vcam;
    engine::Ref<engine::GameObject> target; // what the camera follows once the run starts
    // BallStart waits at the start line, BallEnd runs at the runner's feet; bongLanOver ("ball
    // lost") is the loose ball shown from a death until the revival.
    engine::Ref<engine::GameObject> BallStart, BallEnd, bongLanOver;
    engine::Ref<engine::ParticleEffect> effStarburst;
    engine::Ref<engine::GameObject> obEndGame;
    engine::Template hintTemplate; // the first-time god-mode hint (runner child 2 is one)
    double hintLifetime = 3;       // seconds of game time a placed hint stays

    // ---- checkpoint: pending, and committed 0.2 s later unless the runner died meanwhile
    float timeTemp = 0;                         // pending: music time
    engine::Vec3 posTemp;                       // pending: runner position
    engine::Ref<engine::GameObject> obStarTemp; // pending: the pick-up then current
    float timeMusic = 0;                        // committed: where the music resumes
    engine::Vec3 posSave;                       // committed: where the runner revives

    // ---- outcomes
    bool isShield = false; // the shield is up: the next collision only costs it
    bool shake = false;    // the camera shake is running
    int pointInGod = 1;    // combo counter
    int CheckHangGod = 0;  // beats of the current god mode (it ends at beatOnGod)
    int demXemvideo = 0;   // deaths so far in this run
    // ---- run statistics for the result (not part of the run's rules)
    int perfects = 0, goods = 0, misses = 0; // pick-ups by grade; stars left untaken
    int bestCombo = 0;                       // the highest combo count of a god mode

    // ---- operations
    void StartGame();
    void OnAnimationFinished(std::string_view animator);
    void AddObjectInCheckCollision();
    void RemoveObjectInCheckCollision() { CheckCollision.clear(); }
    // The group reached leaves the active list and the next one starts its approach, timed
    // from `reachedAt` (none: now).
    void EnemyRun(std::optional<double> reachedAt = {});
    void Save();
    void Move(float d); // steer by d pixels
    void Win();
    void GodMode();
    void TurnOffGodMode();
    void MainDie();
    void ReadyRevival();
    void Revival();
    void delayGod();
    void delayFever();
    // The player's pause (the back key, or the window losing focus): the run stops where it is
    // (game time, the defenders' slides and the music), and Resume goes on from there, the
    // runner holding until the music's sound is heard again. Pause does nothing unless the run
    // is live and advancing (not before the start, after a death, or during the hint's pause).
    bool CanPause() const { return !checkDie && startPos && !paused_; }
    bool Pause();
    void Resume();
    bool paused() const { return paused_; }

    // Gap `i` of the timeline, 0 past its end.
    static float Gap(int i);
    // The runner's position along the track.
    float RunnerZ() const { return transform().position().z; }

protected:
    void awake() override;
    void start() override;
    void update() override;
    void lateUpdate() override;
    void onDestroy() override;

private:
    // Where the avatar and the characters that may be tested stood when this frame began: the
    // swept tests run from there.
    struct Seen {
        const engine::GameObject* object;
        engine::Vec3 position;
    };
    engine::Vec3 avatarFrom_;
    float runnerFrom_ = 0;
    std::vector<Seen> frameStart_; // sized for every character at start, so no frame allocates
    engine::Ref<ResetEnemy> checkGroup_; // the group whose characters CheckCollision was given
    std::int64_t movedFrame_ = -1;       // the frame whose first half moved the runner
    bool paused_ = false;                // the player paused the run
    bool firstApproach_ = false; // the run started; the first group moves once the runner does
    bool started_ = false;       // StartGame ran (tells Dead from Intro)

    // control_main.cpp
    void SteerFromTouch();
    void RecordFrameStart();
    void ForwardMotion();
    bool BeatProgression(); // true when a beat was reached
    void GroundRecycling();
    // The first active group, if any, starts its approach to arrive in `time` seconds, timed
    // from `askedAt` (none: now).
    static void MoveFirstGroup(float time, std::optional<double> askedAt = {});
    // posGround becomes the recycle marker of the third ground piece, when it has one.
    void TakeRecycleMarker();
    void ShowSlot(int slot, bool show);
    void PostEvent(int eventId);
    engine::Routine IdleAfterStart();
    engine::Routine ChangeAnim(int index);
    engine::Routine CommitCheckpoint();
    // control_main_outcomes.cpp
    // The Enemy behaviour of a collision candidate: kept by its group, looked up only for one
    // that is not the current group's.
    Enemy* CandidateEnemy(engine::GameObject* candidate) const;
    void PickupTest();
    void CollisionTest();
    // Smashes the characters of the god-mode rows ahead (not yet current) that the avatar meets.
    void SmashGodRowsAhead();
    // Whether `c` came within the zone around the avatar during this frame (swept over both
    // paths from where each stood as the frame began). For a `tackle` the avatar's sideways
    // move is taken as steered within kHandMove of the frame's start (FramePath): a stalled
    // window's long frame does not tackle a runner steered out of the way during the stall.
    // Pick-ups and god-mode smashes keep the straight path, which the win bot plans on.
    bool Meets(engine::GameObject& c, float halfZ, float halfX, bool tackle = false);
    void StarEffect(engine::GameObject& pickup);
    void GodBeatCount();
    void PlaceHint(engine::Vec3 at);
    void StartShake();
    engine::Routine CameraShake();
    engine::Routine HintPause();
    engine::Routine AfterDeath();
    engine::Routine RestartApproach();
    engine::Routine WinSequence();
};
