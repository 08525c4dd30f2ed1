// The particle effect model: play, stop, start lifetime and simulation speed. Headless it keeps
// whether the effect plays and its simulated time; a one-shot effect stops by itself once its
// duration and its particles' lifetime have passed.
#pragma once

#include "engine/behaviour.h"

namespace engine {

class ParticleEffect : public Behaviour {
public:
    float duration = 1;        // seconds of emission
    float startLifetime = 1;   // seconds each particle lives
    float simulationSpeed = 1; // simulated seconds per second of game time
    bool loop = false;
    bool playOnAwake = false;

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
