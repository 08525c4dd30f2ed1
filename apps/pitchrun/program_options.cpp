// The registry of options added by other parts of the game.
#include "apps/pitchrun/program_options.h"

std::vector<ProgramOption>& ProgramOptions() {
    static std::vector<ProgramOption> options;
    return options;
}
