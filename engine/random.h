// Seeded pseudo-random numbers with the ranges game code expects: integers in [min, max) and
// floats in [min, max]. The sequence for a seed is the same on every machine and standard
// library (no std::*_distribution), so a run with a fixed seed is reproducible.
#pragma once

#include <cstdint>
#include <random>

namespace engine {

class Random {
public:
    // The seed used until seed() is called, so even an unseeded run is reproducible.
    static constexpr std::uint32_t kDefaultSeed = 0x5EED1234u;

    explicit Random(std::uint32_t seedValue = kDefaultSeed) { seed(seedValue); }

    // Restarts the sequence from this seed.
    void seed(std::uint32_t seedValue);

    // Integer in [min, max): max is excluded. When min >= max the result is min.
    int range(int min, int max);
    // Float in [min, max]: both ends can be drawn. A reversed range draws from [max, min].
    float range(float min, float max);
    // Float in [0, 1], both ends included.
    float value();

private:
    // Uniform integer in [0, bound) by rejection, without modulo bias; bound > 0.
    std::uint64_t below(std::uint64_t bound);

    std::mt19937_64 engine_;
};

// The process-wide generator used by game code. Frame thread only; other threads keep their own.
Random& random();
// A second one for what only shows (a knock-away's direction, the sky's timing, an idle
// animation's pace): what a run lays out then depends on the seed and the play, not on how often
// these were drawn, which differs with the frame rate and the smashes before.
Random& effectRandom();
// Reseeds both process-wide generators (the programs call it with --seed, tests with a constant).
void seedRandom(std::uint32_t seedValue);

} // namespace engine
