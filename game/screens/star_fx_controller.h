// starFxController: the result panel's rank-star effect. When its object is shown it hides its
// three stars (its first three children) and then reveals the first `ea` of them one after
// another.
#pragma once

#include "engine/behaviour.h"

class starFxController : public engine::Behaviour {
public:
    int ea = 0;                                    // stars to reveal, 0 to 3 (set before showing)
    static constexpr double kRevealInterval = 0.3; // seconds of game time between two stars
    static constexpr int kStars = 3;

protected:
    void onEnable() override;

private:
    engine::Routine Reveal();
};
