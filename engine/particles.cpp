// Particle effect playback state and its live particles.
#include "engine/particles.h"

#include "engine/platform.h"

#include "engine/time.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace engine {

void ParticleEffect::play() {
    playing_ = true;
    time_ = 0;
    ++playCount_;
}

void ParticleEffect::stop() {
    playing_ = false;
}

void ParticleEffect::awake() {
    if (playOnAwake) play();
}

void ParticleEffect::update() {
    if (!playing_) return;
    time_ += time().deltaTime * simulationSpeed;
    if (!loop && time_ >= duration + startLifetime) playing_ = false;
}

namespace {

// Directions spread evenly over the sphere, one per particle number (modulo the table's size),
// from a hash of the number (splitmix64): computed once, so drawing costs no trigonometry.
constexpr size_t kDirections = 1024;

const std::array<Vec3, kDirections>& directions() {
    static const std::array<Vec3, kDirections> table = [] {
        std::array<Vec3, kDirections> t{};
        for (size_t i = 0; i < kDirections; ++i) {
            std::uint64_t z = i + 0x9E3779B97F4A7C15ull;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            z ^= z >> 31;
            const float u = static_cast<float>(z & 0xFFFFFFu) / 16777216.0f;
            const float v = static_cast<float>((z >> 24) & 0xFFFFFFu) / 16777216.0f;
            const float zc = 2 * u - 1, r = std::sqrt(std::max(0.0f, 1 - zc * zc));
            const float phi = 6.2831853f * v;
            t[i] = {r * std::cos(phi), r * std::sin(phi), zc};
        }
        return t;
    }();
    return table;
}

} // namespace

namespace {

// Particles emitted per simulated second at the current render quality (lower levels emit
// fewer, the same way every frame).
double emissionRate(const ParticleEffect& e) {
    return static_cast<double>(e.rateOverTime) * qualityDetail();
}

// The numbers of the particles alive at simulated time t: [first, last].
bool liveRange(const ParticleEffect& e, double t, std::int64_t& first, std::int64_t& last) {
    const double rate = emissionRate(e);
    if (!e.isPlaying() || rate <= 0 || e.startLifetime <= 0) return false;
    double emitEnd = e.loop ? t : std::min(t, static_cast<double>(e.duration));
    last = static_cast<std::int64_t>(std::floor(emitEnd * rate));
    first = static_cast<std::int64_t>(std::floor((t - e.startLifetime) * rate)) + 1;
    first = std::max<std::int64_t>(first, 0);
    if (last < first) return false;
    // The newest ones when there are more than the effect may show.
    first = std::max(first, last - std::max(e.maxParticles, 0) + 1);
    return last >= first;
}

} // namespace

size_t ParticleEffect::liveCount() const {
    std::int64_t first = 0, last = -1;
    if (!liveRange(*this, time_, first, last)) return 0;
    return static_cast<size_t>(last - first + 1);
}

size_t ParticleEffect::liveParticles(std::span<Particle> out) const {
    std::int64_t first = 0, last = -1;
    if (!liveRange(*this, time_, first, last)) return 0;
    const Vec3 origin = transform().position();
    const auto& dirs = directions();
    size_t n = 0;
    const double rate = emissionRate(*this);
    for (std::int64_t i = last; i >= first && n < out.size(); --i) {
        const double age = time_ - static_cast<double>(i) / rate;
        const auto a = static_cast<float>(age);
        const Vec3 dir = dirs[static_cast<size_t>(i) % kDirections];
        Particle& p = out[n++];
        p.position = origin + dir * (startSpeed * a) + Vec3{0, -0.5f * gravity * a * a, 0};
        p.size = startSize;
        p.color = startColor;
        p.color.a = startColor.a * std::clamp(1 - a / startLifetime, 0.0f, 1.0f);
    }
    return n;
}

} // namespace engine
