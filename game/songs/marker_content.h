// The content file of a player's song: a two-track Standard MIDI File whose notes are the song's
// beats as markers in the Easy band (notes 72 to 76, one short note per beat), encrypted as the
// shipped content files are. The game generates its Easy notes from it like from any content
// file, so the beat text of the catalogue entry is those notes' times.
//
// Timing: one tempo (500000 us per quarter note) and 5000 ticks per quarter note, so a beat
// lands within 0.05 ms of its time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Kestrune::Songs {

inline constexpr std::uint16_t kMarkerTicksPerQuarter = 5000;
inline constexpr std::uint32_t kMarkerTempo = 500000;   // us per quarter note
inline constexpr std::uint32_t kMarkerLengthTicks = 40; // 4 ms: a short note, never held

// The plain MIDI bytes with one marker per time; the times must be ascending and at least
// kMarkerLengthTicks apart.
std::vector<std::uint8_t> MarkerMidi(const std::vector<float>& beats, const std::string& title);

struct MarkerContent {
    std::vector<std::uint8_t> encrypted; // the content file
    std::string beatText;                // the Easy note times the game generates from it
    std::vector<float> beats;            // the times the game reads from that text
};

// Builds, encrypts and reads back the marker file.
MarkerContent MakeMarkerContent(const std::vector<float>& beats, const std::string& title);

} // namespace Kestrune::Songs
