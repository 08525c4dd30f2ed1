// --window WxH, --fullscreen, --screenshot FILE, --at-frame N and --input SCRIPT: how the
// window opens and what it records.
#include "apps/pitchrun/program_options.h"
#include "apps/pitchrun/window_game.h"
#include "backends/sdl/scripted_input.h"

#include <cstdio>

namespace {

// CLI11 keeps references to these variables and fills them during parsing, after `add` has
// returned, so they need static lifetime. `apply` checks them before it copies them into the
// window settings.
std::string windowSize;
std::string screenshot;
std::int64_t atFrame = 0;

const ProgramOptionRegistration window{
    {[](CLI::App& app) {
         WindowGameOptions& w = WindowGameSettings();
         app.add_option("--window", windowSize,
                        "Window size in points, WxH (default 720x1280, portrait)");
         app.add_flag("--fullscreen", w.window.fullscreen, "Fill the screen");
         app.add_option("--screenshot", screenshot,
                        "Write frame --at-frame as a PNG file and quit (opens the window "
                        "backend offscreen)");
         // The check runs on a value the user gives, not on the default, so 0 remains as the mark
         // for an option left out. The two tests on atFrame in `apply` depend on that.
         app.add_option("--at-frame", atFrame, "The frame --screenshot takes (1-based)")
             ->check(CLI::PositiveNumber);
         app.add_option("--input", w.script,
                        "Scripted input, e.g. \"tap@120:0.5,0.3;drag@300:0.5,0.3>0.5,0.8/20;"
                        "key@400:F1\" (positions as fractions of the screen)");
     },
     [](HeadlessGameOptions&, std::string& error) {
         WindowGameOptions& w = WindowGameSettings();
         if (!windowSize.empty()) {
             int width = 0, height = 0;
             char end = 0;
             // The trailing %c catches leftovers: "720x1280" converts 2 items and passes,
             // "720x1280p" converts 3 and "720" converts 1, so both are refused. Each side must
             // also lie from 64 to 16384.
             if (std::sscanf(windowSize.c_str(), "%dx%d%c", &width, &height, &end) != 2 ||
                 width < 64 || height < 64 || width > 16384 || height > 16384) {
                 error = "--window " + windowSize + ": expected WIDTHxHEIGHT, e.g. 720x1280";
                 return false;
             }
             // Reached when --window was given, so otherwise the defaults in SdlWindowOptions
             // stand.
             w.window.width = width;
             w.window.height = height;
         }
         if (!screenshot.empty() && atFrame < 1) {
             error = "--screenshot needs --at-frame N";
             return false;
         }
         if (screenshot.empty() && atFrame > 0) {
             error = "--at-frame needs --screenshot FILE";
             return false;
         }
         w.screenshot = screenshot;
         w.atFrame = atFrame;
         // Parsed here for its error message, so a bad script ends the program before a window
         // opens. The result is dropped, and RunWindowGame parses the text again.
         if (!w.script.empty() && !backends::ParseScriptedInput(w.script, error)) {
             error = "--input: " + error;
             return false;
         }
         return true;
     }}};

} // namespace
