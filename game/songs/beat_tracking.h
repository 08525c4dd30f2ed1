// Beat tracking of recorded music with aubio: the beat tracker gives the beats and the tempo, the
// onset detector the attacks; each beat moves to the attack nearest to it (within kSnapWindow),
// because the tracker's beats sit on a grid of analysis hops while an attack is placed to the
// sample. Music too sparse for the tracker (fewer than five beats) gets its attacks as beats.
#pragma once

#include <vector>

namespace Kestrune::Songs {

struct BeatAnalysis {
    std::vector<float> beats;  // seconds, ascending, distinct
    std::vector<float> onsets; // seconds, ascending
    double tempo = 0;          // beats per minute, the tracker's estimate at the end
};

// The samples: one channel at `rate` samples per second.
BeatAnalysis TrackBeats(const std::vector<float>& samples, int rate);

// Largest distance (seconds) a beat moves to meet an attack.
inline constexpr float kSnapWindow = 0.06f;

} // namespace Kestrune::Songs
