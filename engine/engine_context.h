// The engine context: the one owner of the engine's process-wide pieces (the settings store, the
// random generator, the screen size, the audio output and offset, the pending file and web
// requests, the platform's folders, web-address opener and quit flag, and the platform log's
// outputs). Creating
// a context puts every one of them in a known state; destroying it closes the settings store and
// puts them back to their defaults, so one test, program or benchmark never sees what another
// left behind. Programs and tests create one context first and let it go last; nothing else
// resets these pieces by hand.
//
//   engine::EngineContext context({.dataFolder = dir, .seed = 7});
//   if (!context.ok()) fail(context.error());
//   engine::Runtime rt;   // ... the scene, the frames
//
// One context at a time (asserted). Frame thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace engine {

struct EngineContextOptions {
    // Persistent data folder (settings store, logs); created when missing. Empty: the default
    // folder is kept as the data folder but the settings store is not opened.
    std::filesystem::path dataFolder{};
    // Read-only shipped files; empty: the default (the source tree's assets).
    std::filesystem::path streamingAssets{};
    std::uint32_t seed = 0; // the random generator's seed
    int screenWidth = 1080; // the screen the game sees, in pixels
    int screenHeight = 1920;
    bool logToStderr = true;         // tests and the headless program silence it
    std::filesystem::path logFile{}; // empty: no log file
    // Only read the data folder (a listing): the folder is not created and the settings store
    // is read into memory and closed, so a read-only folder works and nothing in it changes.
    bool readOnly = false;
};

class EngineContext {
public:
    explicit EngineContext(EngineContextOptions options = {});
    ~EngineContext();
    EngineContext(const EngineContext&) = delete;
    EngineContext& operator=(const EngineContext&) = delete;

    // False when the data folder could not be created or its settings store not opened; error()
    // then says why (the context still owns the other pieces).
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const EngineContextOptions& options() const { return options_; }
    std::filesystem::path dataFolder() const;

    static bool exists();

private:
    static void resetGlobals();

    EngineContextOptions options_;
    std::string error_;
};

} // namespace engine
