// --offset MS: the audio offset for this session's runs (not stored), within +-600 ms; negative
// holds the music clock back, for a player who hears the sound late.
#include "apps/pitchrun/program_options.h"
#include "game/screens/audio_settings.h"

#include <optional>

namespace {

std::optional<int> offset;

const ProgramOptionRegistration offsetOption{
    {[](CLI::App& app) {
         app.add_option("--offset", offset,
                        "Audio offset in ms for this session (-600 to 600; negative: the "
                        "sound is heard late)");
     },
     [](HeadlessGameOptions& game, std::string& error) {
         if (!offset) return true;
         if (*offset < -AudioSettings::kMaxOffsetMs || *offset > AudioSettings::kMaxOffsetMs) {
             error = "--offset " + std::to_string(*offset) + ": the audio offset must lie within " +
                     std::to_string(-AudioSettings::kMaxOffsetMs) + " and " +
                     std::to_string(AudioSettings::kMaxOffsetMs) + " ms";
             return false;
         }
         game.onStart = [ms = *offset, next = std::move(game.onStart)](engine::Runtime& rt) {
             AudioSettings::SetSessionOffsetMs(ms);
             if (next) next(rt);
         };
         return true;
     }}};

} // namespace
