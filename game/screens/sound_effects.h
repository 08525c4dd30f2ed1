// The game's own short sounds, made in code: the button click and the calibration click track.
#pragma once

#include "engine/audio.h"

#include <memory>

// A 40 ms click: a 1.6 kHz tone with a fast decay.
std::shared_ptr<const engine::AudioClip> ButtonClickClip();
// `clicks` clicks `interval` seconds apart, the first at `lead` seconds; the clip ends `tail`
// seconds (at least one interval) after the last. A sharp 2.4 kHz tick, so the ear has an exact
// moment to tap on.
std::shared_ptr<const engine::AudioClip> ClickTrackClip(int clicks, double interval, double lead,
                                                        double tail = 0);
