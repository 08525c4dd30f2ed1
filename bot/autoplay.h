// The autoplay bot: plays the game through the input a player's device would give -- taps on
// the song list and the in-run panels, sideways drags to steer -- and reads only what a player
// sees: the places of the objects the camera shows (the runner, the defenders, the pick-ups),
// read back from their pixels onto the track, and which panel is shown. It never changes game
// state itself.
//
//   Song list: scrolls to the song and taps its play button (a locked song: taps play, which asks
//              for the rewarded video, waits for the unlock and taps play again).
//   Run:       taps to play; then, by mode:
//              win      plans where the avatar stands at each of its next looks (every frame at
//                       long frames, ten a second otherwise; bot/autoplay_plan.h): takes
//                       each star and shield, in the perfect zone where the defenders' predicted
//                       courses leave room over each frame's whole path, and runs through the
//                       god-mode rows;
//              average  a model of a person (bot/person_model.h): sees only the frame
//                       as drawn, reacts after 180-300 ms, aims a little off, drags at a
//                       person's pace and sometimes misreads a side; it sometimes dies;
//              die:K    dies with K beats reached: steers into the defender met then (the first
//                       one for K = 0 and 1, reached before or after its beat), avoiding stars
//                       and the shield that would save it; after that death it plays to win.
//              After a death it takes the revive offer only when told to, and declines once the
//              video it asked for has not come (so the offer always ends).
//   Result:    notes the result; replays until it has played its runs, then finishes. A run the
//              game starts by itself (a first launch goes from the loading scene straight into
//              song 0) is noted as well, and the bot then goes home to the song list.
//
// Called once before each frame (an engine::Bot). Frame thread only.
#pragma once

#include "bot/autoplay_plan.h"
#include "bot/person_model.h"
#include "engine/math.h"
#include "engine/object.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Runtime;
}
class Ball;
class ResetEnemy;

struct AutoplayOptions {
    enum class Mode { Win, Die, Average };
    Mode mode = Mode::Win;
    int dieBeat = 0;         // Die: the beats reached when the bot dies
    std::optional<int> song; // none: the chosen song (MusicPlay) when the list is reached
    bool revive = false;     // take the revive offer after the first death
    int runs = 1;            // runs the bot plays from the song list or by replaying
    std::uint32_t seed = 0;  // Average: the person's own choices (not the game's random numbers)
};

// Parses "win", "average" or "die:K" (K a beat number, 0 or more); false for anything else.
bool ParseBotMode(const std::string& text, AutoplayOptions& options, std::string& error);

struct RunResult {
    int song = 0;
    std::string title;
    bool won = false;
    int score = 0;
    float progress = 0; // fillPersent
    int rank = 0;       // stars of three the run earned by its progress (0 for no progress)
    int highScore = 0;  // stored high score after the run
    int perfect = 0, good = 0, missed = 0; // pick-ups by grade, stars passed untaken
    int bestCombo = 0;
    bool botRun = true; // false for the run the game started by itself at a first launch
};
// The result of the run scene now showing its result panel, as the program reports it.
RunResult ReadRunResult();

// What the progress bar shows: where the game is, and during a run its beats, score and fever.
struct RunProgress {
    enum class Status { Loading, SongList, Ready, Running, Died, ReviveOffer, Result };
    Status status = Status::Loading;
    bool running = false;
    // Beats reached of the song's beats as planned at the start (god mode's deleted beat counts
    // as passed, so neither number jumps back).
    int beat = 0, totalBeat = 0;
    int score = 0;
    int fever = 0, feverNeeded = 0;
    bool god = false;
};
RunProgress CurrentRunProgress(const engine::Runtime& rt);
const char* StatusWord(RunProgress::Status status);

class AutoplayBot {
public:
    explicit AutoplayBot(AutoplayOptions options);

    // Feeds this frame's input (engine::Bot signature).
    void operator()(engine::Runtime& rt, std::int64_t frame);

    bool finished() const { return finished_; }
    // Set when the bot cannot go on (a song that cannot be played, a control that never comes).
    const std::string& failure() const { return failure_; }
    const std::vector<RunResult>& results() const { return results_; }
    // Results not yet taken by the caller (the program prints each as it comes).
    std::vector<RunResult> takeNewResults();

    // Screen pixels per unit of the avatar's sideways offset, from the run's steering scale.
    static float PixelsPerUnit();

    // Sideways position the bot aims the avatar at for one beat group, given where it can stand
    // (±range) and where the pick-up and the defender will be while the group is tested.
    struct GroupView {
        bool godLayout = false;
        std::vector<float> characters; // god layout: the characters' x
        bool pickup = false;           // a pick-up is waiting
        bool shield = false;           // ... and it is the shield item
        float pickupX = 0;
        bool defender = false;
        float defenderFrom = 0, defenderTo = 0; // the defender's x over the test window
        float defenderEntryEnd = 0; // ... and a little after it opens (where a pick-up is taken)
        bool following = false;     // the group after it is near; its defender stands at
        bool followingSoon = false; // ... and it is met almost at once
        float followingX = 0;
        bool lateDodge = true;    // dodges right after taking the pick-up (else: clear throughout)
        bool committed = false;   // the window is (about to be) on: no last-moment moves
        float untilWindow = 0;    // seconds until the window opens (0 inside it)
        float frame = 0;          // seconds a frame lasts: a crossing is done a frame before
        float sidewaysSpeed = 50; // units per second the avatar can be moved sideways

        // Back to the defaults, keeping the list's storage (the bot looks every frame).
        void clear() {
            characters.clear();
            std::vector<float> keep = std::move(characters);
            *this = GroupView{};
            characters = std::move(keep);
        }
    };
    enum class Intent { TakePickup, AvoidPickup, HitDefender };
    static float AimFor(const GroupView& group, Intent intent, float current, float range);

private:
    void Fail(std::string message);
    void OnList(engine::Runtime& rt);
    void OnRun(engine::Runtime& rt);
    void Steer(engine::Runtime& rt);
    float SteerByPlan(engine::Runtime& rt, float avatarX, float runnerZ, float range,
                      bool avoidPickups);
    void Tap(engine::Runtime& rt, engine::Vec2 at);
    bool TapNamed(engine::Runtime& rt, engine::GameObject& root, const char* nameContains,
                  const char* nameExcludes = nullptr);
    void Release(engine::Runtime& rt);
    double SceneSeconds(engine::Runtime& rt) const;

    AutoplayOptions options_;
    bool finished_ = false;
    std::string failure_;
    std::vector<RunResult> results_;
    size_t taken_ = 0;

    // Scene tracking.
    int sceneCounter_ = -1;
    int scene_ = -1;
    double sceneStart_ = 0;
    bool botRunNext_ = false;      // the next run scene was started by the bot
    bool botRunThisScene_ = false; // the current run scene was started by the bot
    int botRuns_ = 0;

    // Finger 0: up, held for steering, or running through scheduled steps (one per frame: a tap
    // is a press and a release, a scroll a press, a move and a release).
    enum class Finger { Up, Scheduled, Steering };
    enum class Step { Press, Move, Release };
    Finger finger_ = Finger::Up;
    engine::Vec2 fingerPos_;
    std::vector<std::pair<Step, engine::Vec2>> steps_;
    void Schedule(engine::Runtime& rt, std::vector<std::pair<Step, engine::Vec2>> steps);
    double nextActionAt_ = 0; // scene seconds before which the bot waits between actions

    // Song list.
    int listTaps_ = 0;
    // Run.
    bool runResultNoted_ = false;
    double resultSeenAt_ = 0;
    bool tappedPlay_ = false;
    bool runStarted_ = false;
    bool diedOnce_ = false;
    bool continueTapped_ = false; // the revive video was asked for on this offer
    double continueTappedAt_ = 0;
    GroupView view_; // the group looked at this frame
    struct NextGroups {
        ResetEnemy* next;
        float nextZ;
        ResetEnemy* after; // the group after it, or none
        float afterZ;
        float previousZ; // where the group before it stands (its defender sets off there)
    };
    const GroupView& ViewOfNext(const NextGroups& groups, float runnerZ, float speed, float dt);
    // What the bot saw of one object last frame: its place on the track.
    struct Sighting {
        const engine::GameObject* object;
        float x, z;
        float vx; // sideways speed seen, units per second
    };
    std::vector<Sighting> seen_, seenNow_;
    // Where the camera shows `object` on the track, or none when it is not on screen.
    std::optional<Sighting> Look(engine::GameObject& object, float dt);
    float avatarX_ = 0, avatarZ_ = 0;
    // The win bot's plan over its next looks (one a frame at long frames, a few a second
    // otherwise): what it saw at its last look, where each group's pick-up was last seen (its
    // defender still heads there once it is taken), and the step it is making.
    struct Seen {
        const engine::GameObject* object;
        float x, z;
        bool moving = false; // a defender seen sliding since the look before ...
        float stillX = 0;    // ... from where it stood still
    };
    FramePlan plan_;
    std::vector<Seen> planSeen_, planSeenNow_;
    std::vector<std::pair<const engine::GameObject*, float>> pickupSeen_;
    std::vector<std::pair<float, ResetEnemy*>> planGroups_;
    std::int64_t steeredFrame_ = -1;  // the frame last steered in
    bool planLooked_ = false;         // a look was taken since the plan began afresh ...
    double planAt_ = 0;               // ... at this game time
    float planLook_ = 0;              // seconds from it to the next look
    float planFrom_ = 0, planTo_ = 0; // ... from where the avatar stood to where it goes
    float planSpeed_ = 0;             // the runner's speed seen between two looks
    float stopGap_ = 1.8f;            // how close beside its pick-up a defender stops, as last seen
    bool stopSeen_ = false;           // ... and whether one has been seen stop this run
    // Where the avatar should stand at the next look, planned over the next looks; `frame` is
    // the seconds of the frame just run, `look` the seconds to the next look, `since` the
    // seconds since the last look (0: none).
    float PlanAhead(float frame, float look, float since, float avatarX, float runnerZ, float range,
                    bool avoidPickups);
    const Seen* SeenAtLastLook(const engine::GameObject& object) const;
    // The pieces of a look: the runner, the groups in the plan's reach, each group, its defender.
    struct LookAt {
        float dt, look, since; // the frame just run, to the next look, since the last one
        float runnerZ, speed;  // where the runner is, and its speed seen between looks
        float trackScale;      // units of track per second of music
    };
    void SeeRunner(float avatarX, float runnerZ, float since);
    void GatherPlanGroups(float runnerZ, float farZ, float dt);
    std::vector<std::pair<const engine::GameObject*, float>>::iterator
    SeeGroup(FramePlan::Group& g, float z, ResetEnemy& group, float dt);
    void SeeDefender(FramePlan::Group& g, ResetEnemy& group, const LookAt& at,
                     std::optional<float> pickupX);
    float lastRunnerZ_ = 0, runnerSpeed_ = 0;
    bool runnerSeen_ = false;
    // Groups met so far (passed behind the runner) and the ones still ahead.
    int groupsPassed_ = 0;
    float lastPassedZ_ = 0;
    std::vector<const engine::GameObject*> ahead_, aheadNow_;
    std::vector<float> groupZs_;      // this frame's groups on screen, where they stand
    std::vector<ResetEnemy*> groups_; // scratch lists of this frame's lookups (storage kept)
    std::vector<Ball*> balls_;
    // The person model (--bot average): sees the frame as drawn, steers with a person's hand.
    std::optional<PersonModel> person_;
    PersonHand hand_;
    void SteerAsPerson(engine::Runtime& rt);
    void MoveFinger(engine::Runtime& rt, float dx);
};
