// Fills the view of what a player sees (game/view/play_view.h) from the scene now up: the song
// list's entries and items, the run's panels, and the run's objects as the camera draws them.
// Called before a frame, by whoever hands the view to a bot. Reads only; keeps the view's storage.
#pragma once

#include "game/view/play_view.h"

#include <vector>

namespace engine {
class Runtime;
}
class Ball;
class ResetEnemy;

class PlayViewPublisher {
public:
    void publish(const engine::Runtime& rt, PlayView& view);

private:
    void publishList(const engine::Runtime& rt, PlayView::SongList& list);
    void publishPanels(const engine::Runtime& rt, PlayView::Panels& panels);
    void publishRun(const engine::Runtime& rt, PlayView::Run& run);

    // Scratch lists of each frame's searches (their storage kept).
    std::vector<Ball*> balls_;
    std::vector<ResetEnemy*> groups_;
};
