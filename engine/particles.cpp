// Particle effect playback state.
#include "engine/particles.h"

#include "engine/time.h"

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

} // namespace engine
