// --build-settings FILE: the build settings the game starts with instead of the shipped
// BuildGame/BuildSetting.json in the game's files (a tester's build with the developer console
// switched on, for example).
#include "apps/pitchrun/program_options.h"

#include <filesystem>

namespace {

std::string file;

const ProgramOptionRegistration buildSettings{
    {[](CLI::App& app) {
         app.add_option(
             "--build-settings", file,
             "Build settings JSON file (default: BuildGame/BuildSetting.json in the game's files)");
     },
     [](HeadlessGameOptions& game, std::string& error) {
         if (file.empty()) return true;
         std::error_code ec;
         if (!std::filesystem::is_regular_file(file, ec)) {
             error = "--build-settings " + file + ": no such file";
             return false;
         }
         game.scenes.buildSettingFile = file;
         return true;
     }}};

} // namespace
