// Seeded random ranges on a 64-bit Mersenne Twister.
#include "engine/random.h"

namespace engine {

void Random::seed(std::uint32_t seedValue) {
    engine_.seed(seedValue);
}

std::uint64_t Random::below(std::uint64_t bound) {
    // Reject the top partial block of the 64-bit range so every result is equally likely.
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
    std::uint64_t x;
    do {
        x = engine_();
    } while (x >= limit);
    return x % bound;
}

int Random::range(int min, int max) {
    if (min >= max) return min;
    const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min);
    return static_cast<int>(static_cast<std::int64_t>(min) +
                            static_cast<std::int64_t>(below(span)));
}

float Random::value() {
    // 2^24 + 1 equally likely steps from 0 to 1, so both 0 and 1 are reachable exactly.
    constexpr std::uint64_t kSteps = 1u << 24;
    return static_cast<float>(below(kSteps + 1)) / static_cast<float>(kSteps);
}

float Random::range(float min, float max) {
    const float t = value();
    if (t == 1.0f) return max; // the ends are returned exactly, whatever the rounding
    if (t == 0.0f) return min;
    const float r = min + (max - min) * t;
    // Rounding in the product can step just past an end; keep the result inside the range.
    const float lo = min < max ? min : max;
    const float hi = min < max ? max : min;
    return r < lo ? lo : (r > hi ? hi : r);
}

Random& random() {
    static Random generator;
    return generator;
}

Random& effectRandom() {
    static Random generator(~Random::kDefaultSeed);
    return generator;
}

void seedRandom(std::uint32_t seedValue) {
    random().seed(seedValue);
    effectRandom().seed(~seedValue); // a stream of its own for the same seed
}

} // namespace engine
