// What the programs report of a game: each run's result as its result panel shows it, and the
// progress bar's reading of where the game is.
#pragma once

#include <string>

namespace engine {
class Runtime;
}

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
// The result of the run scene now showing its result panel.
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
