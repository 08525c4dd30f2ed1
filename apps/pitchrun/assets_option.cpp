// --assets DIR: the folder of the game's shipped files (songs.json, content files, audio, keys,
// build settings) instead of the one found beside the program (engine/assets_folder.h).
#include "apps/pitchrun/program_options.h"
#include "engine/assets_folder.h"

#include <filesystem>

namespace {

std::string folder;

const ProgramOptionRegistration assets{
    {[](CLI::App& app) {
         app.add_option("--assets", folder,
                        "Folder of the game's files (default: share/pitchrun beside the "
                        "installed program, or assets/ in a build tree; the " +
                            std::string(engine::kAssetsVariable) + " variable also names it)");
     },
     [](HeadlessGameOptions&, std::string& error) {
         if (folder.empty()) return true;
         engine::setAssetsPath(folder);
         if (!engine::findAssetsFolder(error)) {
             error = "--assets " + folder + ": " + error;
             return false;
         }
         return true;
     }}};

} // namespace
