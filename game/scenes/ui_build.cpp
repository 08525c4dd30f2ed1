// Scene-building helpers for user-interface objects.
#include "game/scenes/ui_build.h"

#include "engine/canvas_scaler.h"
#include "engine/runtime.h"
#include "engine/screen.h"
#include "engine/texture.h"
#include "engine/ui.h"
#include "game/screens/btn_click_play_sound.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace scenes {

namespace {

// Builds a screen from the top down: a canvas on a root object, widgets as children of an existing
// object, then texts, images or buttons as components on those widgets. AddCaption and AddButton
// are put together from Widget, AddText and AddImage, so a change to one of these reaches the
// labels and buttons too. The helpers return references to what they made, which lets the caller
// adjust it further. Flat sprites are the only state kept between calls.
std::uint8_t channel(float v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

} // namespace

std::shared_ptr<const engine::Sprite> FlatSprite(const std::string& name, engine::Color color,
                                                 int width, int height) {
    // The name alone is the key: a later call with a known name gets the first sprite back, and
    // its colour and size arguments are ignored. A different look therefore needs a different
    // name.
    static std::map<std::string, std::shared_ptr<const engine::Sprite>> made;
    if (auto it = made.find(name); it != made.end()) return it->second;
    auto texture = std::make_shared<engine::Texture2D>(width, height);
    texture->name = name;
    // One pixel converted once, then copied over the whole picture.
    const std::uint8_t pixel[4] = {channel(color.r), channel(color.g), channel(color.b),
                                   channel(color.a)};
    auto& px = texture->pixels();
    // Four bytes make one pixel. Adding 3 to the index, rather than subtracting it from the
    // unsigned size, keeps the test right for an empty buffer.
    for (size_t i = 0; i + 3 < px.size(); i += 4)
        std::memcpy(&px[i], pixel, 4);
    std::shared_ptr<engine::Sprite> sprite =
        engine::Sprite::create(texture, {0, 0, width, height}, {0.5f, 0.5f});
    sprite->name = name;
    made.emplace(name, sprite);
    return sprite;
}

engine::Canvas& CreateCanvas(engine::Runtime& rt, const std::string& name, int sortingOrder) {
    // Canvases share one event system, so it is created only when none is found.
    if (!rt.findObjectOfType<engine::EventSystem>(true))
        rt.createObject("EventSystem").addComponent<engine::EventSystem>();
    engine::GameObject& go = rt.createObject(name);
    auto& canvas = go.addComponent<engine::Canvas>();
    // Laid out in the reference resolution's units, scaled to the screen (canvas_scaler.h).
    canvas.setPixelSize(engine::CanvasUnitsForScreen());
    canvas.sortingOrder = sortingOrder;
    return canvas;
}

engine::GameObject& Widget(engine::GameObject& parent, const std::string& name,
                           engine::Vec2 anchored, engine::Vec2 size) {
    engine::GameObject& go = parent.createChild(name);
    auto& rect = go.addComponent<engine::RectTransform>();
    rect.sizeDelta = size;
    rect.setAnchoredPosition(anchored);
    return go;
}

engine::Text& AddText(engine::GameObject& go, const std::string& text, int fontSize,
                      const char* font) {
    auto& t = go.addComponent<engine::Text>();
    t.text = text;
    t.fontSize = fontSize;
    t.font = font;
    t.alignment = engine::TextAnchor::MiddleCenter;
    t.horizontalOverflow = engine::HorizontalWrapMode::Overflow;
    // The text takes no touches, so a label lying over a button leaves the press to the button's
    // image.
    t.raycastTarget = false;
    return t;
}

engine::Text& AddCaption(engine::GameObject& button, const std::string& text, engine::Vec2 size,
                         bool besideIcon) {
    // The icon takes a square of the button's height at its left.
    const float shift = besideIcon ? size.y * 0.45f : 0.0f;
    // Moving the label by shift and narrowing it by twice that keeps its right edge in place, with
    // centred pivots, while its left edge clears the icon. A 400 x 100 button with an icon gives
    // shift 45 and width 310.
    engine::GameObject& label =
        Widget(button, "Label", {shift, size.y * 0.03f}, {size.x - 2 * shift, size.y});
    // As large as the button's height allows, and small enough to leave a margin at its sides
    // (a bold capital is about four fifths of the size wide).
    const float room = size.x - 2 * shift - 60;
    const float chars = static_cast<float>(std::max<size_t>(1, text.size()));
    // The smallest of three limits wins, cut to a whole number. With 250 units of room and height
    // 100, 4 characters get 36 from the height, while 12 get 250 / 9.6, so 26. The count is in
    // bytes, so accented letters count more than once and shrink the text further.
    const int fontSize = static_cast<int>(std::min({size.y * 0.36f, 56.0f, room / (0.8f * chars)}));
    return AddText(label, text, fontSize, kBoldFont);
}

engine::Image& AddImage(engine::GameObject& go, std::shared_ptr<const engine::Sprite> sprite,
                        bool takesTouches) {
    auto& image = go.addComponent<engine::Image>();
    image.sprite = std::move(sprite);
    image.raycastTarget = takesTouches;
    return image;
}

engine::Button& AddButton(engine::GameObject& go, std::shared_ptr<const engine::Sprite> sprite) {
    AddImage(go, std::move(sprite), true);
    go.addComponent<BtnClickPlaySound>();
    return go.addComponent<engine::Button>();
}

} // namespace scenes
