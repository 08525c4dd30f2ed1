// --ads: how the local ad-mediation stand-in fills (fill, nofill, slow, fail-init).
#include "apps/pitchrun/program_options.h"
#include "game/services/app_services.h"

namespace {

std::string mode = "fill";

const ProgramOptionRegistration ads{
    {[](CLI::App& app) {
         app.add_option("--ads", mode,
                        "How the local ad service fills: fill, nofill, slow or fail-init")
             ->capture_default_str();
     },
     [](HeadlessGameOptions& game, std::string& error) {
         return ApplyAdsOption(mode, game.services, error);
     }}};

} // namespace
