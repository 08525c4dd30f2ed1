// The developer console in the window, drawn with Dear ImGui over the game. The console's
// model is the engine::DebugOverlay the program hands over (the game's console: its log lists,
// frame rate, command line and paging); this window only shows its view and calls its
// operations:
//   - command window closed: the small frame-rate window at the view's fpsRect, in its
//     colour, with "Open GM" (the console's own gesture), draggable when the view says so
//   - command window open: "GM Command Tool" over the whole screen: the frame rate, the
//     filter chooser, the command line (Return runs it; Up and Down walk the lines run
//     before), "Excecute Command", one page of log lines in their colours with "Previous
//     Page" / "Next Page", and "Clear Logs", the full-log switch and "Close GM"
// F1 and the backquote key open and close the command window. The console exists only while
// the build settings switch it on (or no overlay was given); otherwise the keys say so once in
// the log.
//
// Frame thread only; one console window at a time (Dear ImGui has one context).
#pragma once

#include "backends/sdl/font_files.h"
#include "engine/debug_overlay.h"

#include <SDL_events.h>

#include <string>
#include <vector>

struct SDL_Renderer;
struct SDL_Window;

namespace engine {
class Runtime;
}

namespace backends {

class ConsoleWindow {
public:
    // `overlay` (may be null: then there is no console) outlives the window.
    ConsoleWindow(SDL_Window* window, SDL_Renderer* renderer, const FontFiles& fonts,
                  float pixelScale, engine::DebugOverlay* overlay);
    ~ConsoleWindow();
    ConsoleWindow(const ConsoleWindow&) = delete;
    ConsoleWindow& operator=(const ConsoleWindow&) = delete;

    // Sees an event before the game; true when the console takes it (what its windows use
    // while they have the pointer or the keyboard).
    bool processEvent(const SDL_Event& event);
    // Opens or closes the command window on F1 or the backquote of this frame, then draws the
    // console's windows over the frame (after the game's frame is drawn).
    void draw(engine::Runtime& rt);
    // Opens or closes the command window (as F1 does); false when there is no console.
    bool toggle();

private:
    bool live() const;
    void drawFrameRate(const engine::DebugOverlay::View& view);
    void drawCommandWindow(const engine::DebugOverlay::View& view);
    void runCommand();

    SDL_Renderer* renderer_;
    engine::DebugOverlay* overlay_;
    std::vector<std::string> history_;
    int historyPos_ = -1; // -1: editing a new line
    char line_[512] = {};
    bool lineLoaded_ = false;
    bool toldNoConsole_ = false;
};

} // namespace backends
