// Touch input, the mouse and the back key, as the frame sees them. The backend feeds events;
// the runtime applies them at the input stage of the next frame.
#pragma once

#include "engine/math.h"

#include <vector>

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vec2 position;      // screen pixels, origin bottom left
    Vec2 deltaPosition; // since the previous frame
    TouchPhase phase = TouchPhase::Began;
};

class Input {
public:
    // --- what behaviours read during a frame
    int touchCount() const { return static_cast<int>(touches_.size()); }
    const Touch& getTouch(int i) const { return touches_.at(static_cast<size_t>(i)); }
    bool backKeyDown() const { return backDown_; }
    // Mouse button 0 mirrors the first finger (pointer-style widgets read it).
    bool mouseButtonDown() const { return mouseDown_; }
    bool mouseButton() const { return mouseHeld_; }
    bool mouseButtonUp() const { return mouseUp_; }
    Vec2 mousePosition() const { return mousePos_; }

    // --- what the backend feeds (applied at the next input stage)
    void pressFinger(int fingerId, Vec2 pos);
    void moveFinger(int fingerId, Vec2 pos);
    void releaseFinger(int fingerId);
    void pressBack() { backQueued_ = true; }

    // Called by the runtime once per frame at the input stage.
    void beginFrame();

private:
    struct Finger {
        int id;
        Vec2 pos, lastPos;
        bool began = false, moved = false, ended = false, endReported = false;
    };
    std::vector<Finger> fingers_;
    std::vector<Touch> touches_;
    bool backQueued_ = false, backDown_ = false;
    bool mouseDown_ = false, mouseHeld_ = false, mouseUp_ = false;
    Vec2 mousePos_;
};

} // namespace engine
