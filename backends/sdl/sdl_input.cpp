// SDL events to the engine's input.
#include "backends/sdl/sdl_input.h"

#include "engine/input.h"
#include "engine/platform.h"
#include "engine/runtime.h"

#include <SDL.h>

#include <algorithm>
#include <optional>

namespace backends {

namespace {

// Drains SDL's event queue on each poll and turns the events into calls on the runtime's input,
// with positions in pixels from the bottom left. SdlInput::handle deals with window, display and
// quit events itself, offers the rest to the overlay, and passes on to the game what the overlay
// leaves. The mouse plays finger 0, and touches take the lowest free number. mouseDown_ and
// touches_ remember which presses the game has seen, so that moves and releases without a press
// are dropped.
constexpr int kMouseFinger = 0;

// Both Enter keys give Return. A key with no entry gives nullopt, and the game hears nothing of it
// as a key.
std::optional<engine::Key> engineKey(SDL_Keycode key) {
    switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return engine::Key::Return;
    case SDLK_BACKSPACE:
        return engine::Key::Backspace;
    case SDLK_TAB:
        return engine::Key::Tab;
    case SDLK_UP:
        return engine::Key::Up;
    case SDLK_DOWN:
        return engine::Key::Down;
    case SDLK_LEFT:
        return engine::Key::Left;
    case SDLK_RIGHT:
        return engine::Key::Right;
    case SDLK_F1:
        return engine::Key::F1;
    case SDLK_BACKQUOTE:
        return engine::Key::BackQuote;
    case SDLK_SPACE:
        return engine::Key::Space;
    default:
        return std::nullopt;
    }
}

} // namespace

// Scales window units to pixels and flips y. With a 360 x 640 window of 720 x 1280 pixels, (90,
// 160) becomes (180, 1280 - 320) = (180, 960). The window's width and height must not be zero, as
// both are divisors.
engine::Vec2 WindowToScreen(const WindowGeometry& g, float x, float y) {
    const float sx = static_cast<float>(g.pixelWidth) / static_cast<float>(g.windowWidth);
    const float sy = static_cast<float>(g.pixelHeight) / static_cast<float>(g.windowHeight);
    return {x * sx, static_cast<float>(g.pixelHeight) - y * sy};
}

// SDL gives touch positions as fractions from the top left, so the window size plays no part:
// (0.25, 0.25) on 720 x 1280 pixels is (180, 960).
engine::Vec2 TouchToScreen(const WindowGeometry& g, float x, float y) {
    return {x * static_cast<float>(g.pixelWidth), (1.0f - y) * static_cast<float>(g.pixelHeight)};
}

void SdlInput::poll(engine::Runtime& rt, std::int64_t) {
    SDL_Event event;
    while (SDL_PollEvent(&event))
        handle(rt, event);
}

// Tries 0, 1, 2 and so on until no touch holds the number. While the mouse is down 0 is passed
// over, so the first touch then gets 1.
int SdlInput::freeFingerId() const {
    for (int id = 0;; ++id) {
        if (id == kMouseFinger && mouseDown_) continue;
        const bool used = std::any_of(touches_.begin(), touches_.end(),
                                      [id](const TouchFinger& f) { return f.engine == id; });
        if (!used) return id;
    }
}

// Returns the engine's number for an SDL finger. An unknown finger is given one and recorded when
// create is set, and otherwise yields -1, which callers use to test whether the press was seen.
int SdlInput::fingerFor(SDL_FingerID id, bool create) {
    for (const TouchFinger& f : touches_)
        if (f.sdl == id) return f.engine;
    if (!create) return -1;
    const int engineId = freeFingerId();
    touches_.push_back({id, engineId});
    return engineId;
}

void SdlInput::handle(engine::Runtime& rt, const SDL_Event& e) {
    if (e.type == SDL_WINDOWEVENT) {
        // The window's own state is followed even while an overlay has the events.
        switch (e.window.event) {
        // Whatever changed the window's size or moved it to another display (a window manager,
        // the player, a fullscreen switch), the layout follows the size it has now.
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
            if (onResize) onResize();
            break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
            if (onExposed) onExposed();
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED: // minimised without losing focus first: paused as well
            // focused_ makes the pause happen once: losing focus and then being minimised pauses
            // the game a single time, and gaining focus resumes it only if it was paused here.
            if (focused_) rt.applicationPause(true);
            focused_ = false;
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            if (!focused_) rt.applicationPause(false);
            focused_ = true;
            break;
        default:
            break;
        }
        return;
    }
    if (e.type == SDL_DISPLAYEVENT) { // a display turned, or one came or went
        if (onResize) onResize();
        return;
    }
    if (e.type == SDL_QUIT) {
        engine::requestQuit();
        return;
    }
    // A press the game saw is released to it even when an overlay takes the release.
    const bool releasesGamePress =
        (e.type == SDL_MOUSEBUTTONUP && e.button.button == SDL_BUTTON_LEFT && mouseDown_) ||
        (e.type == SDL_FINGERUP && fingerFor(e.tfinger.fingerId, false) >= 0);
    // The overlay is called even for a release the game is owed; only the early return is skipped.
    // A press begun in the game and let go over the console therefore still ends, instead of
    // leaving the finger held down.
    if (overlay && overlay(e) && !releasesGamePress) return;

    engine::Input& in = rt.input();
    switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
        // SDL can also report a touch as mouse events marked SDL_TOUCH_MOUSEID. They are ignored
        // here because the finger events below already carry that touch, which would otherwise
        // count twice.
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || mouseDown_)
            break;
        mouseDown_ = true;
        in.pressFinger(kMouseFinger, WindowToScreen(geometry_, static_cast<float>(e.button.x),
                                                    static_cast<float>(e.button.y)));
        break;
    case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) break;
        in.moveFinger(kMouseFinger, WindowToScreen(geometry_, static_cast<float>(e.motion.x),
                                                   static_cast<float>(e.motion.y)));
        break;
    case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT ||
            !mouseDown_)
            break;
        // Moves to the release point first, so the finger ends where the button went up even if no
        // motion event came before.
        in.moveFinger(kMouseFinger, WindowToScreen(geometry_, static_cast<float>(e.button.x),
                                                   static_cast<float>(e.button.y)));
        in.releaseFinger(kMouseFinger);
        mouseDown_ = false;
        break;
    case SDL_FINGERDOWN:
        // A second down event for a finger already held is ignored, so it keeps its number.
        if (fingerFor(e.tfinger.fingerId, false) >= 0) break;
        in.pressFinger(fingerFor(e.tfinger.fingerId, true),
                       TouchToScreen(geometry_, e.tfinger.x, e.tfinger.y));
        break;
    case SDL_FINGERMOTION:
        if (const int id = fingerFor(e.tfinger.fingerId, false); id >= 0)
            in.moveFinger(id, TouchToScreen(geometry_, e.tfinger.x, e.tfinger.y));
        break;
    case SDL_FINGERUP:
        if (const int id = fingerFor(e.tfinger.fingerId, false); id >= 0) {
            in.moveFinger(id, TouchToScreen(geometry_, e.tfinger.x, e.tfinger.y));
            in.releaseFinger(id);
            // Forgetting the touch frees its number: with 0 and 1 held, lifting 0 lets the next
            // touch take 0 again, provided the mouse is up.
            std::erase_if(touches_, [&](const TouchFinger& f) { return f.engine == id; });
        }
        break;
    case SDL_KEYDOWN:
        // The system's auto-repeat is dropped, so a held key counts as one press.
        if (e.key.repeat) break;
        // Escape and Android's back button share one action. It has no release: engineKey knows
        // neither key, so their key-up events do nothing.
        if (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK) {
            in.pressBack();
            break;
        }
        if (auto key = engineKey(e.key.keysym.sym)) in.pressKey(*key);
        break;
    case SDL_KEYUP:
        if (auto key = engineKey(e.key.keysym.sym)) in.releaseKey(*key);
        break;
    case SDL_TEXTINPUT:
        in.addText(e.text.text);
        break;
    case SDL_DROPFILE:
        if (e.drop.file) {
            in.dropFile(e.drop.file);
            // In SDL 2 the receiver of a drop event owns the file name and frees it, so this has
            // to follow its last use.
            SDL_free(e.drop.file);
        }
        break;
    default:
        break;
    }
}

} // namespace backends
