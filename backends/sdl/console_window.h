// The developer console in the window, drawn with Dear ImGui over the game. The console's
// model is the game's GMCommandMobileConsole (its log lists, frame rate, command line and
// paging); this window only shows it and calls its operations:
//   - command window closed: the small frame-rate window at the console's startRect, in its
//     colour, with "Open GM" (the console's own gesture), draggable when allowDrag
//   - command window open: "GM Command Tool" over the whole screen: the frame rate, the
//     filter chooser, the command line (Return runs it; Up and Down walk the lines run
//     before), "Excecute Command", one page of log lines in their colours with "Previous
//     Page" / "Next Page", and "Clear Logs", the full-log switch and "Close GM"
// F1 and the backquote key open and close the command window. The console exists only while
// the build settings switch it on; otherwise the keys say so once in the log.
//
// Frame thread only; one console window at a time (Dear ImGui has one context).
#pragma once

#include "backends/sdl/font_files.h"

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
    ConsoleWindow(SDL_Window* window, SDL_Renderer* renderer, const FontFiles& fonts,
                  float pixelScale);
    ~ConsoleWindow();
    ConsoleWindow(const ConsoleWindow&) = delete;
    ConsoleWindow& operator=(const ConsoleWindow&) = delete;

    // Sees an event before the game; true when the console takes it (what its windows use
    // while they have the pointer or the keyboard).
    bool processEvent(const SDL_Event& event);
    // Opens or closes the command window on F1 or the backquote of this frame, then draws the
    // console's windows over the frame (after the game's frame is drawn).
    void draw(engine::Runtime& rt);
    // Whether draw() draws anything over the frame (the console exists and shows).
    bool shows() const;
    // Opens or closes the command window (as F1 does); false when there is no console.
    bool toggle();

private:
    void drawFrameRate();
    void drawCommandWindow();
    void runCommand();

    SDL_Renderer* renderer_;
    std::vector<std::string> history_;
    int historyPos_ = -1; // -1: editing a new line
    char line_[512] = {};
    bool lineLoaded_ = false;
    bool toldNoConsole_ = false;
};

} // namespace backends
