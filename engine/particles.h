// The particle effect model: play, stop, start lifetime and simulation speed. It keeps whether
// the effect plays and its simulated time; a one-shot effect stops by itself once its duration
// and its particles' lifetime have passed. The live particles follow from the simulated time
// alone (each particle's direction comes from a hash of its number), so drawing them needs no
// per-particle state and never touches the game's random numbers.
#pragma once

#include "engine/behaviour.h"
#include "engine/draw_list.h"

#include <memory>
#include <span>

namespace engine {

class Sprite;

class ParticleEffect : public Behaviour {
public:
    ComponentKind kind() const override { return ComponentKind::Particles; }
    float duration = 1;        // seconds of emission
    float startLifetime = 1;   // seconds each particle lives
    float simulationSpeed = 1; // simulated seconds per second of game time
    bool loop = false;
    bool playOnAwake = false;
    // The look of the particles.
    float rateOverTime = 20;      // particles emitted per simulated second
    float startSpeed = 2;         // world units per second, outwards from the object
    float startSize = 0.2f;       // world units
    Color startColor{1, 1, 1, 1}; // fades to transparent over each particle's life
    float gravity = 0;            // world units per second squared, downwards
    int maxParticles = 200;
    std::shared_ptr<const Sprite> sprite; // none: plain squares

    // Writes the live particles (world positions) into `out` and returns how many; at most
    // `out.size()` and `maxParticles`.
    size_t liveParticles(std::span<Particle> out) const;
    // How many particles are alive now (what liveParticles would write given room).
    size_t liveCount() const;

    // Restarts from the beginning (also while playing).
    void play();
    // Stops emitting; the model clears its particles at once.
    void stop();
    bool isPlaying() const { return playing_; }
    double simulatedTime() const { return time_; }
    int playCount() const { return playCount_; }

protected:
    void awake() override;
    void update() override;

private:
    bool playing_ = false;
    double time_ = 0;
    int playCount_ = 0;
};

} // namespace engine
