// --window WxH, --fullscreen, --screenshot FILE, --at-frame N and --input SCRIPT: how the
// window opens and what it records.
#include "apps/pitchrun/number_checks.h"
#include "apps/pitchrun/program_options.h"
#include "apps/pitchrun/window_game.h"
#include "backends/sdl/scripted_input.h"

#include <cstdio>

namespace {

// The size, picture path and frame number wait here as given until the second callback has checked
// them; --fullscreen and --input are written straight into the window settings.
std::string windowSize;
std::string screenshot;
std::int64_t atFrame = 0;

// A screenshot of a frame past a day of play at 60 frames a second is no test anyone waits for.
constexpr std::int64_t kMaxScreenshotFrame = 24LL * 3600 * 60;
// Both bounds are allowed values, for the width and the height alike.
constexpr int kMinWindow = 64, kMaxWindow = 16384;

const ProgramOptionRegistration window{
    {[](CLI::App& app) {
         // The parser keeps references to these fields and fills them after this callback returns,
         // so the settings object must outlive the parse.
         WindowGameOptions& w = WindowGameSettings();
         app.add_option("--window", windowSize,
                        "Window size in points, WxH (default 720x1280, portrait)");
         app.add_flag("--fullscreen", w.window.fullscreen, "Fill the screen");
         app.add_option("--screenshot", screenshot,
                        "Write frame --at-frame as a PNG file and quit (opens the window "
                        "backend offscreen)");
         // The range check runs only on a value that was given, so an atFrame of 0 still means the
         // option is absent.
         app.add_option("--at-frame", atFrame, "The frame --screenshot takes (1-based)")
             ->check(WholeNumberIn(1, kMaxScreenshotFrame));
         app.add_option("--input", w.script,
                        "Scripted input, e.g. \"tap@120:0.5,0.3;drag@300:0.5,0.3>0.5,0.8/20;"
                        "key@400:F1\" (positions as fractions of the screen)");
     },
     [](HeadlessGameOptions&, std::string& error) {
         WindowGameOptions& w = WindowGameSettings();
         // Starting from an empty list keeps a second call from listing an option twice.
         w.windowOnly.clear();
         if (!windowSize.empty()) w.windowOnly.push_back("--window " + windowSize);
         if (w.window.fullscreen) w.windowOnly.push_back("--fullscreen");
         if (!w.script.empty()) w.windowOnly.push_back("--input");
         if (!windowSize.empty()) {
             int width = 0, height = 0;
             char end = 0;
             // The trailing %c catches leftover text: "720x1280" converts 2 items and passes,
             // "720x1280p" converts 3 and "720" only 1, so both are refused.
             if (std::sscanf(windowSize.c_str(), "%dx%d%c", &width, &height, &end) != 2) {
                 error = "--window " + windowSize + ": expected WIDTHxHEIGHT, e.g. 720x1280";
                 return false;
             }
             if (width < kMinWindow || height < kMinWindow || width > kMaxWindow ||
                 height > kMaxWindow) {
                 error = "--window " + windowSize + ": the width and the height must each be " +
                         "from " + std::to_string(kMinWindow) + " to " +
                         std::to_string(kMaxWindow) + " points";
                 return false;
             }
             w.window.width = width;
             w.window.height = height;
         }
         // The two options are valid only as a pair; either one alone is an error.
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
         // Parsed here only to report a bad script before a window opens; the result is dropped,
         // and RunWindowGame parses the text again.
         if (!w.script.empty() && !backends::ParseScriptedInput(w.script, error)) {
             error = "--input: " + error;
             return false;
         }
         return true;
     }}};

} // namespace
