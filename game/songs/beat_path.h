// The beat of recorded music as a listener taps it, from an onset strength envelope:
// - the envelope: several of aubio's onset detection functions (spectral flux, high-frequency
//   content, complex domain, energy) and the flux of the low band (bass and kick), each scaled
//   to its own spread, summed;
// - the local tempo: the envelope's autocorrelation over windows of kTempoWindow, weighted by a
//   prior on tempo (listeners favour about 120 bpm) and kept steady from window to window by a
//   path that pays for every change of tempo, so a change is followed where it lasts;
// - the beats: the path through the envelope that maximises the strength at its beats less a
//   penalty on how far each interval strays from the local period (squared log ratio);
// - the beat level and phase, checked against two cues the envelope mixes with everything else:
//   the bass (kick drum and bass notes, which listeners follow for the beat) and the harmony
//   (chords change on beats, rarely between them). A path that runs at twice the beat keeps its
//   beats that the harmony changes on; a path on the off-beats, where syncopated chords or a
//   snare on the "and" are the loudest attacks, moves half a beat when bass and harmony agree;
//   and a stretch that slipped half a beat against the piece's groove moves back.
#pragma once

#include <functional>
#include <vector>

namespace Kestrune::Songs {

struct OnsetEnvelope {
    std::vector<float> strength; // one value per hop
    double hopSeconds = 0;
    double delaySeconds = 0;    // from a hop's start to where its value describes the sound
    std::vector<float> bass;    // per hop: the rise of the magnitudes below kBassBand
    std::vector<float> harmony; // per hop: how far the chord after it differs from the one before
    std::vector<float> sharpHarmony; // the same over a shorter span, to place a change finely
};

// The envelope of one channel of sound at `rate`; `progress` (when given) hears the share done.
OnsetEnvelope OnsetStrength(const std::vector<float>& samples, int rate,
                            const std::function<void(double)>& progress = {});

// The local beat period (seconds) at each hop of the envelope.
std::vector<float> LocalPeriods(const OnsetEnvelope& envelope);

// The beats (seconds, ascending) of the best path through the envelope.
std::vector<float> BeatPath(const OnsetEnvelope& envelope, const std::vector<float>& periods);

// A path faster than kFastest bpm that the harmony changes on every other beat of is taken at
// half its speed, on those beats.
std::vector<float> HalveFastPath(const OnsetEnvelope& envelope, std::vector<float> beats);

// Moves a path that bass and harmony both place on the off-beats onto the half-way points.
std::vector<float> CorrectPhase(const OnsetEnvelope& envelope, std::vector<float> beats);

// Moves a path that settled a quarter beat off (its attacks about equal on every sixteenth) by
// a quarter beat, where the chords clearly change there and the bass does not clearly object.
std::vector<float> CorrectQuarterPhase(const OnsetEnvelope& envelope, std::vector<float> beats);

// A piece keeps its groove: where its bass lies (on the beats or half-way between them) holds
// from start to end. Stretches of the path where it clearly lies the other way round have
// slipped half a beat, and move back.
std::vector<float> MendSlips(const OnsetEnvelope& envelope, std::vector<float> beats);

inline constexpr double kTempoWindow = 8.0; // seconds of envelope per tempo estimate
inline constexpr double kBassBand = 150;    // Hz: kick drum and bass notes
inline constexpr double kFastest = 160;     // bpm: above it, listeners tap every other beat

} // namespace Kestrune::Songs
