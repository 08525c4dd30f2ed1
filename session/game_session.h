// One session of the whole game, whatever drives it: the engine context (data folder, settings
// store, seeded random generator, log outputs), the runtime, the local stand-ins of every
// outside service with their hooks connected, and the three scenes registered. The headless
// runner (headless_game.h) and the window program drive a session's runtime with a backend's
// frame loop; tests and benchmarks use the same type, so every one of them starts the game the
// same way.
//
//   GameSession session(options);     // throws SessionError when the game cannot start
//   session.start();                  // requests the loading scene, reports the foreground
//   backends::HeadlessBackend backend(session.runtime(), {...});
//   backend.run();
//
// Lifetime: members are destroyed in reverse order (the services before the runtime, the
// runtime before the game context that resets the game's process-wide state, that before the
// engine context that owns the settings store). One session at a time.
#pragma once

#include "engine/engine_context.h"
#include "engine/runtime.h"
#include "game/scenes/game_context.h"
#include "game/scenes/game_scenes.h"
#include "sdk/advertising_id.h"
#include "sdk/inhouse_ads_plugin.h"
#include "sdk/services.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

// The game could not start (no catalogue, a data folder it cannot use, a service not connected).
class SessionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SessionOptions {
    std::shared_ptr<DataSong> catalogue; // required
    std::filesystem::path dataDir;       // persistent data folder; empty: the default folder
    std::uint32_t seed = 0;
    sdk::ServiceOptions services; // its data folder defaults to dataDir
    GameSceneSetup scenes;        // its catalogue is set from `catalogue`
    // The game's process-wide state for this session (trace sink, audio offset, resolver); the
    // session reports an unplayable song itself and connects the service hooks.
    GameContextOptions gameContext;
    bool logToStderr = true;       // the platform log on the terminal
    std::filesystem::path logFile; // empty: no log file
    int screenWidth = 1080;        // the screen the game first sees (a window resizes it)
    int screenHeight = 1920;
    // Called once the runtime and services exist, before the first scene loads.
    std::function<void(engine::Runtime&)> onStart;
};

class GameSession {
public:
    explicit GameSession(SessionOptions options);
    ~GameSession();
    GameSession(const GameSession&) = delete;
    GameSession& operator=(const GameSession&) = delete;

    // Requests the loading scene (scene 0): the game starts on the next frame.
    void start();

    engine::Runtime& runtime() { return *runtime_; }
    sdk::ServiceHost& services() { return *services_; }
    const SessionOptions& options() const { return options_; }
    GameContext& game() { return game_; }
    std::filesystem::path dataFolder() const { return context_.dataFolder(); }

    // The first song the run scene found unplayable since the start, or empty.
    const std::string& unplayableSong() const { return unplayable_; }

private:
    SessionOptions options_;
    engine::EngineContext context_;
    GameContext game_; // after the engine context: the session's offset is applied at once
    std::unique_ptr<engine::Runtime> runtime_;
    std::unique_ptr<sdk::ServiceHost> services_;
    // The platform stand-ins behind cross-promotion: the in-house ads plugin and the
    // advertising-identifier request, both answering on the frame thread.
    std::unique_ptr<sdk::InHouseAdsPlugin> inHouseAds_;
    std::unique_ptr<sdk::AdvertisingIdService> advertisingId_;
    std::string unplayable_;
};
