// The window's input source: SDL events turned into the engine's input between frames.
//   - the mouse is finger 0: press, drag and release of the left button
//   - real touch events are fingers of their own (several at once), numbered from the lowest id
//     the mouse and the other fingers leave free
//   - Escape and the Android back key are the back key; Return, Backspace, Tab, the arrows,
//     F1, the backquote and Space are the engine's keys; typed text is the input string
//   - closing the window asks the engine to quit; losing and regaining the focus are the
//     runtime's application pause calls
// Positions follow the engine's convention whatever the window size: screen pixels (the
// drawable's, so high-DPI windows give full-resolution positions), origin at the bottom left.
//
// handle() takes one event, so tests can feed made-up events without a window.
#pragma once

#include "backends/sdl/sdl_window.h"
#include "engine/backend.h"
#include "engine/math.h"

#include <SDL_events.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace backends {

// Window points (origin top left) to screen pixels (origin bottom left).
engine::Vec2 WindowToScreen(const WindowGeometry& g, float x, float y);
// A touch's normalised position (0..1 of the window, origin top left) to screen pixels.
engine::Vec2 TouchToScreen(const WindowGeometry& g, float x, float y);

class SdlInput : public engine::InputSource {
public:
    explicit SdlInput(WindowGeometry geometry) : geometry_(geometry) {}

    // Drains SDL's event queue into rt (engine::InputSource).
    void poll(engine::Runtime& rt, std::int64_t frame) override;
    // One event.
    void handle(engine::Runtime& rt, const SDL_Event& event);

    // The window's sizes, used to convert positions (the backend sets them after a resize).
    void setGeometry(const WindowGeometry& g) { geometry_ = g; }
    // Called when the window's size changed (before the next position is converted).
    std::function<void()> onResize;
    // Called when the window's pixels must be drawn again (uncovered or restored).
    std::function<void()> onExposed;
    // Sees every event first; returning true keeps it from the game (the console window takes
    // the events it uses while it has the keyboard or the pointer).
    std::function<bool(const SDL_Event&)> overlay;

    bool focused() const { return focused_; }

private:
    int fingerFor(SDL_FingerID id, bool create);
    int freeFingerId() const;

    WindowGeometry geometry_;
    bool mouseDown_ = false;
    bool focused_ = true;
    struct TouchFinger {
        SDL_FingerID sdl;
        int engine;
    };
    std::vector<TouchFinger> touches_;
};

} // namespace backends
