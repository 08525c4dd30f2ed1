// Input written as text, for screenshots and golden images taken by the program itself:
// events separated by ';', each `kind@frame:arguments`, positions as fractions of the screen
// (origin bottom left), so one script fits every window size:
//   tap@120:0.5,0.3              press on frame 120, release on the next
//   drag@300:0.5,0.3>0.5,0.8/20  press on frame 300, 20 moves to the end point, release
//   key@400:F1                   a key: F1, BackQuote, Return, Space, Up, Down, Left, Right, Tab
//   back@500                     the back key
//   drop@600:/path/to/song.mid   a file dropped onto the window (the path as written, up to the
//                                next ';')
//   resize@700:640x360           the window resized to 640 x 360 (in window units), as a player
//                                or a window manager would; later events' fractions are of the
//                                new size
#pragma once

#include "backends/headless/headless_backend.h"
#include "engine/input.h"
#include "engine/math.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace backends {

// The most moves one scripted drag makes (one a frame: half an hour at 60 frames a second).
constexpr std::int64_t kMaxDragSteps = 100000;

struct ScriptedInput {
    enum class Kind { Tap, Drag, Key, Back, Drop, Resize };
    struct Event {
        Kind kind;
        std::int64_t frame;
        engine::Vec2 from, to; // fractions of the screen
        std::int64_t steps = 0;
        engine::Key key = engine::Key::Return;
        std::string path = {};
        int width = 0, height = 0; // Resize: the window's new size
    };
    std::vector<Event> events;

    // Resizes the window (in window units).
    using Resize = std::function<void(int width, int height)>;
    // The script as a bot for a screen of that size (pixels) at `pixelsPerUnit` pixels per
    // window unit; `resize` carries out its resizes (none: they are left out).
    engine::Bot bot(engine::Vec2 screen, float pixelsPerUnit = 1, Resize resize = {}) const;
};

// Parses a script; none with `error` naming the bad event.
std::optional<ScriptedInput> ParseScriptedInput(std::string_view text, std::string& error);

} // namespace backends
