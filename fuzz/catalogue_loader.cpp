// Fuzzes the song catalogue loader and the beat-text reader it feeds. Every input must load or
// fail with the loader's runtime_error; each loaded song's beat text must read or be refused with
// a message; what reads must write back (in the catalogue's notation) to a text that reads again
// as the same beat times. Anything else escaping, a crash or a broken round trip is a finding.
//
// Seeds: the shipped catalogue. With the fuzz preset built:
//   mkdir -p corpus-cat && build-fuzz/fuzz_catalogue_loader -max_total_time=600 corpus-cat
//   assets/songs.json
#include "engine/log.h"
#include "game/content/beat_text.h"
#include "game/run/control_music.h"
#include "game/screens/song.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void roundTrip(std::string_view beatText) {
    std::string error;
    const auto times = ControlMusic::ParseBeatText(beatText, &error);
    if (!times) {
        check(!error.empty());
        return;
    }
    check(!times->empty());
    Kestrune::Data::NoteList notes(times->size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        check(std::isfinite((*times)[i]));
        notes[i].timeAppear = (*times)[i];
    }
    const std::string written = Kestrune::Data::CatalogueBeatText(notes);
    const auto again = ControlMusic::ParseBeatText(written, &error);
    check(again && again->size() == times->size());
    for (std::size_t i = 0; i < notes.size(); ++i)
        check(Kestrune::Data::FormatBeatTime((*again)[i]) ==
              Kestrune::Data::FormatBeatTime((*times)[i]));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::setLogToStderr(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::shared_ptr<DataSong> catalogue;
    try {
        catalogue = DataSong::Parse(text, "fuzz.json");
    } catch (const std::runtime_error& e) {
        check(std::string_view(e.what()).starts_with("Song catalogue fuzz.json: "));
    }
    if (catalogue)
        for (const Song& song : catalogue->songs) {
            check(std::isfinite(song.distanceBeat) && song.distanceBeat >= 0);
            roundTrip(song.s_TimeBeat);
        }
    // The input as a beat text of its own, so the reader sees every byte pattern.
    roundTrip(text);
    return 0;
}
