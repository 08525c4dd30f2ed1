// Loadding: the loading scene's timer. Three seconds after it starts it leaves for the song list,
// or, while the first-time god-mode hint has never been shown (no "landau" key), stores song 0 as
// the chosen song and goes straight into its run: a new player's first run comes before any visit
// to the song list. Nothing cancels the timer.
#pragma once

#include "engine/behaviour.h"

class Loadding : public engine::Behaviour {
public:
    static constexpr double kDelaySeconds = 3; // game time

protected:
    void start() override;

private:
    engine::Routine LoadNextScene();
};
