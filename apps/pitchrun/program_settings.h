// What pitchrun's options mean for the game: the ad stand-in's fill mode, the game's files, the
// build settings, a developer-console line at start-up, the session's audio offset and the
// window. Checked and applied once the command line is parsed, before the session starts.
#pragma once

#include "apps/pitchrun/command_line.h"
#include "apps/pitchrun/window_game.h"
#include "session/headless_game.h"

#include <string>

// Applies them to the session's and the window's options; false with the message in `error` for
// a bad value (the program then exits non-zero).
bool ApplyCommandLine(const CommandLine& line, HeadlessGameOptions& game, WindowGameOptions& window,
                      std::string& error);
