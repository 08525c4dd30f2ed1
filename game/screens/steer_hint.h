// SteerHint: the first run's lesson in steering. Until a player has seen a run end, the run
// scene shows a finger sliding left and right along a track with "DRAG TO STEER", from the
// tap-to-play panel until the first group reaches the runner (or the runner falls first); later
// runs never show it. The finger keeps moving in real time, so it also moves while the game waits.
#pragma once

#include "engine/behaviour.h"
#include "engine/object.h"

class SteerHint : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> finger; // slides along the hint's track (set with the scene)
    float travel = 220;                     // canvas units either side of the centre
    double period = 1.6;                    // seconds of one slide there and back

    // Where the finger stands `seconds` after the hint appeared, in canvas units from the centre:
    // it eases out from the middle, to each side and back.
    float FingerX(double seconds) const;

protected:
    void start() override;
    void update() override;

private:
    double shownAt_ = 0;
};
