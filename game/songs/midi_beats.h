// Beats of a Standard MIDI File, two ways:
// - band beats: the notes the game generates for one difficulty (the note-number bands, one
//   tempo for the whole song), with a count of the notes that lie in no band (the game counts
//   them as Easy);
// - drum markers: the kick and snare onsets of General MIDI channel 10, timed with every tempo
//   change of the file (as a synthesizer plays it).
#pragma once

#include "game/content/note_generation.h"

#include <cstdint>
#include <span>
#include <vector>

namespace Kestrune::Songs {

struct BandBeats {
    std::vector<float> times; // seconds, as generated (in note-off order)
    int notesInNoBand = 0;    // note-ons whose number lies in no band
    int laterTempos = 0;      // tempo events after the first, which the game's timing ignores
};

// Throws MidiLoadError for a file the reader rejects, std::runtime_error when generation fails.
BandBeats BandBeatsOf(std::span<const std::uint8_t> midi, Data::Difficulty difficulty);

// General MIDI percussion notes taken as kick (35, 36) and snare (38, 40).
bool IsKickOrSnare(std::uint8_t note);
// Seconds of each kick or snare note-on on channel 10 (channel index 9), ascending.
std::vector<float> DrumMarkers(std::span<const std::uint8_t> midi);

} // namespace Kestrune::Songs
