// Small spinners of the user interface and the scene: BallUi turns a fixed number of degrees per
// frame, BallonHead spins once every 2 s for ever, AutoRound turns while `isRound` at `speed`
// degrees per second about `velocity` and faces up again each time it is enabled.
#pragma once

#include "engine/behaviour.h"
#include "engine/math.h"

class BallUi : public engine::Behaviour {
public:
    float speed = 2; // degrees per frame, not per second

protected:
    void update() override;
};

class BallonHead : public engine::Behaviour {
protected:
    void start() override;
};

class AutoRound : public engine::Behaviour {
public:
    bool isRound = false;
    float speed = 30;
    engine::Vec3 velocity{0, 0, -1}; // rotation axis and sense

protected:
    void onEnable() override;
    void update() override;
};
