// A developer overlay a window draws over the game's frame: a small frame-rate window and, opened
// from it, a command window with a command line, a filter chooser and one page of log lines.
// The game owns the model (its developer console implements this); the window only shows the
// view and calls the operations its buttons stand for, so a window backend needs nothing of the
// game. The program hands its overlay to the window.
//
// Frame thread only.
#pragma once

#include "engine/math.h"

#include <string>
#include <vector>

namespace engine {

class DebugOverlay {
public:
    struct Rect {
        float x = 0, y = 0, width = 0, height = 0;
    };
    struct Line {
        std::string text;
        Color color;
    };
    // Everything the windows show this frame.
    struct View {
        bool commandWindowOpen = false;
        bool draggable = true; // the frame-rate window may be moved
        // frame-rate window (command window closed)
        Rect fpsRect;
        Color fpsColor;
        std::string fpsText;
        // command window
        std::string title;
        std::string filterButton; // the current filter's name
        std::string commandLine;
        bool chooserOpen = false;
        std::vector<std::string> filters; // the chooser's buttons, in order
        std::vector<Line> lines;          // the page shown
        bool previousPage = false, nextPage = false;
        std::string logsFullButton;
    };

    virtual ~DebugOverlay() = default;

    // Whether there is anything to draw (the overlay may be switched off or not exist yet).
    virtual bool live() const = 0;
    virtual View view() const = 0;

    virtual void showCommandWindow(bool show) = 0;
    virtual void openFilterChooser() = 0;
    virtual void chooseFilter(std::size_t index) = 0; // index into View::filters
    virtual void setCommandLine(const std::string& line) = 0;
    virtual void runCommandLine() = 0;
    virtual void previousPage() = 0;
    virtual void nextPage() = 0;
    virtual void clearLines() = 0;
    virtual void toggleFullLines() = 0;
};

} // namespace engine
