// Beat tracking of recorded music, at about 22 kHz: the beat path (beat_path.h: onset strength
// from several of aubio's detection functions, local tempo, a dynamic-programming path) gives
// the beats, aubio's onset detector (spectral flux) the attacks, quieter echoes left out.
// - A beat with an attack within kSnapWindow moves onto it (an attack is placed finer).
// - A beat on no attack stays, unless the sound there is much quieter than at an attack close
//   by: the tracker is then out of step (it needs a few beats to follow a change of tempo).
// - Where beats are missing from the path, attacks on the local period of the beats around the
//   gap are taken as beats.
// - Nothing before the first attack or after the last one, and nothing where the music has
//   faded: a beat whose sound is under kFaded of the song's level (the median at its beats).
// - Stretches of more than kLongestWithoutBeat with music but no beat are reported.
// Music too sparse for the tracker (fewer than five beats) gets its attacks as beats. The tempo
// is the one of the median gap between the beats found.
#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace Kestrune::Songs {

struct BeatAnalysis {
    std::vector<float> beats;  // seconds, ascending, distinct
    std::vector<float> onsets; // seconds, ascending
    double tempo = 0;          // beats per minute, the tracker's estimate at the end
    int faded = 0;             // beats left out where the music has faded
    std::vector<std::pair<float, float>> emptyStretches; // music without a beat: from, to
};

inline constexpr float kFaded = 0.15f;             // of the song's level: about -16 dB
inline constexpr float kLongestWithoutBeat = 4.0f; // seconds

// The samples: one channel at `rate` samples per second. `progress` (when given) hears the share
// of the sound the tracker has been through, 0 to 1, on the calling thread.
BeatAnalysis TrackBeats(const std::vector<float>& samples, int rate,
                        const std::function<void(double)>& progress = {});

// Largest distance (seconds) a beat moves to meet an attack.
inline constexpr float kSnapWindow = 0.025f;

} // namespace Kestrune::Songs
