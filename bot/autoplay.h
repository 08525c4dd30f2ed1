// The autoplay bot: plays the game through the input a player's device would give -- taps on
// the song list and the in-run panels, sideways drags to steer -- and reads only what a player
// sees, from the view the game publishes (game/view/play_view.h): the places of the objects the
// camera shows (the runner, the defenders, the pick-ups), read back from their pixels onto the
// track (bot/perception.h), and which panel is shown. Each frame it perceives, decides, and acts
// through its finger (bot/finger.h). It never changes game state itself.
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
//   Result:    notes that the run ended; replays until it has played its runs, then finishes. A
//              run the game starts by itself (a first launch goes from the loading scene straight
//              into song 0) is noted as well, and the bot then goes home to the song list.
//
// Called once before each frame with that frame's view. Frame thread only.
#pragma once

#include "bot/autoplay_plan.h"
#include "bot/finger.h"
#include "bot/perception.h"
#include "bot/person_model.h"
#include "engine/math.h"
#include "game/view/play_view.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Runtime;
}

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

class AutoplayBot {
public:
    explicit AutoplayBot(AutoplayOptions options);

    // Feeds this frame's input, from what `view` shows.
    void operator()(const PlayView& view, engine::Runtime& rt);

    bool finished() const { return finished_; }
    // Set when the bot cannot go on (a song that cannot be played, a control that never comes).
    const std::string& failure() const { return failure_; }
    // The runs whose result panel it has seen, in order (the result is read off the game by
    // whoever reports it, in the frame the run is noted).
    struct NotedRun {
        bool botRun = true; // false for the run the game started by itself at a first launch
    };
    const std::vector<NotedRun>& runsNoted() const { return noted_; }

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
    void NewScene(const PlayView& view, engine::Runtime& rt);
    void OnList(const PlayView::SongList& list, engine::Runtime& rt);
    void OnRun(const PlayView& view, engine::Runtime& rt);
    void OnResult(const engine::GameObject& panel, engine::Runtime& rt);
    void OnReviveOffer(const PlayView::Panels& panels, engine::Runtime& rt);
    double SceneSeconds(engine::Runtime& rt) const;

    AutoplayOptions options_;
    bool finished_ = false;
    std::string failure_;
    std::vector<NotedRun> noted_;

    // Scene tracking.
    int sceneCounter_ = -1;
    PlayView::Screen scene_ = PlayView::Screen::Loading;
    double sceneStart_ = 0;
    bool botRunNext_ = false;      // the next run scene was started by the bot
    bool botRunThisScene_ = false; // the current run scene was started by the bot
    int botRuns_ = 0;

    // Acting: the one finger; a tap or scroll is followed by a pause before the next action.
    Finger finger_;
    using Step = Finger::Step;
    void Schedule(engine::Runtime& rt, std::vector<std::pair<Step, engine::Vec2>> steps);
    void Tap(engine::Runtime& rt, engine::Vec2 at);
    bool TapNamed(engine::Runtime& rt, const engine::GameObject& root, const char* nameContains,
                  const char* nameExcludes = nullptr);
    double nextActionAt_ = 0; // scene seconds before which the bot waits between actions
    // Screen pixels per unit of the avatar's sideways offset, from the run's steering scale.
    float pixelsPerUnit_ = 1;
    // Moves the finger `dx` pixels across, steering (small moves are not made).
    void MoveFinger(engine::Runtime& rt, float dx);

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
    // Steering in a run (win and die): perceive the groups, decide where to stand, drag there.
    void Steer(const PlayView::Run& run, engine::Runtime& rt);
    // The groups seen this frame: the one met next, the one after it, and the group before the
    // next one (its defender sets off when the runner reaches that one).
    struct Ahead {
        const PlayView::Group* next = nullptr;
        float nextZ = 0;
        const PlayView::Group* after = nullptr;
        float afterZ = 0;
        float previousZ = 0;
    };
    Ahead SeeGroups(const PlayView::Run& run, float runnerZ);
    // What the bot makes of the next group: where it stands and will be while it is met.
    void ViewGroup(const Ahead& ahead, float runnerZ, float speed, float dt);
    void ViewDefender(const Perception::Sighting& s, const Ahead& ahead, float runnerZ, float speed,
                      float dt, float untilStart, float untilEnd);
    Intent ChooseIntent(const Ahead& ahead, float runnerZ) const;
    float SteerByPlan(engine::Runtime& rt, float avatarX, float runnerZ, float range,
                      bool avoidPickups);
    Perception perception_;
    using Sighting = Perception::Sighting;
    const PlayView::Run* run_ = nullptr; // the run looked at this frame
    GroupView view_;                     // the group looked at this frame
    // The win bot's plan over its next looks (one a frame at long frames, a few a second
    // otherwise): what it saw at its last look, where each group's pick-up was last seen (its
    // defender still heads there once it is taken), and the step it is making.
    struct Seen {
        std::uintptr_t id;
        float x, z;
        bool moving = false; // a defender seen sliding since the look before ...
        float stillX = 0;    // ... from where it stood still
    };
    FramePlan plan_;
    std::vector<Seen> planSeen_, planSeenNow_;
    std::vector<std::pair<std::uintptr_t, float>> pickupSeen_; // by group
    std::vector<std::pair<float, const PlayView::Group*>> planGroups_;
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
    const Seen* SeenAtLastLook(std::uintptr_t id) const;
    // The pieces of a look: the runner, the groups in the plan's reach, each group, its defender.
    struct LookAt {
        float dt, look, since; // the frame just run, to the next look, since the last one
        float runnerZ, speed;  // where the runner is, and its speed seen between looks
        float trackScale;      // units of track per second of music
    };
    void SeeRunner(const PlayView::Run& run, float avatarX, float runnerZ, float since);
    void GatherPlanGroups(const PlayView::Run& run, float runnerZ, float farZ);
    std::optional<float> SeeGroup(FramePlan::Group& g, float z, const PlayView::Group& group);
    void SeeDefender(FramePlan::Group& g, const PlayView::Group& group, const LookAt& at,
                     std::optional<float> pickupX);
    float lastRunnerZ_ = 0, runnerSpeed_ = 0;
    bool runnerSeen_ = false;
    // Groups met so far (passed behind the runner) and the ones still ahead.
    int groupsPassed_ = 0;
    float lastPassedZ_ = 0;
    std::vector<std::uintptr_t> ahead_, aheadNow_;
    std::vector<float> groupZs_; // this frame's groups on screen, where they stand
    // The person model (--bot average): sees the frame as drawn, steers with a person's hand.
    std::optional<PersonModel> person_;
    PersonHand hand_;
    void SteerAsPerson(engine::Runtime& rt);
};
