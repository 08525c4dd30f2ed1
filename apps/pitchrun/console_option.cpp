// --console "CMD": runs one developer-console command line once start-up has initialised the
// services (their delayed start is 0.1 s after launch) and prints what the command printed.
#include "apps/pitchrun/program_options.h"
#include "engine/runtime.h"
#include "game/console/gm_command_mobile_console.h"

#include <iostream>
#include <optional>

namespace {

std::optional<std::string> commandLine;
bool done = false;

// Start-up initialises advertising 0.1 s after launch; the command runs after that.
constexpr double kRunAfterSeconds = 0.25;

const ProgramOptionRegistration console{
    {[](CLI::App& app) {
         app.add_option_function<std::string>(
             "--console", [](const std::string& line) { commandLine = line; },
             "Run one developer-console command line at start-up and print its result");
     },
     [](HeadlessGameOptions& game, std::string&) {
         if (!commandLine) return true;
         auto previous = game.onFrame;
         game.onFrame = [previous](engine::Runtime& rt) {
             if (previous) previous(rt);
             if (done || rt.time().time < kRunAfterSeconds) return;
             done = true;
             std::cout << "console> " << *commandLine << "\n"
                       << Vexa::GMConsole::RunCommandLine(*commandLine) << std::endl;
         };
         return true;
     }}};

} // namespace
