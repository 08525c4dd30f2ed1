// The window mode: a GameSession in the SDL window.
#include "apps/pitchrun/window_game.h"

#include "backends/sdl/scripted_input.h"
#include "backends/sdl/sdl_backend.h"
#include "backends/sdl_audio/sdl_audio_output.h"
#include "engine/audio.h"
#include "engine/runtime.h"
#include "engine/texture.h"
#include "game/console/console_overlay.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <memory>

bool WindowModeChosen(bool headless, const WindowGameOptions& options) {
    if (headless) return false;
    return backends::WindowAvailable() || !options.screenshot.empty();
}

namespace {

// One line for the player when the game has no sound device: what is missing, what it does.
void tellMissingSound(engine::AudioOutput& output) {
    const auto* sdl = dynamic_cast<const backends::SdlAudioOutput*>(&output);
    if (!sdl)
        std::cerr << "pitchrun: the sound output cannot be opened; the game plays silently\n";
    else if (!sdl->missingDevice().empty())
        std::cerr << "pitchrun: no sound device (" << sdl->missingDevice()
                  << "); the game plays silently\n";
}

} // namespace

HeadlessGameOutcome RunWindowGame(HeadlessGameOptions game, const WindowGameOptions& options) {
    HeadlessGameOutcome outcome;
    const bool screenshot = !options.screenshot.empty();
    // A screenshot is drawn in memory by the software renderer, the same on every machine.
    if (screenshot) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // Its texts show a fixed clock in UTC, and the analytics stand-in completes once a frame
    // (not on a worker thread), so the console's lines and their order are the same each time.
    if (screenshot) {
        using namespace std::chrono;
        game.services.analytics.fixedNow = sys_days{year{2026} / 1 / 1} + hours{12};
        game.services.analytics.completeEachFrame = true;
        setenv("TZ", "UTC", 1);
        tzset();
    }

    std::unique_ptr<backends::SdlWindow> window;
    try {
        window = std::make_unique<backends::SdlWindow>(options.window);
    } catch (const backends::SdlError& e) {
        outcome.error = std::string("cannot open the window: ") + e.what() +
                        " (--headless runs the game without one)";
        return outcome;
    }
    game.screenWidth = window->geometry().pixelWidth;
    game.screenHeight = window->geometry().pixelHeight;

    std::unique_ptr<GameSession> session;
    try {
        session = std::make_unique<GameSession>(game);
    } catch (const SessionError& e) {
        outcome.error = e.what();
        return outcome;
    }
    engine::Runtime& rt = session->runtime();
    // The music is heard through the sound device (SDL's dummy driver when there is none); a
    // screenshot keeps the ideal headless device, so its frame shows the same moment everywhere.
    // The session's engine context closes the device when the session ends, before the window
    // shuts SDL down.
    if (!screenshot)
        tellMissingSound(engine::setAudioOutput(std::make_unique<backends::SdlAudioOutput>()));

    Vexa::GMConsole::ConsoleOverlay console;
    std::unique_ptr<backends::SdlBackend> backend;
    try {
        backend = std::make_unique<backends::SdlBackend>(
            *window, rt,
            backends::SdlBackendOptions{.fixedFrameLength = screenshot ? game.frameLength : 0,
                                        .varyFrames = game.varyFrames,
                                        .screenshot = options.screenshot,
                                        .screenshotFrame = options.atFrame,
                                        .overlay = &console});
    } catch (const backends::SdlError& e) {
        outcome.error = e.what();
        return outcome;
    }
    if (!screenshot)
        std::cerr << "pitchrun: window " << window->geometry().pixelWidth << "x"
                  << window->geometry().pixelHeight << " (" << window->rendererName()
                  << (window->accelerated() ? ", accelerated" : ", software") << ", "
                  << backend->pacing() << ")\n";

    std::unique_ptr<SessionBot> bot;
    if (options.autoplay) {
        bot = std::make_unique<SessionBot>(game.bot);
        backend->addBot([&](engine::Runtime& r, std::int64_t frame) {
            (*bot)(r, frame);
            for (const RunResult& result : bot->takeNewResults())
                if (game.onResult) game.onResult(result);
            if (bot->finished() || !bot->failure().empty()) backend->stop();
        });
    }
    if (!options.script.empty()) {
        std::string error;
        const auto script = backends::ParseScriptedInput(options.script, error);
        if (!script) {
            outcome.error = error;
            return outcome;
        }
        const backends::WindowGeometry& g = window->geometry();
        backend->addBot(
            script->bot({static_cast<float>(g.pixelWidth), static_cast<float>(g.pixelHeight)},
                        static_cast<float>(g.pixelWidth) / static_cast<float>(g.windowWidth),
                        [w = window.get()](int width, int height) { w->resize(width, height); }));
    }
    backend->addBot([&](engine::Runtime& r, std::int64_t) {
        if (game.onFrame) game.onFrame(r);
        if (!session->unplayableSong().empty()) backend->stop();
    });

    session->start();
    // Pictures are painted when first read. The first frame paints only the ones it shows; the
    // rest are painted on a thread of their own meanwhile, so the later frame that first draws
    // each finds it painted.
    engine::PaintAhead paintAhead;
    outcome.frames = backend->run().frames;
    if (bot) outcome.results = bot->results();
    if (!session->unplayableSong().empty())
        outcome.error = session->unplayableSong();
    else if (bot && !bot->failure().empty())
        outcome.error = bot->failure();
    else if (!backend->screenshotError().empty())
        outcome.error = "--screenshot: " + backend->screenshotError();
    else if (screenshot && !backend->screenshotWritten())
        outcome.error =
            "--screenshot: the game ended before frame " + std::to_string(options.atFrame);
    outcome.ok = outcome.error.empty();
    return outcome;
}
