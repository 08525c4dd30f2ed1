// pitchrun in the browser: the same session as the desktop window (GameSession on the SDL
// window backend, built for Emscripten), driven by the browser's animation frames. A person
// plays with touch (several fingers) or the mouse. The page's address takes the options the
// desktop program takes on its command line:
//   ?autoplay=1        the bot plays (with &song=N, &runs=K, &bot=win|die:K|average, &revive=1)
//   &seed=S            the random seed (default: a new one each visit)
//   &ads=fill|nofill|slow|fail-init
//   &fixed=1           fixed 1/60 s frames, so frame N is the same moment as on the desktop
//   &hold=N            stops after frame N and keeps it on screen (screenshots); the page's
//                      script then moves on frame by frame (pitchrun.advance(n))
//   &input=SCRIPT      scripted input, as the desktop's --input ("tap@F:X,Y;drag@F:X,Y>X,Y/N")
//   &software=1        SDL's software renderer instead of WebGL
//   &trace=1           the run's events go to the page's script (pitchrun.trace), one JSON
//                      object each, as the desktop's --trace writes them
// The developer console opens with F1 or the backquote where the build's settings switch it
// on (scripts/web --build-settings FILE). Results go to the page's script (web/page.js), which
// shows them to a test.
#include "backends/sdl/scripted_input.h"
#include "backends/sdl/sdl_backend.h"
#include "backends/sdl/sdl_window.h"
#include "backends/web/web_audio_output.h"
#include "backends/web/web_page.h"
#include "engine/assets_folder.h"
#include "engine/audio.h"
#include "engine/log.h"
#include "engine/platform.h"
#include "engine/runtime.h"
#include "engine/texture.h"
#include "game/console/console_overlay.h"
#include "game/run/trace.h"
#include "game/screens/player_prefs_controller.h"
#include "game/screens/player_songs.h"
#include "game/services/app_services.h"
#include "session/headless_game.h"
#include "session/session_bot.h"

#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <charconv>
#include <chrono>
#include <iostream>
#include <memory>
#include <random>

namespace {

// Everything the page's frames use; it lives as long as the page.
struct WebGame {
    HeadlessGameOptions options;
    std::unique_ptr<backends::SdlWindow> window;
    std::unique_ptr<GameSession> session;
    Vexa::GMConsole::ConsoleOverlay console; // what the console window shows; outlives the backend
    std::unique_ptr<backends::SdlBackend> backend;
    std::unique_ptr<SessionBot> bot;
    std::int64_t holdAt = 0;
    bool held = false; // stopped at holdAt; frames move on only when the page asks
    bool ended = false;
};

WebGame* theGame = nullptr;

std::optional<long long> wholeParameter(const char* name, std::string& error) {
    const auto text = backends::PageParameter(name);
    if (!text) return std::nullopt;
    long long value = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (ec != std::errc{} || end != text->data() + text->size() || value < 0) {
        error = std::string(name) + "=" + *text + ": not a whole number";
        return std::nullopt;
    }
    return value;
}

bool flagParameter(const char* name) {
    const auto text = backends::PageParameter(name);
    return text && *text != "0" && *text != "false";
}

void end(WebGame& g, const std::string& error) {
    if (g.ended) return;
    g.ended = true;
    emscripten_cancel_main_loop();
    if (!error.empty()) engine::logError(error);
    backends::ReportEndToPage(error);
}

void frame(void* arg) {
    auto& g = *static_cast<WebGame*>(arg);
    const auto began = std::chrono::steady_clock::now();
    const bool goOn = g.backend->stepOnce();
    const double step =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const std::int64_t shown = g.session->runtime().time().frameCount;
    backends::ReportFrameToPage(shown, step);
    if (!g.session->unplayableSong().empty()) return end(g, g.session->unplayableSong());
    if (g.bot && !g.bot->failure().empty()) return end(g, g.bot->failure());
    if (!goOn) return end(g, "");
    if (g.holdAt > 0 && shown >= g.holdAt && !g.held) {
        g.held = true;
        emscripten_cancel_main_loop();
    }
}

// A hidden page gets no animation frames (a browser stops them, or slows them to a crawl): the
// game hears of it at once, as a window hears of losing focus, and its frames stop until the
// page is shown again. The page's script suspends the sound meanwhile, so the music clock and
// the run stand still together and go on together.
void pageVisibility(bool hidden, void* arg) {
    auto& g = *static_cast<WebGame*>(arg);
    if (g.ended) return;
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = hidden ? SDL_WINDOWEVENT_FOCUS_LOST : SDL_WINDOWEVENT_FOCUS_GAINED;
    e.window.windowID = SDL_GetWindowID(g.window->window());
    SDL_PushEvent(&e);
    if (g.held) return; // a held game moves only when the page's script asks
    if (hidden) {
        frame(arg);
        if (!g.ended) emscripten_pause_main_loop();
    } else {
        emscripten_resume_main_loop();
    }
}

bool configure(WebGame& g, std::string& error) {
    HeadlessGameOptions& game = g.options;
    const bool autoplay = flagParameter("autoplay");
    const std::string botText = backends::PageParameter("bot").value_or("win");
    if (!ParseBotMode(botText, game.bot, error)) return false;
    if (auto song = wholeParameter("song", error)) game.bot.song = static_cast<int>(*song);
    if (auto runs = wholeParameter("runs", error)) game.bot.runs = static_cast<int>(*runs);
    const auto seed = wholeParameter("seed", error);
    if (auto hold = wholeParameter("hold", error)) g.holdAt = *hold;
    if (!error.empty()) return false;
    game.bot.revive = flagParameter("revive");
    game.seed = seed ? static_cast<std::uint32_t>(*seed) : std::random_device{}();
    game.bot.seed = game.seed;
    if (!ApplyAdsOption(backends::PageParameter("ads").value_or("fill"), game.services, error))
        return false;

    // The game's files are packaged in the page's file system (a browser has no program folder
    // to look beside).
    engine::setAssetsPath(PITCHRUN_WEB_ASSETS_FOLDER);
    try {
        game.catalogue = DataSong::LoadFile(DataSong::ShippedFile());
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    game.dataDir = backends::PagePersistentFolder();
    engine::setPersistentDataPath(game.dataDir);
    for (const std::string& problem : MergePlayerSongs(*game.catalogue, game.dataDir).problems)
        engine::logWarning(problem);
    if (game.bot.song && *game.bot.song >= static_cast<int>(game.catalogue->songs.size())) {
        error = "song=" + std::to_string(*game.bot.song) + ": the catalogue has " +
                std::to_string(game.catalogue->songs.size()) + " songs";
        return false;
    }
    game.onResult = [](const RunResult& r) {
        backends::ReportResultToPage(
            "song " + std::to_string(r.song) + " \"" + r.title + "\": " + (r.won ? "won" : "died") +
            ", score " + std::to_string(r.score) + ", rank " + std::to_string(r.rank) +
            ", high score " + std::to_string(r.highScore) + ", Perfect " +
            std::to_string(r.perfect) + ", Good " + std::to_string(r.good) + ", missed " +
            std::to_string(r.missed));
    };
    if (flagParameter("trace"))
        game.gameContext.traceSink = [](const RunTrace::Event& e) {
            backends::ReportTraceToPage(RunTrace::ToJsonLine(e));
        };
    game.services.mediation.userCloses = !autoplay;
    if (autoplay) g.bot = std::make_unique<SessionBot>(game.bot);
    return true;
}

bool start(WebGame& g, std::string& error) {
    const bool fixed = flagParameter("fixed") || g.holdAt > 0;
    double width = 360, height = 640;
    emscripten_get_element_css_size("#canvas", &width, &height);
    try {
        g.window = std::make_unique<backends::SdlWindow>(
            backends::SdlWindowOptions{.width = static_cast<int>(width),
                                       .height = static_cast<int>(height),
                                       .software = flagParameter("software")});
    } catch (const backends::SdlError& e) {
        error = std::string("cannot open the canvas: ") + e.what();
        return false;
    }
    g.options.screenWidth = g.window->geometry().pixelWidth;
    g.options.screenHeight = g.window->geometry().pixelHeight;
    try {
        g.session = std::make_unique<GameSession>(g.options);
    } catch (const SessionError& e) {
        error = e.what();
        return false;
    }
    // Fixed frames keep the ideal headless device, as the desktop's screenshots do, so a
    // frame number is the same moment on both.
    if (!fixed) engine::setAudioOutput(std::make_unique<backends::WebAudioOutput>());
    try {
        g.backend = std::make_unique<backends::SdlBackend>(
            *g.window, g.session->runtime(),
            backends::SdlBackendOptions{.fixedFrameLength = fixed ? g.options.frameLength : 0,
                                        .overlay = &g.console});
    } catch (const backends::SdlError& e) {
        error = e.what();
        return false;
    }
    std::cerr << "pitchrun: canvas " << g.window->geometry().pixelWidth << "x"
              << g.window->geometry().pixelHeight << " (" << g.window->rendererName() << ", "
              << g.backend->pacing() << "), seed " << g.options.seed << "\n";
    if (const auto script = backends::PageParameter("input")) {
        const auto input = backends::ParseScriptedInput(*script, error);
        if (!input) return false;
        g.backend->addBot(input->bot({static_cast<float>(g.window->geometry().pixelWidth),
                                      static_cast<float>(g.window->geometry().pixelHeight)}));
    }
    if (g.bot)
        g.backend->addBot([&g](engine::Runtime& r, std::int64_t f) {
            (*g.bot)(r, f);
            for (const RunResult& result : g.bot->takeNewResults())
                if (g.options.onResult) g.options.onResult(result);
            if (g.bot->finished()) g.backend->stop();
        });
    g.session->start();
    // Pictures are painted when first read; a window shows them, so they are painted now, before
    // the first frame, rather than inside the later frame that first draws each.
    engine::Texture2D::paintPending();
    return true;
}

} // namespace

// Called by the page's script (pitchrun.advance, pitchrun.record).
extern "C" {

// Runs `frames` more frames of a held game (after &hold=N); returns the frame now shown.
EMSCRIPTEN_KEEPALIVE double pitchrun_advance(int frames) {
    if (!theGame || !theGame->held) return -1;
    for (int i = 0; i < frames && !theGame->ended; ++i)
        frame(theGame);
    return static_cast<double>(theGame->session->runtime().time().frameCount);
}

// What the song list keeps for song `song`, and whether a first run has ended:
// "HIGHSCORE LIKE RANK FIRSTRUNENDED".
EMSCRIPTEN_KEEPALIVE const char* pitchrun_song_record(int song) {
    static std::string text;
    text = std::to_string(PlayerPrefsController::getHigScoreMusic(song)) + " " +
           (PlayerPrefsController::getLikeMusic(song) ? "1" : "0") + " " +
           std::to_string(PlayerPrefsController::getRankMusic(song)) + " " +
           (PlayerPrefsController::FirstRunEnded() ? "1" : "0");
    return text.c_str();
}

} // extern "C"

int main() {
    auto* game = new WebGame; // the page's: it lives until the tab closes
    theGame = game;
    std::string error;
    if (!configure(*game, error) || !start(*game, error)) {
        engine::logError(error);
        backends::ReportEndToPage(error);
        return 1;
    }
    backends::OnPageVisibility(pageVisibility, game);
    emscripten_set_main_loop_arg(frame, game, 0, true);
    return 0;
}
