// The autoplay bot: plays the game through the input a player's device would give -- taps on
// the song list and the in-run panels, sideways drags to steer -- reading only what a player sees
// (where the pick-ups and the defenders stand, which panel is shown). It never changes game
// state itself.
//
//   Song list: scrolls to the song and taps its play button (a locked song: taps play, which asks
//              for the rewarded video, waits for the unlock and taps play again).
//   Run:       taps to play; steers to take each star and shield while keeping two units clear of
//              the defender ("win"), or, with die:K, steers into the defender of beat K; after a
//              death takes the revive offer only when told to, otherwise declines it.
//   Result:    notes the result; replays until it has played its runs, then finishes. A run the
//              game starts by itself (a first launch goes from the loading scene straight into
//              song 0) is noted as well, and the bot then goes home to the song list.
//
// Called once before each frame (an engine::Bot). Frame thread only.
#pragma once

#include "engine/math.h"
#include "engine/object.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Runtime;
}

struct AutoplayOptions {
    enum class Mode { Win, Die };
    Mode mode = Mode::Win;
    int dieBeat = 0;         // Die: the beat whose defender the bot steers into
    std::optional<int> song; // none: the chosen song (MusicPlay) when the list is reached
    bool revive = false;     // take the revive offer after the first death
    int runs = 1;            // runs the bot plays from the song list or by replaying
};

// Parses "win" or "die:K" (K a beat number, 0 or more); false for anything else.
bool ParseBotMode(const std::string& text, AutoplayOptions& options, std::string& error);

struct RunResult {
    int song = 0;
    std::string title;
    bool won = false;
    int score = 0;
    float progress = 0; // fillPersent
    int rank = 0;       // rank the run earned (0 for no progress)
    int highScore = 0;  // stored high score after the run
    bool botRun = true; // false for the run the game started by itself at a first launch
};

// What the progress bar shows during a run.
struct RunProgress {
    bool running = false;
    int beat = 0, totalBeat = 0;
    int score = 0;
    int fever = 0, feverNeeded = 0;
    bool god = false;
};
RunProgress CurrentRunProgress();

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
        bool committed = false;   // the window is (about to be) on: no last-moment moves
        float untilWindow = 0;    // seconds until the window opens (0 inside it)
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
    bool runStarted_ = false;
    bool diedOnce_ = false;
    GroupView view_;                          // the group looked at this frame
    engine::Ref<engine::GameObject> tracked_; // defender whose speed is being measured
    float trackedX_ = 0;
    float trackedSpeed_ = 0;
    float lastRunnerZ_ = 0, runnerSpeed_ = 0;
    bool runnerSeen_ = false;
};
