// What the bot sees of the run: each object it looks at, read back from the pixel it is drawn at
// onto the level it stands on (a place on the track, x across and z along), and how fast it was
// seen sliding across. Looks are kept for the frame (a second look at an object is the first
// one's) and the frame before (to see motion).
//
//   perception.nextFrame(view.run, dt); // once a frame, before any look
//   if (auto s = perception.look(group.pickup)) ... s->x, s->z
#pragma once

#include "game/view/play_view.h"

#include <cstdint>
#include <optional>
#include <vector>

class Perception {
public:
    struct Sighting {
        std::uintptr_t id = 0;
        float x = 0, z = 0;
        float vx = 0; // sideways speed seen, units per second
    };

    Perception();

    // Begins a frame's looks at `run` (kept by reference until the next call); `dt` is the game
    // seconds of the frame just run.
    void nextFrame(const PlayView::Run& run, float dt);
    // Forgets everything seen (a new scene).
    void clear();

    // Where the camera shows `object` on the track, or none when it is not on screen.
    std::optional<Sighting> look(const PlayView::Drawn& object);
    // Where `id` was seen across in the frame before, if it was.
    std::optional<float> lastFrameX(std::uintptr_t id) const;

private:
    const PlayView::Run* run_ = nullptr;
    float dt_ = 0;
    std::vector<Sighting> seen_, seenNow_; // the frame before, this frame
};
