// Touch input, the mouse, keys, typed text and the back key, as the frame sees them. An input
// source (backend.h) feeds events between frames; the runtime applies them at the input stage of
// the next frame, so every behaviour of one frame sees the same input.
#pragma once

#include "engine/math.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

// The keys the game and its tools react to. The back key (Escape on a keyboard, the back button
// on a phone) is not among them: it has its own call, as phones report it apart from keys.
enum class Key { Return, Backspace, Tab, Up, Down, Left, Right, F1, BackQuote, Space, Count };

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
    // Keys: down and up only on the frame they changed; held while pressed.
    bool getKeyDown(Key k) const { return key(k).down; }
    bool getKey(Key k) const { return key(k).held; }
    bool getKeyUp(Key k) const { return key(k).up; }
    // Text typed since the previous frame (UTF-8).
    const std::string& inputString() const { return text_; }
    // Files dropped onto the window since the previous frame (their paths, in drop order).
    const std::vector<std::string>& droppedFiles() const { return dropped_; }

    // --- what the backend feeds (applied at the next input stage)
    void pressFinger(int fingerId, Vec2 pos);
    void moveFinger(int fingerId, Vec2 pos);
    void releaseFinger(int fingerId);
    void pressBack() { backQueued_ = true; }
    void pressKey(Key k);
    void releaseKey(Key k);
    void addText(std::string_view utf8) { textQueued_ += utf8; }
    void dropFile(std::string path) { droppedQueued_.push_back(std::move(path)); }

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
    struct KeyState {
        bool down = false, held = false, up = false;     // as this frame sees it
        bool pressQueued = false, releaseQueued = false; // fed since the last frame
    };
    const KeyState& key(Key k) const { return keys_[static_cast<size_t>(k)]; }
    std::array<KeyState, static_cast<size_t>(Key::Count)> keys_{};
    std::string text_, textQueued_;
    std::vector<std::string> dropped_, droppedQueued_;
    bool backQueued_ = false, backDown_ = false;
    bool mouseDown_ = false, mouseHeld_ = false, mouseUp_ = false;
    Vec2 mousePos_;
};

} // namespace engine
