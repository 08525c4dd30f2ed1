/*
 * Turns events fed between frames into a state that holds until the next beginFrame(). The press,
 * move and release calls only change the finger list or set queued flags; beginFrame() derives
 * touches, the mouse, key edges, text and dropped files from them, then resets what it has used
 * up. A quick tap, which would collapse into one frame, is spread over two.
 */
#include "engine/input.h"

#include <algorithm>

namespace engine {

void Input::pressFinger(int fingerId, Vec2 pos) {
    auto it = std::find_if(fingers_.begin(), fingers_.end(),
                           [&](const Finger& f) { return f.id == fingerId; });
    // Pressing an id still tracked starts it over: the old touch gets no Ended phase, and the
    // finger moves to the back of the list.
    if (it != fingers_.end()) fingers_.erase(it);
    fingers_.push_back({fingerId, pos, pos, true, false, false, false});
}

void Input::moveFinger(int fingerId, Vec2 pos) {
    for (auto& f : fingers_)
        if (f.id == fingerId && !f.ended) {
            f.pos = pos;
            f.moved = true;
        }
}

void Input::releaseFinger(int fingerId) {
    for (auto& f : fingers_)
        if (f.id == fingerId) f.ended = true;
}

void Input::pressKey(Key k) {
    keys_[static_cast<size_t>(k)].pressQueued = true;
}

void Input::releaseKey(Key k) {
    keys_[static_cast<size_t>(k)].releaseQueued = true;
}

void Input::beginFrame() {
    // Fingers that ended last frame are gone now.
    touches_.clear();
    mouseDown_ = mouseUp_ = false;
    for (auto& f : fingers_) {
        Touch t;
        t.fingerId = f.id;
        t.position = f.pos;
        t.deltaPosition = f.began ? Vec2{} : f.pos - f.lastPos;
        if (f.began)
            t.phase = TouchPhase::Began; // a tap ends on the following frame
        else if (f.ended)
            t.phase = TouchPhase::Ended, f.endReported = true;
        else if (f.moved)
            t.phase = TouchPhase::Moved;
        else
            t.phase = TouchPhase::Stationary;
        touches_.push_back(t);
    }
    if (!touches_.empty()) {
        const Touch& first = touches_.front();
        mousePos_ = first.position;
        mouseDown_ = first.phase == TouchPhase::Began;
        mouseUp_ = first.phase == TouchPhase::Ended;
        mouseHeld_ = first.phase != TouchPhase::Ended;
    } else {
        mouseHeld_ = false;
    }
    // Goes by endReported, not ended: a finger pressed and released before this frame has reported
    // only Began and must stay for its Ended.
    std::erase_if(fingers_, [](const Finger& f) { return f.endReported; });
    for (auto& f : fingers_) {
        f.lastPos = f.pos;
        f.began = f.moved = false;
    }
    backDown_ = backQueued_;
    backQueued_ = false;
    // A key pressed and released between two frames is down on this one and up on the next.
    for (KeyState& k : keys_) {
        const bool wasHeld = k.held;
        k.down = k.pressQueued && !wasHeld;
        k.up = wasHeld && k.releaseQueued && !k.pressQueued;
        if (k.pressQueued) k.held = true;
        // For a tap between two frames, the first frame gives down and held and keeps the release
        // queued; the second gives up and clears held.
        if (k.releaseQueued && !k.down) k.held = false;
        k.pressQueued = false;
        // A release that came with its press is applied on the next frame.
        k.releaseQueued = k.releaseQueued && k.down;
    }
    text_.swap(textQueued_);
    textQueued_.clear();
    dropped_.swap(droppedQueued_);
    droppedQueued_.clear();
}

} // namespace engine
