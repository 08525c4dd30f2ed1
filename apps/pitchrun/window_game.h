// The window mode of pitchrun: the same session as the headless game (GameSession with the
// program's options), driven by the SDL window backend, so a person plays with the mouse, a
// touch screen and the keyboard. The bot plays only with --autoplay. --screenshot writes one
// frame as a PNG file and ends (the offscreen driver and fixed-length frames unless
// SDL_VIDEODRIVER says otherwise, so the same frame number is the same picture everywhere).
#pragma once

#include "backends/sdl/sdl_window.h"
#include "session/headless_game.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct WindowGameOptions {
    backends::SdlWindowOptions window;
    bool autoplay = false;
    std::filesystem::path screenshot; // empty: no screenshot
    std::int64_t atFrame = 0;         // the screenshot's frame (1-based)
    std::string script;               // scripted input (backends/sdl/scripted_input.h)
    // The options that only the window has, as given on the command line ("--window 1x1"), for
    // the messages that say they do not apply.
    std::vector<std::string> windowOnly;
};

// True when the game opens its window: not --headless, and a display, an explicit
// SDL_VIDEODRIVER or a --screenshot.
bool WindowModeChosen(bool headless, const WindowGameOptions& options);

HeadlessGameOutcome RunWindowGame(HeadlessGameOptions game, const WindowGameOptions& options);
