// A headless session of the whole game.
#include "game/scenes/headless_game.h"

#include "engine/platform.h"
#include "engine/random.h"
#include "engine/runtime.h"
#include "engine/settings_store.h"
#include "game/run/control_music.h"
#include "game/screens/scene_index.h"
#include "game/screens/service_hooks.h"
#include "sdk/advertising_id.h"
#include "sdk/inhouse_ads_plugin.h"

#include <cmath>
#include <system_error>

// Runs one session from start-up to outcome. The settings store must be open and the generator
// seeded before the runtime, services and scenes are set up; then the backend steps frames while a
// callback drives the bot and decides when to stop. Start-up failures return early, later ones are
// sorted out after the loop. The data path, settings, random generator and ControlMusic callback
// are global, so two sessions at once would share them.
HeadlessGameOutcome RunHeadlessGame(HeadlessGameOptions options) {
    HeadlessGameOutcome outcome;
    if (!options.catalogue) {
        outcome.error = "no song catalogue";
        return outcome;
    }
    if (!options.dataDir.empty()) {
        std::error_code ec;
        // With an error code this does not throw, and a folder that already exists is no error.
        std::filesystem::create_directories(options.dataDir, ec);
        if (ec) {
            outcome.error =
                "cannot create the data folder " + options.dataDir.string() + ": " + ec.message();
            return outcome;
        }
        engine::setPersistentDataPath(options.dataDir);
    }
    // Read back rather than taken from the options, whose folder may be empty; the path already in
    // force then serves.
    const std::filesystem::path data = engine::persistentDataPath();
    if (!engine::settings().open(data)) {
        outcome.error = "cannot open the settings store in " + data.string();
        return outcome;
    }
    engine::seedRandom(options.seed);
    engine::clearQuitRequest();
    if (options.services.dataFolder.empty()) options.services.dataFolder = data;
    // The analytics stand-in completes in game time, once a frame: the same seed then records
    // the same events (a worker thread would land them whenever it is scheduled).
    options.services.analytics.completeEachFrame = true;

    // Declared before the services and plug-ins that take it by reference, so it is destroyed
    // after them.
    engine::Runtime rt;
    sdk::ServiceHost services(rt, options.services);
    // The platform stand-ins behind cross-promotion: the in-house ads plugin and the
    // advertising-identifier request, both answering on the frame thread.
    sdk::InHouseAdsPlugin inHouseAds(rt, services.eventLog());
    sdk::AdvertisingIdService advertisingId(rt, {.dataFolder = data, .limitTracking = false});
    ConnectGameServices();
    AutoplayBot bot(options.bot);
    std::string unplayable;
    // Keeps the first error only. It captures a local by reference, so the callback is cleared
    // after the run.
    ControlMusic::OnSongUnplayable = [&unplayable](const std::string& error) {
        if (unplayable.empty()) unplayable = error;
    };
    options.scenes.catalogue = options.catalogue;
    RegisterGameScenes(rt, options.scenes);
    if (options.onStart) options.onStart(rt);
    rt.loadScene(kSceneLoading);

    engine::HeadlessBackend backend(
        rt, {.frameLength = options.frameLength, .realtime = options.realtime, .maxFrames = 0});
    // With no limit given, two runs get 3600 * 3 = 10800 game seconds, about 648000 frames at 1/60
    // s.
    const double limit = options.maxGameSeconds > 0 ? options.maxGameSeconds
                                                    : 3600.0 * (std::max(1, options.bot.runs) + 1);
    const auto maxFrames = static_cast<std::int64_t>(std::ceil(limit / options.frameLength));
    bool timedOut = false;
    backend.addBot([&](engine::Runtime& r, std::int64_t frame) {
        bot(r, frame);
        // Results are handed on before the stop test, so the last run is reported too.
        for (const RunResult& result : bot.takeNewResults())
            if (options.onResult) options.onResult(result);
        if (bot.finished() || !bot.failure().empty() || !unplayable.empty()) backend.stop();
        if (frame > maxFrames) {
            timedOut = true;
            backend.stop();
        }
    });
    if (options.onFrame)
        backend.addBot([&](engine::Runtime& r, std::int64_t) { options.onFrame(r); });
    backend.run();

    ControlMusic::OnSongUnplayable = nullptr;
    outcome.results = bot.results();
    outcome.frames = backend.framesRun();
    // An unplayable song is reported ahead of a bot failure or a timeout, which may only follow
    // from it.
    if (!unplayable.empty())
        outcome.error = unplayable;
    else if (!bot.failure().empty())
        outcome.error = bot.failure();
    else if (timedOut)
        outcome.error = "stopped after " + std::to_string(static_cast<long long>(limit)) +
                        " s of game time without finishing the runs";
    else if (!bot.finished())
        outcome.error = "the game quit before the runs were played";
    outcome.ok = outcome.error.empty();
    return outcome;
}
