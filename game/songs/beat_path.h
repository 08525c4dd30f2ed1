// The beat of recorded music as a listener taps it, from an onset strength envelope:
// - the envelope: several of aubio's onset detection functions (spectral flux, high-frequency
//   content, complex domain, energy) and the flux of the low band (bass and kick), each scaled
//   to its own spread, summed;
// - the local tempo: the envelope's autocorrelation over windows of kTempoWindow, weighted by a
//   prior on tempo (listeners favour about 120 bpm) and kept steady from window to window by a
//   path that pays for every change of tempo, so a change is followed where it lasts;
// - the beats: the path through the envelope that maximises the strength at its beats less a
//   penalty on how far each interval strays from the local period (squared log ratio).
#pragma once

#include <functional>
#include <vector>

namespace Kestrune::Songs {

struct OnsetEnvelope {
    std::vector<float> strength; // one value per hop
    double hopSeconds = 0;
    double delaySeconds = 0; // from a hop's start to where its value describes the sound
};

// The envelope of one channel of sound at `rate`; `progress` (when given) hears the share done.
OnsetEnvelope OnsetStrength(const std::vector<float>& samples, int rate,
                            const std::function<void(double)>& progress = {});

// The local beat period (seconds) at each hop of the envelope.
std::vector<float> LocalPeriods(const OnsetEnvelope& envelope);

// The beats (seconds, ascending) of the best path through the envelope.
std::vector<float> BeatPath(const OnsetEnvelope& envelope, const std::vector<float>& periods);

inline constexpr double kTempoWindow = 8.0; // seconds of envelope per tempo estimate

} // namespace Kestrune::Songs
