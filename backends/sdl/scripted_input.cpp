// Parsing and playing scripted input.
#include "backends/sdl/scripted_input.h"

#include "engine/runtime.h"

#include <charconv>
#include <utility>

namespace backends {

namespace {

// Turns a semicolon-separated text into a list of events, and that list into a callable that
// replays them frame by frame. ParseScriptedInput cuts out each item, checks it with the small
// parsers here and gives up at the first bad one, so a caller gets the whole script or none.
// ScriptedInput::bot converts screen fractions to pixels up front and copies what it needs into
// the returned callable. Taps, drags, back presses and drops go through an InputScript, while the
// callable itself plays the resizes and keys.
std::string_view trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// The number must fill the whole trimmed text: "12" passes, while "12a", "+12" and an empty text
// fail. On failure out may already hold the leading digits, so callers go by the result.
bool parseInt(std::string_view s, std::int64_t& out) {
    s = trim(s);
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

bool parseFloat(std::string_view s, float& out) {
    s = trim(s);
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

// Splits at the first comma. A second comma ends up in the text for y and makes it fail, and x may
// already be written when false is returned.
bool parsePoint(std::string_view s, engine::Vec2& out) {
    const auto comma = s.find(',');
    return comma != std::string_view::npos && parseFloat(s.substr(0, comma), out.x) &&
           parseFloat(s.substr(comma + 1), out.y);
}

// Names match exactly, upper and lower case included; only spaces around them are ignored.
std::optional<engine::Key> parseKey(std::string_view s) {
    static const std::pair<const char*, engine::Key> names[] = {
        {"Return", engine::Key::Return},
        {"Backspace", engine::Key::Backspace},
        {"Tab", engine::Key::Tab},
        {"Up", engine::Key::Up},
        {"Down", engine::Key::Down},
        {"Left", engine::Key::Left},
        {"Right", engine::Key::Right},
        {"F1", engine::Key::F1},
        {"BackQuote", engine::Key::BackQuote},
        {"Space", engine::Key::Space}};
    for (const auto& [name, key] : names)
        if (trim(s) == name) return key;
    return std::nullopt;
}

} // namespace

std::optional<ScriptedInput> ParseScriptedInput(std::string_view text, std::string& error) {
    ScriptedInput script;
    while (!text.empty()) {
        const auto semi = text.find(';');
        const std::string_view item = trim(text.substr(0, semi));
        text = semi == std::string_view::npos ? std::string_view{} : text.substr(semi + 1);
        // Blank items are skipped, so a trailing or doubled ';' is no error.
        if (item.empty()) continue;
        auto bad = [&](const char* why) {
            error = "input event \"" + std::string(item) + "\": " + why;
            return std::nullopt;
        };
        const auto at = item.find('@');
        if (at == std::string_view::npos) return bad("no @frame");
        const std::string_view kind = item.substr(0, at);
        // The first colon after '@' ends the frame number and later ones stay in the arguments, so
        // a dropped path may contain colons. For "key@400:F1" at is 3 and colon is 7, which gives
        // the frame "400" and the arguments "F1".
        const auto colon = item.find(':', at);
        std::string_view frameText = item.substr(
            at + 1, colon == std::string_view::npos ? std::string_view::npos : colon - at - 1);
        const std::string_view args =
            colon == std::string_view::npos ? std::string_view{} : item.substr(colon + 1);
        ScriptedInput::Event e{};
        if (!parseInt(frameText, e.frame) || e.frame < 1) return bad("the frame must be 1 or more");
        if (kind == "tap") {
            e.kind = ScriptedInput::Kind::Tap;
            if (!parsePoint(args, e.from)) return bad("expected tap@FRAME:X,Y");
        } else if (kind == "drag") {
            e.kind = ScriptedInput::Kind::Drag;
            // For "0.5,0.3>0.5,0.8/20" arrow is 7 and slash is 15, so the second point is the 7
            // characters from index 8. The slash < arrow test below keeps that unsigned length
            // from wrapping round.
            const auto arrow = args.find('>');
            const auto slash = args.find('/');
            if (arrow == std::string_view::npos || slash == std::string_view::npos ||
                slash < arrow || !parsePoint(args.substr(0, arrow), e.from) ||
                !parsePoint(args.substr(arrow + 1, slash - arrow - 1), e.to) ||
                !parseInt(args.substr(slash + 1), e.steps))
                return bad("expected drag@FRAME:X,Y>X,Y/STEPS");
            // One move per frame: a drag longer than a run is no gesture, and its moves would
            // all be held in memory at once.
            if (e.steps < 1 || e.steps > kMaxDragSteps)
                return bad("a drag takes from 1 to 100000 steps");
        } else if (kind == "key") {
            e.kind = ScriptedInput::Kind::Key;
            const auto key = parseKey(args);
            if (!key) return bad("unknown key");
            e.key = *key;
        } else if (kind == "back") {
            e.kind = ScriptedInput::Kind::Back;
        } else if (kind == "drop") {
            e.kind = ScriptedInput::Kind::Drop;
            e.path = std::string(trim(args));
            if (e.path.empty()) return bad("expected drop@FRAME:PATH");
        } else if (kind == "resize") {
            e.kind = ScriptedInput::Kind::Resize;
            const auto x = args.find('x');
            // Read as 64-bit values so that the range is checked before they are narrowed to int.
            std::int64_t w = 0, h = 0;
            if (x == std::string_view::npos || !parseInt(args.substr(0, x), w) ||
                !parseInt(args.substr(x + 1), h))
                return bad("expected resize@FRAME:WIDTHxHEIGHT");
            if (w < 1 || h < 1 || w > 16384 || h > 16384)
                return bad("the width and the height must each be 1 to 16384");
            e.width = static_cast<int>(w);
            e.height = static_cast<int>(h);
        } else {
            return bad("unknown kind (tap, drag, key, back, drop or resize)");
        }
        script.events.push_back(e);
    }
    return script;
}

engine::Bot ScriptedInput::bot(engine::Vec2 screen, float pixelsPerUnit, Resize resize) const {
    InputScript touches;
    std::vector<std::pair<std::int64_t, engine::Key>> keys;
    std::vector<const Event*> resizes;
    // An event's fractions are of the screen it happens on: the last resize before its frame.
    auto screenAt = [&](std::int64_t frame) {
        // Later entries in the list win, so resizes have to be listed in frame order. The
        // comparison is strict: with resize@700:640x360 and 2 pixels per unit, a tap on frame 700
        // is still placed on the old size and one on frame 701 on 1280 x 720 pixels.
        engine::Vec2 size = screen;
        for (const Event& r : events)
            if (r.kind == Kind::Resize && r.frame < frame)
                size = {static_cast<float>(r.width) * pixelsPerUnit,
                        static_cast<float>(r.height) * pixelsPerUnit};
        return size;
    };
    for (const Event& e : events) {
        const engine::Vec2 size = screenAt(e.frame);
        auto px = [size](engine::Vec2 f) { return engine::Vec2{f.x * size.x, f.y * size.y}; };
        switch (e.kind) {
        case Kind::Tap:
            touches.tap(e.frame, px(e.from));
            break;
        case Kind::Drag:
            touches.drag(e.frame, px(e.from), px(e.to), e.steps);
            break;
        case Kind::Back:
            touches.back(e.frame);
            break;
        case Kind::Drop:
            touches.drop(e.frame, e.path);
            break;
        case Kind::Key:
            keys.emplace_back(e.frame, e.key);
            break;
        case Kind::Resize:
            // Without a resize function nothing is stored, so the callable never invokes an empty
            // std::function, which would throw.
            if (resize) resizes.push_back(&e);
            break;
        }
    }
    // The pointers in resizes lead into this script's events. Copying the numbers out lets the
    // returned bot outlive the script.
    std::vector<std::pair<std::int64_t, std::pair<int, int>>> sizes;
    for (const Event* r : resizes)
        sizes.push_back({r->frame, {r->width, r->height}});
    return [touches, keys, sizes, resize](engine::Runtime& rt, std::int64_t frame) {
        // Resizes run before the touches of the same frame.
        for (const auto& [at, size] : sizes)
            if (at == frame) resize(size.first, size.second);
        touches(rt, frame);
        // A key is held for one frame: key@400 is pressed on frame 400 and released on frame 401.
        for (const auto& [at, key] : keys) {
            if (at == frame) rt.input().pressKey(key);
            if (at + 1 == frame) rt.input().releaseKey(key);
        }
    };
}

} // namespace backends
