// --vary-frames SEED: frames of varying lengths (1/144 to 1/30 s, drawn from SEED) in place of
// --fps, as a busy machine gives them; headless they run unpaced, in the window paced to the
// clock. The win bot must play the same under them as on even frames.
#include "apps/pitchrun/number_checks.h"
#include "apps/pitchrun/program_options.h"

#include <limits>

namespace {

std::uint32_t varyFrames = 0;

const ProgramOptionRegistration varyFramesOption{
    {[](CLI::App& app) {
         app.add_option("--vary-frames", varyFrames,
                        "Frames of varying lengths (1/144 to 1/30 s) drawn from this seed, in "
                        "place of --fps (0: even frames)")
             ->check(WholeNumberIn(0, std::numeric_limits<std::uint32_t>::max()));
     },
     [](HeadlessGameOptions& game, std::string&) {
         game.varyFrames = varyFrames;
         return true;
     }}};

} // namespace
