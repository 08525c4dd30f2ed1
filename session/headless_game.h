// One headless session of the whole game, as the program runs it: a GameSession (data folder,
// settings store, seeded random generator, services, the three scenes from the loading scene
// on) driven by the engine's frame loop on fixed-length frames (as the headless backend runs
// them), with the autoplay bot playing until it has played its runs or cannot go on.
//
//   HeadlessGameOptions options;            // catalogue, data folder, seed, frames, bot
//   HeadlessGameOutcome outcome = RunHeadlessGame(options);
#pragma once

#include "session/session_bot.h"
#include "session/game_session.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct HeadlessGameOptions : SessionOptions {
    double frameLength = 1.0 / 60.0; // seconds per frame
    bool realtime = false;           // pace frames to the wall clock
    // Non-zero: frames of varying lengths (1/144 to 1/30 s) drawn from this seed, in place of
    // `frameLength`, headless and in the window (where they are paced to the clock).
    std::uint32_t varyFrames = 0;
    AutoplayOptions bot;
    // Game seconds the session may take before it is stopped as stuck; 0: an hour per run
    // (the loading scene and a first-launch run included).
    double maxGameSeconds = 0;
    // Called before every frame (the program draws its progress bar here), after the bot's
    // input for it; `beforeBot` comes just before that input (a benchmark times the bot between).
    std::function<void(engine::Runtime&)> onFrame, beforeBot;
    // Called with each run's result as the bot sees the result panel.
    std::function<void(const RunResult&)> onResult;
};

struct HeadlessGameOutcome {
    bool ok = false;
    std::string error; // why the session could not finish (a song that cannot be played, ...)
    std::vector<RunResult> results;
    std::int64_t frames = 0;
};

HeadlessGameOutcome RunHeadlessGame(HeadlessGameOptions options);
