// Beats of a Standard MIDI File, every time taken through the file's whole tempo map (as a
// synthesizer plays it), two ways:
// - band beats: the notes of one difficulty's band (a note in no band counts as Easy, as the game
//   generates notes); with a count of the notes that lie in no band;
// - drum markers: the kick and snare onsets of General MIDI channel 10.
// A file made as content (every note in a band) gives its band's notes as they are. A file
// written for listening has notes everywhere: the beats are then its notes that lie on one level
// of the quarter-note grid (eighths, quarters, halves or whole bars of four), the level whose
// kept beats come every 0.4 to 0.8 s, as on the shipped songs. A stretch of more than 4 s without
// such a beat takes the grid's points where any other note starts. No beat lies after the file's
// last event.
#pragma once

#include "game/content/note_generation.h"

#include <cstdint>
#include <span>
#include <vector>

namespace Kestrune::Songs {

inline constexpr double kPlayableGapLow = 0.4;  // seconds: the kept beats' median gap, from
inline constexpr double kPlayableGapHigh = 0.8; // ... to
inline constexpr double kLongestEmpty = 4.0;    // seconds without a beat that are filled

// Seconds of each tick through every tempo event of the file's tracks (120 bpm until the first).
class TempoMap {
public:
    TempoMap(std::uint32_t ticksPerQuarter,
             const std::vector<std::pair<std::uint64_t, std::uint32_t>>& tempos);
    double seconds(std::uint64_t tick) const;
    std::uint32_t ticksPerQuarter() const { return ticksPerQuarter_; }
    double firstBpm() const { return segments_.front().bpm; }
    // Tempo events that set another tempo than the one in force (a repeat changes nothing).
    int changes() const { return static_cast<int>(segments_.size()) - 1; }
    std::vector<double> bpms() const; // the tempo of each segment, in order

private:
    struct Segment {
        std::uint64_t tick;
        double start;   // seconds at `tick`
        double perTick; // seconds per tick from `tick` on
        double bpm;
    };
    std::uint32_t ticksPerQuarter_;
    std::vector<Segment> segments_;
};

struct MidiBeats {
    std::vector<float> times; // seconds, ascending
    int notesInNoBand = 0;    // band beats: note-ons whose number lies in no band
    int tempoChanges = 0;     // tempo events that change the tempo
    double firstTempo = 120;  // beats per minute
    double level = 0;         // quarter notes per beat on the grid; 0: the band's notes as written
    int filled = 0;           // beats taken from other notes in stretches without one
    double end = 0;           // seconds of the file's last event
};

// Throws MidiLoadError for a file the reader rejects, std::runtime_error for one timed in SMPTE
// frames (no quarter-note grid).
MidiBeats BandBeatsOf(std::span<const std::uint8_t> midi, Data::Difficulty difficulty);
MidiBeats DrumBeatsOf(std::span<const std::uint8_t> midi);

// General MIDI percussion notes taken as kick (35, 36) and snare (38, 40).
bool IsKickOrSnare(std::uint8_t note);
// Seconds of each kick or snare note-on on channel 10 (channel index 9), ascending.
std::vector<float> DrumMarkers(std::span<const std::uint8_t> midi);

} // namespace Kestrune::Songs
