// One headless session of the whole game, as the program runs it: the data folder and settings
// store, the seeded random generator, the runtime with the outside services' local stand-ins,
// the three scenes from the loading scene on, and the autoplay bot, stepped on fixed-length
// frames until the bot has played its runs or cannot go on.
//
//   HeadlessGameOptions options;            // catalogue, data folder, seed, frames, bot
//   HeadlessGameOutcome outcome = RunHeadlessGame(options);
#pragma once

#include "engine/headless_backend.h"
#include "game/scenes/autoplay.h"
#include "game/scenes/game_scenes.h"
#include "sdk/services.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct HeadlessGameOptions {
    std::shared_ptr<DataSong> catalogue; // required
    std::filesystem::path dataDir;       // persistent data folder (settings store, event log)
    std::uint32_t seed = 0;
    double frameLength = 1.0 / 60.0; // seconds per frame
    bool realtime = false;           // pace frames to the wall clock
    AutoplayOptions bot;
    sdk::ServiceOptions services; // its data folder defaults to dataDir
    GameSceneSetup scenes;        // its catalogue is set from `catalogue`
    // Game seconds the session may take before it is stopped as stuck; 0: an hour per run
    // (the loading scene and a first-launch run included).
    double maxGameSeconds = 0;
    // Called before every frame (the program draws its progress bar here).
    std::function<void(engine::Runtime&)> onFrame;
    // Called with each run's result as the bot sees the result panel.
    std::function<void(const RunResult&)> onResult;
    // Called once the runtime and services exist, before the first scene loads.
    std::function<void(engine::Runtime&)> onStart;
};

struct HeadlessGameOutcome {
    bool ok = false;
    std::string error; // why the session could not finish (a song that cannot be played, ...)
    std::vector<RunResult> results;
    std::int64_t frames = 0;
};

HeadlessGameOutcome RunHeadlessGame(HeadlessGameOptions options);
