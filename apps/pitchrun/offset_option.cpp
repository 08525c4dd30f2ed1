// --offset MS: the audio offset for this session's runs (not stored), within +-600 ms; negative
// holds the music clock back, for a player who hears the sound late.
#include "apps/pitchrun/program_options.h"
#include "game/screens/audio_settings.h"

#include <charconv>
#include <optional>

namespace {

std::optional<int> offset;

const ProgramOptionRegistration offsetOption{
    {[](CLI::App& app) {
         app.add_option("--offset", offset,
                        "Audio offset in ms for this session (-600 to 600; negative: the "
                        "sound is heard late)")
             // The text is checked whole: CLI11 alone takes "", " 5" and "0x258".
             ->check(CLI::Validator(
                 [](std::string& text) -> std::string {
                     int value = 0;
                     const char* end = text.data() + text.size();
                     const auto [ptr, ec] = std::from_chars(text.data(), end, value);
                     if (text.empty() || ec != std::errc() || ptr != end)
                         return "\"" + text + "\" is not a whole number of milliseconds";
                     return {};
                 },
                 "MS"));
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
