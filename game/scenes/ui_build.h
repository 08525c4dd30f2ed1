// Helpers that scene recipes use to build user-interface objects: a canvas, widgets with their
// rectangles, texts, images and buttons with press feedback, and flat-colour sprites for plain
// panels (the game's pictures are painted by game/art/sprites.h).
#pragma once

#include "engine/math.h"
#include "engine/object.h"
#include "engine/ui.h"

#include <memory>
#include <string>

namespace engine {
class Runtime;
class Sprite;
} // namespace engine

namespace scenes {

// A sprite of one colour, `width` x `height` pixels, named `name`. The same name gives the same
// sprite for the life of the program.
std::shared_ptr<const engine::Sprite> FlatSprite(const std::string& name, engine::Color color,
                                                 int width = 64, int height = 64);

// A root object with a canvas the size of the screen, and the scene's pointer event system.
engine::Canvas& CreateCanvas(engine::Runtime& rt, const std::string& name, int sortingOrder = 0);

// A child of `parent` with a rectangle of `size` at `anchored` (relative to the parent's pivot).
engine::GameObject& Widget(engine::GameObject& parent, const std::string& name,
                           engine::Vec2 anchored, engine::Vec2 size);

// The fonts of the game's texts (a rendering backend maps the names to font files).
inline constexpr const char* kRegularFont = "DejaVuSans";
inline constexpr const char* kBoldFont = "DejaVuSans-Bold";

// A text centred in the widget's rectangle, white, one line that may run past the sides.
engine::Text& AddText(engine::GameObject& go, const std::string& text, int fontSize = 40,
                      const char* font = kRegularFont);
// A button's label: a bold child text over the button's rectangle of `size`, moved right of
// the icon when the button carries one at its left.
engine::Text& AddCaption(engine::GameObject& button, const std::string& text, engine::Vec2 size,
                         bool besideIcon);
engine::Image& AddImage(engine::GameObject& go, std::shared_ptr<const engine::Sprite> sprite,
                        bool takesTouches = false);
// An image that takes touches, a button and the press feedback (click sound, shrink).
engine::Button& AddButton(engine::GameObject& go, std::shared_ptr<const engine::Sprite> sprite);

// The middle of a widget's rectangle in screen pixels (engine/ui.h).
using engine::ScreenCentre;

} // namespace scenes
